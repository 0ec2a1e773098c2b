// The singer's extra controls on the headless console: priority reservation,
// seeking with the lyrics following, the interlude jump, key and tempo.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console_driver.h"
#include "console/Layout.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/SongFinderDlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

constexpr uint32_t REST = CGasLyrics::REST_FLAG;

// A GAS 1.1 file with offset 0 and scale 1: timing values are song times.
std::string Gas11(const std::vector<std::string>& lyrics, const std::vector<uint32_t>& timing) {
    std::vector<std::string> lines = {"#0300", "", "긴 간주", "", "", "작사", "작곡", "노래", ""};
    lines.insert(lines.end(), lyrics.begin(), lyrics.end());
    std::string out("GAS 1.1\0", 8);
    const int32_t offset = 0, n = int32_t(lines.size());
    const double scale = 1.0;
    const uint32_t bytes = uint32_t(timing.size() * 4);
    out.append(reinterpret_cast<const char*>(&offset), 4);
    out.append(reinterpret_cast<const char*>(&scale), 8);
    out.append(reinterpret_cast<const char*>(&n), 4);
    out.append(reinterpret_cast<const char*>(&bytes), 4);
    for (const std::string& l : lines) out.append(l.c_str(), l.size() + 1);
    for (uint32_t t : timing) out.append(reinterpret_cast<const char*>(&t), 4);
    return out;
}

// 0042, 0005, 0007: one-second tones (0042 and 0005 with lyrics);
// 0300: a 50-second demo song with lyrics that open with a 12-second intro
// and hold a 14-second interlude from 15 s.
struct Folder {
    fs::path root;
    Folder() {
        root = fs::temp_directory_path() / ("controls_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        const fs::path audio = fs::path(SOBREL_TEST_DATA) / "audio";
        const fs::path lyrics = fs::path(SOBREL_TEST_DATA) / "lyrics";
        fs::create_directories(root / "songs");
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        for (const char* n : {"0042", "0005", "0007"})
            fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / (std::string("ZZ_") + n + ".mp3"));
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0042.gas");
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0005.gas");
        fs::copy_file(runtime / "mpk" / "ZZ_0002.mp3", root / "songs" / "ZZ_0300.mp3");
        std::ofstream(root / "songs" / "ZZ_0300.gas", std::ios::binary)
            << Gas11({"가나다", "라마@", "바사아", "자차"},
                     {REST | 12000, 12500, 13000, 13500, REST | 14000, 14500, 15000, REST | 29000, 29500, 30000,
                      30500, 31000, 31500});
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
    }
    ~Folder() { fs::remove_all(root); }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

class ControlsTest : public ::testing::Test, public ConsoleDriver {
protected:
    ControlsTest() : ConsoleDriver(gApp) {}

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(TheFolder().root);
        // Each test starts as a first run: no settings or queue kept from
        // another, but the note of the very first start.
        StartedBefore((TheFolder().root / "settings.conf").string());
        Open();
    }
    void Open() {
        OpenConsole();
        ASSERT_TRUE(dlg->IsStarted());
    }
    void TearDown() override { CloseConsole(); }
    void Close() { CloseConsole(); }
    void Press(UINT key) {
        hl::Key(key);
        Drain();
    }
    template <class F>
    bool WaitFor(F done, int timeoutMs = 8000) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            Drain();
            if (done()) return true;
            usleep(5000);
        }
        return false;
    }
    std::vector<std::string> Queue() const {
        std::vector<std::string> q;
        for (int i = 0; i < dlg->m_queue.Count(); ++i) q.push_back(Digits(dlg->m_queue[i]));
        return q;
    }
    // Plays the long song and waits until it sounds.
    void PlayLongSong() {
        Type("0300");
        Click(IDC_PLAY);
        ASSERT_TRUE(dlg->m_bLyricsLoaded);
        ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    }
    // Waits until the engine has answered every seek and reports again.
    bool Settled() {
        return WaitFor([&] {
            dlg->IdleUpdate();
            return dlg->m_pPlayer->m_seeksPending == 0;
        });
    }
    int Position() const { return dlg->m_pPlayer->m_positionMs; }
    int NotePixels() {
        const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
        int n = 0;
        const RECT r = console::kLyricArea;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.right - 130; x < r.right; ++x) n += (win->pixels[size_t(y) * win->width + x] & 0xFFFFFF) == 0;
        return n;
    }
};

