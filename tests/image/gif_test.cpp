/*
 * Exercises the GIF decoder through CGifReader directly and through the CImageGif holder. GIFRead
 * returns a packed RGB buffer that the caller frees with free, and leaves a text in m_error. Good
 * files must match ImageMagick's decoding exactly. Bad files must return null with their exact
 * text and leave the caller's width and height alone. Truncated or short data must keep the rows
 * decoded so far and show black for the rest. ReadGifSize is checked for its dimensions and for
 * the -1 it gives on failure.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "image/gifread.h"
#include "image/imagefile.h"

using namespace imagetest;

namespace {

// Copies the reader's w * h * 3 bytes into a vector and frees the buffer, so an empty vector
// stands for a null return. When error is given it receives m_error whether or not decoding
// worked.
std::vector<uint8_t> Decode(const char* file, int& w, int& h, CString* error = nullptr) {
    CGifReader reader;
    BYTE* rgb = reader.GIFRead(Fixture(file).c_str(), w, h);
    if (error) *error = reader.m_error;
    if (!rgb) return {};
    std::vector<uint8_t> out(rgb, rgb + size_t(w) * h * 3);
    std::free(rgb);
    return out;
}

// Pixels compared with ImageMagick's decoding of the same files.
const char* const kGoodGifs[] = {
    "gif_87a", "gif_89a", "gif_width1", "gif_width5", "gif_subblock1", "gif_aspect50", "gif_kwkwk",
    "gif_local", "gif_local_only", "gif_extensions", "gif_two_images", "gif_im", "gif_truncated_full",
    "gif_interlaced_h1", "gif_interlaced_h2", "gif_interlaced_h3", "gif_interlaced_h4", "gif_interlaced_h5",
    "gif_interlaced_h6", "gif_interlaced_h7", "gif_interlaced_h8", "gif_interlaced_h9",
    "gif_codesize2", "gif_codesize3", "gif_codesize4", "gif_codesize5", "gif_codesize6", "gif_codesize7",
    "gif_codesize8",
};

class GoodGifs : public ::testing::TestWithParam<const char*> {};

TEST_P(GoodGifs, MatchTheReferenceDecoder) {
    const std::string stem = GetParam();
    // The starting value -5 makes the size check fail if the decoder never sets the dimensions.
    int w = -5, h = -5;
    const std::vector<uint8_t> rgb = Decode((stem + ".gif").c_str(), w, h);
    const std::vector<uint8_t> reference = Reference(stem);
    ASSERT_FALSE(rgb.empty());
    // The sizes are compared first, so a wrong dimension fails here rather than as a pixel
    // difference.
    ASSERT_EQ(size_t(w) * h * 3, reference.size());
    EXPECT_EQ(MaxDifference(rgb, reference), 0);
}

INSTANTIATE_TEST_SUITE_P(Image, GoodGifs, ::testing::ValuesIn(kGoodGifs),
                         [](const auto& info) { return std::string(info.param); });

struct BadGif {
    const char* file;
    const char* error;  // m_error after the call; null: path-dependent, checked by prefix below
};

// Each text must match exactly, embedded newlines included.
const BadGif kBadGifs[] = {
    {"bad_gif_version88a.gif", "Error, Bad GIF Version number"},
    {"bad_gif_screen_cut.gif", "Error, failed to GIF read screen descriptor.\nGiving up"},
    {"bad_gif_colormap_cut.gif", "Error reading GIF colormap"},
    {"bad_gif_trailer_only.gif", "Unexpected EOF in GIF.\nGiving up"},
    {"bad_gif_extension_cut.gif", "Error on extension read.\nGiving up"},
    {"bad_gif_descriptor_cut.gif", "Error on dimension read\nGiving up"},
    {"bad_gif_codesize9.gif", "Error reading GIF file\nGIFScreen Colormap\nGiving up"},
    {"bad_gif_zero_width.gif", "Empty image dimensions!\nGiving up"},
    {"bad_gif_string_loop.gif", "Error reading GIF file\nGIFScreen Colormap\nGiving up"},  // stack overflow
};

TEST(GifReader, FailuresReturnNullWithTheirText) {
    for (size_t i = 0; i < std::size(kBadGifs); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << kBadGifs[i].file);
        // The sentinel 77 shows that a failed decode writes neither dimension.
        int w = 77, h = 77;
        CString error;
        EXPECT_TRUE(Decode(kBadGifs[i].file, w, h, &error).empty());
        EXPECT_STREQ(error, kBadGifs[i].error);
        EXPECT_EQ(w, 77);
        EXPECT_EQ(h, 77);
    }
}

// Texts that embed the path are compared against a string built from the same path. A reader that
// has not read anything reports "No Error".
TEST(GifReader, TextsThatNameThePath) {
    CGifReader reader;
    int w = 0, h = 0;
    EXPECT_EQ(reader.GIFRead("", w, h), nullptr);
    EXPECT_STREQ(reader.m_error, "No Name Given");
    const std::string missing = Fixture("missing.gif");
    EXPECT_EQ(reader.GIFRead(missing.c_str(), w, h), nullptr);
    EXPECT_EQ(std::string(reader.m_error), "Cant open GIF :\n" + missing);
    const std::string magic = Fixture("bad_gif_magic.gif");
    EXPECT_EQ(reader.GIFRead(magic.c_str(), w, h), nullptr);
    EXPECT_EQ(std::string(reader.m_error), "Error reading GIF Magic #\n" + magic);
    const std::string notGif = Fixture("bad_gif_not_gif.gif");
    EXPECT_EQ(reader.GIFRead(notGif.c_str(), w, h), nullptr);
    EXPECT_EQ(std::string(reader.m_error), "Error, " + notGif + " is not a valid .GIF file");
    EXPECT_STREQ(CGifReader().m_error, "No Error");
}

// Each Decode uses a new reader, so the gif_89a check shows that a normal file leaves "No Error"
// rather than a cleared notice.
TEST(GifReader, AspectByteOtherThan49IsNotedAndIgnored) {
    int w = 0, h = 0;
    CString error;
    EXPECT_FALSE(Decode("gif_aspect50.gif", w, h, &error).empty());
    EXPECT_STREQ(error, "Non-square pixels in GIF image.\nIgnoring that fact...");
    EXPECT_FALSE(Decode("gif_89a.gif", w, h, &error).empty());
    EXPECT_STREQ(error, "No Error");
}

// A first code that no table holds would index past the colour map: the
// decode fails. Strings that only grow (every code the one being defined)
// stay within the tables and decode.
TEST(GifReader, CodeStreamsNoTableHolds) {
    int w = 0, h = 0;
    CString error;
    // This failure reports the same text as the code size 9 and string loop files.
    EXPECT_TRUE(Decode("bad_gif_first_code.gif", w, h, &error).empty());
    EXPECT_STREQ(error, "Error reading GIF file\nGIFScreen Colormap\nGiving up");
    EXPECT_FALSE(Decode("bad_gif_long_strings.gif", w, h, &error).empty());
    // A width of 300 shows that the long-strings file decodes with its full dimensions.
    EXPECT_EQ(w, 300);
}

// Even cut short, the file keeps its 40 x 40 dimensions from the descriptor.
TEST(GifReader, TruncatedDataKeepsTheDecodedRows) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = Decode("gif_truncated.gif", w, h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 40);
    const std::vector<uint8_t> full = Reference("gif_truncated_full");
    // At least the first third of the rows came through unchanged.
    const size_t rows = 13 * 40 * 3;
    EXPECT_EQ(0, std::memcmp(rgb.data(), full.data(), rows));
}

// Pixels that the data never reaches come out black, the same on every run.
TEST(GifReader, PixelsTheDataMissesAreBlack) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = Decode("gif_data_short.gif", w, h);
    ASSERT_EQ(rgb.size(), size_t(4 * 4 * 3));
    const std::vector<uint8_t> file = ReadAll(Fixture("gif_data_short.gif"));
    // The global colour table starts at byte 13, after the 6-byte signature and the 7-byte screen
    // descriptor. Each of the first six pixels is table entry i + 1, so pixel 0 is file bytes 16
    // to 18; the other ten are zero.
    const uint8_t* map = file.data() + 13;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[i * 3 + c], i < 6 ? map[(i + 1) * 3 + c] : 0);
    }
}

TEST(GifReader, RepeatedClearCodesMidStreamDecode) {
    int w = 0, h = 0;
    EXPECT_EQ(MaxDifference(Decode("gif_double_clear.gif", w, h), Reference("gif_double_clear")), 0);
}

// Cut inside its first sub-block: the bytes that are there still give the
// rows of the first pass, and the rows that never came are black.
TEST(GifReader, TruncatedInterlacedImageKeepsTheRowsPresent) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = Decode("gif_interlaced_truncated.gif", w, h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 40);
    const std::vector<uint8_t> full = Reference("gif_interlaced_full");
    const size_t row = 40 * 3;
    // Rows 0, 8, 16, 24 and 32 belong to the first interlace pass and must match. The last row,
    // 39, never arrives and must be all zeros.
    for (int y = 0; y < 40; y += 8) EXPECT_EQ(0, std::memcmp(&rgb[y * row], &full[y * row], row)) << y;
    EXPECT_EQ(std::vector<uint8_t>(rgb.end() - row, rgb.end()), std::vector<uint8_t>(row, 0));
}

// gif_extensions decodes in the GoodGifs suite, yet its size reads as -1 here, so ReadGifSize does
// not follow every path that the full decoder takes.
TEST(GifReader, ReadGifSize) {
    struct Case {
        const char* file;
        int w, h;
    } cases[] = {
        {"gif_89a.gif", 11, 6}, {"gif_local.gif", 9, 5}, {"gif_extensions.gif", -1, -1},
        {"missing.gif", -1, -1}, {"bad_gif_version88a.gif", -1, -1}, {"bad_gif_descriptor_cut.gif", -1, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].file);
        int w = 0, h = 0;
        CGifReader().ReadGifSize(Fixture(cases[i].file).c_str(), w, h);
        EXPECT_EQ(w, cases[i].w);
        EXPECT_EQ(h, cases[i].h);
    }
}

// gif_width5 is 5 pixels wide: 15 bytes per row padded to 16. A GIF picture reports bit count 0.
// The failed read must keep the same buffer pointer and the 5 x 2 size.
TEST(GifHolder, FailedReadKeepsThePreviousBuffer) {
    CImageGif gif;
    ASSERT_TRUE(gif.Read(Fixture("gif_width5.gif").c_str()));
    BYTE* data = gif.GetData();
    EXPECT_EQ(gif.m_rowBytes, 16);
    EXPECT_EQ(gif.GetBitCount(), 0);
    EXPECT_FALSE(gif.Read(Fixture("bad_gif_trailer_only.gif").c_str()));
    EXPECT_EQ(gif.GetData(), data);
    EXPECT_EQ(gif.GetWidth(), 5);
    EXPECT_EQ(gif.GetHeight(), 2);
}

}  // namespace
