/*
 * Tests reading JPEG files to RGB, writing RGB to JPEG, and the CImageJpg holder against fixture
 * files and reference pixels. RecordMessages swaps the image library's message sink for one that
 * records every box it is asked to show, so a test can check how many boxes a call raised and
 * their caption, flags and text. The ReadRgb helper turns the malloc'd buffer into a vector.
 * Writer tests work in a folder named after the process id and remove it at the end.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "image/image_jpg.h"
#include "image/imagefile.h"
#include "image/message.h"

using namespace imagetest;

namespace {

// One recorded box; titled tells a null caption apart from an empty one, because a null caption is
// stored as "".
struct Shown {
    std::string text, caption;
    unsigned flags;
    bool titled;
};

struct RecordMessages {
    // Sink is a plain function with no context, so it records into this static vector, which every
    // instance shares and each constructor clears.
    static inline std::vector<Shown> shown;
    static void Sink(const char* text, const char* caption, unsigned flags) {
        shown.push_back({text, caption ? caption : "", flags, caption != nullptr});
    }
    image::MessageSink previous;
    // The sink in place before is kept from SetMessageSink's return value and put back by the
    // destructor, so recording lasts only for the instance's scope.
    RecordMessages() : previous(image::SetMessageSink(Sink)) { shown.clear(); }
    ~RecordMessages() { image::SetMessageSink(previous); }
};

// Copies w*h*3 bytes, then frees the library's buffer; a failed read gives an empty vector. The
// size_t cast keeps the product from overflowing UINT; 48 by 32 gives 4608 bytes.
std::vector<uint8_t> ReadRgb(const char* file, UINT& w, UINT& h) {
    BYTE* rgb = JpegFile::ReadRgb(Fixture(file).c_str(), w, h);
    if (!rgb) return {};
    std::vector<uint8_t> out(rgb, rgb + size_t(w) * h * 3);
    std::free(rgb);
    return out;
}

TEST(JpegReader, MatchesDjpeg) {
    RecordMessages messages;
    struct Case {
        const char* stem;
        UINT w, h;
        // Largest difference allowed in any byte against the reference picture.
        int tolerance;
    } cases[] = {
        {"jpg_colour", 48, 32, 0}, {"jpg_grey", 48, 32, 0}, {"jpg_progressive", 48, 32, 0}, {"jpg_17x5", 17, 5, 0},
        // ImageMagick's own CMYK to RGB rounding differs by a step or two.
        {"jpg_cmyk", 48, 32, 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].stem);
        UINT w = 0, h = 0;
        const std::vector<uint8_t> rgb = ReadRgb((std::string(cases[i].stem) + ".jpg").c_str(), w, h);
        EXPECT_EQ(w, cases[i].w);
        EXPECT_EQ(h, cases[i].h);
        EXPECT_LE(MaxDifference(rgb, Reference(cases[i].stem)), cases[i].tolerance);
    }
    // A clean decode raises no box at all.
    EXPECT_TRUE(messages.shown.empty());
}

TEST(JpegReader, GreyFilesGiveThreeEqualBytes) {
    UINT w = 0, h = 0;
    const std::vector<uint8_t> rgb = ReadRgb("jpg_grey.jpg", w, h);
    // 48*32*3 = 4608 bytes: a grey file still comes back as three bytes a pixel.
    ASSERT_EQ(rgb.size(), size_t(48 * 32 * 3));
    for (size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ(rgb[i], rgb[i + 1]) << i;
        ASSERT_EQ(rgb[i], rgb[i + 2]) << i;
    }
}

TEST(JpegReader, FailuresShowTheirBoxesAndLeaveTheSizeZero) {
    struct Case {
        const char* file;
        const char* caption;  // "" for the application's box
        unsigned flags;
    } cases[] = {
        {"bad_jpg_not_jpeg.jpg", "JPEG Fatal Error", image::kMessageIconError},
        {"bad_jpg_empty.jpg", "JPEG Fatal Error", image::kMessageIconError},
        {"missing.jpg", "", image::kMessageOk},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].file);
        RecordMessages messages;
        // Starting at 9 rather than 0 shows that the failed read itself sets the size to zero.
        UINT w = 9, h = 9;
        EXPECT_EQ(JpegFile::ReadRgb(Fixture(cases[i].file).c_str(), w, h), nullptr);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, cases[i].caption);
        EXPECT_EQ(messages.shown[0].flags, cases[i].flags);
    }
    // A file that can't be opened shows a box with a null caption, so titled is false, and its
    // text ends in a newline.
    RecordMessages messages;
    UINT w, h;
    const std::string missing = Fixture("missing.jpg");
    JpegFile::ReadRgb(missing.c_str(), w, h);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "JPEG :\nCan't open " + missing + "\n");
    EXPECT_FALSE(messages.shown[0].titled);
}

// The declared size is refused from the header alone, before the library
// reserves anything for gigapixels.
TEST(JpegReader, HugeDeclaredSizeIsRefusedFromTheHeader) {
    RecordMessages messages;
    UINT w = 9, h = 9;
    EXPECT_EQ(JpegFile::ReadRgb(Fixture("bad_jpg_huge.jpg").c_str(), w, h), nullptr);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    ASSERT_EQ(messages.shown.size(), 1u);
    // The out-of-memory box comes from the header check, so both sizes are zero as on any other
    // failure.
    EXPECT_EQ(messages.shown[0].text, "JpegFile :\nOut of memory");
}

// A truncated file raises one box with the library's warning caption and OK flags, yet still gives
// the full 48 by 32 picture.
TEST(JpegReader, TruncatedDataWarnsAndStillDecodes) {
    RecordMessages messages;
    UINT w = 0, h = 0;
    const std::vector<uint8_t> rgb = ReadRgb("jpg_truncated.jpg", w, h);
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 32u);
    EXPECT_FALSE(rgb.empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "JPEG Error");
    EXPECT_EQ(messages.shown[0].flags, image::kMessageOk);
}

TEST(JpegReader, ReadSize) {
    RecordMessages messages;
    UINT w = 0, h = 0;
    EXPECT_TRUE(JpegFile::ReadSize(Fixture("jpg_17x5.jpg").c_str(), w, h));
    EXPECT_EQ(w, 17u);
    EXPECT_EQ(h, 5u);
    EXPECT_FALSE(JpegFile::ReadSize(Fixture("bad_jpg_not_jpeg.jpg").c_str(), w, h));
    EXPECT_FALSE(JpegFile::ReadSize(Fixture("missing.jpg").c_str(), w, h));
    // Two boxes: one from the file that is not a JPEG and one from the missing file; the good read
    // raises none.
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST(JpegWriter, WritesColourAndGreyThatReadBack) {
    RecordMessages messages;
    // The process id keeps runs in separate processes out of each other's folders.
    const std::string dir = std::filesystem::temp_directory_path() / ("image_jpg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Flat blocks of pure red, green and blue survive compression closely.
    const UINT w = 24, h = 8;
    std::vector<BYTE> rgb(w * h * 3, 0);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) rgb[(y * w + x) * 3 + x / 8] = 255;
    struct Case {
        BOOL colour;
        BYTE expected[3][3];  // first pixel of each block
    } cases[] = {
        {TRUE, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {FALSE, {{76, 76, 76}, {149, 149, 149}, {29, 29, 29}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir + "/out.jpg";
        ASSERT_TRUE(JpegFile::WriteRgb(path.c_str(), rgb.data(), w, h, cases[i].colour, 100));
        UINT rw = 0, rh = 0;
        BYTE* back = JpegFile::ReadRgb(path.c_str(), rw, rh);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        for (int block = 0; block < 3; ++block)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back[(4 * w + block * 8 + 4) * 3 + c], cases[i].expected[block][c], 3) << block << c;
        std::free(back);
    }
    // Null data or a zero width or height is refused quietly, as the empty record checked next
    // shows.
    EXPECT_FALSE(JpegFile::WriteRgb((dir + "/x.jpg").c_str(), nullptr, 1, 1, TRUE, 75));
    EXPECT_FALSE(JpegFile::WriteRgb((dir + "/x.jpg").c_str(), rgb.data(), 0, 1, TRUE, 75));
    EXPECT_FALSE(JpegFile::WriteRgb((dir + "/x.jpg").c_str(), rgb.data(), 1, 0, TRUE, 75));
    EXPECT_TRUE(messages.shown.empty());
    // A folder that does not exist fails to open and shows exactly one box.
    EXPECT_FALSE(JpegFile::WriteRgb((dir + "/no/such/dir.jpg").c_str(), rgb.data(), w, h, TRUE, 75));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "JpegFile :\nCan't open " + dir + "/no/such/dir.jpg\n");
    std::filesystem::remove_all(dir);
}

// A write that fails part way (a full disk, imitated by a file size limit
// that holds for root too) or at the end (the name is taken by a folder)
// says so once and leaves what was at the path as it was, with nothing
// written beside it.
TEST(JpegWriter, FailedWriteKeepsTheOldFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("image_jpg_fail_" + std::to_string(getpid()));
    // Clears anything a previous run left, so the file count checked below starts from a known
    // state.
    std::filesystem::remove_all(dir);
    // A folder named taken.jpg makes that path impossible to open as a file.
    std::filesystem::create_directories(dir / "taken.jpg");
    const std::string old = (dir / "old.jpg").string();
    const UINT w = 64, h = 64;
    std::vector<BYTE> rgb(w * h * 3);
    // Noisy bytes compress badly, so the output is larger than the 1000-byte limit of the first
    // case.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = BYTE(i * 7919 >> 3);  // noise: no small file
    ASSERT_TRUE(JpegFile::WriteRgb(old.c_str(), rgb.data(), w, h, TRUE, 50));
    const std::vector<uint8_t> before = ReadAll(old);
    // Inverting the pixels makes any output that did get through differ from the bytes kept in
    // before.
    for (BYTE& b : rgb) b = BYTE(~b);

    struct Case {
        const char* name;
        std::string path;
        rlim_t limit;
        const char* caption;  // of the one message shown
        std::string text;     // "" when the library's own
    } cases[] = {
        {"full disk", old, 1000, "JPEG Fatal Error", ""},
        {"name taken by a folder", (dir / "taken.jpg").string(), RLIM_INFINITY, "",
         "JpegFile :\nCan't open " + (dir / "taken.jpg").string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordMessages messages;
        // By default SIGXFSZ ends the process when a write passes the file size limit; ignored,
        // the write fails with an error instead.
        auto* handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // A soft limit above the hard one is refused, so it is held at saved.rlim_max; the
        // infinite case therefore keeps the limit at the hard maximum.
        limit.rlim_cur = std::min(c.limit, saved.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limit);
        const BOOL written = JpegFile::WriteRgb(c.path.c_str(), rgb.data(), w, h, TRUE, 100);
        // The limit and the handler are put back before any ASSERT can return, so later tests run
        // without them.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);

        EXPECT_FALSE(written);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, c.caption);
        if (!c.text.empty()) {
            EXPECT_EQ(messages.shown[0].text, c.text);
        }
        EXPECT_EQ(ReadAll(old), before);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.jpg"));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "taken.jpg"));
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
        // Two entries means no temporary or partial file was left next to old.jpg.
        EXPECT_EQ(files, 2u);  // old.jpg and the folder: no half-written file
    }
    std::filesystem::remove_all(dir);
}

TEST(JpegHolder, FailedReadKeepsPictureAndSize) {
    RecordMessages messages;
    CImageJpg jpg;
    ASSERT_TRUE(jpg.Read(Fixture("jpg_17x5.jpg").c_str()));
    // 17 pixels of 3 bytes make 51, rounded up to a multiple of 4: 52.
    EXPECT_EQ(jpg.m_rowBytes, 52);
    BYTE* data = jpg.GetData();
    EXPECT_FALSE(jpg.Read(Fixture("bad_jpg_not_jpeg.jpg").c_str()));
    // The same buffer pointer shows that a failed read keeps the earlier picture rather than
    // replacing or freeing it.
    EXPECT_EQ(jpg.GetData(), data);
    EXPECT_EQ(jpg.GetWidth(), 17);
    EXPECT_EQ(jpg.GetHeight(), 5);
}

}  // namespace
