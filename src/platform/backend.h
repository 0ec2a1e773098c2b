// What a backend (a driver that presents the window layer) must provide, and
// the entry points it calls back into the core with.
//
// All backend calls run on the thread that owns the windows (the program's
// one user-interface thread), except Wake, which any thread may call.
// Times are milliseconds of the backend's clock (32 bits, wrapping);
// coordinates are screen pixels unless said otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winuser.h"

namespace platform {

// One standard file dialog. Texts are CP949 (the core converts nothing).
struct FileDialogRequest {
    bool open = true;                // open or save
    std::string title;               // empty: the dialog's default
    std::string initialDir;          // CP949 path, may be relative or empty
    std::string initialName;         // file name to start with
    std::string defaultExt;          // without the dot; appended when the name has none
    struct Filter {
        std::string text;
        std::vector<std::string> patterns;  // "*.mpk" ...
    };
    std::vector<Filter> filters;
    int filterIndex = 0;             // 0-based
    bool mustExist = false;          // OFN_FILEMUSTEXIST
    bool overwritePrompt = false;    // OFN_OVERWRITEPROMPT, asked by the chooser itself
    HWND owner = nullptr;
};

// The folder browser. Callbacks run inside the dialog's loop on the UI thread.
struct FolderDialogRequest {
    std::string title;               // shown above the tree
    std::string initialSelection;    // CP949
    HWND owner = nullptr;
    // Called once the browser is up (with its stand-in window) and on every
    // selection change (with the CP949 path).
    std::function<void(HWND browser)> onInitialized;
    std::function<void(HWND browser, const std::string& path)> onSelChanged;
};

// The browser's stand-in window receives BFFM_SETSELECTION and
// BFFM_SETSTATUSTEXT; the core forwards them to the backend through these.
struct FolderBrowserControl {
    std::function<void(const std::string& path)> setSelection;
    std::function<void(const std::string& text)> setStatusText;
};

// Runs one turn of the core's modal work: dispatches what waits in our queue
// (timers, painting, posted messages) without blocking. Standard dialogs call
// it while they are open so that our timers keep firing.
using ModalPump = std::function<void()>;

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Clock (milliseconds, wraps at 2^32).
    //
    // Screen points, sizes and the display list are device pixels here; the
    // core divides them by its UI scale (displays.h), and a window's
    // rectangle times that scale is its size on the screen.
    virtual uint32_t Now() = 0;
    // The desktop's size, for centring boxes and default positions.
    virtual SIZE ScreenSize() = 0;

    // Turns waiting OS events into input for the core (platform::input::*).
    // Never blocks. Called on every poll of the queue, so it should be cheap.
    virtual void PumpEvents() = 0;
    // Blocks until an OS event, a Wake, or the timeout (ms; ~0u = forever).
    virtual void WaitEvents(uint32_t timeoutMs) = 0;
    // Any thread: ends a WaitEvents early (a message was posted).
    virtual void Wake() = 0;

    // Top-level windows. Shown/Hidden/Minimize follow ShowWindow; the surface
    // stays the core's: Present copies its dirty rectangle (surface pixels)
    // to the screen.
    virtual void WindowShown(HWND top) = 0;
    virtual void WindowHidden(HWND top) = 0;
    virtual void WindowMinimized(HWND top) = 0;
    virtual void WindowDestroyed(HWND top) = 0;
    virtual void WindowMoved(HWND top) = 0;    // position or size changed by the program
    virtual void WindowTextChanged(HWND top) = 0;
    virtual void WindowIconChanged(HWND top) = 0;
    virtual void Present(HWND top, const RECT& dirty) = 0;
    virtual void CursorChanged(HCURSOR cursor) = 0;
    // A press answered with HTCAPTION: true when the backend (its window
    // manager) moves the window itself; false lets the core follow the mouse.
    virtual bool MovesWindowsItself() = 0;
    // The desktop's double click: a second press within timeMs (the
    // backend's clock) and at most `distance` pixels from the first along
    // each axis. Asked at every press.
    struct DoubleClick {
        uint32_t timeMs;
        int distance;
    };
    virtual DoubleClick DoubleClickRule() = 0;
    // Puts a top-level window in front of other programs' windows and gives
    // it the keyboard, as far as the desktop lets a program do so.
    virtual void WindowRaised(HWND top) = 0;

    // The monitors in screen pixels, the primary first. A backend without
    // a list has one monitor of ScreenSize().
    virtual std::vector<RECT> Displays() {
        const SIZE s = ScreenSize();
        return {RECT{0, 0, s.cx, s.cy}};
    }
    // The desktop's text resolution (Xft.dpi on X11), 0 when not known.
    virtual int DesktopDpi() { return 0; }
    // A top-level window is to be fullscreen on display `display` (its
    // rectangle already is that display's), or an ordinary window again
    // (-1; its rectangle follows).
    virtual void WindowFullscreen(HWND /*top*/, int /*display*/) {}

    // A modal window of the core (message box, dialog) has opened; the
    // headless backend uses this to answer from its script.
    virtual void ModalShown(HWND window, const char* kind) = 0;

    // Standard dialogs. Return true with the chosen CP949 path, false when
    // cancelled. `pump` must be called regularly while the dialog is open.
    virtual bool FileDialog(const FileDialogRequest& request, std::string* path, const ModalPump& pump) = 0;
    virtual bool FolderDialog(const FolderDialogRequest& request, std::string* path, FolderBrowserControl* control,
                              const ModalPump& pump) = 0;
};

// The backend in use. The first call chooses one: SOBREL_BACKEND names one
// of the table ("sdl", "headless"); otherwise SDL when a display is
// available, else headless.
Backend& CurrentBackend();
// Chooses a backend by name from the table; false when unknown or when it
// cannot start. Only before windows exist (tests call it in their set-up).
bool SelectBackend(const char* name);

// --- what backends call ------------------------------------------------------
namespace input {

// The point is in screen pixels; the core finds the window under it (or the
// capture), asks it WM_NCHITTEST and queues the messages.
void MouseMove(POINT screen);
// `time` is when the press happened on the backend's clock (kNow: as it is
// handed in); two presses make a double click by DoubleClickRule.
constexpr uint32_t kNow = 0xFFFFFFFFu;
void MouseButton(POINT screen, int button /* 0 left, 1 right */, bool down, uint32_t time = kNow);
// Keys go to the focus window, else to the active top-level window.
void Key(UINT virtualKey, bool down);
void Char(UINT ch);
// Text typed (an input method's result, a key's character): CP949, one
// WM_CHAR per byte; a composition still open ends first.
void Text(const std::string& cp949);
// The input method's composition changed to this CP949 text (empty: it
// ended without text, or the text follows through Text).
void Composition(const std::string& cp949);
// The window manager's close button: WM_SYSCOMMAND SC_CLOSE.
void Close(HWND top);
// The window manager moved or restored a window; a move that changes its
// place sends it WM_MOVE, as the program's own moves do.
void Moved(HWND top, POINT screenPos);
void Restored(HWND top);
// The window manager made a top-level window the active one (a click, a
// keyboard switch): it comes to the front and the keyboard goes back to
// the control that had it there.
void Activated(HWND top);
// The screen copy was lost: present everything again.
void Exposed(HWND top);
// What a press at this screen point would be answered with (for backends
// that ask before the press, such as SDL's hit test).
int HitTest(HWND top, POINT screen);
}  // namespace input

// Visible top-level windows, oldest first.
std::vector<HWND> TopLevelWindows();

// Backend constructors for the table.
Backend* CreateHeadlessBackend();
Backend* CreateSdlBackend();  // null when SDL cannot open a display

}  // namespace platform
