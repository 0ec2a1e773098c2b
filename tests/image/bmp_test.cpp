/*
 * Checks the BMP reader against a table of fixture files. For each file the reader holds the info
 * header, colour table and pixel bits in one block. The test compares the header fields the reader
 * fills in, where the table and bits sit within that block, and the pixels against the reference
 * dump through fixtures.h's own decoder. The rest feeds malformed files, a wrapped length, a
 * missing file and an overlong path to the readers. It also checks that a failed load leaves the
 * earlier picture in place and that repeated loading does not grow the heap.
 */
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "image/imagefile.h"
#include "platform/File.h"

using namespace imagetest;

namespace {

// Expected values for one fixture. The reader fills colours-used and image size when the file
// leaves them zero, as in bmp_8bit, so the expected values are those after reading.
struct BmpCase {
    const char* file;
    int bitCount;
    // Negative for files stored top row first, as bmp_24bit_top_down is.
    LONG height;
    DWORD colourCount;   // colours-used after reading
    size_t bitsOffset;   // from the start of the header
    DWORD imageSize;     // image-size after reading
    bool pixels;         // compare with the reference decoder
};

// bitsOffset is 40 plus whatever precedes the bits. With 2 colours it is 40 + 2*4 = 48, and with
// 256 it is 40 + 1024 = 1064. The 5-6-5 file adds three 4-byte masks, giving 52. A 24-bit image 5
// wide has 16-byte rows, so 3 rows make 48. Run-length files skip the pixel check because DibToRgb
// reads only uncompressed rows.
const BmpCase kBmpCases[] = {
    {"bmp_1bit.bmp", 1, 5, 2, 48, 20, true},
    {"bmp_4bit.bmp", 4, 3, 16, 104, 12, true},
    {"bmp_4bit_clrused6.bmp", 4, 3, 6, 64, 12, true},
    {"bmp_8bit.bmp", 8, 4, 256, 1064, 20, true},  // colours-used 0 and image size 0
    {"bmp_8bit_clrused3.bmp", 8, 2, 3, 52, 16, true},
    {"bmp_16bit.bmp", 16, 2, 0, 40, 16, true},
    {"bmp_16bit_565.bmp", 16, 2, 0, 52, 16, true},  // masks where the colour table would be
    {"bmp_24bit.bmp", 24, 3, 0, 40, 48, true},
    {"bmp_24bit_zero_size.bmp", 24, 3, 0, 40, 15, true},
    {"bmp_24bit_top_down.bmp", 24, -3, 0, 40, 48, true},
    {"bmp_24bit_gap.bmp", 24, 3, 0, 46, 48, true},
    {"bmp_32bit.bmp", 32, 4, 0, 40, 48, true},
    {"bmp_im_24bit.bmp", 24, 7, 0, 40, 196, true},
    {"bmp_im_4bit.bmp", 4, 7, 16, 104, 56, true},
    {"bmp_im_8bit_rle.bmp", 8, 7, 256, 1064, 48, false},
    {"bmp_8bit_rle.bmp", 8, 2, 8, 72, 17, false},
    {"bmp_8bit_rle_zero_size.bmp", 8, 2, 8, 72, 17, false},  // the length of the run-length data
    {"bmp_4bit_rle.bmp", 4, 2, 16, 104, 14, false},
};

class BmpFiles : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFiles, ReadsHeaderTableAndBitsAsStored) {
    const BmpCase& c = GetParam();
    // 54 is the 14-byte file header plus the 40-byte info header; the memcmp below needs bytes
    // beyond them.
    const std::vector<uint8_t> file = ReadAll(Fixture(c.file));
    ASSERT_GT(file.size(), 54u);
    CImageBmp bmp;
    bmp.Read(Fixture(c.file).c_str());
    ASSERT_TRUE(bmp.IsValid());
    const BITMAPINFOHEADER& h = bmp.GetInfo()->bmiHeader;
    EXPECT_EQ(bmp.GetBitCount(), c.bitCount);
    EXPECT_EQ(bmp.GetHeight(), c.height);
    EXPECT_EQ(h.biClrUsed, c.colourCount);
    EXPECT_EQ(bmp.GetColourCount(), c.colourCount);
    EXPECT_EQ(bmp.GetImageSize(), c.imageSize);
    EXPECT_EQ(h.biSizeImage, c.imageSize);
    const BYTE* block = reinterpret_cast<const BYTE*>(bmp.GetInfo());
    EXPECT_EQ(size_t(bmp.GetBits() - block), c.bitsOffset);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(bmp.GetColours()), block + 40);
    // Everything after the two rewritten header fields is the file's bytes.
    EXPECT_EQ(0, std::memcmp(block + 40, file.data() + 14 + 40, file.size() - 14 - 40));
    // The reference dump's stem is the file name minus its 4-character ".bmp".
    if (c.pixels) {
        EXPECT_EQ(MaxDifference(DibToRgb(bmp.GetInfo(), bmp.GetBits()), Reference(std::string(c.file, std::strlen(c.file) - 4))),
                  0);
    }
}

