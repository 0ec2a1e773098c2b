// Desktop manners of the window layer: boxes stay with the window that
// opened them and keep their own keyboard, the click that activates a window
// acts on it, and a press with its release in one batch is a click, not a
// drag.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/afxwin.h"
#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

constexpr int kButtonId = 7;
int gCommands = 0;  // BN_CLICKED of the console's button
int gHitTest = HTCLIENT;

LRESULT ConsoleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) ++gCommands;
    if (message == WM_NCHITTEST) return gHitTest;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Steps run one per tick of a timer inside a modal loop, as input that
// comes while a box is up.
std::vector<std::function<void()>> gSteps;
size_t gNextStep = 0;
UINT_PTR gStepTimer = 0;

void StepProc(HWND, UINT, UINT_PTR, DWORD) {
    if (gNextStep < gSteps.size()) gSteps[gNextStep++]();
    if (gNextStep >= gSteps.size()) KillTimer(nullptr, gStepTimer);
}

class Desktop : public ::testing::Test {
protected:
    HWND console = nullptr, button = nullptr;

    void SetUp() override {
        hl::Reset();
        gCommands = 0;
        gHitTest = HTCLIENT;
        gSteps.clear();
        gNextStep = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = ConsoleProc;
        wc.lpszClassName = "DesktopConsole";
        RegisterClassA(&wc);
        // Large enough that a box centred on the screen lies over it.
        console = CreateWindowExA(0, "DesktopConsole", "console", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr,
                                  nullptr, nullptr, nullptr);
        button = CreateWindowExA(0, "BUTTON", "1", WS_CHILD | WS_VISIBLE, 20, 20, 40, 20, console,
                                 reinterpret_cast<HMENU>(intptr_t(kButtonId)), nullptr, nullptr);
        hl::Pump();
    }
    void TearDown() override { hl::Reset(); }

