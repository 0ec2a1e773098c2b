// The console on a high-density desktop: twice the size on the screen, the
// skin crisp, and a click lands on the button under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "console_driver.h"
#include "console/Layout.h"
#include "platform/displays.h"

namespace fs = std::filesystem;

namespace {

CKaraokeApp gApp;

// The shipped skin and background in a folder of this run.
struct Runtime {
    fs::path root = fs::temp_directory_path() / ("console_scale_test_" + std::to_string(getpid()));
    Runtime() {
        fs::remove_all(root);
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / "data", root / "data");
        fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / "video", root / "video");
    }
    ~Runtime() { fs::remove_all(root); }
};

class ConsoleAtTwice : public ::testing::Test, public ConsoleDriver {
protected:
    Runtime runtime;
    std::string cwd = fs::current_path();
    ConsoleAtTwice() : ConsoleDriver(gApp) {}
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(runtime.root);
        platform::headless::Reset(100000);
        platform::SetUiScale(2);
        RegisterConsoleTemplate();
        dlg = new CKaraokeDlg;
        dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
        dlg->ShowWindow(SW_SHOW);
        Drain();
    }
    void TearDown() override {
        CloseConsole();
        fs::current_path(cwd);
    }
    // A press and release at a point of the screen, in device pixels.
    void ClickAt(int x, int y) {
        platform::headless::MouseMove(x, y);
        platform::headless::MouseDown(x, y);
        platform::headless::MouseUp(x, y);
        Drain();
    }
};

}  // namespace

TEST_F(ConsoleAtTwice, KeepsItsSizeAndDrawsTheBoardCrisp) {
    ASSERT_TRUE(dlg->IsStarted());
    RECT r;
    GetWindowRect(dlg->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, console::kWindowWidth);
    const platform::Surface* s = platform::WindowSurface(dlg->m_hWnd);
    ASSERT_EQ(s->width, 2 * console::kWindowWidth);
    ASSERT_EQ(s->height, 2 * console::kWindowHeight);
    // A corner of the board nothing is drawn over: each of its pixels a block.
    platform::Surface board(console::kWindowWidth, console::kWindowHeight);
    HDC dc = platform::CreateSurfaceDC(&board, {0, 0}, {0, 0, board.width, board.height});
    StretchDIBits(dc, 0, 0, dlg->m_board.m_width, dlg->m_board.m_height, 0, 0, dlg->m_board.m_width,
                  dlg->m_board.m_height, dlg->m_board.m_bits, dlg->m_board.m_info, DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    int differ = 0;
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 100; ++x)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) differ += s->At(2 * x + i, 2 * y + j) != board.At(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(ConsoleAtTwice, AClickOnAButtonPressesIt) {
    ASSERT_TRUE(dlg->IsStarted());
    RECT one;
    GetWindowRect(GetDlgItem(dlg->m_hWnd, IDC_DIGIT0 + 1), &one);
    const POINT centre{(one.left + one.right) / 2, (one.top + one.bottom) / 2};
    // Where the button is in the console's own pixels there is only the
    // background picture on the screen: no press.
    ClickAt(centre.x, centre.y);
    EXPECT_EQ(Digits(dlg->m_entry), "____");
    ClickAt(2 * centre.x, 2 * centre.y);
    EXPECT_EQ(Digits(dlg->m_entry), "___1");
    ClickAt(2 * one.left + 1, 2 * one.bottom - 1);  // the button's last device row
    EXPECT_EQ(Digits(dlg->m_entry), "__11");
}

// The scale comes from the setting, else from the desktop, and never makes
// the console larger than the screen.
TEST_F(ConsoleAtTwice, ScaleFromTheSettingOrTheDesktop) {
    const struct {
        const char* setting;  // settings.conf line, or null
        const char* gdkScale; // GDK_SCALE, or null
        RECT display;
        int scale;
    } cases[] = {
        {"scale = 2\n", nullptr, {0, 0, 2560, 1440}, 2},
        {"scale = 2\n", "3", {0, 0, 3840, 2160}, 2},  // the setting wins
        {"scale = 3\n", nullptr, {0, 0, 2560, 1440}, 2},  // three would not fit
        {"scale = 2\n", nullptr, {0, 0, 1920, 1080}, 1},
        {nullptr, "2", {0, 0, 3840, 2160}, 2},
        {nullptr, nullptr, {0, 0, 3840, 2160}, 1},
        {"scale = many\n", nullptr, {0, 0, 3840, 2160}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        fs::remove("settings.conf");
        if (c.setting) {
            FILE* f = std::fopen("settings.conf", "wb");
            std::fputs(c.setting, f);
            std::fclose(f);
        }
        if (c.gdkScale) setenv("GDK_SCALE", c.gdkScale, 1);
        else unsetenv("GDK_SCALE");
        platform::headless::SetDisplays({c.display});
        EXPECT_EQ(ConsoleScale(), c.scale) << i;
    }
    unsetenv("GDK_SCALE");
    fs::remove("settings.conf");
}
