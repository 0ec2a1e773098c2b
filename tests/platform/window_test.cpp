// The window layer's core on the headless backend: queue order, timers on
// the driven clock, modal loops, input routing, capture, hit-test dragging,
// painting order and posting from another thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
std::vector<Recorded> gLog;
int gHitTest = HTCLIENT;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST: return (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? HTCLIENT : gHitTest;
        case WM_PAINT:
        case WM_TIMER:
        case WM_USER:
        case WM_APP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_ERASEBKGND:
            gLog.push_back({hwnd, message, wParam});
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        hl::Reset();
        gLog.clear();
        gHitTest = HTCLIENT;
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TestRecorder";
        RegisterClassA(&wc);  // a second registration fails harmlessly
    }
    HWND MakeTop(int x, int y, int w, int h) {
        HWND hwnd = CreateWindowExA(0, "TestRecorder", "top", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        return hwnd;
    }
    HWND MakeChild(HWND parent, int x, int y, int w, int h) {
        return CreateWindowExA(0, "TestRecorder", "child", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(intptr_t(5)), nullptr, nullptr);
    }
};

std::vector<UINT> TakeAll() {
    std::vector<UINT> order;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) break;
        DispatchMessageA(&msg);
    }
    return order;
}

TEST_F(Layer, PostedMessagesComeFirstThenQuitThenPaintThenTimers) {
    HWND hwnd = MakeTop(0, 0, 50, 50);
    hl::Pump();  // the first paint
    SetTimer(hwnd, 1, 100, nullptr);
    hl::Advance(100);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageA(hwnd, WM_USER, 1, 0);
    PostMessageA(hwnd, WM_APP, 2, 0);
    PostQuitMessage(7);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
}

TEST_F(Layer, PeekWithoutRemoveLeavesTheMessageForGetMessage) {
    HWND hwnd = MakeTop(0, 0, 10, 10);
    hl::Pump();
    PostMessageA(hwnd, WM_USER, 42, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Layer, TimersFollowTheClockAcrossItsWrap) {
    const uint32_t starts[] = {0u, 0xFFFFFF00u, 0xFFFFFFFFu, 0x7FFFFFF0u};
    for (size_t i = 0; i < std::size(starts); ++i) {
        SCOPED_TRACE(i);
        hl::Reset(starts[i]);
        gLog.clear();
        HWND hwnd = MakeTop(0, 0, 10, 10);
        hl::Pump();
        EXPECT_EQ(timeGetTime(), starts[i]);
        SetTimer(hwnd, 9, 500, nullptr);
        hl::Advance(499);
        EXPECT_EQ(hl::Pump(), 0);
        hl::Advance(1);
        EXPECT_EQ(timeGetTime(), starts[i] + 500u);
        ASSERT_EQ(hl::Pump(), 1);
        EXPECT_EQ(gLog.back().message, WM_TIMER);
        EXPECT_EQ(gLog.back().wParam, 9u);
        // A late check sees one tick, not one per period missed.
        hl::Advance(5000);
        EXPECT_EQ(hl::Pump(), 1);
        KillTimer(hwnd, 9);
        hl::Advance(5000);
        EXPECT_EQ(hl::Pump(), 0);
    }
}

// The application's polling loop: dispatch when something waits, else an
// idle turn. A message box opened by a handler runs its own loop.
TEST_F(Layer, MessageBoxLoopKeepsTimersButNotTheIdleStep) {
    static int ticks, idle, ticksInBox, idleAtBox, idleAfterBox;
    ticks = idle = ticksInBox = idleAtBox = idleAfterBox = 0;
    WNDCLASSA wc{};
    wc.lpszClassName = "BoxOpener";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_TIMER) ++ticks;
        if (message == WM_USER) {
            idleAtBox = idle;
            int before = ticks;
            MessageBoxA(hwnd, "wait", nullptr, MB_OK);
            ticksInBox = ticks - before;
            idleAfterBox = idle;
            PostQuitMessage(0);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "BoxOpener", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    SetTimer(hwnd, 1, 100, nullptr);
    hl::ScriptMessageBox(IDOK, 2000);
    PostMessageA(hwnd, WM_USER, 0, 0);
    MSG msg;
    for (int guard = 0; guard < 100000; ++guard) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            ++idle;
            hl::Advance(1);
        }
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(idleAfterBox, idleAtBox);  // no idle turn while the box was up
    EXPECT_GE(ticksInBox, 19);           // 2000 ms of a 100 ms timer
    EXPECT_LE(ticksInBox, 21);
    ASSERT_EQ(hl::Modals().size(), 1u);
    EXPECT_EQ(hl::Modals()[0].caption, platform::AppName());  // no caption: the program's name
}

