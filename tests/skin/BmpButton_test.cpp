// The bitmap button on the headless backend: its looks read back from the
// window's pixels, the hover timer driven by the test clock, the cursor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/headless/headless.h"
#include "skin/BmpButton.h"

namespace hl = platform::headless;

namespace {

// Control IDs of the two template buttons; only kFirst's clicks reach Board::OnFirst through the
// message map.
constexpr int kFirst = 1000;
constexpr int kSecond = 1001;
// The button's place in the parent, and its size: larger than down.bmp (12 x 8).
constexpr int kX = 20, kY = 10, kW = 20, kH = 10;
// Colour the tests expect in down.bmp's 12 x 8 pixels, the button's own picture.
constexpr COLORREF kDown = RGB(200, 30, 160);
// Painted over the button area before a redraw, so any pixel still holding it was not drawn by the
// button.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// Expected board.bmp colour at a dialog client point; e.g. (25, 15) gives RGB(100, 75, 77). The 64
// x 48 dialog keeps 4 * x and 5 * y below 256.
COLORREF BoardAt(int x, int y) { return RGB(BYTE(4 * x), BYTE(5 * y), 77); }

std::string Fixture(const char* name) { return std::string(SOBREL_TEST_DATA) + "/skin/" + name; }

// Counts what the console cannot see directly: drawings and hover ticks.
class CountingButton : public CBmpButton {
public:
    int draws = 0;
    int ticks = 0;
    // Counts every owner-draw call and then draws as the base class does, so the looks under test
    // are unchanged.
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++draws;
        CBmpButton::DrawItem(dis);
    }
    // Counts only hover-timer ticks and then forwards every id, so the base class still decides
    // when hover ends.
    afx_msg void OnTimer(UINT_PTR id) {
        if (id == TIMER_HOVER) ++ticks;
        CBmpButton::OnTimer(id);
    }
    DECLARE_MESSAGE_MAP()
};

// Without ON_WM_TIMER here, WM_TIMER would reach only CBmpButton's handler and ticks would stay 0.
BEGIN_MESSAGE_MAP(CountingButton, CBmpButton)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class Board : public CDialog {
public:
    CountingButton m_first, m_second;
    CImageFile m_board;
    int clicks = 0;
    afx_msg void OnFirst() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

// Only the first button's clicks are counted; kSecond and the bare button's 1005 go unhandled.
BEGIN_MESSAGE_MAP(Board, CDialog)
    ON_BN_CLICKED(kFirst, OnFirst)
END_MESSAGE_MAP()

class BmpButtonTest : public ::testing::Test {
protected:
    platform::DialogTemplate tmpl;
    Board dlg;

    // Creates, sizes and shows the dialog, then lets each button subclass its template item,
    // sharing one board and one down picture; the final Pump delivers the first paint before a
    // test starts.
    void SetUp() override {
        hl::Reset(1000);
        tmpl.style = WS_POPUP;
        tmpl.cx = 100;
        tmpl.cy = 100;
        tmpl.items = {
            {"BUTTON", "first", kFirst, BS_OWNERDRAW | WS_VISIBLE, 0, 0, 10, 10},
            {"BUTTON", "second", kSecond, BS_OWNERDRAW | WS_VISIBLE, 0, 0, 10, 10},
        };
        ASSERT_TRUE(dlg.CreateIndirect(&tmpl));
        // 64 x 48 fits both buttons exactly: the second ends at 44 + 20 = 64, and y 40 lies below
        // both.
        dlg.SetWindowPos(nullptr, 0, 0, 64, 48, SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_TRUE(dlg.m_board.Load(Fixture("board.bmp").c_str()));
        CountingButton* buttons[] = {&dlg.m_first, &dlg.m_second};
        const int ids[] = {kFirst, kSecond};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(buttons[i]->SubclassDlgItem(ids[i], &dlg));
            buttons[i]->SetBackground(&dlg.m_board);
            ASSERT_TRUE(buttons[i]->LoadDownImage(Fixture("down.bmp").c_str()));
        }
        // Side by side, 4 pixels apart.
        dlg.m_first.MoveWindow(kX, kY, kW, kH, TRUE);
        // Second button at x 44..63, so the point (2, 40) and the 4-pixel gap are outside both.
        dlg.m_second.MoveWindow(kX + kW + 4, kY, kW, kH, TRUE);
        dlg.ShowWindow(SW_SHOW);
        hl::Pump();
    }

    // Buttons paint into the dialog's surface, so pixels are read in dialog client coordinates.
    COLORREF Pixel(int x, int y) { return platform::WindowSurface(dlg.m_hWnd)->At(x, y); }
    // Writes straight into the surface, so no paint happens; a later Invalidate(FALSE) redraws
    // without erasing, and only the pixels the button draws lose this colour.
    void FillButtonArea(COLORREF c) {
        platform::Surface* s = platform::WindowSurface(dlg.m_hWnd);
        for (int y = kY; y < kY + kH; ++y)
            for (int x = kX; x < kX + kW; ++x) s->Row(y)[x] = c;
    }
    // The headless mouse calls take screen coordinates, while the tests work in dialog client
    // coordinates.
    POINT Screen(int x, int y) {
        POINT p{x, y};
        dlg.ClientToScreen(&p);
        return p;
    }
    void MouseMove(int x, int y) {
        POINT p = Screen(x, y);
        hl::MouseMove(p.x, p.y);
        hl::Pump();
    }
    // Advancing the clock alone fires nothing; timers that fall due run only in the following
    // Pump.
    void Tick(uint32_t ms) {
        hl::Advance(ms);
        hl::Pump();
    }

    enum Look { kBoardPiece, kOwnPicture, kNothing };
    // Board piece means the board under every button pixel; own picture means down.bmp at the
    // top-left with the rest untouched; nothing means untouched everywhere. ASSERT stops at the
    // first wrong pixel.
    void ExpectLook(Look look) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                COLORREF want = kUntouched;
                if (look == kBoardPiece) want = BoardAt(kX + x, kY + y);
                if (look == kOwnPicture && x < 12 && y < 8) want = kDown;  // natural size, from (0, 0)
                ASSERT_EQ(Pixel(kX + x, kY + y), want) << "button pixel " << x << "," << y;
            }
    }
};

