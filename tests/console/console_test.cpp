// The console on the headless backend: keys and clicks go in through the
// window layer, the clock is moved by hand, and what the singer would see
// is read back from the window's pixels.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <thread>  // std::chrono
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console_driver.h"
#include "console/Layout.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/codepage.h"
#include "platform/headless/headless.h"
#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/xaudio.h"
#include "platform/module.h"
#include "songs/MpkPackage.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

// A runtime folder of our own: the shipped skin and background, and a song
// folder made from the audio and lyrics fixtures.
//   0042: MP3 with lyrics whose header says #0042
//   0005: MP3 with the same lyrics (header #0042, not 0005)
//   0007: MP3 without lyrics
//   0400: a longer MP3 (4 s) without lyrics
//   0100: a package of the GAS 1.1 lyrics and the MP3
//   0006: a text file named .mp3, with good lyrics
//   0008: a package cut short
struct RuntimeFolder {
    fs::path root;
    fs::path noVideo;
    fs::path noSkin;

    RuntimeFolder() {
        root = fs::temp_directory_path() / ("console_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        const fs::path audio = fs::path(SOBREL_TEST_DATA) / "audio";
        const fs::path lyrics = fs::path(SOBREL_TEST_DATA) / "lyrics";
        fs::create_directories(root / "songs");
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / "ZZ_0042.mp3");
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0042.gas");
        fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / "ZZ_0005.mp3");
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0005.gas");
        fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / "ZZ_0007.mp3");
        fs::copy_file(audio / "tone440_mono_4s.mp3", root / "songs" / "ZZ_0400.mp3");
        // Broken songs: a text file named .mp3 with good lyrics, and a
        // package cut short.
        fs::copy_file(audio / "text_named.mp3", root / "songs" / "ZZ_0006.mp3");
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0006.gas");
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
        const std::string cwd = fs::current_path();
        fs::current_path(root);
        EXPECT_EQ(PackMpkFile("songs\\ZZ_0100.mpk", "songs\\ZZ_0042.mp3",
                              (lyrics / "spring11.gas").string().c_str()),
                  MpkStatus::ok);
        fs::current_path(cwd);
        fs::copy_file(root / "songs" / "ZZ_0100.mpk", root / "songs" / "ZZ_0008.mpk");
        fs::resize_file(root / "songs" / "ZZ_0008.mpk", 300);

        noVideo = root / "novideo";
        fs::create_directories(noVideo / "video");
        fs::create_directory_symlink(runtime / "data", noVideo / "data");
        fs::create_directory_symlink(runtime / "video" / "bmp", noVideo / "video" / "bmp");
        noSkin = root / "noskin";
        fs::create_directories(noSkin);
    }
    ~RuntimeFolder() { fs::remove_all(root); }
};

RuntimeFolder& Folder() {
    static RuntimeFolder folder;
    return folder;
}

// The picture as the window would show it at (x, y), compared pixel by pixel.
::testing::AssertionResult Shows(HWND hwnd, const CImageFile& image, int x, int y) {
    platform::Surface want;
    want.width = image.m_width;
    want.height = image.m_height;
    want.pixels.assign(size_t(want.width) * want.height, 0);
    HDC dc = platform::CreateSurfaceDC(&want, {0, 0}, {0, 0, want.width, want.height});
    StretchDIBits(dc, 0, 0, want.width, want.height, 0, 0, want.width, want.height, image.m_bits, image.m_info,
                  DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    const platform::Surface* win = platform::WindowSurface(hwnd);
    if (!win) return ::testing::AssertionFailure() << "no surface";
    int differ = 0;
    for (int row = 0; row < want.height; ++row)
        for (int col = 0; col < want.width; ++col)
            if ((win->pixels[size_t(y + row) * win->width + x + col] & 0xFFFFFF) !=
                (want.pixels[size_t(row) * want.width + col] & 0xFFFFFF))
                ++differ;
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

// A piece of the board, as the window shows it where nothing is drawn over it.
::testing::AssertionResult ShowsBoard(HWND hwnd, const CImageFile& board, RECT r) {
    platform::Surface want;
    want.width = board.m_width;
    want.height = board.m_height;
    want.pixels.assign(size_t(want.width) * want.height, 0);
    HDC dc = platform::CreateSurfaceDC(&want, {0, 0}, {0, 0, want.width, want.height});
    StretchDIBits(dc, 0, 0, want.width, want.height, 0, 0, want.width, want.height, board.m_bits, board.m_info,
                  DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    const platform::Surface* win = platform::WindowSurface(hwnd);
    int differ = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((win->pixels[size_t(y) * win->width + x] & 0xFFFFFF) != (want.pixels[size_t(y) * want.width + x] & 0xFFFFFF))
                ++differ;
    if (differ) return ::testing::AssertionFailure() << differ << " pixels are not the board's";
    return ::testing::AssertionSuccess();
}

int CountColour(HWND hwnd, RECT r, COLORREF colour) {
    const platform::Surface* win = platform::WindowSurface(hwnd);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((win->pixels[size_t(y) * win->width + x] & 0xFFFFFF) == colour) ++n;
    return n;
}

std::vector<uint32_t> AreaPixels(HWND hwnd, RECT r) {
    const platform::Surface* win = platform::WindowSurface(hwnd);
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(win->pixels[size_t(y) * win->width + x] & 0xFFFFFF);
    return out;
}

class ConsoleTest : public ::testing::Test, public ConsoleDriver {
protected:
    ConsoleTest() : ConsoleDriver(gApp) {}

    void SetUp() override {
        // Each test starts as a first run: no settings from an earlier one
        // but the note of the very first start.
        StartedBefore((Folder().root / "settings.conf").string());
        Start(Folder().root);
    }

    void Start(const fs::path& folder) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(folder);
        OpenConsole();
    }

    void TearDown() override { CloseConsole(); }

    void Reserve(const char* number) {
        Type(number);
        Click(IDC_RESERVE);
    }
    // Dispatches the player's reports (they come from its own thread in real
    // time) until done holds.
    template <class F>
    bool WaitFor(F done, int timeoutMs = 8000) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            Drain();
            if (done()) return true;
            usleep(5000);
        }
        return false;
    }
    bool PanelShows(const char* digits) {
        for (int k = 0; k < 4; ++k) {
            const int glyph = digits[k] == '_' ? BLANK_DIGIT : digits[k] - '0';
            if (!Shows(dlg->m_hWnd, dlg->m_lcdBig[glyph], 235 + 18 * k, 471)) return false;
        }
        return true;
    }
    bool QueueShows(int place, const char* digits) {
        static const POINT at[4] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
        for (int k = 0; k < 4; ++k) {
            const int glyph = digits[k] == '_' ? BLANK_DIGIT : digits[k] - '0';
            if (!Shows(dlg->m_hWnd, dlg->m_lcdSmall[glyph], at[place].x + 9 * k, at[place].y)) return false;
        }
        return true;
    }
    size_t Boxes() const { return hl::Modals().size(); }
    HWND Hwnd() const { return dlg->m_hWnd; }
};

