// The window of the singer's screen, "노래 화면": a top-level window of its
// own beside the console, fullscreen on a monitor of its own (a TV, a
// projector) or an ordinary resizable window; a double click switches
// between the two. It only shows: keys typed while it is active go on to
// the console.
#pragma once

#include <functional>

#include "platform/winuser.h"
#include "screen/ScreenState.h"
#include "screen/SingerScreen.h"

namespace screen {

// Where the window stands, as the settings keep it.
struct ScreenPlace {
    bool fullscreen = true;
    int display = -1;        // index in the display list; -1: not chosen yet
    RECT windowed{0, 0, 0, 0};  // the ordinary window's rectangle; empty: a default one
};

class ScreenWindow {
public:
    static constexpr const char* TITLE = "노래 화면";

    ScreenWindow();
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // What to show: called whenever the window draws. Set before Open.
    void SetStateSource(std::function<void(ScreenState&)> source) { m_source = std::move(source); }
    // Keys typed while the screen is the active window are posted here.
    void SetKeyTarget(HWND target) { m_keyTarget = target; }
    // The user closed the window (it is gone when this runs); the place
    // changed (fullscreen switched, moved, resized, or its monitor went).
    std::function<void()> onClosed;
    std::function<void()> onPlaceChanged;

    // Opens the window where `place` says. A display not chosen yet is the
    // second monitor when there is one, else the first; a display that is
    // gone is the first. False when the window cannot be made.
    bool Open(const ScreenPlace& place = {});
    void Close();
    bool IsOpen() const { return m_hwnd != nullptr; }
    HWND Handle() const { return m_hwnd; }

    // Draws what changed since the last time; the owner calls it on every
    // idle pass.
    void Update();

    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
    bool IsFullscreen() const;
    ScreenPlace Place() const { return m_place; }
    const SingerScreen& Screen() const { return m_screen; }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDisplaysChanged();
    void KeepWindowedPlace();
    void PlaceChanged();

    HWND m_hwnd = nullptr;
    SingerScreen m_screen;
    ScreenState m_state;
    ScreenPlace m_place;
    std::function<void(ScreenState&)> m_source;
    HWND m_keyTarget = nullptr;
};

}  // namespace screen
