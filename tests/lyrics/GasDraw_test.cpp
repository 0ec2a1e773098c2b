// Drawing of the lyric area: rows over the board, sung colours, title pages.
#include <algorithm>

#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

// The area starts at window point (106, 324). AreaPixel takes area coordinates, so the board
// colour is looked up at the matching window point.
bool IsBoard(const Window& w, int x, int y) { return w.AreaPixel(x, y) == Window::BoardColor(106 + x, 324 + y); }

// Bounding box of the area pixels that differ from the board, inside rc.
RECT TextBox(const Window& w, RECT rc) {
    // The box starts inverted, so with no differing pixel its right stays at INT32_MIN, which
    // callers test for to mean nothing was drawn.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (!IsBoard(w, x, y)) {
                box.left = std::min<int>(box.left, x);
                box.top = std::min<int>(box.top, y);
                box.right = std::max<int>(box.right, x + 1);
                box.bottom = std::max<int>(box.bottom, y + 1);
            }
    return box;
}

}  // namespace

TEST(GasDraw, InitPaintsTheBoardStripsIntoThePicture) {
    Window w;
    // Checks every 13th column of all 61 rows of the 427 by 61 area.
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 427; x += 13)
            ASSERT_EQ(w.lyrics->m_dcPicture.GetPixel(x, y), Window::BoardColor(106 + x, 324 + y)) << x << "," << y;
}

TEST(GasDraw, ClearRowAloneLeavesTheWindow) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나다라", "마바"}), {})), 1);
    w.lyrics->DrawLine(9, 0);
    const auto shown = w.AreaPixels();
    // ClearRow works on the picture only: the window keeps what was shown, while picture point
    // (200, 15) is board again, matching window point (306, 339).
    w.lyrics->ClearRow(0);
    EXPECT_EQ(w.AreaPixels(), shown);
    EXPECT_EQ(w.lyrics->m_dcPicture.GetPixel(200, 15), Window::BoardColor(306, 339));
}

TEST(GasDraw, DrawLineRefusals) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나", "다라"}), {})), 1);
    w.lyrics->DrawLine(9, 0);
    const auto shown = w.AreaPixels();
    const struct {
        int line, row;
        const char* why;
    } cases[] = {{11, 1, "line at the count"}, {400, 1, "line beyond it"}, {10, 2, "row 2"}, {10, 0, "row in use"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        w.lyrics->DrawLine(c.line, c.row);
        EXPECT_EQ(w.AreaPixels(), shown);
        EXPECT_EQ(w.lyrics->m_rowUsed[1], 0);
        EXPECT_EQ(w.lyrics->m_syllables[10][0].y, 0);
    }
}

TEST(GasDraw, LineIsCentredInItsRow) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나다라", "마바"}), {})), 1);
    w.lyrics->DrawLine(10, 1);
    // Row 1 covers area rows 30 to 60; 213.5 is the middle of the 427 columns.
    RECT box = TextBox(w, {0, 30, 427, 61});
    ASSERT_LT(box.left, box.right);
    EXPECT_GE(box.top, 30);
    EXPECT_NEAR((box.left + box.right) / 2.0, 213.5, 3.0);
    // A right edge still at INT32_MIN means nothing in row 0 differs from the board.
    EXPECT_EQ(TextBox(w, {0, 0, 427, 30}).right, INT32_MIN);  // row 0 untouched
}

TEST(GasDraw, SungColoursReadBackFromTheWindow) {
    const struct {
        const char* line;
        COLORREF unsung, sung;
    } cases[] = {{"가", 0x00FFFFFF, 0x0033CC00}, {"(가)", 0x0000FFFF, 0x0000CC00}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Window w;
        ASSERT_EQ(w.Load(Gas11(Song({cases[i].line, "나"}), {REST | 1000, 2000, 3000})), 1);
        CGasLyrics& l = *w.lyrics;
        l.DrawTitle();
        l.Start();
        // At 600 nothing is sung yet; by 1999 the first syllable is all but done.
        l.Update(600);
        const SyllableEntry e = l.m_syllables[9][0];
        auto count = [&](COLORREF c) {
            int n = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = e.x; x < e.x + e.width; ++x) n += w.AreaPixel(x, y) == c;
            return n;
        };
        const int full = count(cases[i].unsung);
        // Before singing, more than 20 pixels of the first syllable show the unsung colour.
        EXPECT_GT(full, 20);
        EXPECT_EQ(count(cases[i].sung), 0);
        l.Update(1000);
        l.Update(1999);
        // Every fully covered pixel has turned, apart from the last column.
        EXPECT_EQ(count(cases[i].unsung), [&] {
            int n = 0;
            for (int y = 0; y < 30; ++y) n += w.AreaPixel(e.x + e.width - 1, y) == cases[i].unsung;
            return n;
        }());
        EXPECT_GT(count(cases[i].sung), 20);
        // The sung colour's green is 0xCC in both cases.
        EXPECT_EQ(GetGValue(cases[i].sung), 204);
    }
}

