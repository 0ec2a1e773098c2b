// The headless backend: a test instrument. No display; a clock the test
// moves; input the test injects; frames read back from the windows'
// surfaces; scripted answers for message boxes and standard dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform::headless {

// Selects the headless backend and empties the layer: every window
// destroyed, queue, timers, scripts and records cleared, clock at `clock`,
// one monitor, UI scale 1.
void Reset(uint32_t clock = 0);

uint32_t Clock();
void SetClock(uint32_t ms);
void Advance(uint32_t ms);
// When the queue is empty, a blocking wait (GetMessage, modal loops) lets
// the clock jump to the next timer or scripted answer. On by default.
void SetAutoAdvance(bool on);

// Input at screen points (device pixels: at a UI scale of 2 the console's
// pixel (x, y) is under (2x, 2y)). Mouse messages are queued (dispatch them with
// Pump or a message loop); a press answered HTCAPTION starts a move that
// later MouseMove calls follow, as the window manager does. Two presses
// within 500 ms of the clock and 2 pixels of each other make a double click.
void MouseMove(int x, int y);
void MouseDown(int x, int y, int button = 0);
void MouseUp(int x, int y, int button = 0);
// A key press: WM_KEYDOWN, then WM_CHAR when `ch` is not 0, then WM_KEYUP.
void Key(UINT virtualKey, UINT ch = 0);
void Char(UINT ch);
// What an input method gives (UTF-8 here, CP949 in the program): settled
// text, and the composition while it is being typed (empty: it ended).
void Text(const std::string& utf8);
void Composition(const std::string& utf8);
// The window manager's close button.
void CloseButton(HWND top);

// Dispatches what waits (posted messages, painting, due timers) without
// moving the clock; returns how many messages ran. Stops at WM_QUIT, which
// stays queued.
int Pump();

// Every message box and modal dialog that opened, in order.
struct ModalRecord {
    std::string kind;     // "messagebox", "dialog", "file", "folder"
    std::string caption;  // CP949
    std::string text;     // message box text
    UINT type = 0;        // MB_* flags
    int answer = 0;       // what it ended with
    HWND owner = nullptr; // the top-level window it stays with (the window manager's transient-for)
    uint32_t shownAt = 0; // the clock when it opened
};
const std::vector<ModalRecord>& Modals();

// The next message box answers `answer` after `afterMs` of the clock (the
// box's own loop runs meanwhile). Without a script a box answers its first
// button at once.
void ScriptMessageBox(int answer, uint32_t afterMs = 0);
// Called with the window of the next modal dialog (CDialog::DoModal) once it
// is up; it may post input or commands to it.
void ScriptDialog(std::function<void(HWND)> act);

// The next file dialog: chosen path (CP949) or cancelled. The requests are
// kept for inspection.
void ScriptFileDialog(bool ok, const std::string& path = {});
const std::vector<FileDialogRequest>& FileRequests();
// The next folder browser: the selections it walks through (each reported
// to the program as a selection change), then the answer.
void ScriptFolderDialog(bool ok, const std::string& path, std::vector<std::string> walk = {});
// Status texts and selections the program sent to browsers.
const std::vector<std::string>& FolderStatusTexts();
const std::vector<std::string>& FolderSelections();

// The monitors (screen pixels, the primary first; one of 1024 x 768 after
// Reset). Shown windows get WM_DISPLAYCHANGE, as when a monitor is plugged
// in or out.
void SetDisplays(const std::vector<RECT>& displays);

// Presents seen (top-level window, dirty rectangle).
int PresentCount();
// Windows the program asked the desktop to put in front (BringWindowToTop).
int RaiseCount();
HCURSOR LastCursor();

}  // namespace platform::headless