TEST_F(Layer, CaptureGetsTheMouseOutsideTheWindow) {
    HWND top = MakeTop(100, 100, 200, 200);
    HWND child = MakeChild(top, 10, 10, 20, 20);
    hl::Pump();
    gLog.clear();
    SetCapture(child);
    EXPECT_EQ(GetCapture(), child);
    hl::MouseMove(50, 60);  // far outside both windows
    hl::Pump();
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].hwnd, child);
    EXPECT_EQ(gLog[0].message, WM_MOUSEMOVE);
    gLog.clear();
    ReleaseCapture();
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].message, WM_CAPTURECHANGED);
    EXPECT_EQ(GetCapture(), nullptr);
    gLog.clear();
    hl::MouseMove(250, 250);  // now the window under the point gets it
    hl::Pump();
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].hwnd, top);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 250);
}

TEST_F(Layer, CaptionHitTestDragsButAChildDoesNot) {
    struct Case {
        int pressX, pressY;
        bool moves;
    } cases[] = {
        {150, 150, true},   // the board
        {115, 115, false},  // over the child
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        gHitTest = HTCAPTION;
        HWND top = MakeTop(100, 100, 200, 200);
        HWND child = MakeChild(top, 10, 10, 20, 20);
        (void)child;
        hl::Pump();
        hl::MouseDown(cases[i].pressX, cases[i].pressY);
        hl::Pump();
        hl::MouseMove(cases[i].pressX + 40, cases[i].pressY + 25);
        hl::Pump();
        hl::MouseUp(cases[i].pressX + 40, cases[i].pressY + 25);
        hl::Pump();
        RECT r;
        GetWindowRect(top, &r);
        EXPECT_EQ(r.left, cases[i].moves ? 140 : 100);
        EXPECT_EQ(r.top, cases[i].moves ? 125 : 100);
        EXPECT_EQ(r.right - r.left, 200);
    }
}

// A box opened while a button is held must get the mouse: disabling a
// window takes the capture from it and from its children, not from others.
TEST_F(Layer, DisablingAWindowTakesTheCaptureFromItAndItsChildren) {
    struct Case {
        int captureHolder;  // 0 top, 1 its child, 2 another window
        bool released;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        HWND top = MakeTop(100, 100, 200, 200);
        HWND child = MakeChild(top, 10, 10, 20, 20);
        HWND other = MakeTop(400, 100, 50, 50);
        hl::Pump();
        HWND holder = cases[i].captureHolder == 0 ? top : cases[i].captureHolder == 1 ? child : other;
        SetCapture(holder);
        gLog.clear();
        EnableWindow(top, FALSE);
        EXPECT_EQ(GetCapture(), cases[i].released ? nullptr : holder);
        bool told = false;
        for (auto& r : gLog) told = told || (r.hwnd == holder && r.message == WM_CAPTURECHANGED);
        EXPECT_EQ(told, cases[i].released);
    }
}