TEST_F(ConsoleTest, StartsInStillModeWithBlankPanelsAndFullVolume) {
    ASSERT_TRUE(dlg->IsStarted());
    EXPECT_TRUE(dlg->m_btnStill.m_bLatched);
    EXPECT_FALSE(dlg->m_btnVideo.m_bLatched);
    EXPECT_EQ(dlg->m_volume, 100);
    EXPECT_TRUE(PanelShows("____"));
    EXPECT_TRUE(Shows(Hwnd(), dlg->m_lcdSmall[12], 407, 502));
    EXPECT_TRUE(Shows(Hwnd(), dlg->m_still, 122, 17));
    EXPECT_EQ(CountColour(Hwnd(), console::kLyricArea, RGB(255, 255, 0)), 0);
    RECT r;
    ::GetWindowRect(Hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 600);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(Hwnd(), IDC_PAUSE)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(Hwnd(), IDC_LYRIC_OFFSET)));
}

TEST_F(ConsoleTest, DigitsScrollInFromTheRightAndTheFifthStartsAfresh) {
    struct Step {
        char key;
        bool keypad;
        const char* panel;
        int counter;
    } steps[] = {
        {'1', false, "___1", 1}, {'2', true, "__12", 2}, {'3', false, "_123", 3},
        {'4', true, "1234", 4},  {'5', false, "___5", 1}, {'6', true, "__56", 2},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].keypad)
            Click(IDC_DIGIT0 + (steps[i].key - '0'));
        else
            Type(std::string(1, steps[i].key).c_str());
        EXPECT_EQ(Digits(dlg->m_entry), steps[i].panel);
        EXPECT_EQ(dlg->m_entryDigits, steps[i].counter);
        EXPECT_TRUE(PanelShows(steps[i].panel));
    }
}

TEST_F(ConsoleTest, PanelRevertsAfterFiveSecondsAndKeepsItsCounter) {
    dlg->m_currentNumber = SongNumber::Of(0, 0, 4, 2);
    Type("12");
    Advance(4500);
    EXPECT_TRUE(PanelShows("__12"));
    Advance(1000);
    EXPECT_TRUE(PanelShows("0042"));
    EXPECT_EQ(dlg->m_entryDigits, 2);
    Type("34");
    EXPECT_TRUE(PanelShows("4234"));
    Type("5");
    EXPECT_TRUE(PanelShows("___5"));
}

TEST_F(ConsoleTest, ReservationOfAMissingSongIsRefusedWithItsMessage) {
    Type("9999");
    const size_t before = Boxes();
    Click(IDC_RESERVE);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(hl::Modals().back().text, "MP3화일이 업습니다");
    EXPECT_EQ(hl::Modals().back().caption, std::string(gApp.m_pszAppName));
    EXPECT_EQ(dlg->m_queue.Count(), 0);
    EXPECT_EQ(dlg->m_entryDigits, 0);
    EXPECT_TRUE(PanelShows("____"));
}

TEST_F(ConsoleTest, QueuePanelShowsOldestFourAndTheMoreGlyphPastFour) {
    const char* numbers[] = {"0042", "0005", "0007", "0100", "0042", "0005"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Reserve(numbers[i]);
        EXPECT_EQ(dlg->m_queue.Count(), i + 1);
        EXPECT_TRUE(Shows(Hwnd(), dlg->m_lcdSmall[i + 1 > 4 ? 11 : 12], 407, 502));
        for (int place = 0; place < 4; ++place)
            EXPECT_TRUE(QueueShows(place, place <= i ? numbers[place] : "____")) << "place " << place;
    }
}

TEST_F(ConsoleTest, EleventhReservationIsIgnoredSilently) {
    for (int i = 0; i < 10; ++i) Reserve("0042");
    ASSERT_EQ(dlg->m_queue.Count(), 10);
    const size_t before = Boxes();
    Reserve("0007");
    EXPECT_EQ(dlg->m_queue.Count(), 10);
    EXPECT_EQ(Boxes(), before);
    EXPECT_EQ(Digits(dlg->m_entry), "0007");  // the keyed number stays on the panel
}

TEST_F(ConsoleTest, CancelRemovesTheOldestCopyOnly) {
    Reserve("0042");
    Reserve("0007");
    Reserve("0042");
    Type("0042");
    Click(IDC_CANCEL_RESERVE);
    ASSERT_EQ(dlg->m_queue.Count(), 2);
    EXPECT_EQ(Digits(dlg->m_queue[0]), "0007");
    EXPECT_EQ(Digits(dlg->m_queue[1]), "0042");
    EXPECT_TRUE(QueueShows(0, "0007"));
    EXPECT_TRUE(QueueShows(1, "0042"));
    EXPECT_TRUE(QueueShows(2, "____"));
    EXPECT_TRUE(PanelShows("____"));
}

TEST_F(ConsoleTest, EnterDoesNothingAndEscCancels) {
    Reserve("0042");
    Type("0042");
    hl::Key(VK_RETURN);
    Drain();
    EXPECT_TRUE(::IsWindowVisible(Hwnd()));
    EXPECT_EQ(dlg->m_queue.Count(), 1);
    EXPECT_EQ(Digits(dlg->m_entry), "0042");
    hl::Key(VK_ESCAPE);
    Drain();
    EXPECT_TRUE(::IsWindowVisible(Hwnd()));
    EXPECT_EQ(dlg->m_queue.Count(), 0);
}

// A second start of the player asks, from its listener's thread, for this
// console: it comes back from the taskbar and to the front.
TEST_F(ConsoleTest, ASecondStartsRaiseRestoresTheConsoleAndBringsItToTheFront) {
    Click(IDC_MINIMIZE);
    ASSERT_TRUE(::IsIconic(Hwnd()));
    const int raises = hl::RaiseCount();
    HWND console = Hwnd();
    std::thread([console] { PostMessageA(console, CKaraokeDlg::WM_RAISE_CONSOLE, 0, 0); }).join();
    Drain();
    EXPECT_FALSE(::IsIconic(Hwnd()));
    EXPECT_EQ(hl::RaiseCount(), raises + 1);
    EXPECT_EQ(::GetActiveWindow(), Hwnd());
    EXPECT_TRUE(PanelShows("____"));  // painted again
}

