// The desktop's monitors and windows that fill one of them: a TV or a
// projector beside the operator's screen shows a window of its own,
// fullscreen.
#pragma once

#include <vector>

#include "platform/winuser.h"

// Sent to every shown top-level window when monitors come, go or change.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;

namespace platform {

// The monitors' rectangles in screen pixels, the primary first (the
// backend's display list, SDL's on a desktop). Never empty.
std::vector<RECT> DisplayList();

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