// Mode 0 shows the picture only while pressed, mode 1 only while latched, and modes 2 and -1 draw
// nothing.
TEST_F(BmpButtonTest, LookFollowsModePressAndLatchOnly) {
    struct Case {
        int mode;
        BOOL latched;
        bool pressed;
        bool disabled;
        Look look;
    } cases[] = {
        {0, FALSE, false, false, kBoardPiece},
        {0, FALSE, true, false, kOwnPicture},
        {0, TRUE, false, false, kBoardPiece},  // a latch means nothing to a push button
        {0, FALSE, true, true, kOwnPicture},   // other item-state bits do not change the look
        {1, FALSE, false, false, kBoardPiece},
        {1, FALSE, true, false, kBoardPiece},  // pressing a latching button shows nothing new
        {1, TRUE, false, false, kOwnPicture},
        {1, TRUE, true, false, kOwnPicture},
        {2, TRUE, true, false, kNothing},
        {-1, FALSE, true, false, kNothing},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CBmpButton& b = dlg.m_first;
        b.SetMode(c.mode);
        b.m_bLatched = c.latched;
        b.EnableWindow(!c.disabled);
        b.SetState(c.pressed);
        // Delivers any repaint caused by the state changes before the fill, so that repaint cannot
        // hide what the forced redraw draws.
        hl::Pump();
        FillButtonArea(kUntouched);
        b.Invalidate(FALSE);
        hl::Pump();
        ExpectLook(c.look);
        // Restores an enabled, unpressed button so the next case starts from the same state.
        b.SetState(FALSE);
        b.EnableWindow(TRUE);
    }
}

TEST_F(BmpButtonTest, PushButtonShowsItsPictureWhileHeldAndTheBoardWhenReleased) {
    MouseMove(kX + 5, kY + 5);
    // A press on the first button, 5 pixels inside its corner; the release below at the same point
    // makes it a click.
    hl::MouseDown(Screen(kX + 5, kY + 5).x, Screen(kX + 5, kY + 5).y);
    hl::Pump();
    // What was drawn before the press stays beyond the picture's own size.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(Pixel(kX + x, kY + y), x < 12 && y < 8 ? kDown : BoardAt(kX + x, kY + y)) << x << "," << y;
    hl::MouseUp(Screen(kX + 5, kY + 5).x, Screen(kX + 5, kY + 5).y);
    hl::Pump();
    ExpectLook(kBoardPiece);
    EXPECT_EQ(dlg.clicks, 1);
}

// A latching button's click is reported but changes nothing on screen; only setting m_bLatched
// from outside shows the picture.
TEST_F(BmpButtonTest, LatchingButtonClickedStaysUpUntilTheConsoleLatchesIt) {
    CBmpButton& b = dlg.m_first;
    b.SetMode(1);
    MouseMove(kX + 5, kY + 5);
    POINT p = Screen(kX + 5, kY + 5);
    hl::MouseDown(p.x, p.y);
    hl::Pump();
    ExpectLook(kBoardPiece);
    hl::MouseUp(p.x, p.y);
    hl::Pump();
    EXPECT_EQ(dlg.clicks, 1);
    ExpectLook(kBoardPiece);
    b.m_bLatched = TRUE;
    FillButtonArea(kUntouched);
    b.Invalidate(FALSE);
    hl::Pump();
    ExpectLook(kOwnPicture);
}

