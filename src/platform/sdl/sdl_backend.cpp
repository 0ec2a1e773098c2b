// The SDL2 backend: every shown top-level window is a borderless SDL window
// (a captioned one gets the window manager's frame); the core's surface is
// copied to it a dirty rectangle at a time. Dragging goes through SDL's hit
// test, so the window manager moves the window.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/codepage.h"
#include "platform/displays.h"
#include "platform/gtk/gtk_module.h"
#include "platform/module.h"
#include "platform/sdl/x11_window.h"
#include "platform/starttrace.h"
#include "platform/wincore.h"

namespace platform {
namespace {

SDL_HitTestResult HitTestCallback(SDL_Window* window, const SDL_Point* area, void* data) {
    int x, y;
    SDL_GetWindowPosition(window, &x, &y);
    int ht = input::HitTest(static_cast<HWND>(data), {x + area->x, y + area->y});
    if (ht != HTCAPTION) return SDL_HITTEST_NORMAL;
    // A press whose release has come with it (a tap, a synthetic click) is a
    // click: handed to the window manager, it would start a move that no
    // release ever ends, and the window would follow the pointer.
    return x11::LeftButtonStillDown(window) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

UINT VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return UINT('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return UINT('0' + (k - SDLK_0));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + UINT(k - SDLK_KP_1);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + UINT(k - SDLK_F1);
    switch (k) {
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        default: return 0;
    }
}

// 0x00BBGGRR pixels as the desktop's usual 0xFFRRGGBB. A large window
// presents whole frames (a video behind the singer's screen, 30 times a
// second), so this goes four pixels at a time where the processor can.
void ToXrgb(const uint32_t* in, uint32_t* out, int n) {
    int x = 0;
#ifdef __SSE2__
    const __m128i green = _mm_set1_epi32(0x0000FF00), low = _mm_set1_epi32(0x000000FF),
                  alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i red = _mm_slli_epi32(_mm_and_si128(p, low), 16);
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 16), low);
        const __m128i v = _mm_or_si128(_mm_or_si128(red, blue), _mm_or_si128(_mm_and_si128(p, green), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
#endif
    for (; x < n; ++x) {
        const uint32_t p = in[x];
        out[x] = 0xFF000000u | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
}

// 0x00BBGGRR pixels (and an optional mask) as an ARGB surface for SDL.
SDL_Surface* ToSdlSurface(const CursorObject& c) {
    const Surface& s = c.image;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, s.width, s.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    for (int y = 0; y < s.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + size_t(y) * out->pitch);
        for (int x = 0; x < s.width; ++x) {
            uint32_t p = s.At(x, y);
            size_t i = size_t(y) * s.width + x;
            bool shown = c.mask.empty() || c.mask[i];
            row[x] = (shown ? 0xFF000000u : 0) | (GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p);
        }
    }
    return out;
}

// The per-user bus that libdbus finds without being told
// ($XDG_RUNTIME_DIR/bus).
bool SessionBusSocket() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return false;
    struct stat st;
    return stat((std::string(dir) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class SdlBackend : public Backend {
public:
    bool Start() {
        // SDL would turn SIGINT and SIGTERM into SDL_QUIT, which nothing here
        // acts on (the power button alone ends the console): the program
        // could then be stopped only by SIGKILL. Keep the signals' own effect.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window surface is copied to the screen in software (X11 shared
        // memory, Wayland shm). Left to itself SDL would present it through
        // an OpenGL texture, which loads a GL driver (a software rasteriser
        // with LLVM where there is no GPU) for a plain 640 x 600 picture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The click that activates a window also acts on it, as on Windows;
        // SDL would drop a press that comes with the focus.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // SDL reaches for the session bus at start (screen saver, input
        // methods). Where no bus is announced, libdbus would fork a
        // dbus-launch to start one for the display, a bus no screen saver
        // or input method listens on, at the cost of a fork of the whole
        // process before the first window. SDL is shown a bus that is not
        // there instead; programs started later see the environment as it
        // was.
        const bool hideAutolaunch = !std::getenv("DBUS_SESSION_BUS_ADDRESS") && !SessionBusSocket();
        if (hideAutolaunch) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/no-session-bus", 1);
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (hideAutolaunch) unsetenv("DBUS_SESSION_BUS_ADDRESS");
        TraceStart("SDL video started");
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return started;
    }
    ~SdlBackend() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (wakeFd_ >= 0) close(wakeFd_);
    }
    const char* Name() const override { return "sdl"; }
    uint32_t Now() override { return SDL_GetTicks(); }
    SIZE ScreenSize() override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {1024, 768};
        return {mode.w, mode.h};
    }

    void PumpEvents() override {
        // Polled on every look at the queue; the idle loop looks very often.
        uint32_t now = SDL_GetTicks();
        if (now == lastPump_) return;
        lastPump_ = now;
        // On X11 SDL is asked only when something came in, or now and then
        // for what it keeps to itself (a focus loss it holds back a while).
        if (x11_ && now - lastSdlPump_ < kQuietPumpMs && !x11::InputArrived(x11_) &&
            SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
            return;
        lastSdlPump_ = now;
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    }

    // On X11 the wait is a poll of the display connection and an eventfd of
    // our own. SDL's own wait is ended from another thread by a client
    // message sent through the X server, a round trip through another
    // process for every position report the audio thread posts.
    void WaitEvents(uint32_t timeoutMs) override {
        lastPump_ = SDL_GetTicks() - 1;  // let the next poll look at once
        if (!x11_) {
            if (timeoutMs == ~0u) SDL_WaitEvent(nullptr);
            else SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(timeoutMs, INT_MAX)));
            return;
        }
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        if (x11::EventsWaiting(x11_)) return;
        pollfd fds[2] = {{x11::ConnectionFd(x11_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int timeout = timeoutMs == ~0u ? -1 : int(std::min<uint32_t>(timeoutMs, INT_MAX));
        if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count;
            while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
    }

    void Wake() override {
        if (waitsOnX11_.load(std::memory_order_acquire)) {
            const uint64_t one = 1;
            while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            return;
        }
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
    }

    void WindowShown(HWND top) override {
        SDL_Window* w = WindowOf(top, true);
        if (!w) return;
        // A box whose owner waits for it: the window manager sends clicks on
        // the owner to the box (set before the window is mapped).
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && top->owner)
            x11::SetModal(w, (top->owner->style & WS_DISABLED) != 0);
        SDL_ShowWindow(w);
        TraceStart("window mapped");
        SDL_RestoreWindow(w);
        if (WindowFullscreenDisplay(top) >= 0) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        input::Exposed(top);
    }
    void WindowHidden(HWND top) override {
        if (SDL_Window* w = WindowOf(top, false)) SDL_HideWindow(w);
    }
    void WindowMinimized(HWND top) override {
        if (SDL_Window* w = WindowOf(top, false)) SDL_MinimizeWindow(w);
    }
    void WindowDestroyed(HWND top) override {
        if (SDL_Window* w = WindowOf(top, false)) {
            byId_.erase(SDL_GetWindowID(w));
            SDL_DestroyWindow(w);
            top->backendData = nullptr;
        }
    }
    void WindowMoved(HWND top) override {
        SDL_Window* w = WindowOf(top, false);
        if (!w) return;
        const RECT r = OnScreen(top);
        SDL_SetWindowPosition(w, r.left, r.top);
        SDL_SetWindowSize(w, r.right - r.left, r.bottom - r.top);
        KeepSizeOf(w, top);
        input::Exposed(top);
    }
    void WindowTextChanged(HWND top) override {
        if (SDL_Window* w = WindowOf(top, false)) SetTitle(w, top);
    }
    void WindowIconChanged(HWND top) override {
        SDL_Window* w = WindowOf(top, false);
        HICON icon = top->bigIcon ? top->bigIcon : top->smallIcon;
        if (!w || !icon || icon->image.width == 0) return;
        if (SDL_Surface* s = ToSdlSurface(*icon)) {
            SDL_SetWindowIcon(w, s);
            SDL_FreeSurface(s);
        }
    }

    int DesktopDpi() override { return x11::ResourceDpi(); }
    std::vector<RECT> Displays() override {
        std::vector<RECT> list;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) == 0) list.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
        }
        return list;
    }
    void WindowFullscreen(HWND top, int display) override {
        SDL_Window* w = WindowOf(top, false);
        if (!w) return;  // applied when the window is shown
        // The desktop's fullscreen takes the display the window is on: the
        // window goes there by the display's number, which also finds a
        // display whose rectangle others share (separate X screens).
        if (display >= 0)
            SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_SetWindowFullscreen(w, display >= 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    void Present(HWND top, const RECT& dirty) override {
        SDL_Window* w = WindowOf(top, false);
        if (!w || !top->surface) return;
        SDL_Surface* ws = SDL_GetWindowSurface(w);
        if (!ws) return;
        const Surface& s = *top->surface;
        RECT r = IntersectRects(dirty, {0, 0, std::min(s.width, ws->w), std::min(s.height, ws->h)});
        if (IsRectEmpty(r)) return;
        SDL_LockSurface(ws);
        const bool xrgb = ws->format->BytesPerPixel == 4 && ws->format->Rmask == 0x00FF0000 &&
                          ws->format->Gmask == 0x0000FF00 && ws->format->Bmask == 0x000000FF;
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* src = s.Row(y);
            auto* dst = reinterpret_cast<uint8_t*>(ws->pixels) + size_t(y) * ws->pitch;
            if (xrgb) {
                ToXrgb(src + r.left, reinterpret_cast<uint32_t*>(dst) + r.left, r.right - r.left);
                continue;
            }
            for (int x = r.left; x < r.right; ++x) {
                uint32_t p = src[x];
                uint32_t v = SDL_MapRGB(ws->format, GetRValue(p), GetGValue(p), GetBValue(p));
                std::memcpy(dst + x * ws->format->BytesPerPixel, &v, ws->format->BytesPerPixel);
            }
        }
        SDL_UnlockSurface(ws);
        SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
        SDL_UpdateWindowSurfaceRects(w, &sr, 1);
    }

    void CursorChanged(HCURSOR cursor) override {
        if (!cursor) return;
        SDL_Cursor*& c = cursors_[cursor];
        if (!c) {
            if (cursor->standard) {
                SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
                switch (cursor->standard) {
                    case 32513: id = SDL_SYSTEM_CURSOR_IBEAM; break;
                    case 32514: id = SDL_SYSTEM_CURSOR_WAIT; break;
                    case 32649: id = SDL_SYSTEM_CURSOR_HAND; break;
                }
                c = SDL_CreateSystemCursor(id);
            } else if (SDL_Surface* s = ToSdlSurface(*cursor)) {
                c = SDL_CreateColorCursor(s, cursor->hotSpot.x, cursor->hotSpot.y);
                SDL_FreeSurface(s);
            }
        }
        if (c) SDL_SetCursor(c);
    }
    bool MovesWindowsItself() override { return true; }
    DoubleClick DoubleClickRule() override {
        if (!doubleClickKnown_) {
            // GTK's defaults, which most desktops keep; a settings manager
            // (or SDL's own variables, set by hand) says otherwise.
            int time = 400, distance = 5;
            for (const auto& [id, top] : byId_) {
                if (SDL_Window* w = SDL_GetWindowFromID(id)) {
                    x11::DesktopDoubleClick(w, &time, &distance);
                    doubleClickKnown_ = true;
                    break;
                }
            }
            if (const char* t = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME)) time = std::max(1, std::atoi(t));
            if (const char* r = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS)) distance = std::max(0, std::atoi(r));
            doubleClick_ = {uint32_t(time), distance};
        }
        return doubleClick_;
    }
    void WindowRaised(HWND top) override {
        SDL_Window* w = WindowOf(top, false);
        if (!w) return;
        if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
        SDL_RaiseWindow(w);
    }
    void ModalShown(HWND, const char*) override {}

