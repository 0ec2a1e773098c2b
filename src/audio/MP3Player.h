// The player object of the console: a wrapper over one engine player whose
// notifications arrive as window messages to a hidden window and are turned
// into calls of one virtual handler per notification code.
//
// Threads: everything here runs on the thread that created the player and
// pumps its messages; the engine's own thread only posts to the hidden window.
#pragma once

#include <string>

#include "audio/SoundInput.h"
#include "audio/xaudio.h"
#include "platform/winuser.h"

// One method per engine command, on one engine player handle.
class CEngineControl {
public:
    // The methods pass a null handle on to the engine, which refuses it
    // with an error result and does nothing.
    int Create(HWND* window);
    int Delete();
    int SetPriority(int value);
    int Play();
    int Pause();
    int Stop();
    int SendCommand6(int a, int b);
    int OpenInput(LPCSTR path);
    int RegisterOutputModule(LPCSTR spec);
    int SetNamedValue(LPCSTR name, LONG_PTR value);
    int SendCommand42(int value);
    int SendCommand44(LPCSTR name);
    int SetVolume(int a, int volume, int c);
    int Seek(int ms);
    int SetKey(int semitones);
    int SetTempo(int percent);
    // Opens a song from a file, a reader's bytes or a MIDI song's events,
    // as OpenInput does from a path.
    int OpenSource(const xaudio::SoundSource& source);
    // Answered by notification 67 with the tag once the commands sent
    // before it have been carried out.
    int Mark(DWORD tag);

    XA_Player* m_handle;  // null: none
};

// The 16-byte payload of a notification, passed whole.
struct EnginePayload {
    BYTE bytes[16];
};

class CEnginePlayer {
public:
    explicit CEnginePlayer(HINSTANCE instance);
    // Not virtual: the player is deleted as what it was created.
    ~CEnginePlayer();

    // Calls the handler of record's code, with its arguments, when that code
    // is dispatched.
    virtual void HandleMessage(const EngineMessage* record);

    virtual void OnNotify64() {}
    virtual void OnNotify65(BYTE) {}
    virtual void OnCommandFailed(const BYTE*) {}  // 66
    virtual void OnNotify67(DWORD) {}
    virtual void OnNotify68() {}
    virtual void OnPlayerState(BYTE) {}  // 69
    virtual void OnNotify70(DWORD) {}
    virtual void OnNotify71(DWORD, DWORD) {}
    virtual void OnNotify72(DWORD, DWORD) {}
    virtual void OnNotify73(BYTE) {}
    virtual void OnNotify74(DWORD) {}
    virtual void OnNotify75(DWORD) {}
    virtual void OnNotify76(DWORD, DWORD) {}
    virtual void OnNotify77(DWORD) {}
    virtual void OnPlayPosition(const BYTE*) {}  // 78
    virtual void OnNotify79(DWORD) {}
    virtual void OnNotify80(DWORD) {}
    virtual void OnNotify81(const BYTE*) {}
    virtual void OnNotify82(short) {}
    virtual void OnNotify83(const BYTE*) {}
    virtual void OnNotify84(const BYTE*) {}
    virtual void OnNotify85(const BYTE*) {}
    virtual void OnNotify86(BYTE) {}
    virtual void OnNotify87(DWORD) {}
    virtual void OnNotify88(DWORD) {}
    virtual void OnNotify89(const BYTE*) {}
    virtual void OnNotify90(BYTE) {}
    virtual void OnNotify91(BYTE) {}
    virtual void OnNotify92(BYTE) {}
    virtual void OnNotify93(BYTE) {}
    virtual void OnNotify94(BYTE) {}
    virtual void OnNotify96(short) {}
    virtual void OnNotify97(const BYTE*) {}
    virtual void OnNotify98(const BYTE*) {}
    virtual void OnNotify99(const BYTE*) {}
    virtual void OnNotify100(BYTE) {}
    virtual void OnNotify101(DWORD) {}
    virtual void OnNotify102(DWORD) {}
    virtual void OnNotify103(BYTE) {}
    virtual void OnNotify104(const BYTE*) {}
    virtual void OnNotify105(const BYTE*) {}
    virtual void OnNotify106(const BYTE*) {}
    virtual void OnNotify112(EnginePayload) {}

    CEngineControl m_player;
    HWND m_hWnd;  // the hidden window; null when it could not be created
};

class CMP3Player : public CEnginePlayer {
public:
    CMP3Player(HWND owner, HINSTANCE instance);
    virtual ~CMP3Player();

    void OnNotify64() override;
    void OnCommandFailed(const BYTE* payload) override;
    void OnPlayerState(BYTE state) override;
    void OnPlayPosition(const BYTE* payload) override;
    void OnNotify67(DWORD tag) override;       // a mark came back
    void OnNotify79(DWORD landedMs) override;  // a seek landed

    // Moves the song to ms. m_positionMs reads ms at once, and the reports
    // still under way from before the seek are passed over, so the lyrics
    // never see the old place again.
    void Seek(int ms);

    // Posted to the owner (no parameters) when the sound device went away
    // mid-song and stayed away: the song plays on without sound, so the
    // owner tells it without a box that would stop the lyrics.
    static constexpr UINT WM_OUTPUT_LOST = WM_APP + 0x4C;

    // A new song begins, before its first command is sent: its first
    // failing command may show a box again.
    void BeginSong();
    // Whether a failure box is up; the console holds its queue meanwhile.
    BOOL IsShowingFailure() const { return m_bFailureBoxOpen; }

    int m_positionMs;   // playing position, as last reported
    int m_seeksPending; // seeks sent and not yet answered
    HWND m_hOwnerWnd;   // the console
    int m_state;        // last state reported, 0..255 (xaudio::State)
    int m_failureCount = 0;  // failed commands reported, shown or folded into the song's box
    // What the latest failed open found beyond its error code (CP949: the
    // codec, the soundfont looked for), for a box that names the reason;
    // empty when the code says it all.
    std::string m_openFailure;

private:
    // One box per song: a song that cannot be opened makes every command
    // after the first fail too, and each box would stack on the last.
    BOOL m_bFailureShown = FALSE;
    BOOL m_bFailureBoxOpen = FALSE;
    // The engine answers commands in the order they were sent, so the mark
    // sent as a song begins divides its failures from those of the song
    // before, which may still be on their way: the Play after a failed open
    // fails too, and its report can arrive once the next song has begun.
    DWORD m_songsBegun = 0;   // marks sent
    DWORD m_markAnswered = 0; // the latest mark the engine has answered
};
