/*
 * Stands in for a display backend in tests, with every piece of state in one State object that S()
 * hands out. Time is a counter that only the test or WaitEvents moves. Message boxes are answered
 * by queuing an Action, which PumpEvents later turns into a posted button click once the clock
 * reaches it. File and folder dialogs answer at once from their scripts, and every modal is
 * appended to `modals`. Reset puts all of this back to its starting values.
 */
#include "platform/headless/headless.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/codepage.h"
#include "platform/displays.h"
#include "platform/wincore.h"

namespace platform {
void ResetWindowsForTests();
}

namespace platform::headless {
namespace {

// One 1024 x 768 monitor, used at start, by Reset, and when SetDisplays is given an empty list.
std::vector<RECT> DefaultDisplays() { return {RECT{0, 0, 1024, 768}}; }

// A scripted answer waiting for the clock: `answer` is the button id posted to message box
// `window` once `due` has passed.
struct Action {
    uint32_t due;
    HWND window;
    int answer;
};

// `lock` guards `clock` and `woken`, which Wake may set from another thread; the scripts and
// records are read and written without it.
struct State {
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
    uint32_t clock = 0;
    bool autoAdvance = true;
    // Pairs of (button id, delay in ms), taken from the front by ModalShown.
    std::deque<std::pair<int, uint32_t>> boxScript;
    std::deque<std::function<void(HWND)>> dialogScript;
    std::deque<std::pair<bool, std::string>> fileScript;
    struct Folder {
        bool ok;
        std::string path;
        std::vector<std::string> walk;
    };
    std::deque<Folder> folderScript;
    std::vector<Action> actions;
    std::vector<ModalRecord> modals;
    std::vector<FileDialogRequest> fileRequests;
    std::vector<std::string> statusTexts, selections;
    int presents = 0;
    int raises = 0;
    HCURSOR cursor = nullptr;
    std::vector<RECT> displays = DefaultDisplays();
};

// A function-local static, made on first use and shared by the backend and the test functions
// below.
State& S() {
    static State s;
    return s;
}

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    uint32_t Now() override {
        std::lock_guard<std::mutex> g(S().lock);
        return S().clock;
    }
    SIZE ScreenSize() override {
        const RECT& r = S().displays.front();
        return {r.right - r.left, r.bottom - r.top};
    }
    std::vector<RECT> Displays() override { return S().displays; }

    void PumpEvents() override {
        // Scripted answers whose time has come click their box's button.
        State& s = S();
        // Due entries are erased in place, so `i` only moves on past entries that are kept.
        for (size_t i = 0; i < s.actions.size();) {
            Action a = s.actions[i];
            // The difference is read as signed so a clock that wrapped still counts as past: due
            // 0xFFFFFFF0 and now 0x10 give +0x20, so the action is due.
            if (int32_t(Now() - a.due) >= 0) {
                s.actions.erase(s.actions.begin() + long(i));
                // A box that has already gone drops its answer.
                if (IsWindow(a.window))
                    PostMessageA(a.window, WM_COMMAND, MAKEWPARAM(WORD(a.answer), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(a.window, a.answer)));
            } else {
                ++i;
            }
        }
    }

    void WaitEvents(uint32_t timeoutMs) override {
        State& s = S();
        std::unique_lock<std::mutex> g(s.lock);
        // A Wake that came before this wait makes it return at once, and clears the flag.
        if (s.woken) {
            s.woken = false;
            return;
        }
        uint32_t wait = timeoutMs;
        // The wait is cut to the nearest scripted answer, with overdue ones counting as 0. For
        // example, timeout 1000 with an answer due in 30 gives 30.
        for (const Action& a : s.actions) wait = std::min<uint32_t>(wait, uint32_t(std::max<int32_t>(int32_t(a.due - s.clock), 0)));
        // ~0u is an unbounded wait with nothing scheduled; in that case control falls through to
        // the real wait below. Otherwise, with auto advance on, the clock jumps by `wait` and
        // there is no sleep.
        if (s.autoAdvance && wait != ~0u) {
            s.clock += wait;
            return;
        }
        // Nothing scheduled: only another thread can bring a message.
        s.wake.wait_for(g, std::chrono::milliseconds(wait == ~0u ? 1000 : std::min<uint32_t>(wait, 1000)),
                        [&] { return s.woken; });
        // Cleared whether the wait ended by a Wake or by timing out.
        s.woken = false;
    }