    // The choosers are GTK's, in a module loaded when the first one opens.
    static GtkModuleText Text() {
        return {&NativePath, &Cp949ToUtf8, &Utf8ToCp949};
    }
    bool FileDialog(const FileDialogRequest& request, std::string* path, const ModalPump& pump) override {
        using Fn = bool (*)(const FileDialogRequest&, std::string*, const ModalPump&, const GtkModuleText&,
                            const GtkDialogOwner&);
        auto fn = reinterpret_cast<Fn>(ModuleSymbol("gtk", "SobrelGtkFileDialog"));
        return fn && fn(request, path, pump, Text(), DialogOwner(request.owner));
    }
    bool FolderDialog(const FolderDialogRequest& request, std::string* path, FolderBrowserControl* control,
                      const ModalPump& pump) override {
        using Fn = bool (*)(const FolderDialogRequest&, std::string*, FolderBrowserControl*, const ModalPump&,
                            const GtkModuleText&, const GtkDialogOwner&);
        auto fn = reinterpret_cast<Fn>(ModuleSymbol("gtk", "SobrelGtkFolderDialog"));
        return fn && fn(request, path, control, pump, Text(), DialogOwner(request.owner));
    }

private:
    GtkDialogOwner DialogOwner(HWND owner) {
        GtkDialogOwner o;
        HWND top = GetTopLevel(owner);
        if (!top) top = GetActiveWindow();
        if (!top || !top->Visible() || top->minimized) return o;
        o.x11Window = x11::NativeId(WindowOf(top, false));
        o.rect = OnScreen(top);
        return o;
    }

