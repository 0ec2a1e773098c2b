// The window layer's core: window tree, per-thread queues, timers, painting,
// input routing and capture. Pure software; a backend presents it.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/String.h"
#include "platform/displays.h"
#include "platform/starttrace.h"
#include "platform/wincore.h"

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;  // ms
    uint32_t due; // clock ms
    TIMERPROC proc;
};

struct ThreadQueue {
    std::mutex lock;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;  // owner thread only
    // Destroyed windows of this thread whose records wait to be freed: a
    // handler further up the stack may still hold one (owner thread only).
    std::vector<WindowObject*> destroyed;
};

namespace {

using platform::CurrentBackend;
using platform::IntersectRects;
using platform::IsRectEmpty;

// Handles may be looked at from any thread (PostMessage, IsWindow); the set
// of live windows is guarded, and a handle is only followed once it is found
// there. A destroyed window's record is freed later, when no handler runs on
// its thread (see FreeDestroyedWindows).
//
// The registries are never destroyed: a thread still posting while the
// process exits finds them intact, and windows open at exit stay reachable.
std::mutex& gRegistryLock = *new std::mutex;
std::unordered_set<const WindowObject*>& gLive = *new std::unordered_set<const WindowObject*>;
std::vector<WindowObject*>& gTops = *new std::vector<WindowObject*>;  // creation order; z-order kept separately
std::vector<WindowObject*>& gZOrder = *new std::vector<WindowObject*>;  // last = topmost

struct ClassInfo {
    WNDCLASSA wc;
    std::string name;
};
std::map<std::string, ClassInfo>& gClasses = *new std::map<std::string, ClassInfo>;  // key: upper-case name

thread_local ThreadQueue* tQueue = nullptr;
// Window procedures (and timer procedures) running on this thread. While one
// runs, the layer's own frames below it may still hold destroyed windows.
thread_local int tHandlerDepth = 0;
std::atomic<size_t> gRecords{0};
thread_local void (*tCreateHook)(HWND, void*) = nullptr;
thread_local void* tCreateHookContext = nullptr;

struct InputState {
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    POINT cursor{0, 0};
    HCURSOR cursorShape = nullptr;
    HWND moving = nullptr;  // the core follows the mouse with this window
    bool leftDown = false;  // the left button as the latest input left it
    POINT moveStart{0, 0};
    RECT moveOrigin{0, 0, 0, 0};
    // The last press that could begin a double click; cleared by the press
    // that completes one, so that a third press starts over.
    struct Press {
        HWND window = nullptr;
        int button = -1;
        uint32_t time = 0;
        POINT at{0, 0};  // device pixels, as the backend gave it
    } lastPress;
    std::string composition;  // CP949: what the input method is composing
} gInput;

thread_local DWORD tLastError = 0;

ThreadQueue& ThisQueue() {
    if (!tQueue) tQueue = new ThreadQueue;  // lives as long as the thread's windows may
    return *tQueue;
}

std::string Upper(const char* s) {
    std::string r(s ? s : "");
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

struct InHandler {
    InHandler() { ++tHandlerDepth; }
    ~InHandler() { --tHandlerDepth; }
    InHandler(const InHandler&) = delete;
    InHandler& operator=(const InHandler&) = delete;
};

LRESULT Call(WindowObject* w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!w || !w->alive || !w->proc) return 0;
    InHandler in;
    return w->proc(w, message, wParam, lParam);
}

// Frees the records of this thread's destroyed windows once no handler runs
// here: the frames that called into a handler may still use the record of a
// window that the handler destroyed, until they return. Their handles are
// no longer live by then, and no message for them is left in the queue.
void FreeDestroyedWindows(ThreadQueue& q) {
    if (tHandlerDepth > 0 || q.destroyed.empty()) return;
    std::vector<WindowObject*> records;
    records.swap(q.destroyed);
    for (WindowObject* w : records) delete w;
    gRecords -= records.size();
}

RECT ClientRectOf(const WindowObject* w) { return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// A rectangle of the program's pixels on a surface of `scale`.
RECT DeviceRect(const RECT& r, int scale) { return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale}; }

POINT ScreenOrigin(const WindowObject* w) {
    POINT p{0, 0};
    for (; w; w = w->parent) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

WindowObject* TopOf(WindowObject* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

bool MsgMatches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    if (filter && m.hwnd != filter) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

bool InRange(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

void UnionInto(RECT& into, const RECT& r) {
    if (IsRectEmpty(r)) return;
    if (IsRectEmpty(into)) {
        into = r;
        return;
    }
    into = {std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
            std::max(into.bottom, r.bottom)};
}

void InvalidateTree(WindowObject* w, RECT r, bool erase) {
    r = IntersectRects(r, ClientRectOf(w));
    if (IsRectEmpty(r)) return;
    UnionInto(w->update, r);
    w->erase = w->erase || erase;
    // Without WS_CLIPCHILDREN the children under the area are invalidated
    // too, so that they repaint over whatever their parent paints there.
    if (w->style & WS_CLIPCHILDREN) return;
    for (WindowObject* c : w->children) {
        if (!c->Visible()) continue;
        RECT cr{r.left - c->rect.left, r.top - c->rect.top, r.right - c->rect.left, r.bottom - c->rect.top};
        InvalidateTree(c, cr, erase);
    }
}

WindowObject* FindPaint(WindowObject* w, HWND filter) {
    if (!w->Visible()) return nullptr;
    if (!IsRectEmpty(w->update) && (!filter || filter == w)) return w;
    for (WindowObject* c : w->children)
        if (WindowObject* f = FindPaint(c, filter)) return f;
    return nullptr;
}

WindowObject* NextPaintWindow(HWND filter) {
    ThreadQueue* q = &ThisQueue();
    for (WindowObject* top : gTops)
        if (top->alive && top->queue == q)
            if (WindowObject* w = FindPaint(top, filter)) return w;
    return nullptr;
}

void PresentAll() {
    auto& backend = CurrentBackend();
    bool first = true;
    for (WindowObject* top : gTops) {
        if (!top->alive || !top->Visible() || !top->surface) continue;
        RECT dirty = top->surface->TakeDirty();
        if (IsRectEmpty(dirty)) {
            first = false;
            continue;
        }
        backend.Present(top, dirty);
        int x, y;
        if (first && platform::TracePixelPoint(&x, &y)) {
            const platform::Surface& s = *top->surface;
            x *= s.scale;
            y *= s.scale;
            if (x < s.width && y < s.height) {
                const uint32_t p = s.At(x, y);  // 0x00BBGGRR
                platform::TracePixel(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
            }
        }
        first = false;
    }
}

WindowObject* ChildFromPoint(WindowObject* w, POINT client) {
    for (WindowObject* c : w->children) {
        if (!c->Visible() || (c->style & WS_DISABLED)) continue;
        if (client.x >= c->rect.left && client.x < c->rect.right && client.y >= c->rect.top &&
            client.y < c->rect.bottom)
            return ChildFromPoint(c, {client.x - c->rect.left, client.y - c->rect.top});
    }
    return w;
}

// Brings a top-level window to the front with the windows it owns above it,
// as the desktop keeps a box over the window that opened it.
void BringToFront(WindowObject* w) {
    gZOrder.erase(std::remove(gZOrder.begin(), gZOrder.end(), w), gZOrder.end());
    gZOrder.push_back(w);
    for (WindowObject* o : std::vector<WindowObject*>(gZOrder))
        if (o != w && o->alive && o->owner == w) BringToFront(o);
}

bool IsWithin(WindowObject* ancestor, WindowObject* w) {
    for (; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// The enabled window that a disabled top-level waits for: the frontmost
// visible window it owns (a box or dialog it opened), or its own such window.
WindowObject* WaitedForPopup(WindowObject* top) {
    for (auto it = gZOrder.rbegin(); it != gZOrder.rend(); ++it) {
        WindowObject* o = *it;
        if (o->alive && o->owner == top && o->Visible() && !o->minimized) {
            if (!(o->style & WS_DISABLED)) return o;
            if (WindowObject* deeper = WaitedForPopup(o)) return deeper;
        }
    }
    return nullptr;
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageA(hwnd, message, wParam, lParam);
}

void DestroyTree(WindowObject* w) {
    if (!w->alive || w->destroying) return;
    // A handler that destroys its own window again while it is going
    // (WM_DESTROY of it or of a child) finds it already on its way.
    w->destroying = true;
    SendMessageA(w, WM_DESTROY, 0, 0);
    for (WindowObject* c : std::vector<WindowObject*>(w->children)) DestroyTree(c);
    // Timers die with the window.
    if (w->queue) {
        auto& timers = w->queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [w](const Timer& t) { return t.hwnd == w; }),
                     timers.end());
    }
    if (gInput.capture == w) gInput.capture = nullptr;
    if (gInput.focus == w) gInput.focus = nullptr;
    if (gInput.active == w) gInput.active = nullptr;
    if (gInput.moving == w) gInput.moving = nullptr;
    SendMessageA(w, WM_NCDESTROY, 0, 0);
    {
        // Once the handle is gone from the registry nothing more can be
        // posted to it (PostMessage looks and queues under the same lock);
        // what was posted before is dropped here, never delivered later.
        std::lock_guard<std::mutex> guard(gRegistryLock);
        gLive.erase(w);
        if (w->queue) {
            std::lock_guard<std::mutex> queueGuard(w->queue->lock);
            auto& posted = w->queue->posted;
            posted.erase(std::remove_if(posted.begin(), posted.end(), [w](const MSG& m) { return m.hwnd == w; }),
                         posted.end());
        }
    }
    w->alive = false;
    w->children.clear();
    w->surface.reset();
    w->controlData.reset();
    w->object = nullptr;
    (w->queue ? *w->queue : ThisQueue()).destroyed.push_back(w);
}

}  // namespace

// --- internal helpers -------------------------------------------------------

namespace platform {

WindowObject* Lookup(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> guard(gRegistryLock);
    return gLive.count(hwnd) ? hwnd : nullptr;
}

bool ReallyVisible(HWND hwnd) {
    for (WindowObject* w = Lookup(hwnd); w; w = w->parent)
        if (!w->Visible()) return false;
    return hwnd != nullptr;
}

bool EnabledWithAncestors(HWND hwnd) {
    for (WindowObject* w = Lookup(hwnd); w; w = w->parent)
        if (w->style & WS_DISABLED) return false;
    return hwnd != nullptr;
}

RECT SurfaceRect(HWND hwnd) {
    POINT o = SurfaceOrigin(hwnd);
    return {o.x, o.y, o.x + hwnd->rect.right - hwnd->rect.left, o.y + hwnd->rect.bottom - hwnd->rect.top};
}

POINT SurfaceOrigin(HWND hwnd) {
    POINT p{0, 0};
    for (WindowObject* w = hwnd; w && w->parent; w = w->parent) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

Surface* WindowSurface(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    return w ? w->surface.get() : nullptr;
}

HWND GetTopLevel(HWND hwnd) { return TopOf(Lookup(hwnd)); }

HCURSOR CurrentCursor() { return gInput.cursorShape; }

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> r;
    for (WindowObject* w : gTops)
        if (w->alive && w->Visible()) r.push_back(w);
    return r;
}

void HookNextCreate(void (*hook)(HWND, void*), void* context) {
    tCreateHook = hook;
    tCreateHookContext = context;
}

void SetWindowObject(HWND hwnd, void* object) {
    if (WindowObject* w = Lookup(hwnd)) w->object = object;
}

void* GetWindowObject(HWND hwnd) {
    WindowObject* w = Lookup(hwnd);
    return w ? w->object : nullptr;
}

size_t WindowRecordCount() { return gRecords; }

}  // namespace platform

// --- classes and windows ---------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = Upper(wc->lpszClassName);
    if (gClasses.count(key)) {
        SetLastError(1410);  // class already exists
        return 0;
    }
    ClassInfo info{*wc, wc->lpszClassName};
    info.wc.lpszClassName = nullptr;
    gClasses[key] = info;
    return ATOM(0xC000 + gClasses.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    platform::RegisterSystemClasses();
    auto it = gClasses.find(Upper(className));
    if (it == gClasses.end()) {
        SetLastError(1407);  // cannot find window class
        return nullptr;
    }
    WindowObject* parent = platform::Lookup(parentHandle);
    if ((style & WS_CHILD) && !parent) {
        SetLastError(1406);
        return nullptr;
    }
    auto* w = new WindowObject;
    ++gRecords;
    w->className = it->second.name;
    w->proc = it->second.wc.lpfnWndProc;
    w->classCursor = it->second.wc.hCursor;
    w->classBrush = it->second.wc.hbrBackground;
    w->classStyle = it->second.wc.style;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = windowName ? windowName : "";
    w->queue = &ThisQueue();
    if (x == CW_USEDEFAULT) {
        SIZE screen = platform::DesktopSize();
        x = std::max(0, (screen.cx - width) / 2);
        y = std::max(0, (screen.cy - height) / 2);
    }
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = int(reinterpret_cast<intptr_t>(menuOrId));
        parent->children.push_back(w);
    } else {
        w->owner = parent ? TopOf(parent) : nullptr;
        // On a high-density desktop the window draws at the device's resolution.
        w->surface = std::make_unique<platform::Surface>();
        w->surface->scale = platform::UiScale();
        w->surface->Resize(std::max(width, 0) * w->surface->scale, std::max(height, 0) * w->surface->scale);
        gTops.push_back(w);
        gZOrder.push_back(w);
    }
    {
        std::lock_guard<std::mutex> guard(gRegistryLock);
        gLive.insert(w);
    }
    if (tCreateHook) {
        auto hook = tCreateHook;
        tCreateHook = nullptr;
        hook(w, tCreateHookContext);
    }
    CREATESTRUCTA cs{param, instance, menuOrId, parentHandle, height, width, y, x, LONG(style), windowName,
                     className, exStyle};
    Call(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
    if (Call(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
    // A window that its handlers destroyed while it was being made is no
    // window to hand out.
    return platform::Lookup(w);
}

BOOL DestroyWindow(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    WindowObject* parent = w->parent;
    if (parent && w->Visible()) InvalidateTree(parent, w->rect, true);
    bool top = !parent;
    if (top) CurrentBackend().WindowDestroyed(w);
    // Owned windows go first, as on the desktop.
    for (WindowObject* o : std::vector<WindowObject*>(gTops))
        if (o->alive && o->owner == w) DestroyWindow(o);
    DestroyTree(w);
    if (parent) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), w), c.end());
    } else {
        gTops.erase(std::remove(gTops.begin(), gTops.end(), w), gTops.end());
        gZOrder.erase(std::remove(gZOrder.begin(), gZOrder.end(), w), gZOrder.end());
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return platform::Lookup(hwnd) != nullptr; }

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWL_USERDATA: old = w->userData; w->userData = value; break;
        case GWL_STYLE: old = LONG_PTR(w->style); w->style = DWORD(value); break;
        case GWL_ID: old = w->id; w->id = int(value); break;
        case GWL_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        default: SetLastError(ERROR_INVALID_PARAMETER); break;
    }
    return old;
}

LONG_PTR GetWindowLongA(HWND hwnd, int index) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_USERDATA: return w->userData;
        case GWL_STYLE: return LONG_PTR(w->style);
        case GWL_ID: return w->id;
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        default: return 0;
    }
}

