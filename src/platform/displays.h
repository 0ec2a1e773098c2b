// The desktop's monitors and windows that fill one of them: a TV or a
// projector beside the operator's screen shows a window of its own,
// fullscreen.
#pragma once

#include <vector>

#include "platform/winuser.h"

// Sent to every shown top-level window when monitors come, go or change.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;

namespace platform {

// High-density desktops. The program's windows keep their own sizes and
// coordinates (the console stays 640 x 600); each of their pixels is
// UiScale() device pixels each way, drawn at that resolution. Everything the
// window layer says about the screen (window rectangles, the desktop's size,
// the display list, input points) is in the program's pixels; the backend
// deals in device pixels and the layer divides what it reports.
int UiScale();
// Chosen before the first window; 1 to 4 (others are clamped).
void SetUiScale(int scale);
// What the desktop asks for: GDK_SCALE when set, else the desktop's text
// resolution (Xft.dpi) over 96, rounded, when that is 144 or more; else 1.
int DesktopScale();
// The largest scale up to `wanted` at which a window of `size` (program
// pixels) still fits the first monitor; at least 1. Uses the display list
// as the backend gives it, so call it before choosing the scale.
int FittingScale(int wanted, SIZE size);
// A point or size of the backend's (device pixels) in the program's pixels.
POINT ToProgramPixels(POINT device);

// The monitors' rectangles in screen pixels, the primary first (the
// backend's display list, SDL's on a desktop). Never empty.
std::vector<RECT> DisplayList();
// The desktop's size in the program's pixels (the first monitor's, for
// centring).
SIZE DesktopSize();

// Makes a top-level window cover display `display` without a frame, above
// everything; its rectangle becomes the display's and it gets WM_SIZE. With
// -1 it becomes an ordinary window again, where it was before. False for a
// display that does not exist or a window that is no top-level one.
bool SetWindowFullscreen(HWND top, int display);
// The display a window is fullscreen on, or -1.
int WindowFullscreenDisplay(HWND top);

namespace input {
// The window manager (or the user, at the window's edge) resized a window.
void Resized(HWND top, SIZE size);
// Monitors were added, removed or changed: WM_DISPLAYCHANGE to every shown
// top-level window.
void DisplaysChanged();
}  // namespace input

}  // namespace platform
