/*
 * Keeps the singer's screen in a top-level window of its own. Open registers the window class
 * once, picks the display and rectangle from a ScreenPlace, and creates the window with this
 * object as its creation parameter; Proc uses that to route messages to OnMessage. Update asks the
 * state source for a fresh ScreenState and has the SingerScreen render it onto the window's
 * surface. Painting, fullscreen switches and display changes mark the screen invalid first, so the
 * whole picture is drawn again. m_place follows the window as it moves and is announced through
 * onPlaceChanged so the owner can keep it.
 */
#include "screen/ScreenWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/displays.h"

namespace screen {

namespace {

const char kClassName[] = "SobrelSingerScreen";

// Rectangles that only touch at an edge do not count as intersecting, since their intersection is
// empty.
bool Intersects(const RECT& a, const RECT& b) { return !platform::IsRectEmpty(platform::IntersectRects(a, b)); }

// The display holding a rectangle's centre, or -1.
int DisplayOf(const RECT& r, const std::vector<RECT>& displays) {
    // Display rectangles are half-open: a centre on a display's right or bottom edge belongs to
    // the next display, or to none.
    const POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (size_t i = 0; i < displays.size(); ++i) {
        const RECT& d = displays[i];
        if (c.x >= d.left && c.x < d.right && c.y >= d.top && c.y < d.bottom) return int(i);
    }
    return -1;
}

// An ordinary window of a 16:9 picture, half the display wide, centred.
RECT DefaultRect(const RECT& display) {
    const int dw = display.right - display.left, dh = display.bottom - display.top;
    // Example: a 1920 x 1080 display gives w = 960 and h = 540 at (480, 270); on a display
    // narrower than the 640 floor, the size is clamped to the display.
    int w = std::max(640, dw / 2), h = w * 9 / 16;
    w = std::min(w, dw);
    h = std::min(h, dh);
    const int x = display.left + (dw - w) / 2, y = display.top + (dh - h) / 2;
    return {x, y, x + w, y + h};
}

}  // namespace

ScreenWindow::ScreenWindow() = default;

ScreenWindow::~ScreenWindow() { Close(); }

LRESULT ScreenWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // WM_NCCREATE arrives before CreateWindowExA returns; the object pointer passed by Open is
        // stored in the window's user data here so later messages can find it.
        SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ScreenWindow*>(GetWindowLongA(hwnd, GWL_USERDATA));
    // Until CreateWindowExA returns, and after Close has cleared m_hwnd, m_hwnd differs from hwnd,
    // so those messages go to the default procedure and OnMessage never sees a half-made or
    // closing window.
    if (!self || self->m_hwnd != hwnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

bool ScreenWindow::Open(const ScreenPlace& place) {
    if (m_hwnd) return true;
    // The function-local static registers the class once per process; a failed registration is
    // remembered, and every later Open fails too.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ScreenWindow::Proc;
        // The layer tells double clicks by the desktop's time and distance.
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = kClassName;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hInstance = platform::ProgramInstance();
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return false;

    const std::vector<RECT> displays = platform::DisplayList();
    m_place = place;
    // Example: with two displays, display -1 becomes index 1; a stored index of 3 with two
    // displays falls back to 0.
    if (m_place.display < 0) m_place.display = displays.size() > 1 ? 1 : 0;
    if (m_place.display >= int(displays.size())) m_place.display = 0;
    bool onDesktop = false;
    // A stored rectangle that touches no display is replaced just like an empty one.
    for (const RECT& d : displays) onDesktop = onDesktop || Intersects(m_place.windowed, d);
    if (platform::IsRectEmpty(m_place.windowed) || !onDesktop) m_place.windowed = DefaultRect(displays[m_place.display]);

    const RECT& r = m_place.windowed;
    // this is passed as the creation parameter that Proc stores at WM_NCCREATE.
    m_hwnd = CreateWindowExA(0, kClassName, TITLE,
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                             platform::ProgramInstance(), this);
    if (!m_hwnd) return false;
    // The window is always created at its ordinary rectangle; fullscreen is applied afterwards,
    // before the window is shown.
    if (m_place.fullscreen) platform::SetWindowFullscreen(m_hwnd, m_place.display);
    ShowWindow(m_hwnd, SW_SHOW);
    // The first frame is drawn at once instead of waiting for the owner's next idle pass.
    Update();
    return true;
}

void ScreenWindow::Close() {
    if (!m_hwnd) return;
    // m_hwnd is cleared before DestroyWindow, so the messages of the destruction, WM_NCDESTROY
    // included, go to DefWindowProcA through Proc.
    HWND h = m_hwnd;
    m_hwnd = nullptr;
    DestroyWindow(h);
}

// The window counts as fullscreen exactly when the layer reports a display for it.
bool ScreenWindow::IsFullscreen() const { return m_hwnd && platform::WindowFullscreenDisplay(m_hwnd) >= 0; }

void ScreenWindow::Update() {
    if (!m_hwnd) return;
    platform::Surface* surface = platform::WindowSurface(m_hwnd);
    if (!surface || surface->width <= 0 || surface->height <= 0) return;
    // The source refreshes m_state, which persists between calls; without a source, the last state
    // is rendered again.
    if (m_source) m_source(m_state);
    m_screen.Render(m_state, *surface);
}

void ScreenWindow::SetFullscreen(bool on) {
    if (!m_hwnd || on == IsFullscreen()) return;
    if (on) {
        // The ordinary rectangle is saved while the window is still windowed.
        KeepWindowedPlace();
        // Fullscreen goes to the display holding the window's centre; if that display refuses, the
        // first display is used.
        const int d = DisplayOf(m_place.windowed, platform::DisplayList());
        if (d >= 0) m_place.display = d;
        if (!platform::SetWindowFullscreen(m_hwnd, m_place.display)) {
            m_place.display = 0;
            platform::SetWindowFullscreen(m_hwnd, 0);
        }
    } else {
        platform::SetWindowFullscreen(m_hwnd, -1);
    }
    m_place.fullscreen = on;
    PlaceChanged();
}

void ScreenWindow::KeepWindowedPlace() {
    // The rectangle of a fullscreen or minimised window is not the ordinary one, so it is not
    // saved.
    if (!m_hwnd || IsFullscreen() || IsIconic(m_hwnd)) return;
    RECT r;
    GetWindowRect(m_hwnd, &r);
    m_place.windowed = r;
    const int d = DisplayOf(r, platform::DisplayList());
    if (d >= 0) m_place.display = d;
}

void ScreenWindow::PlaceChanged() {
    m_screen.Invalidate();
    Update();
    if (onPlaceChanged) onPlaceChanged();
}

void ScreenWindow::OnDisplaysChanged() {
    const std::vector<RECT> displays = platform::DisplayList();
    if (IsFullscreen()) {
        // Its monitor went: the first one takes the screen. One that is
        // still there may have another size.
        if (m_place.display >= int(displays.size())) m_place.display = 0;
        // Fullscreen is applied again even on the same display, so the window takes that display's
        // current size.
        platform::SetWindowFullscreen(m_hwnd, m_place.display);
        PlaceChanged();
        return;
    }
    RECT r;
    GetWindowRect(m_hwnd, &r);
    bool onDesktop = false;
    for (const RECT& d : displays) onDesktop = onDesktop || Intersects(r, d);
    // A window still partly on some display stays where the user put it.
    if (onDesktop) return;
    m_place.display = 0;
    // Otherwise the window moves to the default rectangle of the first display and stays windowed.
    m_place.windowed = DefaultRect(displays[0]);
    const RECT& w = m_place.windowed;
    SetWindowPos(m_hwnd, nullptr, w.left, w.top, w.right - w.left, w.bottom - w.top, SWP_NOZORDER);
    PlaceChanged();
}

LRESULT ScreenWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the update region so that WM_PAINT stops coming;
            // the drawing itself goes through the surface in Update.
            BeginPaint(m_hwnd, &ps);
            EndPaint(m_hwnd, &ps);
            // Uncovered or resized: the whole picture again.
            m_screen.Invalidate();
            Update();
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the picture covers everything
        case WM_SIZE:
        case WM_MOVE:
            if (!IsFullscreen() && !IsIconic(m_hwnd)) {
                // Only the ordinary rectangle is compared, so onPlaceChanged fires only when a
                // move or resize actually changed it.
                const ScreenPlace before = m_place;
                KeepWindowedPlace();
                if (std::memcmp(&before.windowed, &m_place.windowed, sizeof(RECT)) != 0 && onPlaceChanged)
                    onPlaceChanged();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            ToggleFullscreen();
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            // Keys are posted, not sent, so the console handles them on its own queue; a target
            // that no longer exists is skipped.
            if (m_keyTarget && IsWindow(m_keyTarget)) PostMessageA(m_keyTarget, message, wParam, lParam);
            return 0;
        case WM_DISPLAYCHANGE:
            OnDisplaysChanged();
            return 0;
        case WM_NCDESTROY:
            // Close clears m_hwnd before destroying the window, so this runs only for a
            // destruction that Close did not start; it forgets the handle so that no later call
            // uses it.
            m_hwnd = nullptr;  // destroyed from outside (the layer's reset)
            return 0;
        case WM_CLOSE: {
            // Close destroys the window, so onClosed runs with IsOpen false, and the default close
            // handling never runs.
            Close();
            if (onClosed) onClosed();
            return 0;
        }
        default:
            return DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
}

}  // namespace screen