// Handlers that destroy again a window already going (its own WM_DESTROY, or
// a child's destroying the parent) must not start the destruction over.
TEST_F(Layer, DestroyingAgainWhileGoingDestroysOnceAndStopsTheTimers) {
    static std::vector<std::pair<HWND, UINT>> seen;
    static HWND parentOf = nullptr;
    seen.clear();
    WNDCLASSA wc{};
    wc.lpszClassName = "SelfDestroyer";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_DESTROY || message == WM_NCDESTROY || message == WM_TIMER) seen.push_back({hwnd, message});
        if (message == WM_DESTROY) {
            DestroyWindow(hwnd);
            if (parentOf) DestroyWindow(parentOf);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    RegisterClassA(&wc);
    HWND top = CreateWindowExA(0, "SelfDestroyer", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    HWND child = CreateWindowExA(0, "SelfDestroyer", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr,
                                 nullptr);
    parentOf = top;
    SetTimer(top, 1, 100, nullptr);
    SetTimer(child, 2, 100, nullptr);
    hl::Pump();
    EXPECT_TRUE(DestroyWindow(top));
    parentOf = nullptr;
    hl::Advance(1000);
    hl::Pump();
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    const std::vector<std::pair<HWND, UINT>> expected{
        {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
}

// A window that its own handler destroys, with messages still posted to it,
// is freed once the handlers have returned; what was posted to it is dropped,
// never delivered to the freed record nor to a window made later in its
// place. Under AddressSanitizer any use of the freed record fails here.
TEST_F(Layer, WindowDestroyedByItsOwnHandlerIsFreedAndWhatWasPostedToItDropped) {
    struct After {
        BOOL isWindow, posted;
        LONG_PTR userData;
        UINT_PTR timer;
        CWnd* wrapper;
        LRESULT sent;
    };
    static std::vector<UINT> seen;
    static std::vector<After> after;
    seen.clear();
    after.clear();
    WNDCLASSA wc{};
    wc.lpszClassName = "Vanisher";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            if (cs->lpszName && std::string(cs->lpszName) == "stillborn") DestroyWindow(hwnd);
        }
        if (message == WM_USER || message == WM_APP) seen.push_back(message);
        if (message == WM_USER) {
            PostMessageA(hwnd, WM_APP, 0, 0);
            DestroyWindow(hwnd);
            // The handler goes on with a handle that is no longer a window.
            after.push_back({IsWindow(hwnd), PostMessageA(hwnd, WM_APP, 0, 0), GetWindowLongA(hwnd, GWL_USERDATA),
                             SetTimer(hwnd, 1, 10, nullptr), CWnd::FromHandle(hwnd), SendMessageA(hwnd, WM_USER + 1, 0, 0)});
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    RegisterClassA(&wc);
    const size_t before = platform::WindowRecordCount();
    HWND other = MakeTop(0, 0, 10, 10);
    HWND gone = CreateWindowExA(0, "Vanisher", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(gone, nullptr);
    HWND child = CreateWindowExA(0, "Vanisher", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, gone, nullptr, nullptr, nullptr);
    SetWindowLongA(gone, GWL_USERDATA, 7);
    ASSERT_NE(CWnd::FromHandle(gone), nullptr);  // a lent wrapper, freed with the record
    ASSERT_NE(CWnd::FromHandle(child), nullptr);
    PostMessageA(child, WM_APP, 0, 0);
    PostMessageA(gone, WM_USER, 0, 0);
    PostMessageA(gone, WM_APP, 0, 0);
    PostMessageA(other, WM_APP, 0, 0);
    EXPECT_EQ(platform::WindowRecordCount(), before + 3);
    auto dispatchOne = [](HWND filter) {
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, filter, 0, 0, PM_REMOVE));
        DispatchMessageA(&msg);
    };
    dispatchOne(child);
    dispatchOne(gone);
    // The child's message came before the destruction; the handler went on
    // with a handle that is no longer a window.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_APP, WM_USER}));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_FALSE(after[0].isWindow);
    EXPECT_FALSE(after[0].posted);
    EXPECT_EQ(after[0].userData, 0);
    EXPECT_EQ(after[0].timer, 0u);
    EXPECT_EQ(after[0].wrapper, nullptr);
    EXPECT_EQ(after[0].sent, 0);
    EXPECT_FALSE(IsWindow(child));
    // The next step of the pump frees both records.
    dispatchOne(other);
    EXPECT_EQ(platform::WindowRecordCount(), before + 1);
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back().hwnd, other);
    EXPECT_EQ(gLog.back().message, UINT(WM_APP));

    // Windows made now (as likely as not where the freed ones were) get
    // nothing that was meant for those.
    seen.clear();
    gLog.clear();
    HWND later = CreateWindowExA(0, "Vanisher", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    HWND laterChild = CreateWindowExA(0, "Vanisher", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, later, nullptr, nullptr,
                                      nullptr);
    ASSERT_NE(laterChild, nullptr);
    hl::Pump();
    EXPECT_TRUE(seen.empty());

    // One destroyed while it is being made is no window, and is freed too.
    EXPECT_EQ(CreateWindowExA(0, "Vanisher", "stillborn", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    hl::Pump();
    EXPECT_EQ(platform::WindowRecordCount(), before + 3);
    DestroyWindow(later);
    DestroyWindow(other);
    hl::Pump();
    EXPECT_EQ(platform::WindowRecordCount(), before);
}

TEST_F(Layer, ParentPaintsBeforeChildAndItsContextDrawsOverChildren) {
    HWND top = MakeTop(0, 0, 100, 100);
    HWND child = MakeChild(top, 10, 10, 20, 20);
    hl::Pump();
    std::vector<std::pair<HWND, UINT>> order;
    for (auto& r : gLog)
        if (r.message == WM_PAINT || r.message == WM_ERASEBKGND) order.push_back({r.hwnd, r.message});
    ASSERT_GE(order.size(), 3u);
    // The erase is sent from inside the paint handler's BeginPaint.
    EXPECT_EQ(order[0], std::make_pair(top, WM_PAINT));
    EXPECT_EQ(order[1], std::make_pair(top, WM_ERASEBKGND));
    EXPECT_EQ(order.back().first, child);
    HDC dc = GetWindowDC(top);
    FillSolidRect(dc, {0, 0, 100, 100}, RGB(255, 0, 0));
    ReleaseDC(top, dc);
    EXPECT_EQ(platform::WindowSurface(top)->At(15, 15), RGB(255, 0, 0));
    // A child's context is clipped to the child.
    dc = GetDC(child);
    FillSolidRect(dc, {-10, -10, 100, 100}, RGB(0, 0, 255));
    ReleaseDC(child, dc);
    EXPECT_EQ(platform::WindowSurface(top)->At(15, 15), RGB(0, 0, 255));
    EXPECT_EQ(platform::WindowSurface(top)->At(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(platform::WindowSurface(top)->At(30, 30), RGB(255, 0, 0));
}

TEST_F(Layer, PostsFromAnotherThreadArriveInOrder) {
    HWND hwnd = MakeTop(0, 0, 10, 10);
    hl::Pump();
    constexpr int kCount = 2000;
    std::thread poster([hwnd] {
        for (int i = 0; i < kCount; ++i) PostMessageA(hwnd, WM_APP + 1, WPARAM(i), 0);
    });
    std::vector<WPARAM> got;
    MSG msg;
    while (int(got.size()) < kCount && GetMessageA(&msg, nullptr, 0, 0))
        if (msg.message == WM_APP + 1) got.push_back(msg.wParam);
    poster.join();
    ASSERT_EQ(int(got.size()), kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[size_t(i)], WPARAM(i)) << i;
}

TEST_F(Layer, HiddenWindowKeepsUserDataAndGetsPostedMessages) {
    static LONG_PTR seen = 0;
    WNDCLASSA wc{};
    wc.lpszClassName = "Hidden Test Class";
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == 0x9000) seen = GetWindowLongA(hwnd, GWL_USERDATA) + LONG_PTR(wParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    RegisterClassA(&wc);
    EXPECT_EQ(RegisterClassA(&wc), 0u);  // already there
    HWND hidden = CreateWindowExA(0, "Hidden Test Class", "hidden", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    SetWindowLongA(hidden, GWL_USERDATA, 1000);
    std::thread([hidden] { PostMessageA(hidden, 0x9000, 5, 0); }).join();
    hl::Pump();
    EXPECT_EQ(seen, 1005);
    EXPECT_FALSE(IsWindowVisible(hidden));
    DestroyWindow(hidden);
    EXPECT_FALSE(PostMessageA(hidden, 0x9000, 5, 0));
}

}  // namespace

namespace {

// The mouse messages a window gets, by name.
std::vector<std::string> gClicks;
LRESULT ClickProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: gClicks.push_back("down"); break;
        case WM_LBUTTONDBLCLK: gClicks.push_back("double"); break;
        case WM_RBUTTONDOWN: gClicks.push_back("right"); break;
        case WM_RBUTTONDBLCLK: gClicks.push_back("right double"); break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Press {
    int dx, dy;      // from the first press's point
    uint32_t after;  // ms after the previous press
    int button = 0;
};

std::vector<std::string> Presses(const char* className, const std::vector<Press>& presses) {
    gClicks.clear();
    HWND w = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    hl::Pump();
    for (const Press& p : presses) {
        hl::Advance(p.after);
        hl::MouseDown(50 + p.dx, 50 + p.dy, p.button);
        hl::MouseUp(50 + p.dx, 50 + p.dy, p.button);
        hl::Pump();
    }
    DestroyWindow(w);
    return gClicks;
}

}  // namespace

// A second press soon enough and near enough makes a double click, for the
// classes that ask for them; a third press starts over.
TEST_F(Layer, DoubleClicksForClassesThatAskForThem) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ClickProc;
    wc.lpszClassName = "TestClicksNo";
    RegisterClassA(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "TestClicksDbl";
    RegisterClassA(&wc);
    ASSERT_EQ(GetDoubleClickTime(), 500u);
    ASSERT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        const char* className;
        std::vector<Press> presses;
        V expected;
    } cases[] = {
        {"two quick presses", "TestClicksDbl", {{0, 0, 0}, {0, 0, 200}}, {"down", "double"}},
        {"at the edge of time and place", "TestClicksDbl", {{0, 0, 0}, {2, -2, 500}}, {"down", "double"}},
        {"three presses", "TestClicksDbl", {{0, 0, 0}, {0, 0, 100}, {0, 0, 100}}, {"down", "double", "down"}},
        {"four presses", "TestClicksDbl", {{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}},
         {"down", "double", "down", "double"}},
        {"too slow", "TestClicksDbl", {{0, 0, 0}, {0, 0, 501}}, {"down", "down"}},
        {"too far", "TestClicksDbl", {{0, 0, 0}, {3, 0, 100}}, {"down", "down"}},
        {"other buttons", "TestClicksDbl", {{0, 0, 0}, {0, 0, 100, 1}}, {"down", "right"}},
        {"right button", "TestClicksDbl", {{0, 0, 0, 1}, {0, 0, 100, 1}}, {"right", "right double"}},
        {"a class that does not ask", "TestClicksNo", {{0, 0, 0}, {0, 0, 100}}, {"down", "down"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Presses(c.className, c.presses), c.expected);
    }
}

namespace {

std::vector<std::string> gTyped;
// What an input method hands over is UTF-8; the sources' plain literals are
// compiled to CP949.
std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }
LRESULT TypingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    char text[64];
    switch (message) {
        case WM_CHAR: gTyped.push_back("char " + std::to_string(wParam)); break;
        case WM_IME_STARTCOMPOSITION: gTyped.push_back("start"); break;
        case WM_IME_ENDCOMPOSITION: gTyped.push_back("end"); break;
        case WM_IME_COMPOSITION: {
            HIMC ime = ImmGetContext(hwnd);
            const LONG n = ImmGetCompositionStringA(ime, GCS_COMPSTR, text, sizeof text);
            EXPECT_EQ(ImmGetCompositionStringA(ime, GCS_COMPSTR, nullptr, 0), n);
            ImmReleaseContext(hwnd, ime);
            char head[32];
            std::snprintf(head, sizeof head, "composing %04X ", unsigned(wParam));
            gTyped.push_back(head + std::string(text, size_t(n)));
            break;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// An input method's composition reaches the focus window as it changes, and
// its result as CP949 characters, two bytes for a double-byte one.
TEST_F(Layer, InputMethodCompositionAndTextArriveAsCp949) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TypingProc;
    wc.lpszClassName = "TestTyping";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "TestTyping", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    hl::Pump();
    gTyped.clear();
    // One input event at a time, as keys come: the composition read is the
    // one in force when the message is handled.
    const std::function<void()> steps[] = {
        [] { hl::Composition(U(u8"ㅇ")); },
        [] { hl::Composition(U(u8"아")); },
        [] { hl::Composition(U(u8"알")); },
        [] { hl::Text(U(u8"아")); },  // the syllable settles; ㄹ goes on to the next one
        [] { hl::Composition(U(u8"리")); },
        [] { hl::Composition(""); },  // given up
        [] { hl::Text("x"); },
    };
    for (const auto& step : steps) {
        step();
        hl::Pump();
    }
    EXPECT_EQ(gTyped, (std::vector<std::string>{
                          "start", "composing A4B7 \xA4\xB7", "composing BEC6 \xBE\xC6", "composing BECB \xBE\xCB",
                          "composing 0000 ", "end", "char 190", "char 198",  // 아 is BE C6
                          "start", "composing B8AE \xB8\xAE", "composing 0000 ", "end", "char 120"}));
    DestroyWindow(w);
}
