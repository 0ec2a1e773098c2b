// The console and the singer's screen: F11 opens it fullscreen on the second
// monitor and closes it, the settings keep where it stood, and it shows
// what the console holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "console_driver.h"
#include "platform/displays.h"
#include "platform/settings.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

const RECT kFirst{0, 0, 1280, 1024}, kSecond{1280, 0, 3200, 1080};

// The shipped skin, background and demo songs in a folder of this run.
struct Runtime {
    fs::path root = fs::temp_directory_path() / ("console_screen_test_" + std::to_string(getpid()));
    Runtime() {
        fs::remove_all(root);
        fs::create_directories(root / "temp");
        for (const char* d : {"data", "video", "mpk"})
            fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / d, root / d);
        std::ofstream(root / "mpklist.txt", std::ios::binary) << ".\\mpk\\\r\n";
    }
    ~Runtime() { fs::remove_all(root); }
};

class SingerScreenOfTheConsole : public ::testing::Test, public ConsoleDriver {
protected:
    Runtime runtime;
    std::string cwd = fs::current_path();
    SingerScreenOfTheConsole() : ConsoleDriver(gApp) {}
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(runtime.root);
        Open();
    }
    void Open() {
        hl::Reset(100000);
        hl::SetDisplays({kFirst, kSecond});
        RegisterConsoleTemplate();
        dlg = new CKaraokeDlg;
        dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
        dlg->ShowWindow(SW_SHOW);
        Drain();
    }
    void Reopen() {
        dlg->DestroyWindow();
        delete dlg;
        dlg = nullptr;
        Open();
    }
    void TearDown() override {
        CloseConsole();
        fs::current_path(cwd);
    }
    std::string Setting(const char* key) {
        platform::Settings s("settings.conf");
        s.Load();
        return s.Get(key);
    }
    screen::ScreenWindow* Screen() { return dlg->m_singerScreen.get(); }
    RECT ScreenRect() {
        RECT r{};
        GetWindowRect(Screen()->Handle(), &r);
        return r;
    }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST_F(SingerScreenOfTheConsole, F11OpensItOnTheSecondMonitorAndClosesIt) {
    EXPECT_EQ(Screen(), nullptr);
    hl::Key(VK_F1 + 10);
    Drain();
    ASSERT_NE(Screen(), nullptr);
    ASSERT_TRUE(Screen()->IsOpen());
    EXPECT_TRUE(Screen()->IsFullscreen());
    EXPECT_TRUE(Same(ScreenRect(), kSecond));
    EXPECT_EQ(GetActiveWindow(), dlg->m_hWnd);  // the operator goes on typing into the console
    EXPECT_EQ(Setting(CKaraokeDlg::KEY_SCREEN_OPEN), "1");
    EXPECT_EQ(Setting(CKaraokeDlg::KEY_SCREEN_DISPLAY), "1");

    hl::Key(VK_F1 + 10);
    Drain();
    EXPECT_FALSE(Screen()->IsOpen());
    EXPECT_EQ(Setting(CKaraokeDlg::KEY_SCREEN_OPEN), "0");
    EXPECT_EQ(platform::TopLevelWindows().size(), 1u);
}

// The board's "노래화면" does what F11 does, and is lit while the screen is
// open, however it was closed.
TEST_F(SingerScreenOfTheConsole, TheBoardsButtonOpensAndClosesItAndIsLitWhileItIsOpen) {
    const CImageFile& lit = dlg->m_btnSingerScreen.m_imgDown;
    ASSERT_EQ(lit.m_width, 42);
    EXPECT_FALSE(ShowsPicture(lit, 56, 566));
    Click(IDC_SINGER_SCREEN);
    ASSERT_NE(Screen(), nullptr);
    ASSERT_TRUE(Screen()->IsOpen());
    EXPECT_TRUE(Same(ScreenRect(), kSecond));
    EXPECT_EQ(GetActiveWindow(), dlg->m_hWnd);
    EXPECT_EQ(Setting(CKaraokeDlg::KEY_SCREEN_OPEN), "1");
    EXPECT_TRUE(ShowsPicture(lit, 56, 566));

    Click(IDC_SINGER_SCREEN);
    EXPECT_FALSE(Screen()->IsOpen());
    EXPECT_EQ(Setting(CKaraokeDlg::KEY_SCREEN_OPEN), "0");
    EXPECT_FALSE(ShowsPicture(lit, 56, 566));

    // F11 opens it, the window manager's close button closes it.
    hl::Key(VK_F1 + 10);
    Drain();
    ASSERT_TRUE(Screen()->IsOpen());
    EXPECT_TRUE(ShowsPicture(lit, 56, 566));
    platform::input::Close(Screen()->Handle());
    Drain();
    EXPECT_FALSE(Screen()->IsOpen());
    EXPECT_FALSE(ShowsPicture(lit, 56, 566));
}

TEST_F(SingerScreenOfTheConsole, ComesBackWhereItStood) {
    hl::Key(VK_F1 + 10);
    Drain();
    ASSERT_TRUE(Screen() && Screen()->IsOpen());
    Screen()->SetFullscreen(false);  // as a double click does
    const RECT windowed = ScreenRect();
    Reopen();
    ASSERT_TRUE(Screen() && Screen()->IsOpen());
    EXPECT_FALSE(Screen()->IsFullscreen());
    EXPECT_TRUE(Same(ScreenRect(), windowed));

    // The TV is gone at the next start: the first monitor takes the screen.
    Screen()->SetFullscreen(true);
    dlg->DestroyWindow();
    delete dlg;
    dlg = nullptr;
    hl::Reset(100000);
    hl::SetDisplays({kFirst});
    RegisterConsoleTemplate();
    dlg = new CKaraokeDlg;
    dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
    Drain();
    ASSERT_TRUE(Screen() && Screen()->IsOpen());
    EXPECT_TRUE(Same(ScreenRect(), kFirst));
}

TEST_F(SingerScreenOfTheConsole, ShowsTheNextReservationWithItsTitle) {
    hl::Key(VK_F1 + 10);
    Drain();
    Type("0002");
    Click(IDC_RESERVE);
    Type("0003");
    Click(IDC_RESERVE);
    hl::Advance(CKaraokeDlg::SCREEN_POLL_MS);
    dlg->IdleUpdate();
    const screen::SingerScreen& s = Screen()->Screen();
    ASSERT_NE(s.Text("banner"), nullptr);
    EXPECT_EQ(s.Text("banner")->text, "다음 곡 0002 도라지 타령");
    ASSERT_NE(s.Text("banner2"), nullptr);
    EXPECT_EQ(s.Text("banner2")->text, "예약 2곡");
    EXPECT_NE(s.Text("prompt"), nullptr);

    // A reservation that says who sings it (the web remote's) names them.
    dlg->ReserveNumber(1, true, "Ann");
    hl::Advance(CKaraokeDlg::SCREEN_POLL_MS);
    dlg->IdleUpdate();
    ASSERT_NE(s.Text("banner"), nullptr);
    EXPECT_EQ(s.Text("banner")->text, "다음 곡 0001 아리랑 (Ann)");
}