    void Wake() override {
        {
            std::lock_guard<std::mutex> g(S().lock);
            S().woken = true;
        }
        S().wake.notify_all();
    }

    void WindowShown(HWND) override {}
    void WindowHidden(HWND) override {}
    void WindowMinimized(HWND) override {}
    void WindowDestroyed(HWND) override {}
    void WindowMoved(HWND) override {}
    void WindowTextChanged(HWND) override {}
    void WindowIconChanged(HWND) override {}
    void Present(HWND, const RECT&) override { ++S().presents; }
    void CursorChanged(HCURSOR cursor) override { S().cursor = cursor; }
    bool MovesWindowsItself() override { return false; }
    // Windows' defaults.
    DoubleClick DoubleClickRule() override { return {500, 2}; }
    void WindowRaised(HWND) override { ++S().raises; }

    void ModalShown(HWND window, const char* kind) override {
        State& s = S();
        ModalRecord r;
        r.kind = kind;
        r.shownAt = Now();
        char buffer[1024];
        GetWindowTextA(window, buffer, sizeof buffer);
        r.caption = buffer;
        r.owner = window->owner;
        // The box's text is read from its child with that id, and its MB_* flags from
        // GWL_USERDATA.
        if (r.kind == "messagebox") {
            GetWindowTextA(GetDlgItem(window, 0xFFFF), buffer, sizeof buffer);
            r.text = buffer;
            r.type = UINT(GetWindowLongA(window, GWL_USERDATA));
            int answer;
            uint32_t after = 0;
            // Without a script, yes/no boxes answer IDYES and all others answer IDOK.
            if (!s.boxScript.empty()) {
                answer = s.boxScript.front().first;
                after = s.boxScript.front().second;
                s.boxScript.pop_front();
            } else {
                UINT t = r.type & MB_TYPEMASK;
                answer = (t == MB_YESNO || t == MB_YESNOCANCEL) ? IDYES : IDOK;
            }
            r.answer = answer;
            // The answer is scheduled rather than given here, so the box's own loop runs before
            // the click arrives.
            s.actions.push_back({Now() + after, window, answer});
        } else if (!s.dialogScript.empty()) {
            auto act = std::move(s.dialogScript.front());
            s.dialogScript.pop_front();
            s.modals.push_back(r);
            act(window);
            return;
        }
        s.modals.push_back(r);
    }

    // The request is kept and the program's pump runs once; an empty script means the dialog was
    // cancelled.
    bool FileDialog(const FileDialogRequest& request, std::string* path, const ModalPump& pump) override {
        State& s = S();
        s.fileRequests.push_back(request);
        pump();
        bool ok = false;
        if (!s.fileScript.empty()) {
            ok = s.fileScript.front().first;
            if (ok && path) *path = s.fileScript.front().second;
            s.fileScript.pop_front();
        }
        // The record's owner is the top-level window of the request's owner.
        ModalRecord r{"file", request.title, {}, 0, ok ? IDOK : IDCANCEL, GetTopLevel(request.owner), Now()};
        s.modals.push_back(r);
        return ok;
    }

