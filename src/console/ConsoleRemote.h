// The web remote as the console holds it: the server, the exchange through
// which the phones' commands reach the console's thread, the song book read
// for the phones on a thread of its own, and the QR code the console shows
// while the server runs. The console's handlers that use it are in
// Remote.cpp; this object only keeps them together.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "remote/QrCode.h"
#include "remote/RemoteServer.h"

namespace remote {
class CommandExchange;
}

class ConsoleRemote {
public:
    // console gets WM_REMOTE_COMMAND when a phone's command waits and
    // WM_REMOTE_BOOK when a song book has been read (CKaraokeDlg's).
    ConsoleRemote(HWND console, UINT commandMessage, UINT bookMessage);
    // Stops the server and waits for a book being read.
    ~ConsoleRemote();
    ConsoleRemote(const ConsoleRemote&) = delete;
    ConsoleRemote& operator=(const ConsoleRemote&) = delete;

    remote::RemoteServer& Server() { return *m_server; }
    remote::CommandExchange& Exchange() { return *m_exchange; }

    // Reads the songs of the folders on a thread of its own and indexes them
    // for the phones' searches; the console is told when they are ready. A
    // reading already under way is waited for first.
    void ReadBook(std::vector<std::string> folders);
    // The book last read, once: null when no new one came since.
    std::shared_ptr<const std::vector<remote::Song>> TakeReadBook();

    // What the snapshots carry (console's thread only).
    std::shared_ptr<const std::vector<remote::Song>> book;
    // The title of a song of book; empty when the book does not hold it.
    std::string TitleOf(int number) const;

    // What the console shows while the server runs (made at each start):
    // the code with the address and room code under it, drawn once into a
    // picture of its own that every still and video frame gets a copy of.
    struct Code {
        std::string address;  // "ADDRESS:PORT", what a phone types without the code
        std::string roomCode;
        std::string url;      // the QR code's text
        int width = 0, height = 0;  // of the panel; 0 when there is none
    };
    Code code;
    CDC panel;  // holds panelBitmap
    CBitmap panelBitmap;
    CFont font;  // the caption's
    // The same code at one pixel a module, for the singer's screen, which
    // blows it up by whole pixels to its own corner's size; the serial
    // changes with every start (a new key in the same buffer).
    remote::QrPicture screenCode;
    uint64_t codeSerial = 0;
    // Draws the panel for code.url, code.address and code.roomCode.
    void MakePanel(CWnd* window);

    // The snapshot last published, as a few words: a tick publishes only
    // when they change (the position counts in whole seconds).
    std::string publishedState;

private:
    void JoinReader();

    HWND m_console;
    UINT m_bookMessage;
    std::unique_ptr<remote::CommandExchange> m_exchange;
    std::unique_ptr<remote::RemoteServer> m_server;
    std::thread m_reader;
    std::mutex m_mutex;  // m_readBook
    std::shared_ptr<const std::vector<remote::Song>> m_readBook;
};
