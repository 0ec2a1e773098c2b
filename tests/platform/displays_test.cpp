// Monitors and fullscreen windows: a window fills the monitor it is given,
// comes back to where it was, follows the window manager's resizing, and
// hears when monitors change.
#include <gtest/gtest.h>

#include "platform/displays.h"
#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

// Every WM_DISPLAYCHANGE the test window receives, in arrival order; SetUp clears it so each test
// counts only its own.
std::vector<UINT> gMessages;
// Client size from the last WM_SIZE, so tests see that the window procedure itself was told of a
// size, not only that the rectangle moved.
SIZE gSize{0, 0};

// Records, then forwards to DefWindowProcA so default handling still runs. WM_SIZE packs the width
// in the low word of lParam and the height in the high word.
LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DISPLAYCHANGE) gMessages.push_back(message);
    if (message == WM_SIZE) gSize = {LOWORD(lParam), HIWORD(lParam)};
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Displays : public ::testing::Test {
protected:
    HWND window = nullptr;
    void SetUp() override {
        hl::Reset();
        gMessages.clear();
        gSize = {0, 0};
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = "DisplaysTestWindow";
        RegisterClassA(&wc);
        // Set before the window is made: the first monitor is at the origin, and the second starts
        // where it ends and is 1920 by 1080.
        hl::SetDisplays({{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}});
        // Outer rectangle 100,50 to 740,410, which is 640 by 360: the place the fullscreen tests
        // expect the window to come back to.
        window = CreateWindowExA(0, "DisplaysTestWindow", "x", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, 100, 50,
                                 640, 360, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window, SW_SHOW);
        hl::Pump();
    }
    void TearDown() override { hl::Reset(); }
    RECT Rect() const {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
};

// RECT has no equality operator, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(Displays, ListsTheBackendsMonitorsPrimaryFirst) {
    const std::vector<RECT> list = platform::DisplayList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(Same(list[1], {1280, 0, 3200, 1080}));
    // The second entry is the second monitor, and the screen width equals the first monitor's
    // 1280, so the first entry is the primary.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

TEST_F(Displays, FullscreenFillsTheMonitorAndComesBack) {
    // Index 1 is the second monitor, and its 1920 width must reach the rectangle, the surface and
    // WM_SIZE alike.
    ASSERT_TRUE(platform::SetWindowFullscreen(window, 1));
    EXPECT_EQ(platform::WindowFullscreenDisplay(window), 1);
    EXPECT_TRUE(Same(Rect(), {1280, 0, 3200, 1080}));
    EXPECT_EQ(platform::WindowSurface(window)->width, 1920);
    EXPECT_EQ(gSize.cx, 1920);
    EXPECT_EQ(gSize.cy, 1080);
    // Another monitor: still back to the same place afterwards.
    ASSERT_TRUE(platform::SetWindowFullscreen(window, 0));
    EXPECT_TRUE(Same(Rect(), {0, 0, 1280, 1024}));
    // Passing -1 leaves fullscreen. The window is back at 100,50 even after moving from monitor 1
    // to monitor 0, so the saved place is the one from before the first switch.
    ASSERT_TRUE(platform::SetWindowFullscreen(window, -1));
    EXPECT_EQ(platform::WindowFullscreenDisplay(window), -1);
    EXPECT_TRUE(Same(Rect(), {100, 50, 740, 410}));
    EXPECT_EQ(platform::WindowSurface(window)->height, 360);
}

TEST_F(Displays, NoSuchMonitorIsRefused) {
    // Only two monitors exist, so index 2 is out of range, and a null window is refused too;
    // neither call moves the window or makes it fullscreen.
    EXPECT_FALSE(platform::SetWindowFullscreen(window, 2));
    EXPECT_FALSE(platform::SetWindowFullscreen(nullptr, 0));
    EXPECT_EQ(platform::WindowFullscreenDisplay(window), -1);
    EXPECT_TRUE(Same(Rect(), {100, 50, 740, 410}));
}

TEST_F(Displays, WindowManagersResizeReachesTheWindow) {
    platform::input::Resized(window, {800, 450});
    // The rectangle grows to exactly 800 by 450 from its old top-left corner.
    EXPECT_TRUE(Same(Rect(), {100, 50, 900, 500}));
    EXPECT_EQ(platform::WindowSurface(window)->width, 800);
    EXPECT_EQ(gSize.cx, 800);
    EXPECT_EQ(gSize.cy, 450);
}

TEST_F(Displays, ChangedMonitorsAreTold) {
    hl::SetDisplays({{0, 0, 1280, 1024}});
    hl::Pump();
    // Going from two monitors to one is told once, and the list shrinks with it.
    EXPECT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(platform::DisplayList().size(), 1u);
}

// A window made after a fullscreen one is gone is an ordinary window, even
// where the new record takes the old one's place.
TEST_F(Displays, FullscreenGoesWithItsWindow) {
    // Each round makes the window fullscreen, destroys it and creates another; the new window must
    // report -1 every time, and the streamed i names the failing round.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(platform::SetWindowFullscreen(window, 1));
        DestroyWindow(window);
        hl::Pump();
        window = CreateWindowExA(0, "DisplaysTestWindow", "x", WS_OVERLAPPED, 10, 10, 320, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_EQ(platform::WindowFullscreenDisplay(window), -1) << i;
    }
}