TEST_F(BmpButtonTest, WithoutBoardOrPictureNothingIsDrawn) {
    // Moved below the tested area so its own paint cannot reach the pixels checked for the bare
    // button.
    dlg.m_first.MoveWindow(0, 30, kW, kH, TRUE);  // out of the way
    hl::Pump();
    CBmpButton bare;  // never given a board or a picture
    ASSERT_TRUE(bare.Create("bare", BS_OWNERDRAW | WS_VISIBLE, CRect(0, 0, 1, 1), &dlg, 1005));
    bare.MoveWindow(kX, kY, kW, kH, TRUE);
    hl::Pump();
    for (BOOL latched : {FALSE, TRUE}) {
        SCOPED_TRACE(latched);
        bare.SetMode(1);
        bare.m_bLatched = latched;
        FillButtonArea(kUntouched);
        bare.Invalidate(FALSE);
        hl::Pump();
        ExpectLook(kNothing);
    }
    // Destroyed here while the dialog still exists.
    bare.DestroyWindow();
}

// The tick counts show a 55 ms hover period: no tick after 54 ms, one after 55.
TEST_F(BmpButtonTest, HoverTimerRunsPerButtonUntilATickFindsTheCursorOutside) {
    CountingButton& a = dlg.m_first;
    CountingButton& b = dlg.m_second;
    int drawsBefore = a.draws;
    MouseMove(kX + 5, kY + 5);
    EXPECT_TRUE(a.m_bHover);
    EXPECT_GT(a.draws, drawsBefore);  // entering repaints
    Tick(54);
    EXPECT_EQ(a.ticks, 0);
    Tick(1);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_TRUE(a.m_bHover);

    // Across to the second button: both timers run, the first ends at its
    // next tick.
    MouseMove(kX + kW + 4 + 5, kY + 5);
    EXPECT_TRUE(b.m_bHover);
    drawsBefore = a.draws;
    Tick(55);
    // The first button's next tick finds the cursor outside, clears hover, repaints and stops its
    // timer, while the second keeps ticking.
    EXPECT_FALSE(a.m_bHover);
    EXPECT_GT(a.draws, drawsBefore);  // leaving repaints
    EXPECT_TRUE(b.m_bHover);
    const int aTicks = a.ticks;
    const int bTicks = b.ticks;
    Tick(55 * 4);
    EXPECT_EQ(a.ticks, aTicks);  // stopped
    EXPECT_GT(b.ticks, bTicks);

    MouseMove(2, 40);  // the board, outside both
    Tick(55);
    EXPECT_FALSE(b.m_bHover);
    const int stopped = b.ticks;
    Tick(55 * 4);
    EXPECT_EQ(b.ticks, stopped);
}

// While the mouse is held, the button keeps hover and its timer even with the cursor outside;
// hover ends only at the first tick after release, and a release outside is not a click.
TEST_F(BmpButtonTest, HeldButtonKeepsHoverUntilReleasedAndTheNextTick) {
    CountingButton& a = dlg.m_first;
    MouseMove(kX + 5, kY + 5);
    POINT in = Screen(kX + 5, kY + 5);
    hl::MouseDown(in.x, in.y);
    hl::Pump();
    POINT out = Screen(2, 40);
    hl::MouseMove(out.x, out.y);
    hl::Pump();
    for (int i = 0; i < 3; ++i) Tick(55);
    EXPECT_TRUE(a.m_bHover);
    EXPECT_EQ(a.ticks, 3);  // the timer keeps running while captured
    hl::MouseUp(out.x, out.y);
    hl::Pump();
    EXPECT_TRUE(a.m_bHover);
    Tick(55);
    EXPECT_FALSE(a.m_bHover);
    const int stopped = a.ticks;
    Tick(55 * 3);
    EXPECT_EQ(a.ticks, stopped);
    EXPECT_EQ(dlg.clicks, 0);
}

TEST_F(BmpButtonTest, SetCursorShowsTheHandOfTheSkin) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // RegisterSkinResources runs in the runtime folder; the old directory is restored before
    // registered is asserted, so a failure cannot leave the working directory changed.
    ASSERT_EQ(chdir(SOBREL_RUNTIME_DIR), 0);
    const BOOL registered = RegisterSkinResources();
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(registered);

    HCURSOR hand = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(129));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->image.width, 32);
    EXPECT_EQ(hand->image.height, 32);
    EXPECT_EQ(hand->hotSpot.x, 12);
    EXPECT_EQ(hand->hotSpot.y, 1);
    ASSERT_EQ(hand->mask.size(), 32u * 32u);
    // The mask is set exactly where the cursor's pixel is not magenta RGB(255, 0, 255), the colour
    // treated as transparent.
    for (size_t i = 0; i < hand->mask.size(); ++i)
        ASSERT_EQ(hand->mask[i], (hand->image.pixels[i] & 0xFFFFFF) != RGB(255, 0, 255)) << "pixel " << i;
    HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image.width, 32);

    MouseMove(2, 40);
    EXPECT_NE(platform::CurrentCursor(), hand);
    MouseMove(kX + 5, kY + 5);
    EXPECT_EQ(platform::CurrentCursor(), hand);
    // x 44 + 19 = 63 and y 19 is the second button's bottom-right pixel, so the hand covers the
    // button's full extent.
    MouseMove(kX + kW + 4 + 19, kY + 9);  // the second button's last pixel
    EXPECT_EQ(platform::CurrentCursor(), hand);
}

}  // namespace