HWND GetParent(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) {
    WindowObject* w = platform::Lookup(dialog);
    if (!w) return nullptr;
    for (WindowObject* c : w->children)
        if (c->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    return w ? w->id : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!platform::Lookup(hwnd)) return FALSE;
    return BOOL(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!platform::Lookup(hwnd) || !buffer || size <= 0) return 0;
    return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!platform::Lookup(hwnd)) return 0;
    return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (wasDisabled != !enable) {
        // A disabled window keeps no capture, nor do its children: a box
        // opened while a button is held must get the mouse.
        if (!enable) {
            for (WindowObject* c = platform::Lookup(gInput.capture); c; c = c->parent)
                if (c == w) {
                    ReleaseCapture();
                    break;
                }
        }
        SendMessageA(w, WM_ENABLE, enable, 0);
        InvalidateRect(w, nullptr, TRUE);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hwnd) { return platform::ReallyVisible(hwnd); }

BOOL IsIconic(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    return w && w->minimized;
}

int GetSystemMetrics(int index) {
    const SIZE screen = platform::DesktopSize();
    if (index == SM_CXSCREEN) return screen.cx;
    if (index == SM_CYSCREEN) return screen.cy;
    if (index == SM_CXDOUBLECLK || index == SM_CYDOUBLECLK) {
        // The desktop's rectangle in the program's pixels, rounded up.
        const int scale = platform::UiScale();
        return (2 * platform::CurrentBackend().DoubleClickRule().distance + scale - 1) / scale;
    }
    return 0;
}