    // A window's rectangle in device pixels.
    static RECT OnScreen(HWND top) {
        const int s = UiScale();
        return {top->rect.left * s, top->rect.top * s, top->rect.right * s, top->rect.bottom * s};
    }

    static void KeepSizeOf(SDL_Window* w, HWND top) {
        const RECT r = OnScreen(top);
        if ((top->style & WS_CAPTION) == WS_CAPTION && !(top->style & WS_THICKFRAME))
            x11::KeepSize(w, r.right - r.left, r.bottom - r.top);
    }

    static void SetTitle(SDL_Window* w, HWND top) {
        const std::string title = Cp949ToUtf8(top->text);
        SDL_SetWindowTitle(w, title.c_str());
        // SDL labels WM_NAME as Latin-1 whatever it holds.
        x11::SetName(w, title);
    }

    SDL_Window* WindowOf(HWND top, bool create) {
        if (!Lookup(top)) return nullptr;
        if (top->backendData || !create) return static_cast<SDL_Window*>(top->backendData);
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if ((top->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
        if (top->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        const RECT r = OnScreen(top);
        // A window that is to be fullscreen is made on its display.
        const int fullscreen = WindowFullscreenDisplay(top);
        const int x = fullscreen >= 0 ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(fullscreen)) : int(r.left);
        const int y = fullscreen >= 0 ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(fullscreen)) : int(r.top);
        SDL_Window* w = SDL_CreateWindow(Cp949ToUtf8(top->text).c_str(), x, y, std::max<int>(1, r.right - r.left),
                                         std::max<int>(1, r.bottom - r.top), flags);
        if (!w) return nullptr;
        // The window's surface may make SDL create the X window again (for
        // an accelerated framebuffer); done first, what we tell the window
        // manager below stays on the window that is shown.
        SDL_GetWindowSurface(w);
        if (!x11_ && wakeFd_ >= 0) {
            // A wake sent the SDL way before this is still in SDL's queue,
            // which the wait looks at first.
            x11_ = x11::ConnectionOf(w);
            if (x11_) waitsOnX11_.store(true, std::memory_order_release);
        }
        top->backendData = w;
        byId_[SDL_GetWindowID(w)] = top;
        SDL_SetWindowHitTest(w, HitTestCallback, top);
        WindowIconChanged(top);
        SetTitle(w, top);
        // An owned window stays over its owner (WM_TRANSIENT_FOR).
        if (top->owner)
            if (SDL_Window* ownerWindow = WindowOf(top->owner, false)) SDL_SetWindowModalFor(w, ownerWindow);
        if ((top->style & WS_CAPTION) == WS_CAPTION) {
            x11::WindowKind kind;
            kind.dialog = top->owner != nullptr || (top->style & DS_MODALFRAME) || top->className == "#32770";
            kind.minimizeBox = (top->style & WS_MINIMIZEBOX) != 0;
            kind.maximizeBox = (top->style & WS_MAXIMIZEBOX) != 0;
            kind.resizable = (top->style & WS_THICKFRAME) != 0;
            x11::SetKind(w, kind);
        }
        KeepSizeOf(w, top);
        return w;
    }

    HWND FromId(Uint32 id) {
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : Lookup(it->second);
    }

    POINT ScreenPoint(Uint32 windowId, int x, int y) {
        HWND top = FromId(windowId);
        SDL_Window* w = top ? static_cast<SDL_Window*>(top->backendData) : nullptr;
        int wx = 0, wy = 0;
        if (w) SDL_GetWindowPosition(w, &wx, &wy);
        return {wx + x, wy + y};
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEMOTION: input::MouseMove(ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // The press's own time: a double click is judged by when the
                // presses happened, not by when the queue was read.
                if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)
                    input::MouseButton(ScreenPoint(e.button.windowID, e.button.x, e.button.y),
                                       e.button.button == SDL_BUTTON_LEFT ? 0 : 1, e.type == SDL_MOUSEBUTTONDOWN,
                                       e.button.timestamp);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (UINT vk = VirtualKey(e.key.keysym.sym)) input::Key(vk, e.type == SDL_KEYDOWN);
                break;
            // Typed text and an input method's composition (ibus, fcitx: Hangul
            // is composed a syllable at a time) enter the program as CP949; a
            // double-byte character comes as two WM_CHARs.
            case SDL_TEXTINPUT: input::Text(Utf8ToCp949(e.text.text)); break;
            case SDL_TEXTEDITING: input::Composition(Utf8ToCp949(e.edit.text)); break;
            case SDL_DISPLAYEVENT: input::DisplaysChanged(); break;
            case SDL_WINDOWEVENT: {
                HWND top = FromId(e.window.windowID);
                if (!top) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MOVED: input::Moved(top, {e.window.data1, e.window.data2}); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: input::Resized(top, {e.window.data1, e.window.data2}); break;
                    case SDL_WINDOWEVENT_EXPOSED: input::Exposed(top); break;
                    case SDL_WINDOWEVENT_RESTORED:
                        input::Restored(top);
                        input::Exposed(top);
                        // The boxes it owns come back with it.
                        for (HWND owned : TopLevelWindows())
                            if (owned->owner == top)
                                if (SDL_Window* o = WindowOf(owned, false))
                                    if (SDL_GetWindowFlags(o) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(o);
                        break;
                    case SDL_WINDOWEVENT_CLOSE: input::Close(top); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: input::Activated(top); break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // Some window managers give every box a minimise button. A box
                        // its owner waits for goes down with the owner, so that the
                        // program is minimised as a whole and comes back whole.
                        if (top->owner && (top->owner->style & WS_DISABLED))
                            if (SDL_Window* o = WindowOf(top->owner, false)) SDL_MinimizeWindow(o);
                        break;
                    case SDL_WINDOWEVENT_LEAVE: {
                        // No motion comes from outside our windows; without this the
                        // cursor would seem to stay where it left (hover timers
                        // read it with GetCursorPos).
                        int x, y;
                        SDL_GetGlobalMouseState(&x, &y);
                        input::MouseMove({x, y});
                        break;
                    }
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // A release the desktop took elsewhere never reaches us; a
                        // capture left behind would swallow every later click.
                        if (!(SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) && GetCapture())
                            ReleaseCapture();
                        break;
                }
                break;
            }
        }
    }

    static constexpr uint32_t kQuietPumpMs = 100;
    uint32_t lastPump_ = 0;
    uint32_t lastSdlPump_ = 0;
    int wakeFd_ = -1;
    x11::Connection* x11_ = nullptr;
    std::atomic<bool> waitsOnX11_{false};
    std::map<Uint32, HWND> byId_;
    bool doubleClickKnown_ = false;
    DoubleClick doubleClick_{400, 5};
    std::map<HCURSOR, SDL_Cursor*> cursors_;
};

}  // namespace

Backend* CreateSdlBackend() {
    auto* b = new SdlBackend;
    if (!b->Start()) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace platform