TEST_F(ControlsTest, PriorityReservationGoesToTheFrontUnderTheQueuesRules) {
    for (const char* n : {"0042", "0005"}) {
        Type(n);
        Click(IDC_RESERVE);
    }
    Type("0007");
    Press(VK_F1 + 1);  // F2
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0007", "0042", "0005"}));
    EXPECT_EQ(dlg->m_entryDigits, 0);
    // A number without a song is refused with the usual message.
    const size_t boxes = hl::Modals().size();
    Type("9999");
    Press(VK_F1 + 1);
    EXPECT_EQ(hl::Modals().size(), boxes + 1);
    EXPECT_EQ(Queue().size(), 3u);
    // Play takes the one put first.
    Click(IDC_PLAY);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0042", "0005"}));
    // Ten at most: a priority reservation into a full queue changes nothing.
    while (dlg->m_queue.Count() < 10) {
        Type("0005");
        Click(IDC_RESERVE);
    }
    Type("0042");
    Press(VK_F1 + 1);
    EXPECT_EQ(dlg->m_queue.Count(), 10);
    EXPECT_EQ(Queue().front(), "0042");
    EXPECT_EQ(Queue().back(), "0005");
}

TEST_F(ControlsTest, InterludeJumpOnlyDuringALongRest) {
    PlayLongSong();
    // The intro: 12 s of it, so the jump lands 3 s before the singing.
    Press(VK_F1 + 8);  // F9
    EXPECT_NEAR(Position(), 9000, 200);
    ASSERT_TRUE(Settled());
    EXPECT_NEAR(Position(), 9000, 200);
    EXPECT_EQ(dlg->m_lyrics.m_curLine, 9);  // the first page, not the title
    // While singing it does nothing.
    dlg->SeekTo(13200);
    ASSERT_TRUE(Settled());
    const int before = Position();
    Press(VK_F1 + 8);
    EXPECT_EQ(dlg->m_pPlayer->m_seeksPending, 0);
    EXPECT_NEAR(Position(), before, 300);
    // In the interlude after the page it jumps to 26 s, and the lyrics show
    // the next page ahead of its singing.
    dlg->SeekTo(17000);
    ASSERT_TRUE(Settled());
    Press(VK_F1 + 8);
    EXPECT_NEAR(Position(), 26000, 200);
    EXPECT_EQ(dlg->m_lyrics.m_curLine, 11);
    EXPECT_EQ(dlg->m_lyrics.m_bPagePending, 1);  // blank until 3 s before the line
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(WaitFor([&] {
        dlg->IdleUpdate();
        return dlg->m_lyrics.m_bPagePending == 0;
    }));
}

TEST_F(ControlsTest, FastForwardAndRewindMoveFiveSecondsAndTheLyricsFollow) {
    PlayLongSong();
    const struct {
        UINT key;
        int expected;
        int line;
    } steps[] = {
        // 5 s is before half the intro: the title page. Just past 15 s the
        // first page has ended and the second waits for its time.
        {VK_RIGHT, 5000, 0}, {VK_RIGHT, 10000, 9}, {VK_RIGHT, 15000, 11}, {VK_RIGHT, 20000, 11},
        {VK_LEFT, 15000, 11}, {VK_LEFT, 10000, 9},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expected);
        const int from = Position();
        Press(s.key);
        EXPECT_NEAR(Position(), s.expected, 400) << "from " << from;
        EXPECT_EQ(dlg->m_lyrics.m_curLine, s.line);
        ASSERT_TRUE(Settled());
    }
    // Before the start is the start, with the title page.
    Press(VK_LEFT);
    Press(VK_LEFT);
    Press(VK_LEFT);
    EXPECT_LT(Position(), 200);
    EXPECT_EQ(dlg->m_lyrics.m_bTitleShown, 1);
    ASSERT_TRUE(Settled());
    EXPECT_LT(Position(), 400);
}

