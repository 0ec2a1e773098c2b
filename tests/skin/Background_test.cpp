// The background on the headless backend: stills and video frames read back
// from the window's pixels, frame pacing on the test clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/headless/headless.h"
#include "skin/Background.h"

namespace hl = platform::headless;
namespace fs = std::filesystem;

namespace {

constexpr COLORREF kUntouched = RGB(1, 2, 3);
constexpr int kX = CBackground::BACKGROUND_X, kY = CBackground::BACKGROUND_Y;

class Console : public CDialog, public CBackground {};

// Runs the test inside a folder: the runtime folder, or a scratch folder
// holding one AVI fixture as "video\video\1.avi".
class BackgroundTest : public ::testing::Test {
protected:
    platform::DialogTemplate tmpl;
    Console dlg;
    std::string oldCwd;
    fs::path scratch;

    void SetUp() override {
        oldCwd = fs::current_path().string();
        hl::Reset(1000);
        tmpl.style = WS_POPUP;
        tmpl.cx = 100;
        tmpl.cy = 100;
        ASSERT_TRUE(dlg.CreateIndirect(&tmpl));
        dlg.SetWindowPos(nullptr, 0, 0, 640, 600, SWP_NOMOVE | SWP_NOZORDER);
        dlg.ShowWindow(SW_SHOW);
        hl::Pump();
        dlg.SetBackgroundOwner(&dlg);
        Fill(kUntouched);
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        if (!scratch.empty()) fs::remove_all(scratch);
    }
    void InRuntime() { fs::current_path(SOBREL_RUNTIME_DIR); }
    void InScratchWithVideo(const char* fixture) {
        scratch = fs::temp_directory_path() /
                  ("skin_bg_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch);
        fs::create_directories(scratch / "video" / "video");
        if (fixture)
            fs::copy_file(std::string(SOBREL_TEST_DATA) + "/platform/avi/" + fixture, scratch / "video/video/1.avi");
        fs::current_path(scratch);
    }

    void Fill(COLORREF c) {
        platform::Surface* s = platform::WindowSurface(dlg.m_hWnd);
        std::fill(s->pixels.begin(), s->pixels.end(), c);
    }
    COLORREF Pixel(int x, int y) { return platform::WindowSurface(dlg.m_hWnd)->At(x, y); }

    // The fixtures' frame i has a 16 x 16 block at its top-left of colour
    // R = 40 + 20 * (i % 10), G = 40 + 20 * (i / 10) (lossy, so rounded), rows
    // from 16 down blue. -1 when the block is not there.
    int ShownFrame() {
        COLORREF c = Pixel(kX + 8, kY + 8);
        int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (std::abs(b - 128) > 12 || r < 30 || g < 30) return -1;
        EXPECT_GT(GetBValue(Pixel(kX + 8, kY + 20)), 180) << "frame drawn upside down?";
        return (r - 40 + 10) / 20 + 10 * ((g - 40 + 10) / 20);
    }
};

// The colour of a 24-bit bottom-up picture at (x, y) from its top.
COLORREF PictureAt(const CImageFile& img, int x, int y) {
    const int stride = (int(img.m_width) * 3 + 3) & ~3;
    const BYTE* p = img.m_bits + size_t(img.m_height - 1 - y) * stride + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
}

TEST_F(BackgroundTest, StillIsDrawnAtItsPlaceAtItsOwnSize) {
    InRuntime();
    dlg.LoadRandomStill();
    ASSERT_NE(dlg.m_still.m_bits, nullptr);
    ASSERT_EQ(dlg.m_still.m_bitCount, 24);
    const int w = dlg.m_still.m_width, h = dlg.m_still.m_height;
    dlg.m_stillMode = 1;
    dlg.DrawBackground();
    struct Point {
        int x, y;
    } inside[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 3}};
    for (const Point& p : inside)
        EXPECT_EQ(Pixel(kX + p.x, kY + p.y), PictureAt(dlg.m_still, p.x, p.y)) << p.x << "," << p.y;
    Point outside[] = {{kX - 1, kY}, {kX, kY - 1}, {kX + w, kY + h - 1}, {kX + w - 1, kY + h}};
    for (const Point& p : outside) EXPECT_EQ(Pixel(p.x, p.y), kUntouched) << p.x << "," << p.y;
}

TEST_F(BackgroundTest, StillSequenceIsTheSameInEveryRun) {
    InRuntime();
    CImageFile stills[6];
    for (int n = 1; n <= 6; ++n) ASSERT_TRUE(stills[n - 1].Load((".\\video\\bmp\\0" + std::to_string(n) + ".bmp").c_str()));
    auto which = [&] {
        for (int n = 1; n <= 6; ++n)
            if (stills[n - 1].m_width == dlg.m_still.m_width && stills[n - 1].m_height == dlg.m_still.m_height &&
                std::memcmp(stills[n - 1].m_bits, dlg.m_still.m_bits, size_t(dlg.m_still.m_info->bmiHeader.biSizeImage)) == 0)
                return n;
        return 0;
    };
    // The C runtime's generator as it stands before any seeding (the C
    // standard makes that seed 1); other tests of this program may have
    // drawn from it already.
    srand(1);
    const int expected[] = {2, 5, 4, 2, 6, 2, 5, 1};
    for (size_t i = 0; i < std::size(expected); ++i) {
        dlg.LoadRandomStill();
        EXPECT_EQ(which(), expected[i]) << "pick " << i;
    }
}

TEST_F(BackgroundTest, MissingStillThrowsTheFileErrorAndKeepsThePrevious) {
    InScratchWithVideo(nullptr);
    bool thrown = false;
    try {
        dlg.LoadRandomStill();
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(dlg.m_still.m_bits, nullptr);
    dlg.DrawBackground();  // nothing to draw, and no crash
    EXPECT_EQ(Pixel(kX, kY), kUntouched);
}

TEST_F(BackgroundTest, VideoFramesComeInTurnAndWrapAfterTheLast) {
    InScratchWithVideo("mjpeg_32x24_100f.avi");
    dlg.OpenVideo();
    ASSERT_TRUE(dlg.m_videoOpen);
    EXPECT_EQ(dlg.m_videoFrame, 0);
    EXPECT_EQ(dlg.m_videoFrameEnd, 100);
    EXPECT_EQ(dlg.m_videoWidth, 32);
    EXPECT_EQ(dlg.m_videoHeight, 24);
    dlg.m_stillMode = 0;
    for (int i = 0; i <= 100; ++i) {
        dlg.DrawBackground();
        ASSERT_EQ(ShownFrame(), i % 100) << "drawing " << i;
    }
    EXPECT_EQ(dlg.m_videoFrame, 1);
    EXPECT_EQ(Pixel(kX + 32, kY), kUntouched);  // at the frame's own size
    EXPECT_EQ(Pixel(kX, kY + 24), kUntouched);
}

TEST_F(BackgroundTest, ShippedVideoLoopsOverItsNinetyFrames) {
    InRuntime();
    dlg.OpenVideo();
    ASSERT_TRUE(dlg.m_videoOpen);
    EXPECT_EQ(dlg.m_videoFrame, 0);
    EXPECT_EQ(dlg.m_videoFrameEnd, 90);
    EXPECT_GT(dlg.m_videoWidth, 0);
    EXPECT_GT(dlg.m_videoHeight, 0);
    dlg.m_stillMode = 0;
    for (int i = 0; i < 90; ++i) {
        Fill(kUntouched);
        dlg.DrawBackground();
        ASSERT_NE(Pixel(kX + dlg.m_videoWidth / 2, kY + dlg.m_videoHeight / 2), kUntouched) << "frame " << i;
    }
    EXPECT_EQ(dlg.m_videoFrame, 0);
}

TEST_F(BackgroundTest, StreamStartingAtFrameFiveLoopsOverItsOwnFrames) {
    // Its 12 frames are numbered 5 to 16; numbers below 5 hold no frame, so
    // the loop runs from 5 round to 5 again.
    InScratchWithVideo("mjpeg_start5_31x23_12f.avi");
    dlg.OpenVideo();
    ASSERT_TRUE(dlg.m_videoOpen);
    EXPECT_EQ(dlg.m_videoFrame, 5);
    dlg.m_stillMode = 0;
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(dlg.m_videoFrame, 5 + i % 12) << "drawing " << i;
        dlg.DrawBackground();
        ASSERT_EQ(ShownFrame(), i % 12) << "drawing " << i;
    }
}

TEST_F(BackgroundTest, UndecodableFrameDrawsNothingAndTheLoopMovesOn) {
    InScratchWithVideo("mjpeg_frame7_zeroed.avi");
    dlg.OpenVideo();
    ASSERT_TRUE(dlg.m_videoOpen);
    dlg.m_stillMode = 0;
    const int shown[] = {0, 1, 2, 3, 4, 5, 6, 6, 8, 9};
    for (size_t i = 0; i < std::size(shown); ++i) {
        dlg.DrawBackground();
        EXPECT_EQ(ShownFrame(), shown[i]) << "drawing " << i;
    }
    EXPECT_EQ(dlg.m_videoFrame, 10);
}

TEST_F(BackgroundTest, MissingVideoLeavesItClosedAndDrawsNothing) {
    InScratchWithVideo(nullptr);
    dlg.OpenVideo();
    EXPECT_FALSE(dlg.m_videoOpen);
    dlg.m_stillMode = 0;
    dlg.DrawBackground();
    dlg.IdleBackground();
    EXPECT_EQ(Pixel(kX, kY), kUntouched);
}

TEST_F(BackgroundTest, IdleDrawsAtMostOneFramePer33Ms) {
    InScratchWithVideo("mjpeg_32x24_100f.avi");
    dlg.OpenVideo();
    ASSERT_TRUE(dlg.m_videoOpen);
    dlg.m_stillMode = 0;
    struct Step {
        uint32_t clock;
        int passes;  // idle passes at that time
        int frame;   // the counter afterwards
    } steps[] = {
        {1000, 3, 1},  // 1000 ms since the set-up's 0: one frame, however many passes
        {1032, 5, 1},
        {1033, 2, 2},
        {1040, 1, 2},
        {1066, 1, 3},
        {1200, 4, 4},  // a late pass draws one frame, no catching up
        {0xFFFFFFF0u, 1, 5},
        {0x0000000Fu, 3, 5},  // 31 ms across the clock's wrap
        {0x00000011u, 1, 6},  // 33 ms across the wrap
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        hl::SetClock(steps[i].clock);
        for (int p = 0; p < steps[i].passes; ++p) dlg.IdleBackground();
        EXPECT_EQ(dlg.m_videoFrame, steps[i].frame);
        EXPECT_EQ(ShownFrame(), steps[i].frame - 1);
    }
    // Still mode draws nothing on idle.
    dlg.m_stillMode = 1;
    hl::SetClock(0x1000);
    EXPECT_FALSE(dlg.IdleBackground());
    EXPECT_EQ(dlg.m_videoFrame, 6);
}

}  // namespace
