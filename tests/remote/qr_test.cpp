// The QR code of the join address: its picture, and that a reader of QR codes
// (zbarimg) gets the address back from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "remote/QrCode.h"

namespace {

const std::string kUrl = "http://192.168.0.23:8480/?k=0f1e2d3c4b5a69788796a5b4c3d2e1f0";

TEST(QrCode, PictureHasQuietZoneAndWholePixelModules) {
    const remote::QrMatrix m = remote::EncodeQr(kUrl);
    ASSERT_GT(m.size, 20);
    // The 8 is four quiet-zone modules on each side, so a 25-module symbol at 200 pixels gets 200
    // / 33 = 6 pixels per module.
    const int scale = remote::QrScaleFor(m, 200);
    EXPECT_EQ(scale, 200 / (m.size + 8));
    const remote::QrPicture p = remote::RenderQr(m, scale);
    // With the same 25 modules at scale 6, the picture is 33 * 6 = 198 pixels wide.
    EXPECT_EQ(p.width, (m.size + 8) * scale);
    // A negative biHeight makes the rows run top-down, which the pixel lambda relies on when it
    // reads row y at bits[y * width].
    EXPECT_EQ(p.info.bmiHeader.biHeight, -p.height);
    EXPECT_EQ(p.info.bmiHeader.biBitCount, 32);
    auto pixel = [&](int x, int y) { return p.bits[size_t(y) * size_t(p.width) + size_t(x)]; };
    // Only the two diagonals through the 4 * scale border are sampled, from the top-left and the
    // bottom-right corners.
    for (int i = 0; i < 4 * scale; ++i) {
        EXPECT_EQ(pixel(i, i), 0xFFFFFFu);                              // quiet zone
        EXPECT_EQ(pixel(p.width - 1 - i, p.height - 1 - i), 0xFFFFFFu);
    }
    // The finder pattern's dark corner is one module, scale pixels square.
    const int at = 4 * scale;
    EXPECT_EQ(pixel(at, at), 0u);
    EXPECT_EQ(pixel(at + scale - 1, at + scale - 1), 0u);
    // The centre pixel of each module must be dark exactly where the matrix is set; ASSERT stops
    // at the first mismatch and reports its x,y.
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            ASSERT_EQ(pixel((x + 4) * scale + scale / 2, (y + 4) * scale + scale / 2) == 0, m.At(x, y)) << x << "," << y;
}

TEST(QrCode, ZbarimgReadsTheAddressBack) {
    // A missing tool skips the test instead of failing it.
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg is not installed";
    const remote::QrMatrix m = remote::EncodeQr(kUrl);
    for (int scale : {1, 3, 6}) {
        SCOPED_TRACE(scale);
        const std::filesystem::path png =
            std::filesystem::temp_directory_path() / ("qr_test_" + std::to_string(getpid()) + ".png");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before zbarimg opens it.
        std::ofstream(png, std::ios::binary) << remote::QrPng(remote::RenderQr(m, scale));
        const std::string command = "zbarimg --raw -q " + png.string();
        FILE* out = popen(command.c_str(), "r");
        ASSERT_TRUE(out);
        std::string read;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, out)) > 0) read.append(buf, n);
        // pclose gives zbarimg's exit status, which is 0 only if it decoded a symbol.
        EXPECT_EQ(pclose(out), 0);
        std::filesystem::remove(png);
        EXPECT_EQ(read, kUrl + "\n");
    }
}

}  // namespace
