// The singer's screen's window on the headless desktop: fullscreen on the
// second monitor, back to the first when that one goes, a double click
// between fullscreen and an ordinary window, drawing at its own size.
#include <gtest/gtest.h>

#include "platform/displays.h"
#include "platform/headless/headless.h"
#include "screen/ScreenWindow.h"

namespace hl = platform::headless;
using screen::ScreenPlace;
using screen::ScreenWindow;

namespace {

// Tests ScreenWindow on the headless desktop, which gives a first monitor of 1280 x 1024 at the
// origin and a second of 1920 x 1080 to its right at x 1280. Each test opens the window, with or
// without a saved ScreenPlace, and drives it with synthetic mouse, key, resize and move events,
// each followed by hl::Pump so queued messages are handled. It then checks the window rectangle,
// Place() and the layout that Update() draws. The fixture's fields count the onClosed and
// onPlaceChanged callbacks.
const RECT kFirst{0, 0, 1280, 1024}, kSecond{1280, 0, 3200, 1080};

// Compares the four edges one by one, because RECT is a plain struct with no == operator.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Window : public ::testing::Test {
protected:
    ScreenWindow window;
    int closed = 0, placeChanges = 0;
    // Reset comes first so the displays and windows of an earlier test are gone; the state source
    // sets a note so the tests can find a "note" text on the screen.
    void SetUp() override {
        hl::Reset();
        hl::SetDisplays({kFirst, kSecond});
        window.SetStateSource([](screen::ScreenState& s) { s.note = "키 +2"; });
        window.onClosed = [this] { ++closed; };
        window.onPlaceChanged = [this] { ++placeChanges; };
    }
    void TearDown() override {
        window.Close();
        hl::Reset();
    }
    RECT Rect() const {
        RECT r{};
        GetWindowRect(window.Handle(), &r);
        return r;
    }
    // Pumping after each click lets the window handle both messages before the test checks its
    // state; two such clicks close enough in time and place make a double click.
    void Click(int x, int y) {
        hl::MouseDown(x, y);
        hl::MouseUp(x, y);
        hl::Pump();
    }
};

}  // namespace

TEST_F(Window, OpensFullscreenOnTheSecondMonitorAndDrawsAtItsSize) {
    ASSERT_TRUE(window.Open());
    hl::Pump();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(window.Place().display, 1);
    EXPECT_TRUE(Same(Rect(), kSecond));
    char title[64];
    GetWindowTextA(window.Handle(), title, sizeof title);
    EXPECT_STREQ(title, ScreenWindow::TITLE);
    window.Update();
    // 1920 is 3200 - 1280, the second monitor's width: the layout follows the window's own size.
    EXPECT_EQ(window.Screen().Layout().width, 1920);
    EXPECT_EQ(window.Screen().Layout().height, 1080);
    ASSERT_NE(window.Screen().Text("note"), nullptr);
}

TEST_F(Window, WithOneMonitorItTakesThatOne) {
    hl::SetDisplays({kFirst});
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.Place().display, 0);
    EXPECT_TRUE(Same(Rect(), kFirst));
}

TEST_F(Window, AMonitorThatIsGoneFallsBackToTheFirst) {
    ScreenPlace saved;
    saved.display = 3;  // remembered from another desk
    ASSERT_TRUE(window.Open(saved));
    EXPECT_EQ(window.Place().display, 0);
    EXPECT_TRUE(Same(Rect(), kFirst));
    window.Close();

    ASSERT_TRUE(window.Open());
    ASSERT_TRUE(Same(Rect(), kSecond));
    hl::SetDisplays({kFirst});  // the TV is unplugged
    hl::Pump();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(window.Place().display, 0);
    EXPECT_TRUE(Same(Rect(), kFirst));
    window.Update();
    EXPECT_EQ(window.Screen().Layout().width, 1280);
    EXPECT_GT(placeChanges, 0);
}