    bool FolderDialog(const FolderDialogRequest& request, std::string* path, FolderBrowserControl* control,
                      const ModalPump& pump) override {
        State& s = S();
        // Status texts and selections the program sends are collected for FolderStatusTexts and
        // FolderSelections.
        control->setStatusText = [](const std::string& t) { S().statusTexts.push_back(t); };
        control->setSelection = [](const std::string& p) { S().selections.push_back(p); };
        // The order is onInitialized, one pump, each scripted selection through onSelChanged, then
        // the answer. With no script, there is no walk and the result is cancelled.
        if (request.onInitialized) request.onInitialized(nullptr);
        pump();
        State::Folder f{false, {}, {}};
        if (!s.folderScript.empty()) {
            f = s.folderScript.front();
            s.folderScript.pop_front();
        }
        for (const auto& p : f.walk)
            if (request.onSelChanged) request.onSelChanged(nullptr, p);
        if (f.ok && path) *path = f.path;
        s.modals.push_back({"folder", request.title, {}, 0, f.ok ? IDOK : IDCANCEL, GetTopLevel(request.owner), Now()});
        return f.ok;
    }
};

}  // namespace

// The backend is selected and the windows destroyed before the state is cleared.
void Reset(uint32_t clock) {
    SelectBackend("headless");
    ResetWindowsForTests();
    State& s = S();
    s.clock = clock;
    s.autoAdvance = true;
    s.woken = false;
    s.boxScript.clear();
    s.dialogScript.clear();
    s.fileScript.clear();
    s.folderScript.clear();
    s.actions.clear();
    s.modals.clear();
    s.fileRequests.clear();
    s.statusTexts.clear();
    s.selections.clear();
    s.presents = 0;
    s.raises = 0;
    s.cursor = nullptr;
    s.displays = DefaultDisplays();
    SetUiScale(1);
}

// Reads through whichever backend is current, so it matches the headless clock only after Reset
// has selected it.
uint32_t Clock() { return CurrentBackend().Now(); }
void SetClock(uint32_t ms) {
    std::lock_guard<std::mutex> g(S().lock);
    S().clock = ms;
}
void Advance(uint32_t ms) {
    std::lock_guard<std::mutex> g(S().lock);
    S().clock += ms;
}
void SetAutoAdvance(bool on) { S().autoAdvance = on; }

void MouseMove(int x, int y) { input::MouseMove({x, y}); }
void MouseDown(int x, int y, int button) { input::MouseButton({x, y}, button, true); }
void MouseUp(int x, int y, int button) { input::MouseButton({x, y}, button, false); }
void Key(UINT vk, UINT ch) {
    input::Key(vk, true);
    if (ch) input::Char(ch);
    input::Key(vk, false);
}
void Char(UINT ch) { input::Char(ch); }
void Text(const std::string& utf8) { input::Text(Utf8ToCp949(utf8)); }
void Composition(const std::string& utf8) { input::Composition(Utf8ToCp949(utf8)); }
void CloseButton(HWND top) { input::Close(top); }

// Each message is peeked without removal first, so that WM_QUIT stops the loop while staying
// queued.
int Pump() {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) break;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (++n > 100000) break;  // a window that never validates
    }
    return n;
}

const std::vector<ModalRecord>& Modals() { return S().modals; }
void ScriptMessageBox(int answer, uint32_t afterMs) { S().boxScript.push_back({answer, afterMs}); }
void ScriptDialog(std::function<void(HWND)> act) { S().dialogScript.push_back(std::move(act)); }
void ScriptFileDialog(bool ok, const std::string& path) { S().fileScript.push_back({ok, path}); }
const std::vector<FileDialogRequest>& FileRequests() { return S().fileRequests; }
void ScriptFolderDialog(bool ok, const std::string& path, std::vector<std::string> walk) {
    S().folderScript.push_back({ok, path, std::move(walk)});
}
const std::vector<std::string>& FolderStatusTexts() { return S().statusTexts; }
const std::vector<std::string>& FolderSelections() { return S().selections; }
int PresentCount() { return S().presents; }
int RaiseCount() { return S().raises; }

// Shown windows learn of the change through input::DisplaysChanged.
void SetDisplays(const std::vector<RECT>& displays) {
    S().displays = displays.empty() ? DefaultDisplays() : displays;
    input::DisplaysChanged();
}
HCURSOR LastCursor() { return S().cursor; }

}  // namespace platform::headless

namespace platform {
// Makes a new backend on each call; all of them share the one State.
Backend* CreateHeadlessBackend() { return new headless::HeadlessBackend; }
}  // namespace platform
