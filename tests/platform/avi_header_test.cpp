// AVI headers read by the layer itself: small RIFF files built here, each
// described without the video decoder (and FFmpeg) being loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/module.h"
#include "platform/vfw.h"

namespace {

namespace fs = std::filesystem;

// Writes a value as four little-endian bytes, the byte order RIFF uses for every size and field;
// 56 becomes 38 00 00 00.
std::string U32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}
std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// A RIFF chunk is a four-character id, the body length and the body. An odd body gets one zero pad
// byte that its recorded size leaves out, so the 301-byte JUNK chunk takes 310 bytes in the file.
std::string Chunk(const char* id, const std::string& body) {
    std::string c = std::string(id, 4) + U32(uint32_t(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}
// The LIST body starts with the four-character list type, so the chunk size counts the type as
// well as the content.
std::string List(const char* type, const std::string& body) { return Chunk("LIST", std::string(type, 4) + body); }

// The avih body is 56 bytes, and only its first field, the frame time in microseconds, is set. A
// stream with no rate of its own falls back to this value.
std::string MainHeader(uint32_t microSecPerFrame) {
    std::string b = U32(microSecPerFrame);
    b.resize(56, '\0');
    return Chunk("avih", b);
}

// Fields in strh order: type, handler, flags, priority, language, initial frames, scale, rate,
// start and length; the remaining fields are zero up to 56 bytes.
std::string StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t start,
                         uint32_t length) {
    std::string b = std::string(type, 4) + std::string(handler, 4) + U32(0) + U16(0) + U16(0) + U32(0) + U32(scale) +
                    U32(rate) + U32(start) + U32(length);
    b.resize(56, '\0');
    return Chunk("strh", b);
}

// A 40-byte BITMAPINFOHEADER with one plane, 24 bits and MJPG compression. A negative height marks
// a top-down picture.
std::string PictureFormat(int32_t width, int32_t height) {
    std::string b = U32(40) + U32(uint32_t(width)) + U32(uint32_t(height)) + U16(1) + U16(24) + "MJPG";
    b.resize(40, '\0');
    return Chunk("strf", b);
}

// The extra argument appends further chunks to the stream list, such as a strn name.
std::string Video(int32_t w, int32_t h, uint32_t scale, uint32_t rate, uint32_t start, uint32_t length,
                  const std::string& extra = "") {
    return List("strl", StreamHeader("vids", "MJPG", scale, rate, start, length) + PictureFormat(w, h) + extra);
}
// An audio stream list, so the cases can check that audio streams are skipped when video streams
// are counted.
std::string Audio() {
    return List("strl", StreamHeader("auds", "\0\0\0\0", 1, 8000, 0, 8000) + Chunk("strf", std::string(16, '\1')));
}

// Optional chunks go before the hdrl list, and an empty movi list follows it. The RIFF size counts
// everything after the size field, starting with "AVI ".
std::string Avi(const std::string& headerList, const std::string& before = "") {
    const std::string body = "AVI " + before + List("hdrl", headerList) + List("movi", "");
    return "RIFF" + U32(uint32_t(body.size())) + body;
}

class AviHeaderTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("avi_header_test_" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the bytes to clip.avi and opens the video stream with the given index. The info is
    // zeroed first and filled only when a stream came back, so a failed open leaves it all zero.
    // Returns the result of the open call.
    HRESULT Describe(const std::string& bytes, AVISTREAMINFOA& info, LONG number = 0) {
        const fs::path file = dir / "clip.avi";
        std::ofstream(file, std::ios::binary) << bytes;
        PAVISTREAM s = nullptr;
        const HRESULT r = AVIStreamOpenFromFileA(&s, file.c_str(), streamtypeVIDEO, number, OF_READ, nullptr);
        info = AVISTREAMINFOA{};
        if (s) {
            AVIStreamInfoA(s, &info, sizeof info);
            AVIStreamRelease(s);
        }
        return r;
    }
};

TEST_F(AviHeaderTest, DescribesTheStreamFromItsHeaders) {
    struct Case {
        const char* what;
        std::string file;
        LONG number;
        DWORD rate, scale, start, length;
        LONG width, height;
    };
    // Worked cases: scale 2 and rate 50 are reported as 25/1. A frame time of 100000 µs gives
    // 1000000 / 100000 = 10 frames a second. Height -12 is reported as 12. The dmlh total of 250
    // replaces the stream's own length of 100.
    const Case cases[] = {
        {"plain", Avi(MainHeader(40000) + Video(32, 24, 1, 25, 0, 100)), 0, 25, 1, 0, 100, 32, 24},
        {"audio stream first", Avi(MainHeader(0) + Audio() + Video(30, 24, 1001, 30000, 0, 60)), 0, 30000, 1001, 0,
         60, 30, 24},
        {"rate as the smallest fraction", Avi(MainHeader(0) + Video(16, 16, 2, 50, 0, 10)), 0, 25, 1, 0, 10, 16, 16},
        {"no rate: the main header's frame time", Avi(MainHeader(100000) + Video(16, 16, 0, 0, 0, 10)), 0, 10, 1, 0,
         10, 16, 16},
        {"no rate anywhere: 25 a second", Avi(MainHeader(0) + Video(16, 16, 0, 0, 0, 10)), 0, 25, 1, 0, 10, 16, 16},
        {"starts at frame 5", Avi(MainHeader(0) + Video(31, 23, 1, 10, 5, 12)), 0, 10, 1, 5, 12, 31, 23},
        {"top-down picture", Avi(MainHeader(0) + Video(16, -12, 1, 25, 0, 3)), 0, 25, 1, 0, 3, 16, 12},
        {"second video stream", Avi(MainHeader(0) + Video(16, 16, 1, 25, 0, 3) + Video(8, 6, 1, 5, 0, 7)), 1, 5, 1,
         0, 7, 8, 6},
        {"OpenDML counts every part",
         Avi(MainHeader(0) + Video(16, 16, 1, 25, 0, 100) + List("odml", Chunk("dmlh", U32(250) + std::string(244, '\0')))),
         0, 25, 1, 0, 250, 16, 16},
        {"junk before the headers", Avi(MainHeader(0) + Video(16, 16, 1, 25, 0, 4), Chunk("JUNK", std::string(301, 'j'))),
         0, 25, 1, 0, 4, 16, 16},
    };
    for (const Case& c : cases) {
        AVISTREAMINFOA info;
        ASSERT_EQ(Describe(c.file, info, c.number), AVIERR_OK) << c.what;
        EXPECT_EQ(info.fccType, streamtypeVIDEO) << c.what;
        EXPECT_EQ(info.fccHandler, mmioFOURCC('M', 'J', 'P', 'G')) << c.what;
        EXPECT_EQ(info.dwRate, c.rate) << c.what;
        EXPECT_EQ(info.dwScale, c.scale) << c.what;
        EXPECT_EQ(info.dwStart, c.start) << c.what;
        EXPECT_EQ(info.dwLength, c.length) << c.what;
        EXPECT_EQ(info.rcFrame.right, c.width) << c.what;
        EXPECT_EQ(info.rcFrame.bottom, c.height) << c.what;
    }
    // The headers alone were enough, so the decoder module was never loaded.
    EXPECT_FALSE(platform::ModuleLoaded("video"));
}

TEST_F(AviHeaderTest, BrokenOrUnfitHeadersAreRefused) {
    const std::string full = Avi(MainHeader(0) + Video(16, 16, 1, 25, 0, 4));
    struct Case {
        const char* what;
        std::string file;
        LONG number;
        HRESULT expected;
    };
    // One file is cut 10 bytes past "strf", inside that chunk's size field. Another keeps only the
    // first 40 bytes, which ends the file inside the hdrl list.
    const Case cases[] = {
        {"no header list", "RIFF" + U32(16) + "AVI " + List("movi", ""), 0, AVIERR_BADFORMAT},
        {"audio only", Avi(MainHeader(0) + Audio()), 0, AVIERR_NODATA},
        {"no such video stream", full, 1, AVIERR_NODATA},
        {"no picture size", Avi(MainHeader(0) + Video(0, 16, 1, 25, 0, 4)), 0, AVIERR_BADFORMAT},
        {"no picture format", Avi(MainHeader(0) + List("strl", StreamHeader("vids", "MJPG", 1, 25, 0, 4))), 0,
         AVIERR_BADFORMAT},
        {"cut inside the stream list", full.substr(0, full.find("strf") + 10), 0, AVIERR_BADFORMAT},
        {"header list longer than the file", full.substr(0, 40), 0, AVIERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        AVISTREAMINFOA info;
        EXPECT_EQ(Describe(c.file, info, c.number), c.expected) << c.what;
    }
    EXPECT_FALSE(platform::ModuleLoaded("video"));
}

TEST_F(AviHeaderTest, StreamNamesComeInCp949) {
    struct Case {
        const char* what;
        std::string name;      // as stored
        const char* expected;  // CP949 bytes
    };
    // szName holds 64 characters, so a 100-character name comes back as 63 characters plus its
    // terminator.
    const Case cases[] = {
        {"ASCII", std::string("background\0", 11), "background"},
        {"UTF-8", "\xEB\xB0\xB0\xEA\xB2\xBD", "\xB9\xE8\xB0\xE6"},  // 배경
        {"CP949 already", "\xB9\xE8\xB0\xE6", "\xB9\xE8\xB0\xE6"},
        {"longer than the field", std::string(100, 'n'), nullptr},
    };
    for (const Case& c : cases) {
        AVISTREAMINFOA info;
        ASSERT_EQ(Describe(Avi(MainHeader(0) + Video(16, 16, 1, 25, 0, 4, Chunk("strn", c.name))), info), AVIERR_OK)
            << c.what;
        EXPECT_STREQ(info.szName, c.expected ? c.expected : std::string(63, 'n').c_str()) << c.what;
    }
}

// A file in another container is still opened: the video module describes
// it.
TEST_F(AviHeaderTest, AnotherContainerIsDescribedByTheDecoder) {
    AVISTREAMINFOA info;
    // A file that is not RIFF is handed to the decoder module, which refuses it. The decoder
    // module is therefore loaded even though the open fails.
    EXPECT_EQ(Describe("not a video, just text\n", info), AVIERR_BADFORMAT);
    EXPECT_TRUE(platform::ModuleLoaded("video"));
}

}  // namespace