// Alt+F4 or a taskbar's "close" ends the program as the power button does:
// nothing is cancelled, and the queue with the song playing comes back at
// the next start.
TEST_F(ConsoleTest, WindowManagersCloseQuitsAsPowerDoesAndKeepsTheQueue) {
    Reserve("0042");
    Reserve("0007");
    Reserve("0005");
    Click(IDC_PLAY);  // 0042 plays
    ASSERT_TRUE(dlg->m_bPlaying);
    Type("0007");  // on the panel, as a cancel would take it
    hl::CloseButton(Hwnd());
    Drain();
    EXPECT_FALSE(dlg->m_bPlaying);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_FALSE(RunConsoleTurn(gApp, dlg));
    TearDown();
    std::ifstream file(Folder().root / "settings.conf");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("queue = 0007 0005\n"), std::string::npos) << text;
    EXPECT_NE(text.find("queue.playing = 0042\n"), std::string::npos) << text;
    Start(Folder().root);
    EXPECT_TRUE(QueueShows(0, "0042"));
    EXPECT_TRUE(QueueShows(1, "0007"));
    EXPECT_TRUE(QueueShows(2, "0005"));
}

TEST_F(ConsoleTest, PlayTakesTheOldestReservation) {
    Reserve("0007");
    Reserve("0042");
    Click(IDC_PLAY);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(dlg->m_queue.Count(), 1);
    EXPECT_TRUE(QueueShows(0, "0042"));
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_FALSE(dlg->m_bLyricsLoaded);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
}

TEST_F(ConsoleTest, PlayFromThePanelShowsTheNumberWrittenInTheLyrics) {
    Type("0005");
    Click(IDC_PLAY);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_TRUE(dlg->m_bSongLoaded);
    EXPECT_TRUE(dlg->m_bLyricsLoaded);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0042");
    EXPECT_TRUE(PanelShows("0042"));
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    // The lyric wipe runs in the idle step and reaches the window.
    EXPECT_TRUE(WaitFor([&] {
        dlg->IdleUpdate();
        return dlg->m_lyrics.m_position > 0;
    }));
}

TEST_F(ConsoleTest, PlayAfterOpen) {
    const fs::path songs = Folder().root / "songs";
    struct Case {
        const char* file;
        bool lyrics;
        const char* mp3;
    } cases[] = {
        {"ZZ_0042.mp3", true, "ZZ_0042.mp3"},
        {"ZZ_0100.mpk", true, "temp\\0001.chk"},
        {"ZZ_0007.mp3", false, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        Click(IDC_STOP);
        hl::ScriptFileDialog(true, platform::Utf8ToCp949((songs / cases[i].file).string()));
        Click(IDC_OPEN);
        EXPECT_FALSE(dlg->m_bPlaying);  // opening does not play
        EXPECT_EQ(bool(dlg->m_bLyricsLoaded), cases[i].lyrics);
        EXPECT_EQ(bool(dlg->m_bSongLoaded), cases[i].lyrics);
        if (cases[i].mp3) {
            EXPECT_NE(std::string(dlg->m_mp3Path).find(cases[i].mp3), std::string::npos) << dlg->m_mp3Path;
        }
        Click(IDC_PLAY);
        EXPECT_TRUE(dlg->m_bPlaying);
        if (cases[i].lyrics) {
            EXPECT_TRUE(PanelShows("0042"));
        }
    }
    const platform::FileDialogRequest& request = hl::FileRequests().back();
    EXPECT_EQ(request.defaultExt, "mpk");
    EXPECT_EQ(request.initialDir, "songs\\");
    EXPECT_TRUE(request.mustExist);
}

TEST_F(ConsoleTest, EndOfSongWatchStartsTheNextReservation) {
    Reserve("0042");
    Reserve("0007");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    Advance(5000);
    EXPECT_EQ(dlg->m_queue.Count(), 1);  // still playing: the watch leaves it alone
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state != 1 && dlg->m_pPlayer->m_state != 2; }));
    Advance(5000);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(dlg->m_queue.Count(), 0);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state != 1 && dlg->m_pPlayer->m_state != 2; }));
    Advance(5000);
    EXPECT_FALSE(dlg->m_bPlaying);  // nothing queued: the console stays stopped
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
}

TEST_F(ConsoleTest, VolumeStopsAtItsLimitsAndRedrawsTheBar) {
    const RECT bar{173, 427, 469, 489};
    Click(IDC_VOLUME_UP);
    EXPECT_EQ(dlg->m_volume, 100);
    const int h100 = dlg->m_volumeImage.m_height - 9;
    EXPECT_FALSE(ShowsBoard(Hwnd(), dlg->m_board, {173, 489 - h100, 469, 489}));
    for (int i = 1; i <= 11; ++i) {
        Click(IDC_VOLUME_DOWN);
        EXPECT_EQ(dlg->m_volume, std::max(0, 100 - 10 * i));
    }
    EXPECT_TRUE(ShowsBoard(Hwnd(), dlg->m_board, bar));
    EXPECT_TRUE(PanelShows("____"));  // the panels overlapping the bar come back
    EXPECT_TRUE(Shows(Hwnd(), dlg->m_lcdSmall[12], 407, 502));
    Click(IDC_VOLUME_UP);
    const int h10 = (dlg->m_volumeImage.m_height - 9) * 10 / 100;
    EXPECT_TRUE(ShowsBoard(Hwnd(), dlg->m_board, {173, 427, 469, 489 - h10}));
    EXPECT_FALSE(ShowsBoard(Hwnd(), dlg->m_board, {173, 489 - h10, 469, 489}));
}

TEST_F(ConsoleTest, PauseAndResume) {
    dlg->OnPause();
    EXPECT_FALSE(dlg->m_bPaused);  // nothing plays
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    dlg->OnPause();
    EXPECT_TRUE(dlg->m_bPaused);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 2; }));
    Advance(5000);
    EXPECT_TRUE(dlg->m_bPlaying);  // a paused song is not taken for ended
    Click(IDC_PLAY);
    EXPECT_FALSE(dlg->m_bPaused);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
}