TEST(GasDraw, TitleOneLineWithWideCredits) {
    Window w;
    auto lines = Song({"가"});
    // One title line (index 2) and three long credits (indexes 5 to 7): the title takes rows 0 to
    // 45 and the credits share one row from 46 to 60.
    lines[2] = "사랑의 노래를 부르자";
    lines[5] = "작사 아주 긴 이름의 작사가";
    lines[6] = "작곡 아주 긴 이름의 작곡가";
    lines[7] = "노래 아주 긴 이름의 가수";
    ASSERT_EQ(w.Load(Gas10(lines, {})), 1);
    w.lyrics->DrawTitle();
    EXPECT_EQ(w.lyrics->m_bTitleShown, 1);
    RECT title = TextBox(w, {0, 0, 427, 46});
    RECT credits = TextBox(w, {0, 46, 427, 61});
    ASSERT_LT(title.left, title.right);
    ASSERT_LT(credits.left, credits.right);
    EXPECT_NEAR((title.left + title.right) / 2.0, 213.5, 3.0);
    EXPECT_NEAR((title.top + title.bottom) / 2.0, 23.0, 4.0);
    EXPECT_NEAR((credits.left + credits.right) / 2.0, 213.5, 3.0);
    // Three lines side by side are wider than any one of them.
    SIZE one{};
    // One credit line is measured in the font the credits are drawn with.
    w.lyrics->m_dcPicture.SelectObject(&w.lyrics->m_fontCredit);
    GetTextExtentPoint32A(w.lyrics->m_dcPicture, lines[5].c_str(), int(lines[5].size()), &one);
    w.lyrics->m_dcPicture.SelectObject(&w.lyrics->m_fontLyric);
    // Side by side, the three credit lines span more than twice the width of one.
    EXPECT_GT(credits.right - credits.left, 2 * one.cx);
}

TEST(GasDraw, TitleTwoLinesWithShortCredits) {
    Window w;
    auto lines = Song({"가"});
    lines[2] = "첫째 줄";
    lines[3] = "둘째";
    lines[5] = "작사 가";
    lines[6] = "작곡 나나";
    lines[7] = "노래 다";
    ASSERT_EQ(w.Load(Gas10(lines, {})), 1);
    w.lyrics->DrawTitle();
    w.lyrics->m_dcPicture.SelectObject(&w.lyrics->m_fontCredit);
    // "작곡 나나" is the widest of the three credits, so it sets the width of the block.
    const int c = w.Measure("작곡 나나");
    w.lyrics->m_dcPicture.SelectObject(&w.lyrics->m_fontLyric);
    // The block keeps a gap to the frame on its right.
    const int blockLeft = 427 - CGasLyrics::CREDIT_MARGIN - c;
    // Left of blockLeft only the two title lines should appear, each centred on the whole area and
    // not on the room left of the block.
    RECT left = TextBox(w, {0, 0, blockLeft, 61});
    RECT block = TextBox(w, {blockLeft, 0, 427, 61});
    RECT row0 = TextBox(w, {0, 0, blockLeft, 30});
    RECT row1 = TextBox(w, {0, 30, blockLeft, 60});
    ASSERT_LT(left.left, left.right);
    ASSERT_LT(block.left, block.right);
    EXPECT_NEAR((row0.left + row0.right) / 2.0, 213.5, 3.0);
    EXPECT_NEAR((row1.left + row1.right) / 2.0, 213.5, 3.0);
    EXPECT_LE(block.left, blockLeft + 2);
    EXPECT_LE(block.right, 427 - CGasLyrics::CREDIT_MARGIN);
    // The credit block starts at least 6 pixels below the top of the area.
    EXPECT_GE(block.top, 6);
}