UINT GetDoubleClickTime() { return platform::CurrentBackend().DoubleClickRule().timeMs; }

HWND SetFocus(HWND hwnd) {
    HWND old = gInput.focus;
    if (hwnd && !platform::Lookup(hwnd)) return nullptr;
    if (old == hwnd) return old;
    gInput.focus = hwnd;
    if (hwnd) TopOf(hwnd)->lastFocus = hwnd;
    if (platform::Lookup(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return platform::Lookup(old);
}

HWND GetFocus() { return platform::Lookup(gInput.focus); }
HWND GetActiveWindow() { return platform::Lookup(gInput.active); }

BOOL SetForegroundWindow(HWND hwnd) {
    WindowObject* w = TopOf(platform::Lookup(hwnd));
    if (!w) return FALSE;
    gInput.active = w;
    BringToFront(w);
    // The keyboard follows the active window: back to the control that had
    // it there, whatever was clicked elsewhere meanwhile.
    WindowObject* focus = platform::Lookup(gInput.focus);
    if (!focus || TopOf(focus) != w) {
        WindowObject* last = platform::Lookup(w->lastFocus);
        SetFocus(last && IsWithin(w, last) && platform::ReallyVisible(last) && platform::EnabledWithAncestors(last)
                     ? last
                     : w);
    }
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    WindowObject* w = TopOf(platform::Lookup(hwnd));
    if (!w || !SetForegroundWindow(w)) return FALSE;
    CurrentBackend().WindowRaised(w);
    return TRUE;
}

// --- input method ---------------------------------------------------------------------

// One composition for the whole program, as there is one keyboard: the
// context handle only has to be something other than null.
HIMC ImmGetContext(HWND hwnd) {
    return platform::Lookup(hwnd) ? reinterpret_cast<HIMC>(&gInput.composition) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC context) { return context != nullptr; }

LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD size) {
    if (!context || index != GCS_COMPSTR) return 0;
    const std::string& text = gInput.composition;
    if (size == 0 || !buffer) return LONG(text.size());
    const size_t n = std::min<size_t>(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    return LONG(n);
}

// --- messages ---------------------------------------------------------------------------

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ThreadQueue* q = hwnd ? nullptr : &ThisQueue();
    {
        // The window is looked up and the message queued under one lock, so
        // that a window destroyed meanwhile on its own thread either drops
        // the message with its others or never sees it.
        std::lock_guard<std::mutex> guard(gRegistryLock);
        if (hwnd) {
            if (!gLive.count(hwnd)) {
                tLastError = 1400;  // invalid window handle
                return FALSE;
            }
            q = hwnd->queue;
        }
        std::lock_guard<std::mutex> queueGuard(q->lock);
        // Time and cursor are stamped when the owning thread takes the
        // message: the input state belongs to that thread, and the poster
        // may be another one.
        q->posted.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
    }
    if (q != tQueue) CurrentBackend().Wake();
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return 0;
    // Messages are sent only on the window's own thread in this system.
    assert(w->queue == tQueue && "SendMessage from another thread: use PostMessage");
    return Call(w, message, wParam, lParam);
}

namespace {

BOOL PeekImpl(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags) {
    auto& backend = CurrentBackend();
    ThreadQueue& q = ThisQueue();
    FreeDestroyedWindows(q);
    PresentAll();
    backend.PumpEvents();
    const bool remove = (flags & PM_REMOVE) != 0;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!MsgMatches(*it, filter, lo, hi)) continue;
            *out = *it;
            out->time = backend.Now();
            out->pt = gInput.cursor;
            if (remove) q.posted.erase(it);
            return TRUE;
        }
        if (q.quit && !filter && InRange(WM_QUIT, lo, hi)) {
            *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, backend.Now(), gInput.cursor};
            if (remove) q.quit = false;
            return TRUE;
        }
    }
    if (InRange(WM_PAINT, lo, hi)) {
        if (WindowObject* w = NextPaintWindow(filter)) {
            *out = MSG{w, WM_PAINT, 0, 0, backend.Now(), gInput.cursor};
            return TRUE;
        }
    }
    if (InRange(WM_TIMER, lo, hi)) {
        const uint32_t now = backend.Now();
        for (Timer& t : q.timers) {
            if (filter && t.hwnd != filter) continue;
            if (int32_t(now - t.due) < 0) continue;
            *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, gInput.cursor};
            // One WM_TIMER stands for every period that passed meanwhile.
            if (remove) t.due = now + t.period;
            return TRUE;
        }
    }
    return FALSE;
}