TEST_F(ConsoleTest, PowerWhilePlayingStopsThenQuits) {
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(dlg->m_bPlaying);
    Click(IDC_POWER);
    EXPECT_FALSE(dlg->m_bPlaying);
    EXPECT_FALSE(dlg->m_bSongLoaded);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_FALSE(RunConsoleTurn(gApp, dlg));
}

TEST_F(ConsoleTest, NoLyricsNoteOnRepaintOnlyWhileLyricsAreMissing) {
    const RECT area = console::kLyricArea;
    auto repaint = [&] {
        ::InvalidateRect(Hwnd(), nullptr, TRUE);
        Drain();
    };
    repaint();
    EXPECT_EQ(CountColour(Hwnd(), area, RGB(255, 255, 0)), 0);
    Type("0007");
    Click(IDC_PLAY);
    EXPECT_GT(CountColour(Hwnd(), area, RGB(255, 255, 0)), 100);
    repaint();
    EXPECT_GT(CountColour(Hwnd(), area, RGB(255, 255, 0)), 100);
    Click(IDC_STOP);
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(dlg->m_bLyricsLoaded);
    // The title page comes back instead of the note.
    const auto title = AreaPixels(Hwnd(), area);
    repaint();
    EXPECT_EQ(AreaPixels(Hwnd(), area), title);
}

// Whatever wipes the window (a cover, a minimise and restore, a dialog that
// closes) leaves the lyric area as it was: the title page, a sung line, or
// the no-lyrics note.
TEST_F(ConsoleTest, LyricAreaSurvivesCoverAndMinimise) {
    const RECT area = console::kLyricArea;
    const struct {
        const char* how;
        std::function<void(HWND)> wipe;
    } wipes[] = {
        {"cover", [](HWND w) { ::InvalidateRect(w, nullptr, TRUE); }},
        {"minimise, restored by the window manager",
         [](HWND w) {
             ::ShowWindow(w, SW_MINIMIZE);
             platform::input::Restored(w);
         }},
        {"minimise, restored by the program",
         [](HWND w) {
             ::ShowWindow(w, SW_MINIMIZE);
             ::ShowWindow(w, SW_RESTORE);
         }},
    };
    auto check = [&](const char* state) {
        const auto shown = AreaPixels(Hwnd(), area);
        ASSERT_FALSE(ShowsBoard(Hwnd(), dlg->m_board, area)) << state;
        for (const auto& w : wipes) {
            w.wipe(Hwnd());
            Drain();
            EXPECT_EQ(AreaPixels(Hwnd(), area), shown) << state << ", " << w.how;
        }
    };
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(dlg->m_bLyricsLoaded);
    check("title page");
    // The timeline walked by hand to the middle of the first sung syllable.
    for (int ms = 0; ms < 120000 && !(dlg->m_lyrics.m_curLine >= CGasLyrics::FIRST_LYRIC_LINE &&
                                      dlg->m_lyrics.m_wipeDone > 4);
         ms += 20)
        dlg->m_lyrics.Update(ms);
    ASSERT_GT(dlg->m_lyrics.m_wipeDone, 4);
    check("a line being sung");
    Click(IDC_STOP);
    Type("0007");
    Click(IDC_PLAY);
    ASSERT_FALSE(dlg->m_bLyricsLoaded);
    check("no-lyrics note");
    EXPECT_GT(CountColour(Hwnd(), area, RGB(255, 255, 0)), 100);
}

// What the lyric area shows after any change of it is what a minimise and
// restore bring back: a note that Stop took away stays away, and a row
// cleared for a reservation changes nothing on the window.
TEST_F(ConsoleTest, LyricAreaComesBackAsItWasLastChanged) {
    const RECT area = console::kLyricArea;
    const COLORREF note = RGB(255, 255, 0);
    const struct {
        const char* name;
        std::function<void()> steps;
        int noteShown;  // -1: a title page, whose own colours may be the note's
    } cases[] = {
        {"no lyrics, stopped", [&] { Type("0007"); Click(IDC_PLAY); Click(IDC_STOP); }, false},
        {"no lyrics, stopped, reserved",
         [&] {
             Type("0007");
             Click(IDC_PLAY);
             Click(IDC_STOP);
             Reserve("0042");
         },
         false},
        {"no lyrics, ended by itself",
         [&] {
             Type("0007");
             Click(IDC_PLAY);
             ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state != 1 && dlg->m_pPlayer->m_state != 2; }));
             Advance(CKaraokeDlg::SONG_END_PERIOD_MS);
             ASSERT_FALSE(dlg->m_bPlaying);
         },
         false},
        {"no lyrics, playing", [&] { Type("0007"); Click(IDC_PLAY); }, true},
        {"title page, stopped, reserved",
         [&] {
             Type("0042");
             Click(IDC_PLAY);
             Click(IDC_STOP);
             Reserve("0005");
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseConsole();
        StartedBefore((Folder().root / "settings.conf").string());
        Start(Folder().root);
        c.steps();
        if (c.noteShown >= 0) {
            EXPECT_EQ(CountColour(Hwnd(), area, note) > 100, bool(c.noteShown));
        }
        const auto shown = AreaPixels(Hwnd(), area);
        ::ShowWindow(Hwnd(), SW_MINIMIZE);
        platform::input::Restored(Hwnd());
        Drain();
        EXPECT_TRUE(AreaPixels(Hwnd(), area) == shown);
    }
}

TEST_F(ConsoleTest, VideoFramesComeAtMostEvery33MsAndWrap) {
    Click(IDC_VIDEO);
    ASSERT_TRUE(dlg->m_videoOpen);
    EXPECT_TRUE(dlg->m_btnVideo.m_bLatched);
    EXPECT_FALSE(dlg->m_btnStill.m_bLatched);
    EXPECT_EQ(dlg->IdleDueIn(), 0u);  // the first frame is due at once
    const LONG first = dlg->m_videoFrame;
    dlg->IdleUpdate();
    const LONG afterOne = dlg->m_videoFrame;
    EXPECT_EQ(afterOne, first + 1);
    for (int i = 0; i < 32; ++i) {
        hl::Advance(1);
        dlg->IdleUpdate();
        dlg->IdleUpdate();
    }
    EXPECT_EQ(dlg->m_videoFrame, afterOne);
    hl::Advance(1);
    dlg->IdleUpdate();
    EXPECT_EQ(dlg->m_videoFrame, afterOne + 1);

    const LONG end = dlg->m_videoFrameEnd;
    EXPECT_EQ(end, 90);
    dlg->m_videoFrame = end - 1;
    hl::Advance(33);
    dlg->IdleUpdate();
    EXPECT_EQ(dlg->m_videoFrame, 0);

    Click(IDC_STILL);
    EXPECT_TRUE(dlg->m_btnStill.m_bLatched);
    EXPECT_TRUE(Shows(Hwnd(), dlg->m_still, 122, 17));
    const LONG frame = dlg->m_videoFrame;
    hl::Advance(100);
    dlg->IdleUpdate();
    EXPECT_EQ(dlg->m_videoFrame, frame);
}