TEST_F(ControlsTest, HeldFastForwardRepeatsAndItsReleaseAddsNothing) {
    PlayLongSong();
    const int start = Position();
    RECT r;
    ::GetWindowRect(dlg->m_btnFastForward.m_hWnd, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    hl::MouseMove(x, y);
    hl::MouseDown(x, y);
    Drain();
    EXPECT_EQ(dlg->m_pPlayer->m_seeksPending, 0);  // a press alone does not seek
    for (int tick = 0; tick < 3; ++tick) Advance(CKaraokeDlg::HOLD_PERIOD_MS);  // two repeats after the first tick
    const int held = Position();
    EXPECT_GE(held, start + 2 * CKaraokeDlg::SEEK_STEP_MS);
    hl::MouseUp(x, y);
    Drain();
    EXPECT_LT(Position(), held + 1000);  // the release is no extra step
    // A click is one step.
    ASSERT_TRUE(Settled());
    const int before = Position();
    Click(IDC_FAST_FORWARD);
    EXPECT_NEAR(Position(), before + CKaraokeDlg::SEEK_STEP_MS, 400);
}

TEST_F(ControlsTest, KeyAndTempoStepWithinTheirRangesShowANoteAndResetWithANewSong) {
    // Without a song they do nothing, and no box comes up.
    const size_t boxes = hl::Modals().size();
    for (UINT key : {VK_F1 + 4, VK_F1 + 5, VK_F1 + 6, VK_F1 + 7}) Press(key);
    EXPECT_EQ(dlg->m_key, 0);
    EXPECT_EQ(dlg->m_tempo, 100);
    EXPECT_EQ(dlg->m_note[0], 0);
    usleep(100000);
    Drain();
    EXPECT_EQ(hl::Modals().size(), boxes);
    PlayLongSong();
    Press(VK_F1 + 5);  // F6: key up
    Press(VK_F1 + 5);
    EXPECT_EQ(dlg->m_key, 2);
    EXPECT_STREQ(dlg->m_note, "키 +2");
    EXPECT_GT(NotePixels(), 100);
    Press(VK_F1 + 7);  // F8: tempo up
    Press(VK_F1 + 7);
    EXPECT_EQ(dlg->m_tempo, 110);
    EXPECT_STREQ(dlg->m_note, "템포 1.10");
    Advance(CKaraokeDlg::NOTE_SHOW_MS + 2 * CKaraokeDlg::HOLD_PERIOD_MS);
    EXPECT_EQ(dlg->m_note[0], 0);
    EXPECT_LT(NotePixels(), 100);
    // The ends of the ranges hold.
    for (int i = 0; i < 20; ++i) {
        Press(VK_F1 + 4);  // F5: key down
        Press(VK_F1 + 6);  // F7: tempo down
    }
    EXPECT_EQ(dlg->m_key, -6);
    EXPECT_EQ(dlg->m_tempo, 80);
    EXPECT_STREQ(dlg->m_note, "키 -6");  // the last change made
    for (int i = 0; i < 20; ++i) {
        Press(VK_F1 + 5);
        Press(VK_F1 + 7);
    }
    EXPECT_EQ(dlg->m_key, 6);
    EXPECT_EQ(dlg->m_tempo, 120);
    // The song keeps its song-time positions at the changed tempo.
    ASSERT_TRUE(WaitFor([&] { return Position() > 200; }));
    // A new song starts in its own key and tempo.
    Click(IDC_STOP);
    Type("0042");
    Click(IDC_PLAY);
    EXPECT_EQ(dlg->m_key, 0);
    EXPECT_EQ(dlg->m_tempo, 100);
}

TEST_F(ControlsTest, TheQueueAndTheSongPlayingComeBackAfterARestart) {
    struct Case {
        const char* name;
        int ending;  // 0 crash, 1 power button, 2 stop then crash
        std::vector<std::string> expected;
    } cases[] = {
        {"crash", 0, {"0005", "0042", "0007"}},
        {"power", 1, {"0005", "0042", "0007"}},
        {"stopped", 2, {"0042", "0007"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(TheFolder().root / "settings.conf");
        Close();
        Open();
        for (const char* n : {"0005", "0042", "0007"}) {
            Type(n);
            Click(IDC_RESERVE);
        }
        Click(IDC_PLAY);  // 0005 plays
        ASSERT_EQ(Queue(), (std::vector<std::string>{"0042", "0007"}));
        if (c.ending == 1) dlg->OnPower();
        if (c.ending == 2) Click(IDC_STOP);
        Close();
        Open();
        EXPECT_EQ(Queue(), c.expected);
        EXPECT_STREQ(dlg->m_note, c.expected.size() == 3 ? "예약 3곡을 되살렸습니다" : "예약 2곡을 되살렸습니다");
        Advance(CKaraokeDlg::HOLD_PERIOD_MS);  // over the first paint of the window
        EXPECT_GT(NotePixels(), 100);
        EXPECT_FALSE(dlg->m_bPlaying);  // it waits for Play
    }
}

// Whichever way a song is reserved, the order on the panel is the order
// kept in the settings and the order that comes back after the power button
// and a new start.
TEST_F(ControlsTest, EveryWayOfReservingKeepsThePanelsOrderOverARestart) {
    // Acts in the finder once it is up: narrows the list to 0007 by typing.
    auto inFinder = [](std::function<void(HWND dialog, HWND list)> act) {
        hl::ScriptDialog([act](HWND dialog) {
            HWND list = GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST);
            for (char c : std::string("0007")) PostMessageA(list, WM_CHAR, WPARAM(c), 0);
            act(dialog, list);
            PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
        });
    };
    const struct Way {
        const char* name;
        std::function<void()> reserve;  // reserves 0007
        bool first;
    } ways[] = {
        {"typed, 예약", [&] { Type("0007"); Click(IDC_RESERVE); }, false},
        {"keypad, 예약",
         [&] {
             for (int d : {0, 0, 0, 7}) Click(IDC_DIGIT0 + d);
             Click(IDC_RESERVE);
         },
         false},
        {"typed, F2", [&] { Type("0007"); Press(VK_F1 + 1); }, true},
        {"typed, 우선예약", [&] { Type("0007"); Click(IDC_PRIORITY_RESERVE); }, true},
        {"finder, Enter",
         [&] {
             inFinder([](HWND, HWND list) { PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0); });
             Press(VK_F1 + 2);
         },
         false},
        {"finder, Shift+Enter",
         [&] {
             inFinder([](HWND, HWND list) {
                 PostMessageA(list, WM_KEYDOWN, VK_SHIFT, 0);
                 PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
                 PostMessageA(list, WM_KEYUP, VK_SHIFT, 0);
             });
             Press(VK_F1 + 2);
         },
         true},
        {"finder, 예약 button",
         [&] {
             inFinder([](HWND dialog, HWND) {
                 PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
             });
             Click(IDC_FIND_SONG);
         },
         false},
        {"finder, 우선예약 button",
         [&] {
             inFinder([](HWND dialog, HWND) {
                 PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CSongFinderDlg::IDC_FINDER_FIRST, BN_CLICKED),
                              LPARAM(GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_FIRST)));
             });
             Click(IDC_FIND_SONG);
         },
         true},
    };
    const std::string settings = (TheFolder().root / "settings.conf").string();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Close();
        fs::remove(settings);
        Open();
        Type("0042");
        Click(IDC_RESERVE);
        Type("0005");
        Click(IDC_RESERVE);
        way.reserve();
        const std::vector<std::string> shown = SmallPanel();
        const std::vector<std::string> expected =
            way.first ? std::vector<std::string>{"0007", "0042", "0005", "____"}
                      : std::vector<std::string>{"0042", "0005", "0007", "____"};
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(SettingIn(settings, "queue"), expected[0] + " " + expected[1] + " " + expected[2]);
        Click(IDC_POWER);
        Close();
        Open();
        EXPECT_EQ(SmallPanel(), expected);
    }
}