uint32_t NextTimerWait() {
    ThreadQueue& q = ThisQueue();
    const uint32_t now = CurrentBackend().Now();
    uint32_t wait = ~0u;
    for (const Timer& t : q.timers) {
        int32_t left = int32_t(t.due - now);
        wait = std::min(wait, uint32_t(std::max(left, 0)));
    }
    return wait;
}

}  // namespace

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    MSG local;
    return PeekImpl(msg ? msg : &local, hwnd, filterMin, filterMax, removeFlags);
}

BOOL WaitMessage() {
    MSG m;
    if (PeekImpl(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    CurrentBackend().WaitEvents(NextTimerWait());
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    if (count != 0) return WAIT_FAILED;
    MSG m;
    if (PeekImpl(&m, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
    auto& backend = CurrentBackend();
    const uint32_t start = backend.Now();
    for (;;) {
        uint32_t wait = NextTimerWait();
        if (milliseconds != INFINITE) {
            const uint32_t spent = backend.Now() - start;
            if (spent >= milliseconds) return WAIT_TIMEOUT;
            wait = std::min(wait, milliseconds - spent);
        }
        backend.WaitEvents(wait);
        if (PeekImpl(&m, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
    }
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    for (;;) {
        if (PeekImpl(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message != WM_QUIT;
        CurrentBackend().WaitEvents(NextTimerWait());
    }
}

BOOL TranslateMessage(const MSG* msg) {
    // Backends deliver typed characters themselves; keys that type nothing
    // on the desktop but do on Windows become characters here.
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    switch (msg->wParam) {
        case VK_RETURN: case VK_ESCAPE: case VK_BACK: case VK_TAB:
            PostMessageA(msg->hwnd, WM_CHAR, msg->wParam, msg->lParam);
            return TRUE;
        default: return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        InHandler in;
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    WindowObject* w = platform::Lookup(msg->hwnd);
    if (!w) return 0;
    return Call(w, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    ThreadQueue& q = ThisQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.quit = true;
    q.quitCode = exitCode;
}

// --- timers ---------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (hwnd && !platform::Lookup(hwnd)) return 0;
    ThreadQueue& q = hwnd ? *hwnd->queue : ThisQueue();
    if (!hwnd) {
        static UINT_PTR next = 0x7F00;
        id = ++next;
    }
    const UINT period = std::max<UINT>(elapseMs, 10);  // the desktop's minimum
    const uint32_t due = CurrentBackend().Now() + period;
    for (Timer& t : q.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t = Timer{hwnd, id, period, due, proc};
            return hwnd ? id : id;
        }
    q.timers.push_back(Timer{hwnd, id, period, due, proc});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue& q = hwnd && platform::Lookup(hwnd) ? *hwnd->queue : ThisQueue();
    auto& t = q.timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end()) return FALSE;
    t.erase(it);
    // A WM_TIMER already taken from the queue is not recalled; none is queued.
    return TRUE;
}

DWORD timeGetTime() { return CurrentBackend().Now(); }
DWORD GetTickCount() { return CurrentBackend().Now(); }

// --- painting and geometry ---------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        for (WindowObject* top : gTops)
            if (top->alive) InvalidateTree(top, ClientRectOf(top), erase);
        return TRUE;
    }
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    InvalidateTree(w, rect ? *rect : ClientRectOf(w), erase);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    w->update = {0, 0, 0, 0};
    w->erase = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    if (platform::ReallyVisible(w) && !IsRectEmpty(w->update)) Call(w, WM_PAINT, 0, 0);
    return TRUE;
}

namespace {

HDC MakeWindowDC(WindowObject* w) {
    WindowObject* top = TopOf(w);
    RECT clip = platform::SurfaceRect(w);
    // Ancestors clip their children; siblings and children are not excluded.
    for (WindowObject* a = w->parent; a; a = a->parent) clip = IntersectRects(clip, platform::SurfaceRect(a));
    POINT origin = platform::SurfaceOrigin(w);
    const int s = top->surface->scale;
    HDC dc = platform::CreateSurfaceDC(top->surface.get(), {origin.x * s, origin.y * s}, DeviceRect(clip, s));
    dc->window = w;
    if (w->font) SelectObject(dc, w->font);
    return dc;
}

}  // namespace

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w || !ps) return nullptr;
    RECT update = w->update;
    HDC dc = MakeWindowDC(w);
    POINT o = platform::SurfaceOrigin(w);
    dc->clip = IntersectRects(dc->clip, DeviceRect({update.left + o.x, update.top + o.y, update.right + o.x,
                                                    update.bottom + o.y}, platform::ContextScale(dc)));
    ps->hdc = dc;
    ps->rcPaint = update;
    ps->fErase = FALSE;
    bool erase = w->erase;
    w->update = {0, 0, 0, 0};
    w->erase = false;
    if (erase) ps->fErase = SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    return DeleteDC(ps->hdc);
}

HDC GetDC(HWND hwnd) {
    WindowObject* w = platform::Lookup(hwnd);
    return w ? MakeWindowDC(w) : nullptr;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC hdc) { return hdc ? DeleteDC(hdc) : 0; }

BOOL ShowWindow(HWND hwnd, int command) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    const BOOL wasVisible = w->Visible();
    auto& backend = CurrentBackend();
    switch (command) {
        case SW_HIDE:
            if (!wasVisible) break;
            w->style &= ~WS_VISIBLE;
            if (w->parent) InvalidateTree(w->parent, w->rect, true);
            else backend.WindowHidden(w);
            if (gInput.capture == w) ReleaseCapture();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->style |= WS_VISIBLE;
            if (!w->parent) {
                if (!wasVisible) {
                    InvalidateTree(w, ClientRectOf(w), true);
                    backend.WindowShown(w);
                }
                w->minimized = true;
                backend.WindowMinimized(w);
            }
            break;
        default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE
            w->style |= WS_VISIBLE;
            if (w->parent) {
                if (!wasVisible) InvalidateTree(w, ClientRectOf(w), true);
            } else {
                bool restore = w->minimized;
                w->minimized = false;
                if (!wasVisible || restore) {
                    InvalidateTree(w, ClientRectOf(w), true);
                    if (w->surface) w->surface->MarkDirty(DeviceRect(ClientRectOf(w), w->surface->scale));
                    backend.WindowShown(w);
                }
                SetForegroundWindow(w);
            }
            break;
    }
    if (bool(wasVisible) != w->Visible()) SendMessageA(w, WM_SHOWWINDOW, w->Visible(), 0);
    return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    RECT old = w->rect;
    if (flags & SWP_NOMOVE) {
        x = old.left;
        y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = old.right - old.left;
        cy = old.bottom - old.top;
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    RECT now{x, y, x + cx, y + cy};
    if (std::memcmp(&now, &old, sizeof now) != 0) {
        w->rect = now;
        const bool resized = (old.right - old.left != cx) || (old.bottom - old.top != cy);
        if (w->parent) {
            if (w->Visible()) {
                InvalidateTree(w->parent, old, true);
                InvalidateTree(w, ClientRectOf(w), true);
            }
        } else {
            if (resized && w->surface) {
                w->surface->Resize(cx * w->surface->scale, cy * w->surface->scale);
                InvalidateTree(w, ClientRectOf(w), true);
            }
            CurrentBackend().WindowMoved(w);
        }
        if (old.left != x || old.top != y) SendMessageA(w, WM_MOVE, 0, MAKELPARAM(x, y));
        if (resized) SendMessageA(w, WM_SIZE, 0, MAKELPARAM(cx, cy));
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(w, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(w, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return FALSE;
    BOOL ok = SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
    if (!repaint) {
        // Without repaint nothing is invalidated by the move itself.
    }
    return ok;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w || !rect) return FALSE;
    POINT o = ScreenOrigin(w);
    *rect = {o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ClientRectOf(w);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w || !p) return FALSE;
    POINT o = ScreenOrigin(w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w || !p) return FALSE;
    POINT o = ScreenOrigin(w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

HWND WindowFromPoint(POINT screen) {
    for (auto it = gZOrder.rbegin(); it != gZOrder.rend(); ++it) {
        WindowObject* top = *it;
        if (!top->alive || !top->Visible() || top->minimized) continue;
        const RECT& r = top->rect;
        if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
            return ChildFromPoint(top, {screen.x - r.left, screen.y - r.top});
    }
    return nullptr;
}

// --- input ---------------------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
    HWND old = platform::Lookup(gInput.capture);
    if (!platform::Lookup(hwnd)) return old;
    gInput.capture = hwnd;
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

HWND GetCapture() { return platform::Lookup(gInput.capture); }

BOOL ReleaseCapture() {
    HWND old = platform::Lookup(gInput.capture);
    gInput.capture = nullptr;
    if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = gInput.cursor;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = gInput.cursorShape;
    if (cursor != old) {
        gInput.cursorShape = cursor;
        CurrentBackend().CursorChanged(cursor);
    }
    return old;
}

namespace platform::input {

void MouseMove(POINT device) {
    const POINT screen = ToProgramPixels(device);
    gInput.cursor = screen;
    // A release the move never saw (taken by another window) ends it too.
    if (!gInput.leftDown) gInput.moving = nullptr;
    if (WindowObject* m = Lookup(gInput.moving)) {
        SetWindowPos(m, nullptr, gInput.moveOrigin.left + screen.x - gInput.moveStart.x,
                     gInput.moveOrigin.top + screen.y - gInput.moveStart.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return;
    }
    if (HWND cap = GetCapture()) {
        POINT c = screen;
        ScreenToClient(cap, &c);
        PostInput(cap, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
        return;
    }
    HWND target = WindowFromPoint(screen);
    if (!target) return;
    if (!EnabledWithAncestors(target)) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return;
    }
    int ht = int(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(ht, WM_MOUSEMOVE));
    if (ht == HTCLIENT) {
        POINT c = screen;
        ScreenToClient(target, &c);
        PostInput(target, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    } else {
        PostInput(target, WM_NCMOUSEMOVE, WPARAM(ht), MAKELPARAM(screen.x, screen.y));
    }
}

void MouseButton(POINT device, int button, bool down, uint32_t time) {
    if (time == kNow) time = CurrentBackend().Now();
    const POINT screen = ToProgramPixels(device);
    gInput.cursor = screen;
    if (button == 0) gInput.leftDown = down;
    if (gInput.moving) {
        if (!down && button == 0) gInput.moving = nullptr;
        return;
    }
    const UINT clientMsg = button == 0 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    if (HWND cap = GetCapture()) {
        POINT c = screen;
        ScreenToClient(cap, &c);
        PostInput(cap, clientMsg, 0, MAKELPARAM(c.x, c.y));
        return;
    }
    HWND target = WindowFromPoint(screen);
    if (!target) return;
    if (!EnabledWithAncestors(target)) {
        // A press on a window that waits for its box brings the box forward,
        // so that it is clear what the window waits for.
        if (down)
            if (WindowObject* popup = WaitedForPopup(TopOf(target))) SetForegroundWindow(popup);
        return;
    }
    // The press that activates a window also acts on it.
    if (down) SetForegroundWindow(target);
    int ht = int(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
    if (ht == HTCLIENT) {
        POINT c = screen;
        ScreenToClient(target, &c);
        UINT message = clientMsg;
        if (down) {
            // The second press of the same button on the same window, soon
            // and close enough, is a double click for the classes that ask.
            const Backend::DoubleClick rule = CurrentBackend().DoubleClickRule();
            const InputState::Press& last = gInput.lastPress;
            // The desktop's distance is in its own pixels, as the points are.
            const bool again = last.window == target && last.button == button && time - last.time <= rule.timeMs &&
                               std::abs(device.x - last.at.x) <= rule.distance &&
                               std::abs(device.y - last.at.y) <= rule.distance;
            if (again && (target->classStyle & CS_DBLCLKS)) {
                message = button == 0 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
                gInput.lastPress = InputState::Press{};
            } else {
                gInput.lastPress = {target, button, time, device};
            }
        }
        PostInput(target, message, down && button == 0 ? MK_LBUTTON : 0, MAKELPARAM(c.x, c.y));
    } else if (button == 0) {
        PostInput(target, down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, WPARAM(ht), MAKELPARAM(screen.x, screen.y));
    }
}

void Key(UINT vk, bool down) {
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow();
    if (!target || !EnabledWithAncestors(target)) return;
    PostInput(target, down ? WM_KEYDOWN : WM_KEYUP, vk, down ? 1 : LPARAM(0xC0000001));
}

void Char(UINT ch) {
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow();
    if (!target || !EnabledWithAncestors(target)) return;
    PostInput(target, WM_CHAR, ch, 1);
}

void Text(const std::string& cp949) {
    if (!gInput.composition.empty()) Composition(std::string());
    for (unsigned char ch : cp949) Char(ch);
}

void Composition(const std::string& cp949) {
    if (cp949 == gInput.composition) return;
    HWND target = GetFocus();
    if (!target) target = GetActiveWindow();
    const bool began = gInput.composition.empty();
    gInput.composition = cp949;
    if (!target || !EnabledWithAncestors(target)) return;
    if (began) PostInput(target, WM_IME_STARTCOMPOSITION, 0, 0);
    // As a Korean input method does: the character being composed in wParam
    // (a double-byte one as lead byte << 8 | trail byte).
    WPARAM first = 0;
    if (!cp949.empty()) {
        const auto lead = static_cast<unsigned char>(cp949[0]);
        first = (lead & 0x80) && cp949.size() > 1 ? WPARAM(lead) << 8 | static_cast<unsigned char>(cp949[1]) : lead;
    }
    PostInput(target, WM_IME_COMPOSITION, first, GCS_COMPSTR);
    if (cp949.empty()) PostInput(target, WM_IME_ENDCOMPOSITION, 0, 0);
}

void Close(HWND top) {
    if (Lookup(top) && EnabledWithAncestors(top)) PostInput(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Moved(HWND top, POINT device) {
    const POINT pos = ToProgramPixels(device);
    WindowObject* w = Lookup(top);
    if (!w || w->parent) return;
    if (w->rect.left == pos.x && w->rect.top == pos.y) return;
    int cx = w->rect.right - w->rect.left, cy = w->rect.bottom - w->rect.top;
    w->rect = {pos.x, pos.y, pos.x + cx, pos.y + cy};
    // As after SetWindowPos: a window that keeps its place learns it.
    SendMessageA(w, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
}

void Activated(HWND top) {
    WindowObject* w = Lookup(top);
    if (!w || w->parent || !w->Visible()) return;
    // A window that waits for its box hands the activation on to the box.
    if (w->style & WS_DISABLED)
        if (WindowObject* popup = WaitedForPopup(w)) w = popup;
    SetForegroundWindow(w);
}

void Restored(HWND top) {
    WindowObject* w = Lookup(top);
    if (!w || !w->minimized) return;
    w->minimized = false;
    InvalidateTree(w, ClientRectOf(w), true);
}

void Exposed(HWND top) {
    WindowObject* w = Lookup(top);
    if (w && w->surface) w->surface->MarkDirty(DeviceRect(ClientRectOf(w), w->surface->scale));
}

int HitTest(HWND top, POINT device) {
    const POINT screen = ToProgramPixels(device);
    WindowObject* w = Lookup(top);
    if (!w) return HTNOWHERE;
    if (GetCapture() || !EnabledWithAncestors(w)) return HTCLIENT;
    HWND target = WindowFromPoint(screen);
    if (!target || GetTopLevel(target) != w) return HTNOWHERE;
    int ht = int(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
    // Only the top-level window itself can be a title bar: a child's answer
    // never drags.
    return target == w ? ht : (ht == HTCAPTION ? HTCLIENT : ht);
}

}  // namespace platform::input

// --- the default window procedure ---------------------------------------------------------

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_ERASEBKGND: {
            if (!w->classBrush) return 0;
            RECT r = ClientRectOf(w);
            FillSolidRect(reinterpret_cast<HDC>(wParam), r, w->classBrush->color);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETCURSOR: {
            if (w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (LOWORD(lParam) == HTCLIENT && w->classCursor) {
                SetCursor(w->classCursor);
                return TRUE;
            }
            if (!w->parent) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        case WM_NCLBUTTONDOWN:
            // A press whose release has already come (both in one batch, as
            // a tap gives them) is a click: no move follows it.
            if (wParam == HTCAPTION && !w->parent && !CurrentBackend().MovesWindowsItself() && gInput.leftDown) {
                gInput.moving = w;
                gInput.moveStart = gInput.cursor;
                gInput.moveOrigin = w->rect;
            }
            return 0;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
            }
            return 0;
        case WM_SETTEXT:
            w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            if (!w->parent) CurrentBackend().WindowTextChanged(w);
            return TRUE;
        case WM_GETTEXT: {
            if (wParam == 0) return 0;
            size_t n = std::min(w->text.size(), size_t(wParam) - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
        case WM_SETICON: {
            HICON old = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
            (wParam == ICON_BIG ? w->bigIcon : w->smallIcon) = reinterpret_cast<HICON>(lParam);
            if (!w->parent) CurrentBackend().WindowIconChanged(w);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
        default: return 0;
    }
}

// --- cursors, icons, resources ------------------------------------------------------------

namespace {

// Cursors and icons live for the whole run, as the desktop's shared ones do:
// windows and backends keep their handles without owning them. A resource
// registered again gets a new record, and the old one stays for whoever
// still holds it.
std::vector<std::unique_ptr<CursorObject>>& CursorStore() {
    static std::vector<std::unique_ptr<CursorObject>> store;
    return store;
}

CursorObject* NewCursor() {
    CursorStore().push_back(std::make_unique<CursorObject>());
    return CursorStore().back().get();
}

std::map<int, CursorObject*>& CursorResources() {
    static std::map<int, CursorObject*> resources;
    return resources;
}

std::map<int, CursorObject*>& IconResources() {
    static std::map<int, CursorObject*> resources;
    return resources;
}

CursorObject* StandardCursor(int id) {
    static std::map<int, CursorObject*> standard;
    CursorObject*& c = standard[id];
    if (!c) {
        c = NewCursor();
        c->standard = id;
    }
    return c;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = int(reinterpret_cast<uintptr_t>(name));
    if (!instance) return id >= 32512 ? StandardCursor(id) : nullptr;
    auto it = CursorResources().find(id);
    return it == CursorResources().end() ? nullptr : it->second;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = int(reinterpret_cast<uintptr_t>(name));
    if (!instance) return id >= 32512 ? StandardCursor(-id) : nullptr;
    auto it = IconResources().find(id);
    return it == IconResources().end() ? nullptr : it->second;
}

BOOL DestroyCursor(HCURSOR) { return TRUE; }  // resources live for the whole run

namespace platform {

void RegisterCursorResource(int id, const Surface& image, POINT hotSpot, std::vector<uint8_t> mask) {
    CursorObject* c = NewCursor();
    c->image = image;
    c->hotSpot = hotSpot;
    c->mask = std::move(mask);
    CursorResources()[id] = c;
}

void RegisterIconResource(int id, const Surface& image) {
    CursorObject* c = NewCursor();
    c->image = image;
    IconResources()[id] = c;
}

HCURSOR CreateCursorFromSurface(const Surface& image, POINT hotSpot, COLORREF key) {
    CursorObject* c = NewCursor();
    c->image = image;
    c->hotSpot = hotSpot;
    if (key != CLR_INVALID) {
        c->mask.resize(image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i) c->mask[i] = (image.pixels[i] & 0xFFFFFF) != key;
    }
    return c;
}

HINSTANCE ProgramInstance() {
    static char instance;
    return reinterpret_cast<HINSTANCE>(&instance);
}

}  // namespace platform

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

// --- tests reset the layer between cases -----------------------------------------------------

namespace platform {

// Destroys every window, forgets timers, posted messages, capture and
// focus: a clean layer for the next test.
void ResetWindowsForTests() {
    for (WindowObject* w : std::vector<WindowObject*>(gTops))
        if (w->alive) DestroyWindow(w);
    gTops.clear();
    gZOrder.clear();
    ThreadQueue& q = ThisQueue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.posted.clear();
        q.quit = false;
    }
    q.timers.clear();
    gInput = InputState{};
    FreeDestroyedWindows(q);
}

}  // namespace platform