// The background video opens at start, but its decoder (and FFmpeg with
// it) is loaded by the first frame shown.
TEST_F(ConsoleTest, VideoDecoderIsLoadedByTheFirstFrameShown) {
    ASSERT_TRUE(dlg->m_videoOpen);
    EXPECT_FALSE(platform::ModuleLoaded("video"));
    hl::Advance(20000);
    EXPECT_FALSE(platform::ModuleLoaded("video"));
    Click(IDC_VIDEO);
    dlg->IdleUpdate();
    EXPECT_TRUE(platform::ModuleLoaded("video"));
}

TEST_F(ConsoleTest, StillSequenceIsTheSameEveryRun) {
    // The generator is never seeded, so it runs as if seeded with 1.
    TearDown();
    srand(1);
    Start(Folder().root);
    std::vector<int> expected;
    srand(1);
    for (int i = 0; i < 6; ++i) expected.push_back(rand() % 6 + 1);
    srand(1);
    (void)rand();  // the start-up's pick
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        CImageFile want;
        char path[32];
        std::snprintf(path, sizeof path, ".\\video\\bmp\\0%d.bmp", expected[i]);
        ASSERT_TRUE(want.Load(path));
        EXPECT_TRUE(Shows(Hwnd(), want, 122, 17));
        Advance(10000);
    }
}

TEST_F(ConsoleTest, MissingVideoIsReportedAndStillModeStays) {
    TearDown();
    Start(Folder().noVideo);
    ASSERT_TRUE(dlg->IsStarted());
    EXPECT_FALSE(dlg->m_videoOpen);
    const size_t before = Boxes();
    Click(IDC_VIDEO);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(hl::Modals().back().text, ".\\video\\video\\1.avi 화일을 찾을수 없습니다.");
    EXPECT_TRUE(dlg->m_stillMode);
    EXPECT_TRUE(dlg->m_btnStill.m_bLatched);
    EXPECT_FALSE(dlg->m_btnVideo.m_bLatched);
}

TEST_F(ConsoleTest, MissingSkinStopsTheStartWithTheFileNamed) {
    TearDown();
    Start(Folder().noSkin);
    EXPECT_FALSE(dlg->IsStarted());
    EXPECT_EQ(std::string(dlg->MissingFile()), "data\\보드.bmp");
    ASSERT_FALSE(hl::Modals().empty());
    EXPECT_NE(hl::Modals().back().text.find("data\\보드.bmp"), std::string::npos);
    // The application ends with a failure status instead of a dead window.
    TearDown();
    fs::current_path(Folder().noSkin);
    hl::Reset(1000);
    EXPECT_EQ(gApp.Run(), CKaraokeApp::EXIT_STARTUP_FAILED);
}

TEST_F(ConsoleTest, HelpButtonReportsAMissingHelpText) {
    // The folder holds no help text: the editor cannot be started on it.
    const size_t before = Boxes();
    Click(IDC_HELP_BUTTON);
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(hl::Modals().back().text, "The system cannot find                                 the file specified!");
}

TEST_F(ConsoleTest, WindowIsDraggedByTheBoardOnly) {
    auto drag = [&](int x, int y) {
        RECT before, after;
        ::GetWindowRect(Hwnd(), &before);
        hl::MouseMove(before.left + x, before.top + y);
        hl::MouseDown(before.left + x, before.top + y);
        Drain();
        hl::MouseMove(before.left + x + 20, before.top + y + 30);
        hl::MouseUp(before.left + x + 20, before.top + y + 30);
        Drain();
        ::GetWindowRect(Hwnd(), &after);
        return POINT{after.left - before.left, after.top - before.top};
    };
    const POINT board = drag(10, 10);
    EXPECT_EQ(board.x, 20);
    EXPECT_EQ(board.y, 30);
    const POINT button = drag(276 + 20, 566 + 10);  // Play
    EXPECT_EQ(button.x, 0);
    EXPECT_EQ(button.y, 0);
}

// The sound runs on a clock the test moves: a real device would send a new
// position between the second Play and the look at it, and the song goes on
// playing either way.
TEST_F(ConsoleTest, PlayWhileASongWithLyricsPlaysOnlyZeroesThePosition) {
    static std::atomic<int64_t> heardMs{0};
    heardMs = 0;
    xaudio::FakeOutput::Settings held;
    held.now = [] { return xaudio::FakeOutput::Clock::time_point{} + std::chrono::hours(1) + std::chrono::milliseconds(heardMs.load()); };
    xaudio::FakeOutput::Configure(held);
    xaudio::SelectOutputDriver("fake");
    struct Restore {
        ~Restore() {
            xaudio::SelectOutputDriver(nullptr);
            xaudio::FakeOutput::Configure({});
        }
    } restore;

    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    heardMs = 50;  // less than the fake device holds, so it never runs dry
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_positionMs == 50; }));
    Reserve("0007");
    Click(IDC_PLAY);
    EXPECT_EQ(dlg->m_pPlayer->m_positionMs, 0);
    EXPECT_EQ(dlg->m_queue.Count(), 1);  // the queue is not touched
    EXPECT_TRUE(QueueShows(0, "0007"));
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0042");
    EXPECT_TRUE(dlg->m_bPlaying);
    heardMs = 80;  // the song went on from where it was
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_positionMs == 80; }));
}

TEST_F(ConsoleTest, DigitsAfterPlayingAnOpenedSongKeepScrolling) {
    hl::ScriptFileDialog(true, platform::Utf8ToCp949((Folder().root / "songs" / "ZZ_0042.mp3").string()));
    Click(IDC_OPEN);
    EXPECT_EQ(dlg->m_entryDigits, 4);
    Click(IDC_PLAY);
    EXPECT_EQ(dlg->m_entryDigits, 5);
    Type("1");
    EXPECT_TRUE(PanelShows("0421"));  // no fresh start at the fifth digit
    Reserve("");
    EXPECT_EQ(dlg->m_entryDigits, 0);
}

