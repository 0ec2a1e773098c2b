/*
 * Exercises the AVI stream layer against prepared clips in the test data folder: opening,
 * describing, decoding frames in any order, and drawing them. Each fixture frame has a top-left
 * block whose colour encodes its frame number, with red at the top right and blue at the bottom
 * left, and FrameShown reads that number back from a decoded picture. Video wraps the init, open,
 * frame-decoder and release calls so that each test gets a stream and a decoder that are freed in
 * reverse order. Colours are compared with a tolerance because the codecs are lossy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/gdi.h"
#include "platform/vfw.h"

namespace {

const std::string kAviDir = std::string(SOBREL_TEST_DATA) + "/platform/avi/";
constexpr COLORREF kRed = RGB(220, 40, 40);
constexpr COLORREF kBlue = RGB(40, 40, 220);
// The codecs are lossy; the fixtures' colours lie 20 apart.
constexpr int kTolerance = 8;

std::string Path(const char* name) { return kAviDir + name; }

// Colour of the top-left block of frame i (see make.sh).
COLORREF FrameColour(int i) { return RGB(BYTE(40 + 20 * (i % 10)), BYTE(40 + 20 * (i / 10)), 128); }

// Each channel must lie within kTolerance. The fixture colours are 20 apart and the tolerance is
// 8, so a pixel can never be near two frame colours at once.
bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= kTolerance && std::abs(GetGValue(a) - GetGValue(b)) <= kTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= kTolerance;
}

// COLORREF keeps red in its low byte, so the six digits read as blue, green, red.
std::string Hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c));
    return buf;
}

// Reads pixel (x, y from the top) of a packed 24-bit bottom-up DIB.
COLORREF DibPixel(const void* dib, int x, int y) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
    // Each row of 3-byte pixels is padded to a multiple of 4 bytes; a width of 31 gives 93 bytes,
    // rounded up to 96.
    const size_t stride = (size_t(h->biWidth) * 3 + 3) & ~size_t(3);
    // Rows are stored bottom first, so row y from the top is stored row biHeight-1-y. The header
    // is 40 bytes with no palette after it.
    const BYTE* p = static_cast<const BYTE*>(dib) + 40 + size_t(h->biHeight - 1 - y) * stride + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
}

// The frame number a DIB shows, or -1 when its blocks are not a fixture frame
// the right way up.
int FrameShown(const void* dib) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
    const int w = h->biWidth, ht = h->biHeight;
    // Checking red at the top right and blue at the bottom left rejects pictures that are flipped
    // or mirrored before any frame number is read.
    if (!Near(DibPixel(dib, w - 4, 4), kRed) || !Near(DibPixel(dib, 4, ht - 3), kBlue)) return -1;
    const COLORREF c = DibPixel(dib, 4, 4);
    // Inverts FrameColour. Subtracting 30 rather than 40 lets a channel up to 8 below its step
    // still fall into that step. For frame 42, R=80 gives 50/20=2, and G=120 gives 90/20=4, so the
    // result is 2+10*4=42.
    const int i = (GetRValue(c) - 30) / 20 + 10 * ((GetGValue(c) - 30) / 20);
    return Near(c, FrameColour(i)) ? i : -1;
}

// One stream with its frame decoder, released in the order the console
// would never bother to.
struct Video {
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    AVISTREAMINFOA info{};
    HRESULT result;

    // AVIFileInit is paired with AVIFileExit in the destructor even when the open fails. frames
    // and info are set only after a successful open, so on failure they stay null and zero.
    explicit Video(const std::string& cp949Path) {
        AVIFileInit();
        result = AVIStreamOpenFromFileA(&stream, cp949Path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr);
        if (result != AVIERR_OK) return;
        frames = AVIStreamGetFrameOpen(stream, nullptr);
        AVIStreamInfoA(stream, &info, sizeof info);
    }
    // The decoder is closed before the stream is released, and AVIFileExit comes last.
    ~Video() {
        if (frames) AVIStreamGetFrameClose(frames);
        if (stream) AVIStreamRelease(stream);
        AVIFileExit();
    }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Returns -2 when the decoder gives no frame, which is different from the -1 FrameShown gives
    // for a wrong picture, so a failure shows which of the two happened.
    int Shown(LONG n) {
        const void* p = AVIStreamGetFrame(frames, n);
        return p ? FrameShown(p) : -2;
    }
};

struct Clip {
    const char* file;
    int width, height;
    DWORD rate, scale, length;
};

const Clip kClips[] = {
    {"mjpeg_32x24_100f.avi", 32, 24, 25, 1, 100},
    {"mpeg4_gop10_bframes_30x24_60f.avi", 30, 24, 30000, 1001, 60},
    {"mjpeg_odd_31x23_12f.avi", 31, 23, 10, 1, 12},
    {"mpeg4_gop12_32x24_40f.avi", 32, 24, 15, 1, 40},
};

// Lets gtest print a clip by its file name in failure messages.
void PrintTo(const Clip& c, std::ostream* os) { *os << c.file; }

class AviClip : public ::testing::TestWithParam<Clip> {};

TEST_P(AviClip, DescribesTheStream) {
    const Clip& c = GetParam();
    Video v(Path(c.file));
    ASSERT_EQ(v.result, AVIERR_OK);
    EXPECT_EQ(v.info.fccType, mmioFOURCC('v', 'i', 'd', 's'));
    EXPECT_EQ(v.info.dwRate, c.rate);
    EXPECT_EQ(v.info.dwScale, c.scale);
    EXPECT_EQ(v.info.dwStart, 0u);
    EXPECT_EQ(v.info.dwLength, c.length);
    EXPECT_EQ(v.info.rcFrame.left, 0);
    EXPECT_EQ(v.info.rcFrame.top, 0);
    EXPECT_EQ(v.info.rcFrame.right, c.width);
    EXPECT_EQ(v.info.rcFrame.bottom, c.height);
}

TEST_P(AviClip, GivesEveryFrameInOrderThenNullPastTheEndThenFrameZero) {
    const Clip& c = GetParam();
    Video v(Path(c.file));
    ASSERT_NE(v.frames, nullptr);
    for (int i = 0; i < int(c.length); ++i) EXPECT_EQ(v.Shown(i), i) << "frame " << i;
    // The console wraps at the length: one past it is no frame, 0 is.
    EXPECT_EQ(AVIStreamGetFrame(v.frames, LONG(c.length)), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(v.frames, -1), nullptr);
    // Asking for frame 0 after the failed requests shows that the decoder recovers.
    EXPECT_EQ(v.Shown(0), 0);
    EXPECT_EQ(v.Shown(1), 1);
}

TEST_P(AviClip, GivesFramesBackwards) {
    const Clip& c = GetParam();
    Video v(Path(c.file));
    ASSERT_NE(v.frames, nullptr);
    for (int i = int(c.length) - 1; i >= 0; --i) EXPECT_EQ(v.Shown(i), i) << "frame " << i;
}

TEST_P(AviClip, GivesFramesInRandomOrderAndRepeated) {
    const Clip& c = GetParam();
    Video v(Path(c.file));
    ASSERT_NE(v.frames, nullptr);
    unsigned seed = 12345;
    for (int k = 0; k < 150; ++k) {
        // A linear congruential generator with a fixed seed, so every run asks for the same
        // frames. The shift by 8 drops the low bits, which repeat quickly in this kind of
        // generator.
        seed = seed * 1103515245u + 12345u;
        const int i = int((seed >> 8) % c.length);
        EXPECT_EQ(v.Shown(i), i) << "request " << k << ", frame " << i;
        // Every tenth request asks for the same frame twice in a row.
        if (k % 10 == 0) {
            EXPECT_EQ(v.Shown(i), i) << "again, frame " << i;
        }
    }
}

// Each test is named after its file up to the first dot, for example mjpeg_32x24_100f.
INSTANTIATE_TEST_SUITE_P(Fixtures, AviClip, ::testing::ValuesIn(kClips), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
});

TEST(AviStream, OpenFailuresAreReportedAndLeaveNoHandle) {
    struct Case {
        std::string path;
        LONG number;
        HRESULT expected;
    };
    const Case cases[] = {
        {Path("missing.avi"), 0, AVIERR_FILEOPEN},
        {Path("not_a_video.avi"), 0, AVIERR_BADFORMAT},
        {Path("audio_only.avi"), 0, AVIERR_NODATA},
        {Path("mjpeg_32x24_100f.avi"), 1, AVIERR_NODATA},  // only one video stream
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The handle starts out non-null, so the check below holds only if a failed open clears
        // it.
        PAVISTREAM s = reinterpret_cast<PAVISTREAM>(1);
        EXPECT_EQ(AVIStreamOpenFromFileA(&s, cases[i].path.c_str(), streamtypeVIDEO, cases[i].number, OF_READ,
                                         nullptr),
                  cases[i].expected)
            << "case " << i;
        EXPECT_EQ(s, nullptr) << "case " << i;
    }
}

TEST(AviStream, OpensACp949Path) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("avi_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The string literal is CP949, so the file name holds CP949 bytes. NativePath converts it to
    // the name that is written on disk.
    const std::string cp949 = dir.string() + "/" + "배경 동영상.avi";  // CP949 bytes
    std::filesystem::copy_file(Path("mjpeg_odd_31x23_12f.avi"), platform::NativePath(cp949.c_str()));
    {
        Video v(cp949);
        EXPECT_EQ(v.result, AVIERR_OK);
        ASSERT_NE(v.frames, nullptr);
        EXPECT_EQ(v.Shown(5), 5);
    }
    std::filesystem::remove_all(dir);
}

TEST(AviStream, FrameHeaderIsA40ByteBottomUp24BitDib) {
    Video v(Path("mjpeg_odd_31x23_12f.avi"));
    ASSERT_NE(v.frames, nullptr);
    const BYTE* p = static_cast<const BYTE*>(AVIStreamGetFrame(v.frames, 3));
    ASSERT_NE(p, nullptr);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 31);
    EXPECT_EQ(h.biHeight, 23);  // positive: bottom row first
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // 31 pixels × 3 bytes = 93 bytes, padded to 96, times 23 rows.
    EXPECT_EQ(h.biSizeImage, 96u * 23);  // 93 bytes a row, padded to 96
    EXPECT_EQ(h.biClrUsed, 0u);
    // The rows start right after the header, bottom row (blue) first; the
    // top row sits 22 padded rows further and ends in red.
    const BYTE* bits = p + 40;
    EXPECT_TRUE(Near(RGB(bits[2], bits[1], bits[0]), kBlue));
    // The top row lies 22 padded rows above the bottom row. Pixel 28 is three pixels from the
    // right edge, which is inside the red block.
    const BYTE* topRight = bits + 22 * 96 + 28 * 3;
    EXPECT_TRUE(Near(RGB(topRight[2], topRight[1], topRight[0]), kRed));
    EXPECT_TRUE(Near(DibPixel(p, 2, 2), FrameColour(3)));
}

TEST(AviStream, DrawsAtTheConsolesPlaceWithStretchDIBits) {
    constexpr COLORREF kUntouched = 0x00ABCDEF;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 640, 600);
    SelectObject(dc, bitmap);
    FillSolidRect(dc, {0, 0, 640, 600}, kUntouched);
    {
        Video v(Path("mpeg4_gop10_bframes_30x24_60f.avi"));
        ASSERT_NE(v.frames, nullptr);
        const int w = v.info.rcFrame.right, h = v.info.rcFrame.bottom;
        const BYTE* p = static_cast<const BYTE*>(AVIStreamGetFrame(v.frames, 42));
        ASSERT_NE(p, nullptr);
        // StretchDIBits returns the number of scan lines it copied, which should equal the frame
        // height. The bits start right after the 40-byte header, which also serves as the
        // BITMAPINFO.
        EXPECT_EQ(StretchDIBits(dc, 122, 17, w, h, 0, 0, w, h, p + 40, reinterpret_cast<const BITMAPINFO*>(p),
                                DIB_RGB_COLORS, SRCCOPY),
                  h);
        struct Probe {
            int x, y;
            COLORREF expected;
        };
        // Probes cover the frame's corners and the single pixel just outside each edge. The
        // outside pixels must keep the marker colour, which shows that nothing was drawn beyond
        // the frame.
        const Probe probes[] = {
            {122 + 3, 17 + 3, FrameColour(42)}, {122 + w - 4, 17 + 3, kRed},    {122 + 3, 17 + h - 2, kBlue},
            {122 + w - 1, 17 + h - 1, kBlue},   {121, 17 + 3, kUntouched},      {122 + w, 17 + 3, kUntouched},
            {122 + 3, 16, kUntouched},          {122 + 3, 17 + h, kUntouched},
        };
        for (size_t i = 0; i < std::size(probes); ++i) {
            const COLORREF got = GetPixel(dc, probes[i].x, probes[i].y);
            EXPECT_TRUE(probes[i].expected == kUntouched ? got == kUntouched : Near(got, probes[i].expected))
                << "probe " << i << " at (" << probes[i].x << ", " << probes[i].y << "): " << Hex(got);
        }
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(AviStream, AFrameThatCannotBeDecodedIsNullAndItsNeighboursAreNot) {
    Video v(Path("mjpeg_frame7_zeroed.avi"));
    ASSERT_NE(v.frames, nullptr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(v.Shown(i), i) << "frame " << i;
    // Frame 7's data is zeroed, so it decodes to null, while its neighbours still decode, also
    // after a seek back past it.
    EXPECT_EQ(AVIStreamGetFrame(v.frames, 7), nullptr);
    EXPECT_EQ(v.Shown(8), 8);
    EXPECT_EQ(AVIStreamGetFrame(v.frames, 7), nullptr);  // after a seek back
    EXPECT_EQ(v.Shown(6), 6);
    EXPECT_EQ(v.Shown(19), 19);
}

TEST(AviStream, AStreamStartingAtFrame5NumbersItsFramesFrom5) {
    Video v(Path("mjpeg_start5_31x23_12f.avi"));
    ASSERT_NE(v.frames, nullptr);
    EXPECT_EQ(v.info.dwStart, 5u);
    EXPECT_EQ(v.info.dwLength, 12u);
    // With dwStart 5, frame numbers 5 to 16 show pictures 0 to 11. Numbers below 5 or from 17 on
    // give null, and that includes 0.
    for (int n = 5; n < 17; ++n) EXPECT_EQ(v.Shown(n), n - 5) << "frame " << n;
    for (LONG outside : {17, 4, 0}) EXPECT_EQ(AVIStreamGetFrame(v.frames, outside), nullptr) << "frame " << outside;
    EXPECT_EQ(v.Shown(5), 0);
}

TEST(AviStream, TheFrameDecoderOutlivesItsReleasedStream) {
    AVIFileInit();
    PAVISTREAM s = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFileA(&s, Path("mjpeg_32x24_100f.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
              AVIERR_OK);
    PGETFRAME g = AVIStreamGetFrameOpen(s, nullptr);
    ASSERT_NE(g, nullptr);
    // Release returns the remaining reference count. The decoder still holds one reference, so
    // frames can be read after the caller lets the stream go.
    EXPECT_EQ(AVIStreamRelease(s), 1u);  // the decoder's reference is left
    const void* p = AVIStreamGetFrame(g, 57);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FrameShown(p), 57);
    EXPECT_EQ(AVIStreamGetFrameClose(g), AVIERR_OK);
    AVIFileExit();
}

TEST(AviStream, InfoCopiesNoMoreThanAskedFor) {
    Video v(Path("mjpeg_32x24_100f.avi"));
    ASSERT_EQ(v.result, AVIERR_OK);
    AVISTREAMINFOA partial;
    std::memset(&partial, 0x5A, sizeof partial);
    // A size of 8 covers only fccType and fccHandler, so dwFlags keeps the 0x5A fill pattern.
    EXPECT_EQ(AVIStreamInfoA(v.stream, &partial, 8), AVIERR_OK);
    EXPECT_EQ(partial.fccType, streamtypeVIDEO);
    EXPECT_EQ(partial.dwFlags, 0x5A5A5A5Au);
}

}  // namespace
