// Pictures for displays of any size: bilinear scaling and PNG files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "platform/pictures.h"

namespace {

// What bilinear sampling at pixel centres gives, channel by channel, worked
// out plainly in floating point.
COLORREF Reference(const platform::Surface& s, const RECT& from, int dw, int dh, int x, int y) {
    // Worked example: when 2 source pixels are stretched over 4, the centre of destination pixel 1
    // falls at (1.5 * 2 / 4) - 0.5 = 0.25 in the source. Coordinates are clamped to the edge
    // pixels.
    const int sw = from.right - from.left, sh = from.bottom - from.top;
    auto coord = [](int i, int n, int size) {
        return std::clamp((i + 0.5) * size / n - 0.5, 0.0, double(size - 1));
    };
    const double fx = coord(x, dw, sw), fy = coord(y, dh, sh);
    const int x0 = int(fx), y0 = int(fy);
    // x1 is held to the last column, so at the right edge, or with a one-pixel-wide source, the
    // same pixel is used twice.
    const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
    const double ax = fx - x0, ay = fy - y0;
    COLORREF out = 0;
    // Three 8-bit channels at shifts 0, 8 and 16, each rounded to the nearest value; the top byte
    // of the result stays 0.
    for (int shift = 0; shift < 24; shift += 8) {
        auto ch = [&](int sx, int sy) { return double((s.At(from.left + sx, from.top + sy) >> shift) & 0xFF); };
        const double top = ch(x0, y0) * (1 - ax) + ch(x1, y0) * ax;
        const double bottom = ch(x0, y1) * (1 - ax) + ch(x1, y1) * ax;
        out |= COLORREF(std::lround(top * (1 - ay) + bottom * ay)) << shift;
    }
    return out;
}

}  // namespace

TEST(SurfaceScaler, SamplesAtPixelCentres) {
    platform::Surface src(2, 1);
    src.Row(0)[0] = 0x00000000;
    src.Row(0)[1] = 0x00FFFFFF;
    // The second row is filled with a marker, to show that only the target rectangle is written.
    platform::Surface dst(4, 2, 0x00123456);
    platform::SurfaceScaler scaler;
    ASSERT_TRUE(scaler.Scale(src, {0, 0, 2, 1}, dst, {0, 0, 4, 1}));
    // Centres at -0.25 (clamped), 0.25, 0.75 and 1.25 (clamped) source pixels.
    const COLORREF expected[4] = {0x00000000, 0x00404040, 0x00BFBFBF, 0x00FFFFFF};
    // A quarter of the way from 0 to 255 is 63.75, which rounds to 0x40; three quarters is 191.25,
    // which rounds to 0xBF.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0), expected[x]) << x;
    EXPECT_EQ(dst.At(0, 1), 0x00123456u);  // outside the rectangle
}

// Parts of pictures of video and screen sizes, against the plain formula:
// within one step of the 8-bit weights.
TEST(SurfaceScaler, MatchesBilinearInterpolation) {
    // A fixed seed keeps every run the same.
    std::mt19937 random(7);
    platform::Surface src(61, 37);
    // The top byte is cleared, since the scaler's output must keep it at 0 and the reference never
    // sets it.
    for (uint32_t& p : src.pixels) p = random() & 0x00FFFFFF;
    const struct {
        RECT from, to;
    } cases[] = {{{0, 0, 61, 37}, {0, 0, 250, 141}},    // enlarged
                 {{5, 3, 50, 30}, {7, 2, 98, 70}},      // a part into a part
                 {{0, 0, 61, 37}, {0, 0, 20, 11}},      // reduced
                 {{10, 0, 11, 37}, {0, 0, 13, 140}}};   // one column wide
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        platform::Surface dst(120, 160, 0);
        // The base surface is 120 wide, so it is widened when a target reaches past that, such as
        // the first case's 250.
        if (c.to.right > dst.width) dst.Resize(c.to.right, dst.height);
        platform::SurfaceScaler scaler;
        ASSERT_TRUE(scaler.Scale(src, c.from, dst, c.to)) << i;
        const int dw = c.to.right - c.to.left, dh = c.to.bottom - c.to.top;
        int worst = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const COLORREF got = dst.At(c.to.left + x, c.to.top + y), want = Reference(src, c.from, dw, dh, x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
                ASSERT_EQ(got >> 24, 0u);
            }
        // Over a whole case, no channel may differ from the floating-point reference by more than
        // 2.
        EXPECT_LE(worst, 2) << i;
    }
}

TEST(SurfaceScaler, RefusesRectanglesOutsideTheSurfaces) {
    platform::Surface src(10, 10, 0x00FFFFFF), dst(20, 20, 0x00000001);
    platform::SurfaceScaler scaler;
    // Bad source rectangles: one reaching past the right edge, one with a negative left, and one
    // of zero width where left equals right. The badTo list mirrors them for the target.
    const RECT badFrom[] = {{0, 0, 11, 10}, {-1, 0, 5, 5}, {3, 3, 3, 8}};
    for (const RECT& r : badFrom) EXPECT_FALSE(scaler.Scale(src, r, dst, {0, 0, 20, 20}));
    const RECT badTo[] = {{0, 0, 21, 20}, {0, -1, 5, 5}, {3, 3, 8, 3}};
    for (const RECT& r : badTo) EXPECT_FALSE(scaler.Scale(src, {0, 0, 10, 10}, dst, r));
    // A refused Scale writes nothing, so dst still holds its fill.
    for (uint32_t p : dst.pixels) ASSERT_EQ(p, 0x00000001u);
}

TEST(WriteSurfacePng, WritesAPngOfTheSurfacesSize) {
    platform::Surface s(33, 7, 0x000000FF);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("pictures_test." + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(platform::WriteSurfacePng(s, path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The file is removed before any assertion, so a failed check leaves nothing behind.
    std::filesystem::remove(path);
    // The 8-byte PNG signature comes first, then the IHDR chunk's 4-byte length. Its type is at
    // offset 12, and the width and height are big-endian at offsets 16 and 20.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), 33u);
    EXPECT_EQ(be32(20), 7u);
    // A missing folder makes the write fail and return false.
    EXPECT_FALSE(platform::WriteSurfacePng(s, "/nonexistent-folder/x.png"));
}