TEST_F(ConsoleTest, PlayOfABlankPanelShowsTheNoteAndTheWatchReturnsToIdle) {
    Click(IDC_PLAY);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_FALSE(dlg->m_bLyricsLoaded);
    EXPECT_GT(CountColour(Hwnd(), console::kLyricArea, RGB(255, 255, 0)), 100);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state != 1 && dlg->m_pPlayer->m_state != 2; }));
    Advance(5000);
    EXPECT_FALSE(dlg->m_bPlaying);
    EXPECT_FALSE(dlg->m_bAutoNext);
}

TEST_F(ConsoleTest, LoopWaitsOnlyWhenNothingMovesOnScreen) {
    struct Case {
        const char* play;  // number played, or none
        bool video;
        DWORD dueAfterStep;  // what the loop may sleep once the idle step ran
    } cases[] = {
        {nullptr, false, INFINITE},
        {"0007", false, INFINITE},  // no lyrics: nothing to wipe
        {"0042", false, INFINITE},  // the next position report wakes the loop
        {nullptr, true, CKaraokeDlg::FRAME_SPACING_MS},
        {"0042", true, CKaraokeDlg::FRAME_SPACING_MS},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Click(IDC_STOP);
        Click(cases[i].video ? IDC_VIDEO : IDC_STILL);
        if (cases[i].play) {
            Type(cases[i].play);
            Click(IDC_PLAY);
            ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
        }
        dlg->IdleUpdate();
        EXPECT_EQ(dlg->IdleDueIn(), cases[i].dueAfterStep);
        if (cases[i].play && cases[i].play[3] == '2') {
            // A new position is due at once.
            dlg->m_pPlayer->m_positionMs += 10;
            EXPECT_EQ(dlg->IdleDueIn(), 0u);
        }
    }
}

// The video's pace on the test clock: the loop draws a frame when one is due
// and otherwise sleeps until the next one (the clock jumps over the wait).
TEST_F(ConsoleTest, LoopSleepsBetweenVideoFrames) {
    Click(IDC_VIDEO);
    ASSERT_TRUE(dlg->m_videoOpen);
    Drain();
    const uint32_t start = hl::Clock();
    const LONG first = dlg->m_videoFrame;
    int turns = 0;
    while (hl::Clock() - start < 1000) {
        const LONG frame = dlg->m_videoFrame;
        const DWORD drawnAt = dlg->m_lastFrameTime;
        ASSERT_TRUE(RunConsoleTurn(gApp, dlg));
        ++turns;
        // The sleep ends when the next frame is due, not later.
        if (dlg->m_videoFrame != frame && turns > 1) {
            EXPECT_EQ(dlg->m_lastFrameTime - drawnAt, CKaraokeDlg::FRAME_SPACING_MS);
        }
    }
    const LONG drawn = dlg->m_videoFrame - first;
    EXPECT_GE(drawn, 1000 / 33 - 1);
    EXPECT_LE(drawn, 1000 / 33 + 1);
    // A frame and a sleep per frame, and the timers that fell due: every
    // turn does something, none spins.
    EXPECT_LE(turns, 2 * drawn + 10);
}

// A song over the stills: the engine's reports (every 10 ms of real time)
// wake the loop; between them it sleeps, and each report reaches the wipe.
TEST_F(ConsoleTest, LoopSleepsWhileASongPlaysAndTheWipeFollowsEachReport) {
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    hl::SetAutoAdvance(false);  // waits last until a report comes
    int turns = 0, steps = 0, lastShown = -1;
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(400) && dlg->m_pPlayer->m_state == 1) {
        MSG msg;
        const bool message = PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_TRUE(RunConsoleTurn(gApp, dlg));
        ++turns;
        // A turn without a message to dispatch leaves the lyrics at the
        // latest position.
        if (!message && dlg->m_pPlayer->m_state == 1) {
            EXPECT_EQ(dlg->m_idlePositionMs, dlg->m_pPlayer->m_positionMs);
        }
        if (dlg->m_idlePositionMs != lastShown) {
            ++steps;
            lastShown = dlg->m_idlePositionMs;
        }
    }
    hl::SetAutoAdvance(true);
    EXPECT_GE(steps, 5);
    // About one message turn and one idle turn per report; a loop that
    // polled would turn thousands of times.
    EXPECT_LT(turns, 8 * steps + 50);
}

}  // namespace

TEST_F(ConsoleTest, SettingsComeBackAtTheNextStart) {
    Click(IDC_VOLUME_DOWN);
    Click(IDC_VOLUME_DOWN);
    Click(IDC_VIDEO);
    RECT r;
    ::GetWindowRect(Hwnd(), &r);
    ::SetWindowPos(Hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    TearDown();

    Start(Folder().root);
    EXPECT_EQ(dlg->m_volume, 80);
    EXPECT_FALSE(dlg->m_stillMode);
    EXPECT_TRUE(dlg->m_btnVideo.m_bLatched);
    EXPECT_FALSE(dlg->m_btnStill.m_bLatched);
    ::GetWindowRect(Hwnd(), &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
}

TEST_F(ConsoleTest, UnusableSettingsKeepTheDefaults) {
    TearDown();
    const std::string cases[] = {
        "volume = 55\nbackground = video\nwindow.x = -5000\nwindow.y = 10\n",  // off-screen, not a step
        "volume = 30\nno equals sign here\n",                                       // damaged
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::ofstream(Folder().noVideo / "settings.conf", std::ios::binary) << text;
        ::testing::internal::CaptureStderr();
        Start(Folder().noVideo);  // no video: the saved video mode cannot be kept
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(dlg->IsStarted());
        EXPECT_EQ(dlg->m_volume, 100);
        EXPECT_TRUE(dlg->m_stillMode);
        EXPECT_TRUE(dlg->m_btnStill.m_bLatched);
        RECT r;
        ::GetWindowRect(Hwnd(), &r);
        EXPECT_GE(r.left, 0);
        TearDown();
    }
    fs::remove(Folder().noVideo / "settings.conf");
    fs::remove(Folder().noVideo / "settings.conf.damaged");
}

// A damaged package never reaches the player: one box of the console's own
// names the song and what is wrong, and once it is closed the queue goes on
// at once. A song the engine cannot open shows the engine's box, one per
// song, and the queue waits while it is up.
TEST_F(ConsoleTest, BrokenSongsShowOneBoxEachAndTheQueueGoesOn) {
    Reserve("0008");  // a package cut short
    Reserve("0006");  // a text file named .mp3
    Reserve("0042");
    const size_t before = Boxes();
    // Each box is read for twelve seconds: the end-of-song watch fires meanwhile.
    hl::ScriptMessageBox(IDOK, 12000);
    hl::ScriptMessageBox(IDOK, 12000);
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return Boxes() == before + 2; }));
    const hl::ModalRecord damaged = hl::Modals()[before], failed = hl::Modals()[before + 1];
    EXPECT_EQ(damaged.caption, std::string(gApp.m_pszAppName));
    EXPECT_EQ(damaged.text.rfind("0008번 노래를 부를 수 없습니다.\n노래 화일이 망가졌습니다: 화일이 중간에 잘렸습니다 (", 0), 0u)
        << damaged.text;
    EXPECT_NE(damaged.text.find("songs\\ZZ_0008.mpk"), std::string::npos) << damaged.text;
    // The next song started as the box closed, not at a later watch.
    EXPECT_LT(failed.shownAt - (damaged.shownAt + 12000), 2000u);
    EXPECT_EQ(failed.text, "Command 7 failed\n[input is not MPEG audio]");
    EXPECT_EQ(failed.caption, "Xaudio Command Failed");
    EXPECT_EQ(dlg->m_queue.Count(), 1);  // held while the box was up
    Advance(100);
    EXPECT_EQ(Boxes(), before + 2);  // the Play after it failed too, silently
    Advance(5000);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0042");
    EXPECT_EQ(Boxes(), before + 2);
}