// The owner repaints the area from what the lyrics last showed, whatever
// the picture holds meanwhile (a row cleared and not yet copied).
TEST(GasDraw, RepaintShowsWhatWasLastShown) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나다라", "마바"}), {})), 1);
    w.lyrics->DrawTitle();
    const auto title = w.AreaPixels();
    // ClearRow changes only the picture, and the loop below rubs out the window as the owner does,
    // so only what was last shown can bring the title back.
    w.lyrics->ClearRow(0);
    for (int y = 0; y < 61; ++y)  // the owner's board erase
        for (int x = 0; x < 427; ++x) w.surface.Row(324 + y)[106 + x] = Window::BoardColor(106 + x, 324 + y);
    w.lyrics->Repaint();
    EXPECT_EQ(w.AreaPixels(), title);
    // A fresh area repaints as the board.
    Window fresh;
    // Puts an arbitrary colour on the window; with nothing shown yet, Repaint must bring back the
    // board.
    fresh.surface.Row(330)[200] = 0x123456;
    fresh.lyrics->Repaint();
    EXPECT_TRUE(IsBoard(fresh, 200 - 106, 330 - 324));
}

// The rows say which line they hold, so that another display can show the
// same lines.
TEST(GasDraw, RowsKnowTheirLines) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나", "다라", "마바"}), {})), 1);
    // -1 marks a row that holds no line.
    EXPECT_EQ(w.lyrics->m_rowLine[0], -1);
    w.lyrics->DrawLine(9, 0);
    w.lyrics->DrawLine(10, 1);
    EXPECT_EQ(w.lyrics->m_rowLine[0], 9);
    EXPECT_EQ(w.lyrics->m_rowLine[1], 10);
    w.lyrics->m_rowUsed[0] = 0;
    w.lyrics->DrawLine(11, 0);
    EXPECT_EQ(w.lyrics->m_rowLine[0], 11);
    w.lyrics->ClearPage();
    EXPECT_EQ(w.lyrics->m_rowLine[0], -1);
    EXPECT_EQ(w.lyrics->m_rowLine[1], -1);
    w.lyrics->DrawLine(9, 0);
    // A title page holds no lyric line, so row 0 goes back to -1.
    w.lyrics->DrawTitle();
    EXPECT_EQ(w.lyrics->m_rowLine[0], -1);
}

// On a high-density window the wipe recolours each device pixel on its own:
// the sung text keeps the finer edges it was drawn with.
TEST(GasDraw, SungTextKeepsItsDetailOnAScaledWindow) {
    platform::Surface surface;
    surface.scale = 2;
    // Device pixels at twice the logical size: a 1280 by 1200 surface.
    surface.Resize(640 * 2, 600 * 2, 0);
    SurfaceLyricsOwner owner(&surface);
    CGasLyrics lyrics;
    lyrics.Init(&owner, {106, 324, 533, 385}, nullptr, nullptr);
    ASSERT_EQ(lyrics.Load(WriteFile("song.gas", Gas10(Song({"가나다라", "마바"}), {})).c_str()), 1);
    lyrics.DrawLine(9, 0);
    const SyllableEntry& e = lyrics.m_syllables[9][0];
    for (int x = e.x; x < e.x + e.width; ++x)
        for (int y = 0; y < 30; ++y) lyrics.MarkSungPixel(x, y);
    const platform::Surface& picture = static_cast<HBITMAP>(lyrics.m_bmpPicture)->surface;
    ASSERT_EQ(picture.width, CGasLyrics::AREA_WIDTH * 2);
    int sung = 0, unsung = 0, mixed = 0;
    // Each logical pixel is checked at its top-left device pixel (a) and its bottom-right one (b).
    for (int y = 0; y < 30 * 2; y += 2)
        for (int x = e.x * 2; x < (e.x + e.width) * 2; x += 2) {
            const COLORREF a = picture.At(x, y), b = picture.At(x + 1, y + 1);
            sung += a == CGasLyrics::SUNG_MASK;
            unsung += a == CGasLyrics::TEXT_COLOR || b == CGasLyrics::TEXT_COLOR;
            // a and b differ where a glyph edge falls inside one logical pixel, which the
            // recolouring of each device pixel on its own keeps.
            mixed += a != b;
        }
    EXPECT_GT(sung, 0);
    EXPECT_EQ(unsung, 0);  // every pixel of the text, however fine, is sung
    EXPECT_GT(mixed, 0);   // not one colour to every pixel of the program's
}
