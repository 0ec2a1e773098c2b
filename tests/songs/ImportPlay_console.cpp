// An imported song plays in the console as the shipped songs do: the
// package is found by its number, its number shows on the panel, and each
// syllable is coloured while its note sounds (headless window, dummy audio).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../console/console_driver.h"
#include "console/Layout.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/codepage.h"
#include "platform/headless/headless.h"
#include "songs/Import.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

class ImportPlay : public ::testing::Test, public ConsoleDriver {
protected:
    ImportPlay() : ConsoleDriver(gApp) {}
    fs::path root;
    fs::path old;

    void SetUp() override {
        old = fs::current_path();
        root = fs::temp_directory_path() / ("import_play_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / "data", root / "data");
        fs::create_directory_symlink(fs::path(SOBREL_RUNTIME_DIR) / "video", root / "video");
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
        fs::current_path(root);
    }
    void TearDown() override {
        CloseConsole();
        fs::current_path(old);
        fs::remove_all(root);
    }
    // Pixels of the syllable's box that show the sung colour of white text.
    int Sung(int k) {
        const SyllableEntry& e = dlg->m_lyrics.m_syllables[CGasLyrics::FIRST_LYRIC_LINE][k];
        const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
        int n = 0;
        for (int y = 0; y < CGasLyrics::ROW_HEIGHT; ++y)
            for (int x = 0; x < e.width; ++x) {
                const int wx = console::kLyricArea.left + e.x + x, wy = console::kLyricArea.top + e.y + y;
                if ((win->pixels[size_t(wy) * win->width + wx] & 0xFFFFFF) == RGB(0, 204, 51)) ++n;
            }
        return n;
    }
};

TEST_F(ImportPlay, SyllablesColourWhileTheirNotesSound) {
    // 150 BPM: a beat is 100 ms. 가 sounds 300..700 ms, 나 800..1200 ms.
    fs::copy_file(fs::path(SOBREL_TEST_DATA) / "songs" / "tone.mp3", root / "tone.mp3");
    std::ofstream(root / "song.txt", std::ios::binary)
        << "#TITLE:Test\n#ARTIST:Import\n#MP3:tone.mp3\n#BPM:150\n#GAP:300\n"
        << ": 0 4 1 " << reinterpret_cast<const char*>(u8"가") << "\n: 5 4 1 " << reinterpret_cast<const char*>(u8"나")
        << "\n- 10\n: 11 4 1 end\nE\n";
    songs::ImportOptions options;
    options.folder = "songs";
    options.start = 17;
    const songs::ImportResult imported = songs::ImportSource("song.txt", options);
    ASSERT_TRUE(imported.ok) << imported.error;
    ASSERT_EQ(imported.number, "0017");

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    OpenConsole();
    Type("0017");
    Click(IDC_PLAY);
    ASSERT_TRUE(dlg->m_bPlaying);
    ASSERT_TRUE(dlg->m_bLyricsLoaded);
    EXPECT_EQ(dlg->m_currentNumber[4], 7);

    struct Sample {
        int position, first, second;
    };
    std::vector<Sample> samples;
    for (int waited = 0; waited < 8000 && dlg->m_pPlayer->m_positionMs < 1500; waited += 5) {
        Drain();
        if (dlg->m_pPlayer->m_state == 1) {
            dlg->IdleUpdate();
            if (dlg->m_lyrics.m_curLine >= CGasLyrics::FIRST_LYRIC_LINE)
                samples.push_back({dlg->m_lyrics.m_position, Sung(0), Sung(1)});
        }
        usleep(5000);
    }
    ASSERT_GT(samples.size(), 20u);
    const int full = std::max_element(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.first < b.first; })->first;
    EXPECT_GT(full, 10);  // the pure white pixels of one character
    bool partly = false;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.position);
        if (s.position < 300) {
            EXPECT_EQ(s.first, 0);  // before its note
        }
        if (s.position > 300 && s.position < 700 && s.first > 0 && s.first < full) partly = true;
        if (s.position >= 720 && s.position < 1400) {
            EXPECT_EQ(s.first, full);  // after its note
        }
        if (s.position < 800) {
            EXPECT_EQ(s.second, 0);  // the next waits for its own
        }
    }
    EXPECT_TRUE(partly);  // coloured while it sounds, not at once
    EXPECT_GT(samples.back().second, 0);
}

}  // namespace
