/*
 * Reaches the X11 display and window behind an SDL window and uses them to set window-manager
 * properties (type, Motif function and decoration hints, fixed size, modal state, name), to look
 * for a left-button release, and to read Xft.dpi and the XSETTINGS double-click values. Each call
 * that takes a window goes through Native first, and returns early or answers a default when SDL
 * does not report an X11 window. Property changes end with XFlush, so the server gets them without
 * waiting for a later request. Without SOBREL_HAVE_X11 every call is an empty stub.
 */
#include "platform/sdl/x11_window.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef SOBREL_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace platform::x11 {

#ifdef SOBREL_HAVE_X11
namespace {

// SDL's WM info is only filled when its version field is set first. The result is false for a null
// window, a failed query, a non-X11 subsystem, or a zero display or window handle.
bool Native(SDL_Window* window, Display** display, Window* xwindow) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return *display && *xwindow;
}

Atom Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

// The Motif hints' layout: five longs (flags, functions, decorations, input
// mode, status), of which the first three are used.
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8, kDecorMenu = 16,
                        kDecorMinimize = 32, kDecorMaximize = 64;

}  // namespace

void SetKind(SDL_Window* window, const WindowKind& kind) {
    Display* d;
    Window w;
    if (!Native(window, &d, &w)) return;
    Atom type = Intern(d, kind.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(d, w, Intern(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    // The flags word says that both the functions and the decorations words are set. The base is
    // move and close with border, title and menu, and each WindowKind flag adds one function and
    // its matching decoration. For example, minimizeBox plus resizable gives functions 4|32|8|2 =
    // 46 and decorations 2|8|16|32|4 = 62.
    long hints[5] = {long(kHintsFunctions | kHintsDecorations), long(kFuncMove | kFuncClose),
                     long(kDecorBorder | kDecorTitle | kDecorMenu), 0, 0};
    if (kind.minimizeBox) hints[1] |= kFuncMinimize, hints[2] |= kDecorMinimize;
    if (kind.maximizeBox) hints[1] |= kFuncMaximize, hints[2] |= kDecorMaximize;
    if (kind.resizable) hints[1] |= kFuncResize, hints[2] |= kDecorResizeHandle;
    const Atom motif = Intern(d, "_MOTIF_WM_HINTS");
    // Format 32 data goes to Xlib as an array of long, which is why hints is long. The property's
    // type atom is the property atom itself.
    XChangeProperty(d, w, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(d);
}

void KeepSize(SDL_Window* window, int width, int height) {
    Display* d;
    Window w;
    if (!Native(window, &d, &w)) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    // The existing hints are read first so that fields and flags already set survive; only min and
    // max size change. If the window has none, the zeroed struct from XAllocSizeHints is used.
    XGetWMNormalHints(d, w, hints, &supplied);
    hints->flags |= PMinSize | PMaxSize;
    // Equal minimum and maximum pin the window to one size.
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(d, w, hints);
    XFree(hints);
    XFlush(d);
}

void SetModal(SDL_Window* window, bool modal) {
    Display* d;
    Window w;
    if (!Native(window, &d, &w)) return;
    const Atom state = Intern(d, "_NET_WM_STATE");
    if (modal) {
        Atom value = Intern(d, "_NET_WM_STATE_MODAL");
        // The whole _NET_WM_STATE list is replaced by the single modal atom. Clearing deletes the
        // property outright, so other state atoms do not survive either way.
        XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    } else {
        XDeleteProperty(d, w, state);
    }
    XFlush(d);
}

void SetName(SDL_Window* window, const std::string& utf8) {
    Display* d;
    Window w;
    if (!Native(window, &d, &w)) return;
    // Format 8 with the string's byte count; no terminator is written.
    XChangeProperty(d, w, XA_WM_NAME, Intern(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
    XFlush(d);
}

bool LeftButtonStillDown(SDL_Window* window) {
    Display* d;
    Window w;
    // Without an X11 window the button counts as still held.
    if (!Native(window, &d, &w)) return true;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask = 0;
    // A successful query with Button1Mask clear settles it as released. A failed query or a held
    // button falls through to the queue check.
    if (XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask) && !(mask & Button1Mask)) return false;
    // A release already read from the server but not yet handled: look
    // through the queue without taking anything from it.
    XEventsQueued(d, QueuedAfterReading);
    bool released = false;
    XEvent event;
    // The predicate always returns False, so XCheckIfEvent removes nothing and visits every queued
    // event. Through the pointer argument it only records whether a Button1 release is among them.
    XCheckIfEvent(
        d, &event,
        [](Display*, XEvent* e, XPointer found) -> Bool {
            if (e->type == ButtonRelease && e->xbutton.button == Button1) *reinterpret_cast<bool*>(found) = true;
            return False;
        },
        reinterpret_cast<XPointer>(&released));
    return !released;
}

int ResourceDpi() {
    // Opens a separate connection from DISPLAY, so no window is needed; it is closed before
    // returning.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    int dpi = 0;
    if (const char* resources = XResourceManagerString(d)) {
        // Lines "name:\tvalue"; the one wanted is "Xft.dpi".
        for (const char* line = resources; *line;) {
            // Matches only at the start of a line, and 8 is the length of "Xft.dpi:". atof skips
            // the tab after the colon, so "96.4" rounds to 96.
            if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
                dpi = int(std::lround(std::atof(line + 8)));
                break;
            }
            const char* end = std::strchr(line, '\n');
            if (!end) break;
            line = end + 1;
        }
    }
    XCloseDisplay(d);
    // Unset, zero, negative or unparsable values (atof gives 0) all come out as 0.
    return dpi > 0 ? dpi : 0;
}

namespace {

// The XSETTINGS property: a byte order, a serial, a count, then per setting
// a type (0 integer, 1 string, 2 colour), a padded name, a serial and the
// value, everything aligned to four bytes.
struct SettingsReader {
    const unsigned char* p;
    size_t size;
    // True when the first byte is non-zero, which XSETTINGS uses for most-significant-byte-first
    // order.
    bool msb;
    size_t at = 0;
    // U32 and U16 do no bounds checks, so every read must be preceded by Need.
    bool Need(size_t n) const { return at + n <= size; }
    uint32_t U32() {
        const unsigned char* b = p + at;
        at += 4;
        return msb ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                   : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
    }
    uint16_t U16() {
        const unsigned char* b = p + at;
        at += 2;
        return msb ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
    }
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    static size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }
};

}  // namespace

void DesktopDoubleClick(SDL_Window* window, int* timeMs, int* distance) {
    Display* d;
    Window w;
    if (!Native(window, &d, &w)) return;
    char selection[32];
    // The settings manager owns the selection _XSETTINGS_S plus the screen number, e.g.
    // _XSETTINGS_S0. With no owner, both outputs stay as given.
    std::snprintf(selection, sizeof selection, "_XSETTINGS_S%d", DefaultScreen(d));
    const Window manager = XGetSelectionOwner(d, Intern(d, selection));
    if (manager == None) return;
    Atom type;
    int format;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    const Atom property = Intern(d, "_XSETTINGS_SETTINGS");
    // The length is in 32-bit units, so up to 256 KiB is read. For format 8, count is in bytes.
    if (XGetWindowProperty(d, manager, property, 0, 65536, False, property, &type, &format, &count, &rest, &data) !=
            Success ||
        !data)
        return;
    SettingsReader r{data, size_t(count), data[0] != 0};
    // The header is the byte-order byte, three padding bytes, the serial, and then the setting
    // count at offset 8.
    if (format == 8 && r.Need(12)) {
        r.at = 8;
        const uint32_t n = r.U32();
        for (uint32_t i = 0; i < n && r.Need(4); ++i) {
            // Each setting starts with a type byte and a padding byte, followed by a 16-bit name
            // length.
            const unsigned char kind = r.p[r.at];
            r.at += 2;
            const size_t nameLength = r.U16();
            if (!r.Need(SettingsReader::Padded(nameLength) + 4)) break;
            const std::string name(reinterpret_cast<const char*>(r.p + r.at), nameLength);
            r.at += SettingsReader::Padded(nameLength) + 4;  // the name, the serial
            if (kind == 0) {
                if (!r.Need(4)) break;
                // Integers are signed 32-bit. A non-positive time or a negative distance is
                // ignored.
                const int value = int(int32_t(r.U32()));
                if (name == "Net/DoubleClickTime" && value > 0) *timeMs = value;
                if (name == "Net/DoubleClickDistance" && value >= 0) *distance = value;
            } else if (kind == 1) {
                if (!r.Need(4)) break;
                const size_t length = r.U32();
                if (!r.Need(SettingsReader::Padded(length))) break;
                // A string value is its 4-byte length followed by the bytes padded to four, all
                // skipped here.
                r.at += SettingsReader::Padded(length);
            } else if (kind == 2) {
                if (!r.Need(8)) break;
                // A colour is four 16-bit channels, 8 bytes in all.
                r.at += 8;
            } else {
                // An unknown type has no known size, so the walk stops there.
                break;
            }
        }
    }
    XFree(data);
}

unsigned long NativeId(SDL_Window* window) {
    Display* d;
    Window w;
    return Native(window, &d, &w) ? static_cast<unsigned long>(w) : 0;
}

// The Display pointer itself is handed out as the opaque Connection, and the calls below cast it
// back.
Connection* ConnectionOf(SDL_Window* window) {
    Display* d;
    Window w;
    return Native(window, &d, &w) ? reinterpret_cast<Connection*>(d) : nullptr;
}

// The file descriptor of the display's socket.
int ConnectionFd(Connection* connection) { return ConnectionNumber(reinterpret_cast<Display*>(connection)); }

bool EventsWaiting(Connection* connection) {
    // Only a positive count means events are waiting.
    return XEventsQueued(reinterpret_cast<Display*>(connection), QueuedAfterFlush) > 0;
}

bool InputArrived(Connection* connection) {
    // Events read while waiting for a reply sit in xcb's queue, where
    // neither Xlib's count nor the descriptor shows them; reading moves
    // them over.
    return XEventsQueued(reinterpret_cast<Display*>(connection), QueuedAfterReading) > 0;
}

#else

// Builds without Xlib: LeftButtonStillDown and InputArrived answer true, and the others answer 0,
// -1, false or null, or do nothing.
void SetKind(SDL_Window*, const WindowKind&) {}
void KeepSize(SDL_Window*, int, int) {}
void SetModal(SDL_Window*, bool) {}
void SetName(SDL_Window*, const std::string&) {}
bool LeftButtonStillDown(SDL_Window*) { return true; }
int ResourceDpi() { return 0; }
void DesktopDoubleClick(SDL_Window*, int*, int*) {}
unsigned long NativeId(SDL_Window*) { return 0; }
Connection* ConnectionOf(SDL_Window*) { return nullptr; }
int ConnectionFd(Connection*) { return -1; }
bool EventsWaiting(Connection*) { return false; }
bool InputArrived(Connection*) { return true; }

#endif

}  // namespace platform::x11
