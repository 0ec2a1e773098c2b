// What the SDL backend tells an X11 window manager beyond SDL's own calls.
// Every call does nothing (or answers the safe default) when the window is
// not on X11 or the backend was built without Xlib.
#pragma once

#include <SDL.h>

#include <string>

namespace platform::x11 {

struct WindowKind {
    bool dialog = false;       // a box or dialog: _NET_WM_WINDOW_TYPE_DIALOG
    bool minimizeBox = false;  // title-bar buttons the window asks for
    bool maximizeBox = false;
    bool resizable = false;
};

// Before the window is first mapped: its type and the title bar's buttons
// and functions (_MOTIF_WM_HINTS), for a captioned window.
void SetKind(SDL_Window* window, const WindowKind& kind);
// A window of fixed size (not resizable) tells the window manager so, and
// gets no maximise button: after mapping and after every resize.
void KeepSize(SDL_Window* window, int width, int height);
// Before the window is first mapped: a box that keeps its owner waiting
// (_NET_WM_STATE_MODAL), so that the window manager sends a click on the
// owner to it.
void SetModal(SDL_Window* window, bool modal);
// WM_NAME as UTF-8 (labelled UTF8_STRING), like _NET_WM_NAME.
void SetName(SDL_Window* window, const std::string& utf8);
// At a press: whether the left button is still held, with no release waiting
// to be read. False once a tap's release has come with its press.
bool LeftButtonStillDown(SDL_Window* window);
// The desktop's text resolution as its resources give it (Xft.dpi), 0 when
// not set or not on X11. Asks the display named by DISPLAY on a connection
// of its own, before or without any window.
int ResourceDpi();
// The desktop's double-click time (ms) and distance (pixels) from its
// settings manager (XSETTINGS: Net/DoubleClickTime, Net/DoubleClickDistance);
// each stays as given when the desktop does not say.
void DesktopDoubleClick(SDL_Window* window, int* timeMs, int* distance);
// The X window's id, 0 when not on X11.
unsigned long NativeId(SDL_Window* window);
// The display connection a window is on (it lives as long as SDL's video),
// null when not on X11.
struct Connection;
Connection* ConnectionOf(SDL_Window* window);
// Its descriptor: a wait that watches it alongside descriptors of its own
// sees input as soon as SDL would.
int ConnectionFd(Connection* connection);
// Sends what Xlib has buffered and tells whether events are already read
// from the connection but not yet taken: those would never make the
// descriptor readable again.
bool EventsWaiting(Connection* connection);
// Whether events came in, without sending anything: a read or two, where a
// look through SDL costs several.
bool InputArrived(Connection* connection);

}  // namespace platform::x11
