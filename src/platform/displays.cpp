/*
 * Converts between the backend's device pixels and the program's pixels with one global scale, and
 * moves top-level windows into and out of fullscreen on a chosen monitor. The monitor list comes
 * from the backend. When the backend reports no monitors, the whole screen stands in, and each
 * edge is floor-divided by the scale. The windowed rectangle is saved in the window object on
 * first entry to fullscreen and put back on leaving. A fullscreenDisplay of -1 marks a windowed
 * window. Backend events come in through input::Resized, which keeps the window rectangle and
 * surface in step, and input::DisplaysChanged.
 */
#include "platform/displays.h"

#include <algorithm>
#include <cstdlib>

#include "platform/wincore.h"

namespace platform {

namespace {

int g_uiScale = 1;  // set before windows exist; read on the UI thread

// Floor division, so that monitors left of or above the primary map right.
int Down(int v, int s) { return v >= 0 ? v / s : -((-v + s - 1) / s); }

}  // namespace

int UiScale() { return g_uiScale; }

void SetUiScale(int scale) { g_uiScale = std::clamp(scale, 1, 4); }

int DesktopScale() {
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        const int s = std::atoi(gdk);
        if (s >= 1) return std::min(s, 4);
    }
    const int dpi = CurrentBackend().DesktopDpi();
    // Rounds to the nearest whole scale: 144 dpi gives (144+48)/96 = 2, 240 gives 3.
    if (dpi >= 144) return std::clamp((dpi + 48) / 96, 1, 4);
    return 1;
}

int FittingScale(int wanted, SIZE size) {
    std::vector<RECT> list = CurrentBackend().Displays();
    if (list.empty()) {
        const SIZE s = CurrentBackend().ScreenSize();
        list.push_back({0, 0, s.cx, s.cy});
    }
    const RECT& first = list.front();
    int scale = std::clamp(wanted, 1, 4);
    // Steps down until both dimensions fit. For example, 640 x 600 wanted at 3 on 1920 x 1080
    // gives 1800 > 1080, then 1200 > 1080, so 1.
    while (scale > 1 && (size.cx * scale > first.right - first.left || size.cy * scale > first.bottom - first.top))
        --scale;
    return scale;
}

POINT ToProgramPixels(POINT device) { return {Down(device.x, g_uiScale), Down(device.y, g_uiScale)}; }

std::vector<RECT> DisplayList() {
    std::vector<RECT> list = CurrentBackend().Displays();
    if (list.empty()) {
        const SIZE s = CurrentBackend().ScreenSize();
        list.push_back({0, 0, s.cx, s.cy});
    }
    for (RECT& r : list) r = {Down(r.left, g_uiScale), Down(r.top, g_uiScale), Down(r.right, g_uiScale),
                              Down(r.bottom, g_uiScale)};
    return list;
}

SIZE DesktopSize() {
    const SIZE s = CurrentBackend().ScreenSize();
    return {s.cx / g_uiScale, s.cy / g_uiScale};
}

bool SetWindowFullscreen(HWND top, int display) {
    WindowObject* w = Lookup(top);
    if (!w || w->parent) return false;
    if (display < 0) {
        // Already windowed: there is no saved rectangle to restore.
        if (w->fullscreenDisplay < 0) return true;
        const RECT back = w->windowedRect;
        w->fullscreenDisplay = -1;
        // Out of fullscreen first, so that the window manager takes the
        // ordinary rectangle as the window's own.
        CurrentBackend().WindowFullscreen(top, -1);
        SetWindowPos(top, nullptr, back.left, back.top, back.right - back.left, back.bottom - back.top,
                     SWP_NOZORDER);
        return true;
    }
    const std::vector<RECT> displays = DisplayList();
    // Negative indices took the branch above, so only too-large ones fail here.
    if (display >= int(displays.size())) return false;
    // Saved only when coming from windowed mode, so moving between displays keeps the original
    // rectangle for the return.
    if (w->fullscreenDisplay < 0) w->windowedRect = w->rect;
    w->fullscreenDisplay = display;
    const RECT& r = displays[display];
    SetWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    CurrentBackend().WindowFullscreen(top, display);
    return true;
}

int WindowFullscreenDisplay(HWND top) {
    const WindowObject* w = Lookup(top);
    return w ? w->fullscreenDisplay : -1;
}

namespace input {

void Resized(HWND top, SIZE size) {
    WindowObject* w = Lookup(top);
    if (!w || w->parent || !w->surface) return;
    const int s = std::max(w->surface->scale, 1);
    // Truncates to program pixels. A device width of 1001 at scale 2 gives a rectangle width of
    // 500 and a 1000-pixel surface.
    const int cx = std::max<int>(size.cx, 0) / s, cy = std::max<int>(size.cy, 0) / s;
    // An unchanged program size sends no WM_SIZE and forces no repaint.
    if (w->rect.right - w->rect.left == cx && w->rect.bottom - w->rect.top == cy) return;
    w->rect.right = w->rect.left + cx;
    w->rect.bottom = w->rect.top + cy;
    w->surface->Resize(cx * s, cy * s);
    InvalidateRect(top, nullptr, TRUE);
    SendMessageA(top, WM_SIZE, 0, MAKELPARAM(cx, cy));
}

void DisplaysChanged() {
    for (HWND top : TopLevelWindows()) PostMessageA(top, WM_DISPLAYCHANGE, 0, 0);
}

}  // namespace input

}  // namespace platform