// Who reserved a song (given by a remote) stays with it through Play, the
// power button and a new start; the settings keep it under a key of its own.
TEST_F(ControlsTest, TheSingerOfAReservationIsKeptWithIt) {
    dlg->ReserveNumber(42, false, "Ann");
    dlg->ReserveNumber(5, false, nullptr);
    dlg->ReserveNumber(7, true, "\xB1\xE8 \xC3\xB6");  // 김 철
    Drain();
    EXPECT_EQ(SmallPanel()[0], "0007");
    Click(IDC_PLAY);  // 0007 plays
    const std::string settings = (TheFolder().root / "settings.conf").string();
    EXPECT_EQ(SettingIn(settings, "queue"), "0042 0005");
    EXPECT_EQ(SettingIn(settings, "queue.playing"), "0007");
    EXPECT_EQ(SettingIn(settings, "queue.singers"), "0007=\xEA\xB9\x80%20\xEC\xB2\xA0 0042=Ann 0005=");  // UTF-8 in the file
    Click(IDC_POWER);
    Close();
    Open();
    EXPECT_EQ(SmallPanel(), (std::vector<std::string>{"0007", "0042", "0005", "____"}));
    EXPECT_STREQ(dlg->m_queue.At(0).singer, "\xB1\xE8 \xC3\xB6");
    EXPECT_STREQ(dlg->m_queue.At(1).singer, "Ann");
    EXPECT_STREQ(dlg->m_queue.At(2).singer, "");
}

