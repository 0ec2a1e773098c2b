/*
 * Tests CImageFile, which picks a BMP, GIF or JPEG reader by the last three bytes of the name and
 * then shows one DIB through m_info and m_bits. A BMP is used in place through its reader's block,
 * along with a palette array that the object keeps. A GIF or JPEG becomes a 24-bit bottom-up DIB
 * with a 40-byte header, and its m_format is 1 or 2, against 0 for BMP. The tests cover reader
 * choice, palette filling, and a failed load keeping the earlier picture. They also cover the free
 * functions that swap, pad, flip, unpad and grey packed RGB buffers.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "image/imagefile.h"
#include "image/message.h"

using namespace imagetest;

namespace {

// The JPEG reader's message boxes are recorded instead of printed.
struct QuietMessages {
    // The count is static so that Sink can be a plain function pointer in the message slot.
    static inline int count = 0;
    static void Sink(const char*, const char*, unsigned) { ++count; }
    // The sink it replaces is taken when the object is built and put back by the destructor, so
    // the swap lasts only for the test's scope.
    image::MessageSink previous = image::SetMessageSink(Sink);
    ~QuietMessages() { image::SetMessageSink(previous); }
};

// GIF and JPEG pictures have a header saying 24 bits with size and colours-used left zero, while
// m_bitCount stays 0.
void ExpectRgbDib(const CImageFile& p, LONG w, LONG h) {
    ASSERT_NE(p.m_info, nullptr);
    const BITMAPINFOHEADER& hd = p.m_info->bmiHeader;
    EXPECT_EQ(hd.biSize, 40u);
    EXPECT_EQ(hd.biWidth, w);
    EXPECT_EQ(hd.biHeight, h);
    EXPECT_EQ(hd.biPlanes, 1);
    EXPECT_EQ(hd.biBitCount, 24);
    EXPECT_EQ(hd.biCompression, BI_RGB);
    EXPECT_EQ(hd.biSizeImage, 0u);
    EXPECT_EQ(hd.biClrUsed, 0u);
    EXPECT_EQ(p.m_width, w);
    EXPECT_EQ(p.m_height, h);
    EXPECT_EQ(p.m_bitCount, 0);
}

TEST(ImageFile, NewObjectHasNoPicture) {
    CImageFile p;
    EXPECT_EQ(p.m_info, nullptr);
    EXPECT_EQ(p.m_bits, nullptr);
    EXPECT_EQ(p.m_palette, nullptr);
    EXPECT_EQ(p.m_width, 0);
    EXPECT_EQ(p.m_height, 0);
    EXPECT_EQ(p.m_bitCount, 0);
    EXPECT_EQ(p.m_format, 0);
}

// The extension is the last three bytes, compared as written.
TEST(ImageFile, PicksTheReaderByTheLastThreeBytes) {
    // A folder per process, so parallel runs do not share copies.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("image_ext_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string bmp = Fixture("bmp_24bit.bmp");
    // "abmp" and "bmp" load because only the last three bytes count. "a.Bmp" fails because case
    // must match exactly, and "mp" is shorter than three bytes.
    struct Case {
        const char* name;
        BOOL loads;
        int format;
    } cases[] = {
        {"a.BMP", TRUE, 0}, {"a.bmp", TRUE, 0}, {"abmp", TRUE, 0}, {"bmp", TRUE, 0},
        {"a.Bmp", FALSE, -1}, {"a.jpeg", FALSE, -1}, {"a.png", FALSE, -1}, {"a.JPE", FALSE, -1}, {"mp", FALSE, -1},
    };
    // The names are relative, so the test works inside dir. There are only EXPECTs in the loop, so
    // the restore below always runs.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].name);
        std::filesystem::copy_file(bmp, cases[i].name, std::filesystem::copy_options::overwrite_existing);
        CImageFile p;
        EXPECT_EQ(p.Load(cases[i].name), cases[i].loads);
        if (cases[i].loads) EXPECT_EQ(p.m_format, cases[i].format);
        else EXPECT_EQ(p.m_info, nullptr);
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

// The palette array is made even by a 24-bit BMP and keeps its address on the next load. Entries
// are stored red, green, blue, the reverse of the table's blue, green, red.
TEST(ImageFile, PaletteIsMadeByTheFirstBmpAndFilledOnlyByEightBitOnes) {
    CImageFile p;
    ASSERT_TRUE(p.Load(Fixture("bmp_24bit.bmp").c_str()));
    ASSERT_NE(p.m_palette, nullptr);
    BYTE* palette = p.m_palette;
    ASSERT_TRUE(p.Load(Fixture("bmp_8bit_clrused3.bmp").c_str()));
    EXPECT_EQ(p.m_palette, palette);
    const RGBQUAD* table = p.m_bmp.GetColours();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.m_palette[i * 3], table[i].rgbRed) << i;
        EXPECT_EQ(p.m_palette[i * 3 + 1], table[i].rgbGreen) << i;
        EXPECT_EQ(p.m_palette[i * 3 + 2], table[i].rgbBlue) << i;
    }
    // m_info points into the reader's own block rather than at a copy.
    EXPECT_EQ(p.m_info, p.m_bmp.GetInfo());
    EXPECT_EQ(p.m_bitCount, 8);
    EXPECT_EQ(p.m_format, 0);
}

TEST(ImageFile, GifAndJpegGive24BitBottomUpDibs) {
    QuietMessages quiet;
    struct Case {
        const char* file;
        const char* reference;
        LONG w, h;
        // rowBytes is 3 bytes per pixel rounded up to 4: width 1 gives 4, 5 gives 16, 17 gives 52.
        int format, rowBytes, tolerance;
    } cases[] = {
        {"gif_width1.gif", "gif_width1", 1, 4, 1, 4, 0},
        {"gif_width5.gif", "gif_width5", 5, 2, 1, 16, 0},
        {"jpg_17x5.jpg", "jpg_17x5", 17, 5, 2, 52, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].file);
        CImageFile p;
        ASSERT_TRUE(p.Load(Fixture(cases[i].file).c_str()));
        ExpectRgbDib(p, cases[i].w, cases[i].h);
        EXPECT_EQ(p.m_format, cases[i].format);
        // The row length is kept by whichever reader produced the picture.
        const LONG rowBytes = cases[i].format == 1 ? p.m_gif.m_rowBytes : p.m_jpg.m_rowBytes;
        EXPECT_EQ(rowBytes, cases[i].rowBytes);
        EXPECT_LE(MaxDifference(Dib24ToRgb(p.m_bits, p.m_width, p.m_height), Reference(cases[i].reference)),
                  cases[i].tolerance);
    }
}

// Each load replaces the picture; only the 44-byte blocks the front end made
// are freed by it (the sanitizer-free check: the pictures stay readable).
TEST(ImageFile, AlternatingFormatsLeaveAValidPictureEachTime) {
    QuietMessages quiet;
    CImageFile p;
    ASSERT_TRUE(p.Load(Fixture("bmp_24bit.bmp").c_str()));
    // BMPs go through DibToRgb at their own depth; GIF and JPEG results go through Dib24ToRgb.
    EXPECT_EQ(DibToRgb(p.m_info, p.m_bits), Reference("bmp_24bit"));
    ASSERT_TRUE(p.Load(Fixture("gif_89a.gif").c_str()));
    EXPECT_EQ(Dib24ToRgb(p.m_bits, p.m_width, p.m_height), Reference("gif_89a"));
    ASSERT_TRUE(p.Load(Fixture("jpg_17x5.jpg").c_str()));
    EXPECT_EQ(Dib24ToRgb(p.m_bits, p.m_width, p.m_height), Reference("jpg_17x5"));
    ASSERT_TRUE(p.Load(Fixture("bmp_8bit.bmp").c_str()));
    EXPECT_EQ(p.m_info, p.m_bmp.GetInfo());
    EXPECT_EQ(DibToRgb(p.m_info, p.m_bits), Reference("bmp_8bit"));
    ASSERT_TRUE(p.Load(Fixture("gif_width5.gif").c_str()));
    ExpectRgbDib(p, 5, 2);
}

TEST(ImageFile, FailedGifOrJpegKeepsTheEarlierPicture) {
    QuietMessages quiet;
    // A bad GIF, a bad JPEG and missing files of both kinds each leave the GIF loaded first, with
    // format 1.
    const char* const bad[] = {"bad_gif_version88a.gif", "bad_jpg_not_jpeg.jpg", "missing.gif", "missing.jpg"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << bad[i]);
        CImageFile p;
        ASSERT_TRUE(p.Load(Fixture("gif_89a.gif").c_str()));
        BYTE* bits = p.m_bits;
        BITMAPINFO* info = p.m_info;
        EXPECT_FALSE(p.Load(Fixture(bad[i]).c_str()));
        EXPECT_EQ(p.m_bits, bits);
        EXPECT_EQ(p.m_info, info);
        EXPECT_EQ(p.m_format, 1);
        EXPECT_EQ(Dib24ToRgb(p.m_bits, p.m_width, p.m_height), Reference("gif_89a"));
    }
}

// --- pixel buffer routines ----------------------------------------------------

TEST(PixelRoutines, SwapAlignFlipRoundTrip) {
    // 5 x 3 pixels, 45 bytes, with byte i set to i so that every move is visible.
    const UINT w = 5, h = 3;
    BYTE packed[w * h * 3];
    for (size_t i = 0; i < sizeof packed; ++i) packed[i] = BYTE(i);
    BYTE work[sizeof packed];
    std::memcpy(work, packed, sizeof packed);
    ASSERT_TRUE(SwapRedBlue(work, w, h));
    // The first pixel's outer bytes trade places: 0, 1, 2 becomes 2, 1, 0.
    EXPECT_EQ(work[0], 2);
    EXPECT_EQ(work[1], 1);
    EXPECT_EQ(work[2], 0);
    LONG rowBytes = 0;
    BYTE* aligned = AlignRows(work, w, h, rowBytes);
    ASSERT_NE(aligned, nullptr);
    // 5 * 3 = 15 bytes per row, padded to 16.
    EXPECT_EQ(rowBytes, 16);
    ASSERT_TRUE(FlipRows(aligned, rowBytes, h));
    EXPECT_EQ(0, std::memcmp(aligned, work + 2 * w * 3, w * 3));  // bottom row first
    ASSERT_TRUE(FlipRows(aligned, rowBytes, h));
    // Gives a new packed buffer; the padded one is still owned by the test, and both are freed
    // with free.
    BYTE* back = UnalignRows(aligned, w, rowBytes, h);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(SwapRedBlue(back, w, h));
    EXPECT_EQ(0, std::memcmp(back, packed, sizeof packed));
    std::free(aligned);
    std::free(back);
}

TEST(PixelRoutines, RowLengthsAndFlipsForEveryWidthAndHeight) {
    for (UINT h = 1; h <= 4; ++h)
        for (UINT w = 1; w <= 6; ++w) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            std::vector<BYTE> packed(w * h * 3);
            for (size_t i = 0; i < packed.size(); ++i) packed[i] = BYTE(i * 7);
            LONG rowBytes = 0;
            BYTE* aligned = AlignRows(packed.data(), w, h, rowBytes);
            ASSERT_NE(aligned, nullptr);
            // Rows are padded to a multiple of 4: width 1 gives 4 and width 6 gives (18 + 3) / 4 *
            // 4 = 20.
            EXPECT_EQ(rowBytes, LONG((w * 3 + 3) / 4 * 4));
            ASSERT_TRUE(FlipRows(aligned, rowBytes, h));
            for (UINT y = 0; y < h; ++y)
                EXPECT_EQ(0, std::memcmp(aligned + y * rowBytes, packed.data() + (h - 1 - y) * w * 3, w * 3)) << y;
            std::free(aligned);
        }
}

TEST(PixelRoutines, NullBuffersFail) {
    // The sentinel 7 shows that AlignRows leaves rowBytes unwritten when handed null.
    LONG rowBytes = 7;
    EXPECT_FALSE(SwapRedBlue(nullptr, 1, 1));
    EXPECT_EQ(AlignRows(nullptr, 1, 1, rowBytes), nullptr);
    EXPECT_EQ(rowBytes, 7);
    EXPECT_FALSE(FlipRows(nullptr, 4, 1));
    EXPECT_EQ(UnalignRows(nullptr, 1, 4, 1), nullptr);
    EXPECT_FALSE(MakeGrey(nullptr, 1, 1));
}

TEST(PixelRoutines, MakeGreyWeighsAndTruncates) {
    // Pure red, green and blue, then white. Each becomes an equal grey, with the three colours
    // weighted differently and white kept at 255.
    BYTE px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_TRUE(MakeGrey(px, 4, 1));
    const BYTE expected[] = {76, 76, 76, 149, 149, 149, 29, 29, 29, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(px, expected, sizeof px));
}

}  // namespace
