#include "platform/displays.h"

#include <algorithm>

#include "platform/wincore.h"

namespace platform {

std::vector<RECT> DisplayList() {
    std::vector<RECT> list = CurrentBackend().Displays();
    if (list.empty()) {
        const SIZE s = CurrentBackend().ScreenSize();
        list.push_back({0, 0, s.cx, s.cy});
    }
    return list;
}

bool SetWindowFullscreen(HWND top, int display) {
    WindowObject* w = Lookup(top);
    if (!w || w->parent) return false;
    if (display < 0) {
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
    if (display >= int(displays.size())) return false;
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
    const int cx = std::max<int>(size.cx, 0), cy = std::max<int>(size.cy, 0);
    if (w->rect.right - w->rect.left == cx && w->rect.bottom - w->rect.top == cy) return;
    w->rect.right = w->rect.left + cx;
    w->rect.bottom = w->rect.top + cy;
    w->surface->Resize(cx, cy);
    InvalidateRect(top, nullptr, TRUE);
    SendMessageA(top, WM_SIZE, 0, MAKELPARAM(cx, cy));
}

void DisplaysChanged() {
    for (HWND top : TopLevelWindows()) PostMessageA(top, WM_DISPLAYCHANGE, 0, 0);
}

}  // namespace input

}  // namespace platform