TEST_F(Window, DoubleClickSwitchesBetweenFullscreenAndAWindow) {
    ASSERT_TRUE(window.Open());
    hl::Pump();
    Click(2000, 500);
    // 200 ms apart and one or two pixels apart, the two clicks count as a double click and leave
    // fullscreen.
    hl::Advance(200);
    Click(2001, 502);
    EXPECT_FALSE(window.IsFullscreen());
    const RECT windowed = Rect();
    // Half of 1920 is 960, and 960 * 9 / 16 gives the 540 below.
    EXPECT_EQ(windowed.right - windowed.left, 960);  // half the second monitor, 16:9
    EXPECT_EQ(windowed.bottom - windowed.top, 540);
    EXPECT_GE(windowed.left, kSecond.left);
    window.Update();
    EXPECT_EQ(window.Screen().Layout().width, 960);

    // Two clicks too far apart in time are no double click.
    const POINT c{(windowed.left + windowed.right) / 2, (windowed.top + windowed.bottom) / 2};
    Click(c.x, c.y);
    // One millisecond past the double-click time, this click does not pair with the last; the
    // click 100 ms after it does, and switches back to fullscreen.
    hl::Advance(GetDoubleClickTime() + 1);
    Click(c.x, c.y);
    EXPECT_FALSE(window.IsFullscreen());
    hl::Advance(100);
    Click(c.x, c.y);
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_TRUE(Same(Rect(), kSecond));
    EXPECT_TRUE(window.Place().fullscreen);
}

TEST_F(Window, AnOrdinaryWindowRemembersWhereItIs) {
    ScreenPlace place;
    place.fullscreen = false;
    place.display = 0;
    place.windowed = {100, 80, 740, 440};
    ASSERT_TRUE(window.Open(place));
    EXPECT_TRUE(Same(Rect(), place.windowed));
    // The top-left corner stays at (100, 80), so an 800 x 450 size gives right 900 and bottom 530.
    platform::input::Resized(window.Handle(), {800, 450});
    hl::Pump();

    EXPECT_TRUE(Same(window.Place().windowed, {100, 80, 900, 530}));
    window.Update();
    EXPECT_EQ(window.Screen().Layout().width, 800);
    window.SetFullscreen(true);
    EXPECT_EQ(window.Place().display, 0);  // where it stood
    window.SetFullscreen(false);
    EXPECT_TRUE(Same(Rect(), {100, 80, 900, 530}));
    // Moved by the window manager onto the TV, where it stays.
    platform::input::Moved(window.Handle(), {kSecond.left + 100, 100});
    hl::Pump();
    EXPECT_TRUE(Same(window.Place().windowed, {kSecond.left + 100, 100, kSecond.left + 900, 550}));
    EXPECT_EQ(window.Place().display, 1);

    // A window left on a monitor that is gone comes back to the first.
    ScreenWindow other;
    ScreenPlace away;
    away.fullscreen = false;
    // Left edge 5000 lies past the second monitor's right edge at 3200, so the rectangle is on no
    // current display.
    away.windowed = {5000, 0, 5640, 360};
    ASSERT_TRUE(other.Open(away));
    RECT r;
    GetWindowRect(other.Handle(), &r);
    EXPECT_LT(r.left, kSecond.right);
}

TEST_F(Window, ClosedByTheUserAndKeysGoToTheConsole) {
    WNDCLASSA wc{};
    // Static because the window procedure is a lambda without captures, converted to a plain
    // function pointer that cannot reach locals.
    static std::vector<UINT> keys;
    keys.clear();
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KEYDOWN || m == WM_CHAR) keys.push_back(UINT(w));
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "ScreenWindowTestConsole";
    RegisterClassA(&wc);
    HWND console = CreateWindowExA(0, "ScreenWindowTestConsole", "console", WS_POPUP, 0, 0, 640, 600, nullptr,
                                   nullptr, nullptr, nullptr);
    ShowWindow(console, SW_SHOW);
    window.SetKeyTarget(console);
    ASSERT_TRUE(window.Open());
    SetForegroundWindow(window.Handle());
    // Both recorded codes are '1', one from the key-down message and one from the character
    // message.
    hl::Key('1', '1');
    hl::Pump();
    EXPECT_EQ(keys, (std::vector<UINT>{'1', '1'}));

    hl::CloseButton(window.Handle());
    hl::Pump();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(closed, 1);
    // After the close button only the test's console window remains open.
    EXPECT_EQ(platform::TopLevelWindows().size(), 1u);
    DestroyWindow(console);
}
