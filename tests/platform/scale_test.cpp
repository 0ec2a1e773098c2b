// Contexts on a high-density surface: the program draws in its own pixels,
// each a block of device pixels; pictures land as blocks, text is rendered
// at the device's size and measures as it does unscaled.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/displays.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"

namespace {

// A surface of width by height program pixels, each a scale-by-scale block of device pixels. It is
// filled with 0x00101010 so that anything drawn stands out, and its context covers the whole
// device surface and is deleted with it.
struct Scaled {
    platform::Surface surface;
    HDC dc = nullptr;
    Scaled(int width, int height, int scale) {
        surface.scale = scale;
        surface.Resize(width * scale, height * scale, 0x00101010);
        dc = platform::CreateSurfaceDC(&surface, {0, 0}, {0, 0, surface.width, surface.height});
    }
    ~Scaled() { DeleteDC(dc); }
    int Count(COLORREF c) const { return int(std::count(surface.pixels.begin(), surface.pixels.end(), c)); }
};

// The device pixels of colour c: their bounding box.
RECT Ink(const platform::Surface& s, COLORREF background) {
    // Starts inverted, with left at the width and right at 0, so any differing pixel shrinks it;
    // with nothing drawn it stays inverted.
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

}  // namespace

TEST(ScaledContext, PixelsAndFillsAreBlocks) {
    Scaled s(20, 10, 2);
    // Program rectangle 1,1 to 3,2 is 2 by 1; at scale 2 it becomes device 2,2 to 6,4, which is 4
    // by 2. So 5,3 is inside and 6,3 is outside.
    FillSolidRect(s.dc, {1, 1, 3, 2}, 0x000000FF);
    EXPECT_EQ(s.Count(0x000000FF), 4 * 2);
    EXPECT_EQ(s.surface.At(2, 2), 0x000000FFu);
    EXPECT_EQ(s.surface.At(5, 3), 0x000000FFu);
    EXPECT_EQ(s.surface.At(6, 3), 0x00101010u);
    // Program pixel 5,5 covers device pixels 10 to 11 in both directions.
    EXPECT_EQ(SetPixel(s.dc, 5, 5, 0x0000FF00), 0x0000FF00u);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(s.surface.At(10 + i, 10 + j), 0x0000FF00u);
    EXPECT_EQ(GetPixel(s.dc, 5, 5), 0x0000FF00u);
    // Sets only the device pixel at offset 1,1 inside program pixel 5,5, which is device 11,11;
    // GetPixel still reads the block's top-left at 10,10.
    platform::SetDevicePixel(s.dc, 5, 5, 1, 1, 0x00FF0000);
    EXPECT_EQ(platform::GetDevicePixel(s.dc, 5, 5, 1, 1), 0x00FF0000u);
    EXPECT_EQ(GetPixel(s.dc, 5, 5), 0x0000FF00u);  // the block's top-left pixel
    // x 20 is one past the 20-wide program surface.
    EXPECT_EQ(GetPixel(s.dc, 20, 0), CLR_INVALID);
}

TEST(ScaledContext, CompatibleBitmapsAreAsFineAndCopiesKeepTheirDetail) {
    Scaled s(20, 10, 2);
    HDC memory = CreateCompatibleDC(s.dc);
    // A bitmap 4 by 3 in program pixels becomes 8 device pixels wide and keeps scale 2.
    HBITMAP bitmap = CreateCompatibleBitmap(s.dc, 4, 3);
    ASSERT_EQ(bitmap->surface.width, 8);
    ASSERT_EQ(bitmap->surface.scale, 2);
    SelectObject(memory, bitmap);
    FillSolidRect(memory, {0, 0, 4, 3}, 0x00FFFFFF);
    // Offset 1,0 inside program pixel 1,1 is device 3,2 in the bitmap. It is blitted to program
    // 10,5, which is device 20,10, so the pixel lands at 23,12. That leaves all 48 device pixels
    // white but one.
    platform::SetDevicePixel(memory, 1, 1, 1, 0, 0x000000FF);  // detail finer than a pixel
    BitBlt(s.dc, 10, 5, 4, 3, memory, 0, 0, SRCCOPY);
    EXPECT_EQ(s.Count(0x00FFFFFF), 8 * 6 - 1);
    EXPECT_EQ(s.surface.At(20 + 3, 10 + 2), 0x000000FFu);

    // From an unscaled picture each pixel becomes a block.
    platform::Surface plain(2, 1);
    plain.Row(0)[0] = 0x00AA0000;
    plain.Row(0)[1] = 0x0000AA00;
    HDC from = platform::CreateSurfaceDC(&plain, {0, 0}, {0, 0, 2, 1});
    // The source has scale 1, so each pixel is doubled: device columns 0 to 1 get red and 2 to 3
    // get green, while column 4 is untouched.
    BitBlt(s.dc, 0, 0, 2, 1, from, 0, 0, SRCCOPY);
    EXPECT_EQ(s.surface.At(0, 1), 0x00AA0000u);
    EXPECT_EQ(s.surface.At(1, 0), 0x00AA0000u);
    EXPECT_EQ(s.surface.At(2, 1), 0x0000AA00u);
    EXPECT_EQ(s.surface.At(4, 0), 0x00101010u);
    DeleteDC(from);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST(ScaledContext, PicturesLandAsCrispBlocks) {
    Scaled s(10, 10, 3);
    BITMAPINFO info{};
    // A 2 by 1 picture at 32 bits; its pixels are read as 0x00RRGGBB, as the bits comment says.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const uint32_t bits[2] = {0x00FF0000, 0x000000FF};  // red, blue (0x00RRGGBB)
    // Program target 1,1, 2 by 1, at scale 3 becomes device columns 3 to 8 on rows 3 to 5: red
    // over 3 to 5 and blue over 6 to 8, with column 9 untouched. The 1 returned is the number of
    // scan lines copied.
    ASSERT_EQ(StretchDIBits(s.dc, 1, 1, 2, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    for (int y = 3; y < 6; ++y) {
        for (int x = 3; x < 6; ++x) EXPECT_EQ(s.surface.At(x, y), RGB(255, 0, 0)) << x << "," << y;
        for (int x = 6; x < 9; ++x) EXPECT_EQ(s.surface.At(x, y), RGB(0, 0, 255)) << x << "," << y;
    }
    EXPECT_EQ(s.surface.At(9, 4), 0x00101010u);
}

TEST(ScaledContext, TextIsRenderedAtTheDevicesSizeAndMeasuresTheSame) {
    HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "굴림");
    ASSERT_NE(font, nullptr);
    Scaled one(120, 30, 1), two(120, 30, 2);
    const char text[] = "노래방 AB";
    SIZE a{}, b{};
    for (Scaled* s : {&one, &two}) {
        SelectObject(s->dc, font);
        SetBkMode(s->dc, TRANSPARENT);
        SetTextColor(s->dc, 0x00FFFFFF);
        TextOutA(s->dc, 4, 5, text, -1);
    }
    GetTextExtentPoint32A(one.dc, text, -1, &a);
    // Extents are measured in program pixels, so both scales give the same size.
    GetTextExtentPoint32A(two.dc, text, -1, &b);
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    const RECT i1 = Ink(one.surface, 0x00101010), i2 = Ink(two.surface, 0x00101010);
    // The same place and extent in the program's pixels, within a device pixel or two...
    EXPECT_NEAR(i2.left, 2 * i1.left, 2);
    EXPECT_NEAR(i2.right, 2 * i1.right, 3);
    EXPECT_NEAR(i2.bottom - i2.top, 2 * (i1.bottom - i1.top), 3);
    // ...but drawn finely: a blocky copy would have only even-sized runs.
    bool odd = false;
    // Pairs of pixels are tested from the ink's left edge, two at a time; one pair that differs
    // shows the text was not made by doubling.
    for (int y = i2.top; y < i2.bottom && !odd; ++y)
        for (int x = i2.left; x + 1 < i2.right && !odd; x += 2) odd = two.surface.At(x, y) != two.surface.At(x + 1, y);
    EXPECT_TRUE(odd);
    DeleteObject(font);
}

TEST(UiScale, InputInDevicePixelsReachesTheProgramsPixels) {
    platform::headless::Reset();
    platform::SetUiScale(2);
    EXPECT_EQ(platform::UiScale(), 2);
    platform::headless::SetDisplays({{0, 0, 2560, 1440}, {-1920, 0, 0, 1080}});
    const std::vector<RECT> displays = platform::DisplayList();
    // At UI scale 2, device rectangles are halved: 2560 becomes 1280 and -1920 becomes -960.
    EXPECT_EQ(displays[0].right, 1280);
    EXPECT_EQ(displays[1].left, -960);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    // -3 / 2 is -1.5, and the result is -2, not the -1 that truncation would give.
    EXPECT_EQ(platform::ToProgramPixels({-3, 5}).x, -2);
    // Reset puts the scale back to 1, so later tests start unscaled.
    platform::headless::Reset();
    EXPECT_EQ(platform::UiScale(), 1);
}