// Names each instance after its fixture without the extension, e.g.
// Image/BmpFiles.ReadsHeaderTableAndBitsAsStored/bmp_1bit.
INSTANTIATE_TEST_SUITE_P(Image, BmpFiles, ::testing::ValuesIn(kBmpCases), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.size() - 4);
});

// Files no drawing could use without reading past the block: each is
// rejected, and what was loaded before stays.
const char* const kBadBmps[] = {
    "bad_bmp_short.bmp",        "bad_bmp_header_cut.bmp",   "bad_bmp_table_cut.bmp",
    "bad_bmp_bits_cut.bmp",     "bad_bmp_signature.bmp",    "bad_bmp_os2_core.bmp",
    "bad_bmp_bitcount3.bmp",    "bad_bmp_clrused_huge.bmp", "bad_bmp_zero_width.bmp",
    "bad_bmp_huge_width.bmp",   "bad_bmp_rle_size.bmp",     "bad_bmp_header_size.bmp",
    "bad_bmp_masks_cut.bmp",
};

// Each bad file is tried on a fresh object that first holds bmp_24bit. The pointer, width 5 and
// pixel checks then prove that the failed load freed and replaced nothing. The reader is marked
// invalid, yet its bits pointer still matches the kept picture.
TEST(BmpReader, RejectsMalformedFilesAndKeepsThePreviousPicture) {
    for (size_t i = 0; i < std::size(kBadBmps); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << kBadBmps[i]);
        CImageFile picture;
        ASSERT_TRUE(picture.Load(Fixture("bmp_24bit.bmp").c_str()));
        BYTE* bits = picture.m_bits;
        BITMAPINFO* info = picture.m_info;
        EXPECT_FALSE(picture.Load(Fixture(kBadBmps[i]).c_str()));
        EXPECT_FALSE(picture.m_bmp.IsValid());
        EXPECT_EQ(picture.m_bits, bits);
        EXPECT_EQ(picture.m_info, info);
        EXPECT_EQ(picture.m_bmp.GetBits(), bits);
        EXPECT_EQ(picture.m_width, 5);
        EXPECT_EQ(DibToRgb(picture.m_info, picture.m_bits), Reference("bmp_24bit"));
    }
}

// Past 4 GiB the file's 32-bit length wraps to a few bytes: not a picture,
// and no error of memory either.
TEST(BmpReader, FileWhoseLengthWrapsIsNotValid) {
    // The file is "BM" and then zeros, sized 2^32 + 4 bytes. Cut to 32 bits, that length reads as
    // only 4.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("image_wrap_" + std::to_string(getpid()) + ".bmp");
    {
        std::ofstream out(file, std::ios::binary);
        out << "BM";
    }
    std::filesystem::resize_file(file, (uintmax_t(1) << 32) + 4);  // sparse
    CImageFile picture;
    BOOL loaded = TRUE;
    // A thrown CException is deleted and turned into an int throw, so EXPECT_NO_THROW reports it
    // without leaking the exception object.
    EXPECT_NO_THROW({
        try {
            loaded = picture.Load(file.c_str());
        } catch (CException* e) {
            e->Delete();
            throw 1;
        }
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(picture.m_info, nullptr);
    std::filesystem::remove(file);
}

TEST(BmpReader, MissingFileRaisesTheFileError) {
    CImageFile picture;
    // The 8-bit picture loaded first has height 4, which the checks after the failed load look
    // for.
    ASSERT_TRUE(picture.Load(Fixture("bmp_8bit.bmp").c_str()));
    int cause = -1;
    try {
        picture.Load(Fixture("no_such_picture.bmp").c_str());
    } catch (CException* e) {
        if (auto* fe = dynamic_cast<CFileException*>(e)) cause = fe->m_cause;
        e->Delete();
    }
    EXPECT_EQ(cause, CFileException::fileNotFound);
    EXPECT_EQ(picture.m_height, 4);
    EXPECT_EQ(picture.m_bitCount, 8);
}

// The 300 'a's plus ".bmp" name no file, so Read must throw. The CException is deleted and
// rethrown as int so that EXPECT_THROW can match it by type.
TEST(BmpReader, PathLongerThanItsBufferIsNotCutShort) {
    CImageBmp bmp;
    const std::string path = std::string(300, 'a') + ".bmp";
    EXPECT_THROW(
        {
            try {
                bmp.Read(path.c_str());
            } catch (CException* e) {
                e->Delete();
                throw 1;
            }
        },
        int);
}

// The five first loads let the allocator settle before the baseline. The last load ends on the
// same file as the baseline, so the live picture has the same size at both measurements.
TEST(BmpReader, RereadingKeepsOneBlock) {
    CImageFile picture;
    for (int i = 0; i < 5; ++i) picture.Load(Fixture("bmp_8bit.bmp").c_str());
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i) {
        picture.Load(Fixture(i % 2 ? "bmp_8bit.bmp" : "bmp_im_24bit.bmp").c_str());
    }
    picture.Load(Fixture("bmp_8bit.bmp").c_str());
    EXPECT_LE(mallinfo2().uordblks, before + 1024);  // one kept block would be over 1000 bytes per load
}

}  // namespace