TEST_F(ControlsTest, AKeptQueueWithDamagedWordsKeepsWhatItCan) {
    Close();
    std::ofstream(TheFolder().root / "settings.conf", std::ios::binary)
        << "queue = 0042 12a4 99999 0007 0005 0005 0005 0005 0005 0005 0005 0005 0005\nqueue.playing = x\n";
    Open();
    ASSERT_EQ(dlg->m_queue.Count(), 10);
    EXPECT_EQ(Queue()[0], "0042");
    EXPECT_EQ(Queue()[1], "0007");
}

TEST_F(ControlsTest, BoardButtonsDoWhatTheirKeysDo) {
    PlayLongSong();
    const struct {
        int id;
        int key, tempo;
    } clicks[] = {
        {IDC_KEY_UP, 1, 100}, {IDC_KEY_UP, 2, 100}, {IDC_KEY_DOWN, 1, 100}, {IDC_TEMPO_UP, 1, 105},
        {IDC_TEMPO_DOWN, 1, 100}, {IDC_TEMPO_DOWN, 1, 95},
    };
    for (const auto& c : clicks) {
        Click(c.id);
        EXPECT_EQ(dlg->m_key, c.key) << c.id;
        EXPECT_EQ(dlg->m_tempo, c.tempo) << c.id;
    }
    Click(IDC_INTERLUDE_JUMP);
    EXPECT_NEAR(Position(), 9000, 200);
    Type("0042");
    Click(IDC_RESERVE);
    Type("0007");
    Click(IDC_PRIORITY_RESERVE);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0007", "0042"}));
    for (int i = 0; i < console::kExtraButtonCount; ++i) {
        const console::ButtonPlace& p = console::kExtraButtonPlaces[i];
        RECT r;
        ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, p.id), &r);
        EXPECT_EQ(r.left, p.x) << p.id;
        EXPECT_EQ(r.top, p.y) << p.id;
        EXPECT_EQ(bool(::IsWindowVisible(::GetDlgItem(dlg->m_hWnd, p.id))), !p.hidden) << p.id;
    }
}

}  // namespace