    static void ClickAt(POINT p) {
        hl::MouseMove(p.x, p.y);
        hl::MouseDown(p.x, p.y);
        hl::MouseUp(p.x, p.y);
    }
    static POINT CentreOf(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The box that is up: the newest top-level window.
    static HWND Box() { return platform::TopLevelWindows().back(); }

    // Runs a box with the steps given, one per 100 ms; the box's own scripted
    // answer (cancel) comes only after a minute.
    int RunBox(HWND owner, std::vector<std::function<void()>> steps, const char* caption = "box") {
        gSteps = std::move(steps);
        gNextStep = 0;
        gStepTimer = SetTimer(nullptr, 0, 100, StepProc);
        hl::ScriptMessageBox(IDCANCEL, 60000);
        const uint32_t start = hl::Clock();
        const int answer = MessageBoxA(owner, "wait", caption, MB_OKCANCEL);
        EXPECT_LT(hl::Clock() - start, 60000u) << "the box answered only through its script";
        EXPECT_EQ(gNextStep, gSteps.size());
        return answer;
    }
};

// A box is owned by the window that opened it, which the backend hears of
// (the window manager's transient-for); a click on the waiting owner brings
// the box forward and the box stays over it.
TEST_F(Desktop, BoxStaysWithItsOwnerAndAboveIt) {
    HWND box = nullptr;
    const int answer = RunBox(console, {
        [&] {
            box = Box();
            ASSERT_EQ(hl::Modals().size(), 1u);
            EXPECT_EQ(hl::Modals()[0].owner, console);
            EXPECT_FALSE(IsWindowEnabled(console));
            ClickAt(CentreOf(button));  // on the disabled owner
            ClickAt({650, 450});
        },
        [&] {
            EXPECT_EQ(gCommands, 0);
            EXPECT_EQ(GetActiveWindow(), box);
            // So does an activation of the owner by the window manager.
            platform::input::Activated(console);
            EXPECT_EQ(GetActiveWindow(), box);
            EXPECT_EQ(GetFocus(), GetDlgItem(box, IDOK));
            // Even the program raising the owner leaves its box above it.
            SetForegroundWindow(console);
            EXPECT_EQ(GetParent(WindowFromPoint(CentreOf(box))) == box || WindowFromPoint(CentreOf(box)) == box,
                      true);
            ClickAt(CentreOf(GetDlgItem(box, IDOK)));
        },
    });
    EXPECT_EQ(answer, IDOK);
    // An ownerless box belongs to no window.
    hl::ScriptMessageBox(IDOK);
    MessageBoxA(nullptr, "alone", "box", MB_OK);
    EXPECT_EQ(hl::Modals().back().owner, nullptr);
}

// Clicks elsewhere while a box is up (an ownerless box leaves the console
// usable) take the keyboard away; once the box is active again its
// buttons, Enter and Space answer.
TEST_F(Desktop, BoxKeepsItsOwnInputWhateverWasClickedBefore) {
    const struct {
        const char* how;
        std::function<void(HWND box)> answer;
    } cases[] = {
        {"enter", [](HWND) { hl::Key(VK_RETURN); }},
        {"space", [](HWND) { hl::Key(VK_SPACE, ' '); }},
        {"click", [](HWND box) { ClickAt(CentreOf(GetDlgItem(box, IDOK))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        gCommands = 0;
        HWND box = nullptr;
        const int answer = RunBox(nullptr, {
            [&] {
                box = Box();
                ClickAt(CentreOf(button));
                ClickAt(CentreOf(button));
            },
            [&] {
                EXPECT_EQ(gCommands, 2);
                EXPECT_EQ(GetFocus(), button);
                EXPECT_EQ(GetActiveWindow(), console);
                // The window manager brings the box forward.
                platform::input::Activated(box);
                EXPECT_EQ(GetActiveWindow(), box);
                EXPECT_EQ(GetFocus(), GetDlgItem(box, IDOK));
                c.answer(box);
            },
        });
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(gCommands, 2);
    }
}

// A box is wide enough for its title bar to show its whole caption, however
// short its text.
TEST_F(Desktop, BoxIsWideEnoughForItsCaption) {
    const char* caption = "Xaudio Command Failed";
    const int answer = RunBox(nullptr, {[&] {
                                  HWND box = Box();
                                  HDC dc = GetDC(box);
                                  SIZE text{0, 0};
                                  GetTextExtentPoint32A(dc, caption, int(strlen(caption)), &text);
                                  ReleaseDC(box, dc);
                                  RECT r;
                                  GetWindowRect(box, &r);
                                  EXPECT_GT(r.right - r.left, text.cx + 100);
                                  hl::Key(VK_RETURN);
                              }},
                              caption);
    EXPECT_EQ(answer, IDOK);
}

// The press that activates a window is not spent on the activation.
TEST_F(Desktop, ClickThatActivatesAlsoActs) {
    HWND other = CreateWindowExA(0, "DesktopConsole", "other", WS_POPUP | WS_VISIBLE, 800, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    hl::Pump();
    ASSERT_EQ(GetActiveWindow(), other);
    ClickAt(CentreOf(button));
    hl::Pump();
    EXPECT_EQ(gCommands, 1);
    EXPECT_EQ(GetActiveWindow(), console);
    EXPECT_EQ(GetFocus(), button);
}

// A press on a title bar and its release handled in one batch (a tap, a
// synthetic click) are a click: the window does not follow the pointer.
TEST_F(Desktop, PressAndReleaseInOneBatchDoNotStartADrag) {
    gHitTest = HTCAPTION;
    const POINT board{300, 300};
    hl::MouseMove(board.x, board.y);
    hl::MouseDown(board.x, board.y);
    hl::MouseUp(board.x, board.y);
    hl::Pump();
    hl::MouseMove(board.x + 40, board.y + 25);
    hl::Pump();
    RECT r;
    GetWindowRect(console, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // A press handled while the button is held still drags, and its release ends it.
    hl::MouseDown(board.x + 40, board.y + 25);
    hl::Pump();
    hl::MouseMove(board.x + 50, board.y + 45);
    hl::MouseUp(board.x + 50, board.y + 45);
    hl::MouseMove(board.x + 90, board.y + 95);
    hl::Pump();
    GetWindowRect(console, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
}

}  // namespace