// Every kind of damage, and a damaged package keyed without the queue or
// opened by hand: one box each, and the console stays as it was.
TEST_F(ConsoleTest, DamagedPackagesAreToldByWhatIsWrong) {
    const fs::path songs = Folder().root / "songs";
    const std::string whole = [&] {
        std::ifstream in(songs / "ZZ_0100.mpk", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    const struct {
        const char* bytes_name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "화일이 비어 있습니다."},
        {"five bytes", whole.substr(0, 5), "화일이 머리 부분에서 잘렸습니다."},
        {"no package", std::string(64, '\x55'), "MPK 노래 화일이 아닙니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes_name);
        std::ofstream(songs / "ZZ_0009.mpk", std::ios::binary | std::ios::trunc) << c.bytes;
        Type("0009");
        size_t before = Boxes();
        Click(IDC_PLAY);
        ASSERT_EQ(Boxes(), before + 1);
        EXPECT_EQ(hl::Modals().back().text,
                  std::string("0009번 노래를 부를 수 없습니다.\n노래 화일이 망가졌습니다: ") + c.reason + "\nsongs\\ZZ_0009.mpk");
        EXPECT_FALSE(dlg->m_bPlaying);
        before = Boxes();
        hl::ScriptFileDialog(true, platform::Utf8ToCp949((songs / "ZZ_0009.mpk").string()));
        Click(IDC_OPEN);
        ASSERT_EQ(Boxes(), before + 2);  // the file dialog, then the box
        EXPECT_EQ(hl::Modals().back().text.rfind("이 노래를 부를 수 없습니다.\n노래 화일이 망가졌습니다: ", 0), 0u);
        EXPECT_FALSE(dlg->m_bSongLoaded);
        Advance(CKaraokeDlg::SONG_END_PERIOD_MS);
        EXPECT_EQ(Boxes(), before + 2);  // no engine box follows
    }
    fs::remove(songs / "ZZ_0009.mpk");
}

// A volume turned down before the first song: the song's first frames
// already carry it (the device's buffer is filled as Play starts, so a
// volume that came only after would be heard late, from full volume down).
TEST_F(ConsoleTest, FirstFramesOfASongCarryTheSetVolume) {
    xaudio::SelectOutputDriver("fake");
    Click(IDC_VOLUME_DOWN);
    Click(IDC_VOLUME_DOWN);
    Reserve("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    EXPECT_FLOAT_EQ(xaudio::FakeOutput::FirstFramesGain(), float(xaudio::VolumeGain(80)));
    xaudio::SelectOutputDriver(nullptr);
}

// The engine answers Play once the sound device is open, and a server can
// be slow to open a stream: an end-of-song watch that comes in between does
// not take the song for ended, and the song plays once the device answers.
TEST_F(ConsoleTest, SlowDeviceOpenIsNotTakenForTheSongsEnd) {
    xaudio::SelectOutputDriver("fake");
    struct Release {
        ~Release() { xaudio::FakeOutput::HoldOpens(false); }
    } release;
    Reserve("0042");
    // The watch runs every 5 s from the console's start; Play goes 1 s before
    // it comes.
    Advance(CKaraokeDlg::SONG_END_PERIOD_MS - 1000);
    xaudio::FakeOutput::HoldOpens(true);
    Click(IDC_PLAY);
    Advance(1500);
    EXPECT_NE(dlg->m_pPlayer->m_state, 1);  // not answered yet
    EXPECT_TRUE(dlg->m_bPlaying);
    xaudio::FakeOutput::HoldOpens(false);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    Advance(CKaraokeDlg::SONG_END_PERIOD_MS);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0042");
    xaudio::SelectOutputDriver(nullptr);
}

// The sound server dies during a song and stays away for the next one: the
// first plays on silently to its end with its position still running and a
// note (not a box, which would stop the lyrics) saying why it is silent; the
// next fails to start with one box, and the queue goes on to a third, which
// plays once the server is back.
TEST_F(ConsoleTest, SoundServerLostMidSongTheQueueGoesOn) {
    xaudio::SelectOutputDriver("fake");
    Reserve("0400");
    Reserve("0005");
    Reserve("0007");
    const size_t before = Boxes();
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1 && dlg->m_pPlayer->m_positionMs >= 100; }));
    xaudio::FakeOutput::SetServerDown(true);
    std::vector<int> positions;
    bool noted = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            positions.push_back(dlg->m_pPlayer->m_positionMs);
            noted = noted || std::string(dlg->m_note) == "소리 장치가 끊겼습니다";
            return dlg->m_pPlayer->m_state != 1 && dlg->m_pPlayer->m_state != 2;
        },
        15000));
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
    EXPECT_GE(positions.back(), 3900);  // it reached its end, not a standstill
    EXPECT_TRUE(noted);
    EXPECT_EQ(Boxes(), before);
    Advance(5000);
    ASSERT_TRUE(WaitFor([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(hl::Modals().back().text, "Command 3 failed\n[no sound output device could be opened]");
    EXPECT_EQ(dlg->m_queue.Count(), 1);  // 0005 was taken
    xaudio::FakeOutput::SetServerDown(false);
    Advance(5000);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_EQ(Boxes(), before + 1);
    xaudio::SelectOutputDriver(nullptr);
}

// A disk that is full when a setting changes: one box for the run, the
// settings file as it was, and the console going on with the new value.
TEST_F(ConsoleTest, SettingsThatCannotBeSavedAreToldOnceAndTheOldFileKept) {
    const fs::path file = Folder().root / "settings.conf";
    Click(IDC_VOLUME_DOWN);
    std::ifstream in(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(before.find("volume = 90"), std::string::npos);
    const size_t boxes = Boxes();
    {
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 16;  // no settings file fits
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Click(IDC_VOLUME_DOWN);
        Click(IDC_VOLUME_DOWN);
        Click(IDC_STILL);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(hl::Modals().back().text.rfind("설정을 저장할 수 없습니다.\n", 0), 0u);
    EXPECT_NE(hl::Modals().back().text.find("이전 설정 화일은 그대로"), std::string::npos);
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    EXPECT_EQ(dlg->m_volume, 70);
    for (const auto& e : fs::directory_iterator(Folder().root))
        EXPECT_EQ(e.path().filename().string().find("settings.conf."), std::string::npos) << e.path();
}

// Song folders on a disk that goes away: one listed folder is missing from
// the start, and another disappears between the reservation and Play. The
// song whose folder went shows one box and the no-lyrics note, and the
// queue goes on to a song of a folder that is still there.
TEST_F(ConsoleTest, SongFolderThatDisappearsShowsOneBoxAndTheQueueGoesOn) {
    const fs::path root = Folder().root;
    const fs::path usb = root / "usb", gone = root / "usb.gone";
    fs::remove_all(usb);
    fs::remove_all(gone);
    fs::create_directories(usb);
    fs::copy_file(root / "songs" / "ZZ_0042.mp3", usb / "ZZ_0301.mp3");
    fs::copy_file(root / "songs" / "ZZ_0042.gas", usb / "ZZ_0301.gas");
    std::ofstream(root / "mpklist.txt", std::ios::binary | std::ios::trunc) << "gone\\\r\nusb\\\r\nsongs\\\r\n";
    CloseConsole();
    Start(root);
    Reserve("0301");
    Reserve("0007");
    ASSERT_EQ(dlg->m_queue.Count(), 2);
    const size_t before = Boxes();
    fs::rename(usb, gone);  // the stick is pulled out
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return Boxes() == before + 1; }));
    EXPECT_EQ(hl::Modals().back().text, "Command 7 failed\n[no input file name given]");
    EXPECT_FALSE(dlg->m_bLyricsLoaded);
    EXPECT_GT(CountColour(Hwnd(), console::kLyricArea, RGB(255, 255, 0)), 0);  // the no-lyrics note
    Advance(5000);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_EQ(dlg->m_queue.Count(), 0);
    EXPECT_EQ(Boxes(), before + 1);
    CloseConsole();
    std::ofstream(root / "mpklist.txt", std::ios::binary | std::ios::trunc) << "songs\\\r\n";
    fs::remove_all(gone);
    Start(root);
}

// The no-lyrics note over a song's title page looks as it does on a fresh
// board: the title and credits are gone first.
TEST_F(ConsoleTest, NoLyricsNoteIsDrawnOnACleanLyricArea) {
    const RECT area = console::kLyricArea;
    auto snapshot = [&] {
        const platform::Surface* win = platform::WindowSurface(Hwnd());
        std::vector<uint32_t> pixels;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) pixels.push_back(win->pixels[size_t(y) * win->width + x] & 0xFFFFFF);
        return pixels;
    };
    Type("0007");
    Click(IDC_PLAY);
    const std::vector<uint32_t> fresh = snapshot();
    Click(IDC_STOP);
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(dlg->m_bLyricsLoaded);
    EXPECT_FALSE(ShowsBoard(Hwnd(), dlg->m_board, area));  // the title page
    Click(IDC_STOP);
    Type("0007");
    Click(IDC_PLAY);
    EXPECT_TRUE(snapshot() == fresh);
}

