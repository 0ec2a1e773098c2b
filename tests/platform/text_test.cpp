/*
 * Tests the Win32-style text calls (CreateFontA, GetTextExtentPoint32A, TextOutA, DrawTextA)
 * against fonts loaded through FreeType. They check how face names map to font files, how heights
 * are measured, and how text is placed, clipped and coloured on platform surfaces. Canvas makes a
 * memory context over a bitmap of one colour, with transparent white text and a cleared dirty
 * rectangle. Most tests then compare its pixels with the same text placed by hand with TextOutA,
 * or compare widths with FreeType's own advances. A byte with its high bit set starts a two-byte
 * character, as SumOfCharacters assumes.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/font.h"
#include "platform/gdi.h"

namespace {

HFONT MakeFont(const char* face, int height, int weight = FW_NORMAL) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH, face);
}

// Deletes the font handle when the test scope ends.
struct Font {
    HFONT h;
    Font(const char* face, int height, int weight = FW_NORMAL) : h(MakeFont(face, height, weight)) {}
    ~Font() { DeleteObject(h); }
};

// A memory context over a bitmap filled with one colour.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    COLORREF background;
    // The bitmap is selected before the fill, so the fill lands on it. TakeDirty then clears the
    // region the fill marked, so later dirty checks see only drawing.
    Canvas(int w, int h, COLORREF bg = 0) : background(bg) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        SelectObject(dc, bitmap);
        FillSolidRect(dc, {0, 0, w, h}, bg);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0x00FFFFFF);
        dc->surface->TakeDirty();
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    const platform::Surface& surface() const { return *dc->surface; }
    // Bounding box of every pixel that differs from the background.
    RECT Ink() const {
        const platform::Surface& s = surface();
        // Starts inverted: left is the width and right is 0. A canvas with no ink keeps left >=
        // right, which is what the ASSERT_LT(ink.left, ink.right) checks catch. For example, a
        // blank 10x10 canvas gives {10, 10, 0, 0}.
        RECT r{s.width, s.height, 0, 0};
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.At(x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    // Compares whole pixel buffers, so a stray pixel anywhere fails the test, not only one inside
    // the text.
    bool SamePixels(const Canvas& other) const { return surface().pixels == other.surface().pixels; }
};

SIZE Extent(HDC dc, const char* text, int count = -1) {
    // Starts at -1 so a call that fails without filling the size shows as a wrong width.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, count, &size));
    return size;
}

// The width of a string measured one character at a time.
int SumOfCharacters(HDC dc, const char* text) {
    int sum = 0;
    for (size_t i = 0; text[i];) {
        // A high-bit byte is taken with its follower as one two-byte character, and the count is
        // passed explicitly. "AB" therefore sums two one-byte extents, and each Hangul syllable is
        // measured as two bytes.
        size_t n = (static_cast<unsigned char>(text[i]) & 0x80) ? 2 : 1;
        sum += Extent(dc, text + i, int(n)).cx;
        i += n;
    }
    return sum;
}

// With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The three faces used by every per-face test below.
const char* const kFaces[] = {"궁서", "휴먼태모음T", "굴림"};

}  // namespace

// A face with no bold file falls back to its regular file. An unknown name and an empty name both
// end at the same sans file as the stock font.
TEST(Font, FaceNamesResolveToTheChosenFiles) {
    struct Case {
        const char* face;
        int weight;
        const char* file;
    } cases[] = {
        {"궁서", FW_NORMAL, "UnGungseo.ttf"},
        {"휴먼태모음T", FW_NORMAL, "UnDinaru.ttf"},
        {"굴림", FW_NORMAL, "UnDotum.ttf"},
        {"굴림", FW_BOLD, "UnDotumBold.ttf"},
        {"궁서", FW_BOLD, "UnGungseo.ttf"},  // no bold file: the regular one
        {"Arial", FW_NORMAL, "UnDotum.ttf"},  // unknown faces end at a Korean sans
        {"없는글꼴", FW_NORMAL, "UnDotum.ttf"},
        {"", FW_NORMAL, "UnDotum.ttf"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Font font(cases[i].face, 30, cases[i].weight);
        ASSERT_NE(font.h, nullptr) << i;
        EXPECT_EQ(FileName(platform::FontFilePath(font.h)), cases[i].file) << i;
    }
    EXPECT_EQ(FileName(platform::FontFilePath(platform::StockFont())), "UnDotum.ttf");
}

TEST(Font, StockFontIsTwelvePixelsAndSurvivesDeletion) {
    Canvas canvas(10, 10);
    // A fresh canvas has no font selected, so this measures the stock font. The DeleteObject call
    // must leave it usable at the same 12 pixels.
    EXPECT_EQ(Extent(canvas.dc, "가").cy, 12);
    DeleteObject(platform::StockFont());
    EXPECT_EQ(FileName(platform::FontFilePath(platform::StockFont())), "UnDotum.ttf");
    EXPECT_EQ(Extent(canvas.dc, "가").cy, 12);
}

TEST(Font, PositiveHeightIsTheCellNegativeTheEm) {
    for (const char* face : kFaces) {
        Font cell(face, 30), em(face, -30);
        platform::FontMetrics m{}, e{};
        ASSERT_TRUE(platform::GetFontMetrics(cell.h, &m)) << face;
        ASSERT_TRUE(platform::GetFontMetrics(em.h, &e)) << face;
        // A positive height fixes the cell: ascent plus descent is 30. A negative one fixes the em
        // at 30 pixels, which is 30 * 64 in 26.6 fixed point.
        EXPECT_EQ(m.cellHeight, 30);
        EXPECT_EQ(m.ascent + m.descent, 30);
        EXPECT_EQ(e.emSize26_6, 30 * 64);
        EXPECT_EQ(e.cellHeight, e.ascent + e.descent);
        // Both scale the same design cell, so the em shrinks as the cell does.
        EXPECT_LT(std::abs(double(m.emSize26_6) / e.emSize26_6 - 30.0 / e.cellHeight), 1.0 / e.cellHeight);
    }
}

TEST(Text, ExtentIsTheSumOfTheGlyphAdvances) {
    const char* texts[] = {"가", "AB", "동해물과 백두산이", "★가사화일 없음★", "(사랑)해 Love!"};
    for (const char* face : kFaces) {
        for (int height : {14, 30}) {
            Font font(face, height);
            Canvas canvas(4, 4);
            SelectObject(canvas.dc, font.h);
            for (const char* text : texts) {
                SIZE s = Extent(canvas.dc, text);
                // Each string's extent must equal its characters measured one by one, so no
                // spacing is added between pairs. The height is always the cell height.
                EXPECT_EQ(s.cx, SumOfCharacters(canvas.dc, text)) << face << " " << height << " " << text;
                EXPECT_EQ(s.cy, height);
            }
        }
    }
}

TEST(Text, AdvancesAreFreeTypesHintedAdvances) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const char* face : kFaces) {
        Font font(face, 30);
        platform::FontMetrics m{};
        ASSERT_TRUE(platform::GetFontMetrics(font.h, &m));
        FT_Face ft;
        ASSERT_EQ(FT_New_Face(lib, platform::FontFilePath(font.h).c_str(), 0, &ft), 0);
        // At 72 dpi one point is one pixel, so the 26.6 em size maps straight to pixel advances.
        ASSERT_EQ(FT_Set_Char_Size(ft, 0, m.emSize26_6, 72, 72), 0);
        auto advance = [&](FT_ULong code) {
            EXPECT_EQ(FT_Load_Char(ft, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP), 0);
            // Rounds 26.6 to the nearest pixel. For example, an advance of 1000 gives (1032 >> 6)
            // = 16, because 1000 / 64 is 15.6.
            return int((ft->glyph->advance.x + 32) >> 6);
        };
        Canvas canvas(4, 4);
        SelectObject(canvas.dc, font.h);
        const int ga = advance(0xAC00);  // 가
        // Rules out both sides agreeing on a trivially small advance for the syllable.
        EXPECT_GT(ga, 10) << face;
        EXPECT_EQ(Extent(canvas.dc, "가").cx, ga) << face;
        EXPECT_EQ(Extent(canvas.dc, "AB").cx, advance('A') + advance('B')) << face;
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(lib);
}

TEST(Text, InkStaysInsideTheThirtyPixelCell) {
    for (const char* face : kFaces) {
        Font font(face, 30);
        Canvas canvas(700, 100);
        SelectObject(canvas.dc, font.h);
        const char* text = "★가사화일 없음★ Mgjy(궯)|";
        // The cell spans y = 40 to 70. Ink must stay inside it and may go at most 2 pixels past
        // the measured width on the right.
        ASSERT_TRUE(TextOutA(canvas.dc, 10, 40, text, -1));
        RECT ink = canvas.Ink();
        ASSERT_LT(ink.left, ink.right) << face;
        EXPECT_GE(ink.top, 40) << face;
        EXPECT_LE(ink.bottom, 70) << face;  // a descent a fraction over the cell is cut
        EXPECT_GE(ink.left, 10) << face;
        EXPECT_LE(ink.right, 10 + Extent(canvas.dc, text).cx + 2) << face;
        // The glyphs fill most of the cell, so the cell is not merely a bound.
        EXPECT_GE(ink.bottom - ink.top, 24) << face;
    }
}

TEST(Text, SingleLineCentringMatchesTruncatedOffsets) {
    Font font("휴먼태모음T", 30);
    const char* text = "★가사화일 없음★";
    struct Case {
        RECT rect;
    } cases[] = {{{20, 10, 447, 71}}, {{0, 0, 428, 62}}, {{5, 3, 60, 40}}, {{100, 20, 101, 21}}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        RECT rect = cases[i].rect;
        Canvas drawn(480, 100, 0x00402010), expected(480, 100, 0x00402010);
        SelectObject(drawn.dc, font.h);
        SelectObject(expected.dc, font.h);
        SIZE s = Extent(drawn.dc, text);
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        // C++ division truncates towards zero. For the 1x1 case with a 30-pixel cell, y = 20 + (1
        // - 30) / 2 = 20 - 14 = 6.
        const int x = rect.left + (w - s.cx) / 2, y = rect.top + (h - s.cy) / 2;
        // The return value is the text's bottom measured from the rectangle top. For the first
        // case, (61 - 30) / 2 + 30 = 45.
        EXPECT_EQ(DrawTextA(drawn.dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE), (h - s.cy) / 2 + s.cy)
            << i;
        // The same text placed by hand, then cut to the rectangle.
        TextOutA(expected.dc, x, y, text, -1);
        const platform::Surface& e = expected.surface();
        for (int py = 0; py < e.height; ++py)
            for (int px = 0; px < e.width; ++px) {
                bool inside = px >= rect.left && px < rect.right && py >= rect.top && py < rect.bottom;
                COLORREF want = inside ? e.At(px, py) : expected.background;
                ASSERT_EQ(drawn.surface().At(px, py), want) << i << " at " << px << "," << py;
            }
    }
}

TEST(Text, CentredTitleInkIsCentredInTheArea) {
    for (const char* face : kFaces) {
        Font font(face, 30);
        Canvas canvas(427, 61);
        SelectObject(canvas.dc, font.h);
        RECT area{0, 0, 427, 61};
        // The ink's centre must lie within 1.5 pixels of the area's centre across and within 2.5
        // pixels down.
        DrawTextA(canvas.dc, "가나다라마바사", -1, &area, 0x25);
        RECT ink = canvas.Ink();
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 427 / 2.0, 1.5) << face;
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 61 / 2.0, 2.5) << face;
    }
}

TEST(Text, CentredLinesStayAtTheTop) {
    Font credit("궁서", 14);
    Canvas drawn(427, 61), expected(427, 61);
    SelectObject(drawn.dc, credit.h);
    SelectObject(expected.dc, credit.h);
    const char* text = "작사 김  작곡 이  노래 박";
    RECT rect{0, 46, 427, 61};
    // Without a vertical centring flag the line sits at the rectangle top, and the return is the
    // 14-pixel line height.
    EXPECT_EQ(DrawTextA(drawn.dc, text, -1, &rect, DT_CENTER), 14);
    TextOutA(expected.dc, (427 - Extent(drawn.dc, text).cx) / 2, 46, text, -1);
    EXPECT_TRUE(drawn.SamePixels(expected));
    // Wider than its rectangle: the offset truncates towards zero.
    Font title("궁서", 30);
    Canvas narrow(200, 40), narrowExpected(200, 40);
    SelectObject(narrow.dc, title.h);
    SelectObject(narrowExpected.dc, title.h);
    RECT small{50, 0, 61, 30};
    const int cx = Extent(narrow.dc, "가나").cx;
    // An odd overhang makes truncation and flooring differ. If cx were 60, (11 - 60) / 2 gives -24
    // by truncation but -25 by flooring.
    ASSERT_EQ((11 - cx) % 2 != 0, true) << "needs an odd overhang to tell truncation from flooring";
    DrawTextA(narrow.dc, "가나", -1, &small, DT_CENTER | DT_NOCLIP);
    TextOutA(narrowExpected.dc, 50 + (11 - cx) / 2, 0, "가나", -1);
    EXPECT_TRUE(narrow.SamePixels(narrowExpected));
}

TEST(Text, LeftTopFormatClipsToTheRectangleAndBreaksLines) {
    Font font("궁서", 30);
    RECT rect{10, 5, 60, 20};
    Canvas drawn(200, 100), full(200, 100);
    SelectObject(drawn.dc, font.h);
    SelectObject(full.dc, font.h);
    // The rectangle is only 15 pixels tall, yet the return is the full 30-pixel line. The output
    // must equal the unclipped text cut to {10, 5, 60, 20}, with black everywhere else.
    EXPECT_EQ(DrawTextA(drawn.dc, "가나다라마바사", -1, &rect, 0), 30);
    TextOutA(full.dc, 10, 5, "가나다라마바사", -1);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            bool inside = x >= 10 && x < 60 && y >= 5 && y < 20;
            ASSERT_EQ(drawn.surface().At(x, y), inside ? full.surface().At(x, y) : 0u) << x << "," << y;
        }
    EXPECT_NE(drawn.Ink().right, 0);

    // CR LF, LF and CR each end a line; nothing is clipped with DT_NOCLIP.
    Canvas lines(200, 130), byHand(200, 130);
    SelectObject(lines.dc, font.h);
    SelectObject(byHand.dc, font.h);
    RECT tiny{0, 0, 1, 1};
    // Four lines of 30 pixels give 120. A 1x1 rectangle with DT_NOCLIP still draws every line
    // whole.
    EXPECT_EQ(DrawTextA(lines.dc, "가\r\n나\n다\r라", -1, &tiny, DT_NOCLIP), 120);
    const char* parts[] = {"가", "나", "다", "라"};
    for (int i = 0; i < 4; ++i) TextOutA(byHand.dc, 0, 30 * i, parts[i], -1);
    EXPECT_TRUE(lines.SamePixels(byHand));

    RECT calc{3, 4, 3, 4};
    // DT_CALCRECT keeps left and top at (3, 4). It sets the width to the widest line, "가나", and
    // the bottom to 4 + 2 * 30 = 64.
    EXPECT_EQ(DrawTextA(lines.dc, "가나\n가", -1, &calc, DT_CALCRECT), 60);
    EXPECT_EQ(calc.right - calc.left, Extent(lines.dc, "가나").cx);
    EXPECT_EQ(calc.bottom, 64);
}

TEST(Text, TransparentModeKeepsTheBackgroundBetweenLetters) {
    Font font("궁서", 30);
    const char* text = "가 나!";
    // Where white text on black leaves black, the glyphs cover nothing.
    Canvas coverage(200, 40);
    SelectObject(coverage.dc, font.h);
    TextOutA(coverage.dc, 5, 5, text, -1);

    Canvas patterned(200, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) SetPixel(patterned.dc, x, y, RGB(x, y * 5, (x * y) & 0xFF));
    Canvas opaque(200, 40);
    SelectObject(patterned.dc, font.h);
    SelectObject(opaque.dc, font.h);
    SetTextColor(patterned.dc, 0x0000FFFF);
    TextOutA(patterned.dc, 5, 5, text, -1);
    SetBkMode(opaque.dc, OPAQUE);
    SetBkColor(opaque.dc, 0x00123456);
    TextOutA(opaque.dc, 5, 5, text, -1);
    const SIZE s = Extent(opaque.dc, text);

    // Pixels the glyphs leave black on the coverage canvas must keep the pattern, and in opaque
    // mode must take the background colour inside the text cell only. Fully white pixels must be
    // the exact text colour. Edge pixels that are partly covered are not checked.
    int untouched = 0, solid = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF c = coverage.surface().At(x, y);
            bool inCell = x >= 5 && x < 5 + s.cx && y >= 5 && y < 5 + s.cy;
            if (c == 0) {
                ++untouched;
                ASSERT_EQ(patterned.surface().At(x, y), RGB(x, y * 5, (x * y) & 0xFF)) << x << "," << y;
                ASSERT_EQ(opaque.surface().At(x, y), inCell ? 0x00123456u : 0u) << x << "," << y;
            } else if (c == 0x00FFFFFF) {
                ++solid;
                ASSERT_EQ(patterned.surface().At(x, y), 0x0000FFFFu) << x << "," << y;
            }
        }
    // Both counts must be non-zero, so both branches of the check actually ran.
    EXPECT_GT(solid, 50);
    EXPECT_GT(untouched, 0);
}

TEST(Text, BrokenSequencesDrawAReplacementAndStopAtTheEnd) {
    Font font("궁서", 30);
    Canvas canvas(300, 40);
    SelectObject(canvas.dc, font.h);
    const int ga = Extent(canvas.dc, "가").cx;
    // A lead byte as the last byte of a counted buffer: heap-exact so a read
    // past it would be a fault, not luck.
    auto buffer = std::make_unique<char[]>(3);
    std::memcpy(buffer.get(), "가\xB0", 3);
    const SIZE broken = Extent(canvas.dc, buffer.get(), 3);
    const SIZE alone = Extent(canvas.dc, "\xB0", 1);
    EXPECT_GT(alone.cx, 0);
    // A lead byte with no trail inside the count draws one replacement of the same width as the
    // byte alone.
    EXPECT_EQ(broken.cx, ga + alone.cx);
    // Bytes after the count are never taken as a trail byte.
    EXPECT_EQ(Extent(canvas.dc, "가\xB0\xA1", 3).cx, broken.cx);
    // A pair CP949 does not define draws one replacement.
    EXPECT_EQ(Extent(canvas.dc, "\xC9\x30", 2).cx, alone.cx);

    ASSERT_TRUE(TextOutA(canvas.dc, 0, 0, buffer.get(), 3));
    RECT ink = canvas.Ink();
    EXPECT_GT(ink.right, ga) << "the replacement leaves a mark";
    EXPECT_LE(ink.right, ga + alone.cx + 1);
    RECT rect{0, 0, 300, 40};
    // The 3-byte buffer is centred in a 40-pixel area: (40 - 30) / 2 + 30 = 35.
    EXPECT_EQ(DrawTextA(canvas.dc, buffer.get(), 3, &rect, 0x25), (40 - 30) / 2 + 30);
}

TEST(Text, DrawsAtTheContextOriginAndMarksWhatChanged) {
    Font font("굴림", 20);
    platform::Surface surface(300, 100);
    // The context's origin is (40, 30) and its clip is {40, 30, 140, 60}. Text drawn at (5, 2)
    // therefore starts near (45, 32), and its right edge is cut at 140.
    HDC window = platform::CreateSurfaceDC(&surface, {40, 30}, {40, 30, 140, 60});
    SelectObject(window, font.h);
    SetBkMode(window, TRANSPARENT);
    SetTextColor(window, 0x00FFFFFF);
    surface.TakeDirty();
    ASSERT_TRUE(TextOutA(window, 5, 2, "가나다라마바사아자차", -1));
    RECT dirty = surface.TakeDirty();
    RECT ink{300, 100, 0, 0};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (surface.At(x, y)) {
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                       std::max<LONG>(ink.bottom, y + 1)};
            }
    EXPECT_GE(ink.left, 45);
    EXPECT_GE(ink.top, 32);
    EXPECT_LE(ink.right, 140);  // cut by the context's clip
    EXPECT_GT(ink.right, 130);
    // A 20-pixel font drawn from y = 32 ends by y = 52.
    EXPECT_LE(ink.bottom, 52);
    EXPECT_LE(dirty.left, ink.left);
    EXPECT_LE(dirty.top, ink.top);
    // The dirty rectangle must cover all the ink but stay within the clip's right edge.
    EXPECT_GE(dirty.right, ink.right);
    EXPECT_GE(dirty.bottom, ink.bottom);
    EXPECT_LE(dirty.right, 140);
    DeleteDC(window);
}

TEST(Text, RefusesBadArguments) {
    Canvas canvas(10, 10);
    SIZE s;
    RECT r{0, 0, 10, 10};
    // A count of -1 means a terminated string. Other negative counts are refused, as are null
    // contexts, null text and a null rectangle.
    EXPECT_EQ(DrawTextA(canvas.dc, "a", -3, &r, 0), 0);
    EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &s));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, nullptr, 1, &s));
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc, "a", -2, &s));
    EXPECT_FALSE(TextOutA(canvas.dc, 0, 0, nullptr, 3));
    EXPECT_EQ(DrawTextA(canvas.dc, "a", 1, nullptr, 0), 0);
    // An empty counted string succeeds with width 0.
    EXPECT_TRUE(GetTextExtentPoint32A(canvas.dc, "", 0, &s));
    EXPECT_EQ(s.cx, 0);
}

TEST(Text, CharactersTheFaceLacksComeFromTheSansFace) {
    // The title face has no Hanja; they are drawn from the plain sans face
    // at the title's em size.
    Font title("휴먼태모음T", 30), sans("굴림", 30);
    platform::FontMetrics m{};
    ASSERT_TRUE(platform::GetFontMetrics(title.h, &m));
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, platform::FontFilePath(sans.h).c_str(), 0, &ft), 0);
    // The sans face is set to the title font's em size, so its advance is the width the title font
    // must report for the borrowed character.
    ASSERT_EQ(FT_Set_Char_Size(ft, 0, m.emSize26_6, 72, 72), 0);
    ASSERT_EQ(FT_Load_Char(ft, 0x6F22, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP), 0);  // 漢
    const int advance = int((ft->glyph->advance.x + 32) >> 6);
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);

    Canvas canvas(100, 40);
    SelectObject(canvas.dc, title.h);
    EXPECT_EQ(Extent(canvas.dc, "漢").cx, advance);
    TextOutA(canvas.dc, 0, 0, "漢", -1);
    RECT ink = canvas.Ink();
    // The ink must be at least half the advance wide and 15 pixels tall, which rules out an empty
    // box passing as the glyph.
    EXPECT_GE(ink.right - ink.left, advance / 2);
    EXPECT_GE(ink.bottom - ink.top, 15);
}