// `]` and `[` move the lyrics 10 ms later or earlier against the output in
// use, a note shows it for a moment, and the value is kept for that output.
TEST_F(ConsoleTest, LyricDelayKeysStepTenMillisecondsAndAreKeptPerOutput) {
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    dlg->IdleUpdate();
    std::string key = "lyric_delay." + dlg->m_lyricDelayDevice;
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    EXPECT_FALSE(dlg->m_lyricDelayDevice.empty());
    EXPECT_EQ(dlg->m_lyricDelayMs, 0);

    const RECT area = console::kLyricArea;
    const RECT note = {area.right - 130, area.top, area.right, area.top + 30};
    auto pixels = [&] {
        const platform::Surface* win = platform::WindowSurface(Hwnd());
        std::vector<uint32_t> out;
        for (int y = note.top; y < note.bottom; ++y)
            for (int x = note.left; x < note.right; ++x) out.push_back(win->pixels[size_t(y) * win->width + x]);
        return out;
    };
    const auto under = pixels();
    struct Step {
        char key;
        int delay;
    } steps[] = {{']', 10}, {']', 20}, {']', 30}, {'[', 20}};
    for (const Step& s : steps) {
        hl::Char(UINT(s.key));
        Drain();
        EXPECT_EQ(dlg->m_lyricDelayMs, s.delay) << s.key;
    }
    EXPECT_NE(pixels(), under);  // the note shows
    // The position itself is untouched: only the timeline runs behind.
    dlg->IdleUpdate();
    if (dlg->m_pPlayer->m_state == 1) {
        EXPECT_EQ(dlg->m_idlePositionMs, dlg->m_pPlayer->m_positionMs);
    }
    Advance(CKaraokeDlg::NOTE_SHOW_MS + 2 * CKaraokeDlg::HOLD_PERIOD_MS);
    EXPECT_EQ(pixels(), under);  // the note is gone and what was under it is back

    // Never past two seconds either way.
    for (int i = 0; i < 250; ++i) hl::Char(']');
    Drain();
    EXPECT_EQ(dlg->m_lyricDelayMs, CKaraokeDlg::LYRIC_DELAY_LIMIT_MS);

    TearDown();
    std::ifstream file(Folder().root / "settings.conf");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(key + " = 2000"), std::string::npos) << text;
    Start(Folder().root);
    Type("0042");
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    dlg->IdleUpdate();
    EXPECT_EQ(dlg->m_lyricDelayMs, CKaraokeDlg::LYRIC_DELAY_LIMIT_MS);
}
