// The microphone on the headless console: F4 and the board's button, the
// volume and echo steppers and their notes, the first start's note, a
// missing microphone, and the score after a song sung into the test's
// microphone (a WAV file handed on as the test's clock moves).
//
// The song plays on the fake sound device, whose clock is the test's: the
// test moves it 20 ms at a time, hands the microphone the same 20 ms of
// the voice, and waits for the engine's position report, which the idle
// step hands to the score. Nothing depends on how fast the machine is.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../kinds/kinds_fixture.h"
#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/FileCapture.h"
#include "audio/MidiInput.h"
#include "audio/xaudio.h"
#include "console/Layout.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "console_driver.h"
#include "platform/codepage.h"
#include "platform/headless/headless.h"
#include "songs/Import.h"
#include "songs/Melody.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;
constexpr long kMicRate = xaudio::Microphone::kRate;
using Status = xaudio::Microphone::Status;

// Eight syllables of 300 ms in two lines (0.5 to 1.7 s and 2.1 to 3.3 s)
// of a 4-second song; pitches around the D above the middle C.
constexpr const char* kUltraStar =
    "#TITLE:Mic song\n#ARTIST:Test\n#MP3:tone.mp3\n#BPM:150\n#GAP:500\n"
    ": 0 3 2 ga\n: 3 3 4 na\n: 6 3 5 da\n: 9 3 7 ra\n- 14\n"
    ": 16 3 9 ma\n: 19 3 7 ba\n: 22 3 5 sa\n: 25 3 4 a\nE\n";

void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
}

void WriteWav(const fs::path& path, const std::vector<int16_t>& samples) {
    std::string s = "RIFF";
    Put(s, uint32_t(36 + samples.size() * 2), 4);
    s += "WAVEfmt ";
    Put(s, 16, 4);
    Put(s, 1, 2);
    Put(s, 1, 2);
    Put(s, uint32_t(kMicRate), 4);
    Put(s, uint32_t(kMicRate * 2), 4);
    Put(s, 2, 2);
    Put(s, 16, 2);
    s += "data";
    Put(s, uint32_t(samples.size() * 2), 4);
    s.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    std::ofstream(path, std::ios::binary) << s;
}

// A voice singing `notes` on time: tones with a few harmonics, 5 s long.
std::vector<int16_t> Sing(const std::vector<songs::MelodyNote>& notes) {
    std::vector<int16_t> sung(size_t(kMicRate) * 5, 0);
    for (const songs::MelodyNote& n : notes) {
        const double f = 440.0 * std::pow(2.0, (n.midi - 69) / 12.0);
        const long from = long(n.startMs) * kMicRate / 1000, to = long(n.endMs) * kMicRate / 1000;
        const long fade = kMicRate / 100;
        for (long i = from; i < to; ++i) {
            const double env = std::min({1.0, double(i - from) / fade, double(to - i) / fade});
            const double w = 2 * M_PI * f * double(i - from) / kMicRate;
            sung[size_t(i)] = int16_t(9000 * env * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w)) / 1.75);
        }
    }
    return sung;
}

// MIDI karaoke: six syllables of 400 ms every 500 ms from 0.5 s, sung by
// channel 1 (D4 up to A4); channel 2 holds a bass under them that matches
// no syllable, and channel 10 a drum on every beat.
constexpr int kKarTicksPerQuarter = 480;  // at 120 per minute: a tick is 500/480 ms
const int kKarKeys[6] = {62, 64, 65, 67, 69, 67};
std::string KarSong() {
    using namespace kinds_test;
    Track t0;
    t0.Tempo(0, 500000);
    Track words;
    words.Text(0, "@KMIDI KARAOKE FILE").Text(0, "@TMic Kar Song");
    const char* syllables[] = {"\\Do ", "re ", "mi ", "/Fa ", "sol ", "fa"};
    Track tune;
    for (int i = 0; i < 6; ++i) {
        const uint64_t at = uint64_t(480 + 480 * i);
        words.Text(at, syllables[i]);
        tune.Note(at, 384, 0, kKarKeys[i]);
        tune.Note(at + 240, 480, 1, 40 + (i % 2) * 3);
        tune.Note(at, 60, 9, 36);
    }
    tune.Note(3600, 240, 1, 40);
    return Smf(1, kKarTicksPerQuarter, {t0, words, tune});
}
std::vector<songs::MelodyNote> KarMelody() {
    std::vector<songs::MelodyNote> notes;
    for (int i = 0; i < 6; ++i) {
        const int at = 480 + 480 * i;
        notes.push_back({at * 500 / kKarTicksPerQuarter, (at + 384) * 500 / kKarTicksPerQuarter, kKarKeys[i]});
    }
    return notes;
}

// A CD+G screen over four seconds of silence: its words are in the picture.
std::string CdgScreen() {
    using namespace kinds_test;
    std::string s = CdgColours(false, {0x000, 0x00F, 0xFF0, 0xF00, 0, 0, 0, 0}) + CdgMemoryPreset(1) + CdgBorderPreset(3);
    while (s.size() < 1200 * 24) s += CdgNothing();
    return s;
}

// The synthesiser of the MIDI song, silent: the score is what the test reads.
class QuietSynth : public xaudio::Synth {
public:
    void Send(uint8_t, uint8_t, uint8_t) override {}
    void Reset() override {}
    void Render(int16_t* out, long frames) override { std::fill(out, out + 2 * frames, int16_t(0)); }
    static int Make(const std::string&, long, std::unique_ptr<xaudio::Synth>& synth, std::string&) {
        synth = std::make_unique<QuietSynth>();
        return 0;
    }
};

// The folder the console runs in:
//   0100: the UltraStar song above, imported (its package keeps the melody)
//   0007: a one-second tone without lyrics, the next song in the queue
//   0200: the MIDI karaoke song above; 0201: an MP3+G song
// and the voices: sung.wav (the melody sung on time), silent.wav,
// kar_sung.wav (the MIDI song's melody sung on time).
struct MicFolder {
    fs::path root;
    std::vector<songs::MelodyNote> melody;
    MicFolder() {
        root = fs::temp_directory_path() / ("mic_console_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        const fs::path audio = fs::path(SOBREL_TEST_DATA) / "audio";
        fs::create_directories(root / "songs");
        fs::create_directories(root / "temp");
        fs::create_directories(root / "source");
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / "ZZ_0007.mp3");
        fs::copy_file(audio / "tone440_mono_4s.mp3", root / "source" / "tone.mp3");
        std::ofstream(root / "source" / "song.txt", std::ios::binary) << kUltraStar;
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
        songs::ImportOptions options;
        options.folder = platform::Utf8ToCp949((root / "songs").string());
        options.start = 100;
        const songs::ImportResult r = songs::ImportSource(platform::Utf8ToCp949((root / "source" / "song.txt").string()), options);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.number, "0100");
        std::string error;
        EXPECT_EQ(songs::ReadPackageMelody(r.package.c_str(), melody, error), songs::MelodyState::ok) << error;

        const std::vector<int16_t> sung = Sing(melody);
        WriteWav(root / "sung.wav", sung);
        WriteWav(root / "silent.wav", std::vector<int16_t>(size_t(kMicRate) * 5, 0));
        std::ofstream(root / "songs" / "ZZ_0200.kar", std::ios::binary) << KarSong();
        WriteWav(root / "kar_sung.wav", Sing(KarMelody()));
        std::ofstream(root / "songs" / "ZZ_0201.cdg", std::ios::binary) << CdgScreen();
        fs::copy_file(audio / "tone440_mono_4s.mp3", root / "songs" / "ZZ_0201.mp3");
    }
    ~MicFolder() { fs::remove_all(root); }
};

MicFolder& TheFolder() {
    static MicFolder folder;
    return folder;
}

// The fake device's clock, moved by the test; read on the engine's thread.
std::atomic<int64_t> g_deviceMs{0};
xaudio::FakeOutput::Clock::time_point DeviceNow() {
    return xaudio::FakeOutput::Clock::time_point{} + std::chrono::milliseconds(g_deviceMs.load());
}

class MicTest : public ::testing::Test, public ConsoleDriver {
protected:
    MicTest() : ConsoleDriver(gApp) {}

    fs::path Settings() const { return TheFolder().root / "settings.conf"; }

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SOBREL_MIC_FILE", (TheFolder().root / "sung.wav").c_str(), 1);
        xaudio::FileCapture::SetManual(true);
        fs::current_path(TheFolder().root);
        StartedBefore(Settings().string());
    }
    void TearDown() override {
        CloseConsole();
        xaudio::FileCapture::SetManual(false);
        unsetenv("SOBREL_MIC_FILE");
        xaudio::SelectOutputDriver(nullptr);
        xaudio::FakeOutput::Configure({});
        xaudio::FakeOutput::Kept();
    }
    void Open() {
        OpenConsole();
        ASSERT_TRUE(dlg->IsStarted());
    }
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
    // The microphone's own thread opens the test's microphone.
    bool Listening() {
        return WaitFor([&] { return dlg->Mic() && dlg->Mic()->GetStatus() == Status::listening; });
    }
    std::string Note() const { return dlg->m_note; }

    // The songs play on the fake device whose clock the test moves.
    void UseTheTestsDevice() {
        g_deviceMs = 3600000;
        xaudio::FakeOutput::Settings s;
        s.now = DeviceNow;
        s.capacityFrames = 48000;
        s.keepWritten = true;
        xaudio::FakeOutput::Configure(s);
        xaudio::SelectOutputDriver("fake");
    }
    // Plays the sung song (0100) with 0007 reserved after it, the voice
    // file starting with the song, up to the song's end and the
    // end-of-song watch that follows it.
    void SingTheSong(bool scoring = true, const char* number = "0100") {
        UseTheTestsDevice();
        Open();
        // With the score off and the voice not in the speakers nothing
        // listens, and the microphone stays closed.
        if (scoring) {
            ASSERT_TRUE(Listening()) << dlg->Mic()->LastError();
        }
        dlg->m_scoreClock = [] { return DeviceNow(); };
        xaudio::FileCapture::SetStart(DeviceNow());
        for (const char* n : {number, "0007"}) {
            Type(n);
            Click(IDC_RESERVE);
        }
        Click(IDC_PLAY);
        ASSERT_TRUE(dlg->m_bLyricsLoaded || dlg->m_bScreenLyrics);
        ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == xaudio::kStatePlaying; }));
        for (int ms = 20; dlg->m_pPlayer->m_state == xaudio::kStatePlaying; ms += 20) {
            ASSERT_LT(ms, 6000) << "the song did not end";
            g_deviceMs += 20;
            xaudio::FileCapture::Pump(kMicRate / 50);
            ASSERT_TRUE(WaitFor([&] {
                return dlg->m_pPlayer->m_positionMs >= ms || dlg->m_pPlayer->m_state != xaudio::kStatePlaying;
            }));
            dlg->IdleUpdate();
        }
        xaudio::FakeOutput::Kept();  // the song's sound; what comes now is the fanfare's
        Advance(CKaraokeDlg::SONG_END_PERIOD_MS);
    }
    // Pixels of the number's colour in the lyric area.
    int ScorePixels() {
        const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
        const RECT r = console::kLyricArea;
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += (win->pixels[size_t(y) * win->width + x] & 0xFFFFFF) == RGB(255, 230, 0);
        return n;
    }
};

TEST_F(MicTest, F4AndTheButtonTurnTheVoiceOnAndOffAndTheSettingsKeepIt) {
    Open();
    EXPECT_FALSE(dlg->Monitoring());
    EXPECT_FALSE(dlg->m_btnMic.m_bLatched);
    Press(VK_F1 + 3);  // F4
    EXPECT_TRUE(dlg->Monitoring());
    EXPECT_TRUE(dlg->m_btnMic.m_bLatched);
    EXPECT_EQ(Note(), "마이크 켜짐");
    EXPECT_EQ(SettingIn(Settings().string(), "mic"), "on");
    ASSERT_TRUE(Listening());
    Click(IDC_MIC);
    EXPECT_FALSE(dlg->Monitoring());
    EXPECT_FALSE(dlg->m_btnMic.m_bLatched);
    EXPECT_EQ(Note(), "마이크 꺼짐");
    EXPECT_EQ(SettingIn(Settings().string(), "mic"), "off");
    // The voice stays in the speakers from one run to the next.
    Click(IDC_MIC);
    CloseConsole();
    Open();
    EXPECT_TRUE(dlg->Monitoring());
    EXPECT_TRUE(dlg->m_btnMic.m_bLatched);
    EXPECT_TRUE(Listening());
}

TEST_F(MicTest, VolumeAndEchoStepWithinTheirLimitsWithANoteAndAreKept) {
    std::ofstream(Settings(), std::ios::binary) << "mic = off\nmic.volume = 9\nmic.echo = 4\n";
    Open();
    EXPECT_EQ(dlg->Mic()->Volume(), 9);
    EXPECT_EQ(dlg->Mic()->EchoLevel(), 4);
    const struct {
        bool key;
        UINT what;  // a key, or a button's id
        int volume, echo;
        const char* note;
    } steps[] = {
        {true, VK_PRIOR, 10, 4, "마이크 10"},   {false, IDC_MIC_VOLUME_UP, 10, 4, "마이크 10"},
        {false, IDC_MIC_VOLUME_DOWN, 9, 4, "마이크 9"}, {true, VK_NEXT, 8, 4, "마이크 8"},
        {true, VK_HOME, 8, 5, "에코 5"},        {false, IDC_ECHO_UP, 8, 5, "에코 5"},
        {false, IDC_ECHO_DOWN, 8, 4, "에코 4"}, {true, VK_END, 8, 3, "에코 3"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].key)
            Press(steps[i].what);
        else
            Click(int(steps[i].what));
        EXPECT_EQ(dlg->Mic()->Volume(), steps[i].volume);
        EXPECT_EQ(dlg->Mic()->EchoLevel(), steps[i].echo);
        EXPECT_EQ(Note(), steps[i].note);
    }
    // Down to the bottom of both: a step past it changes nothing.
    for (int i = 0; i < 12; ++i) Press(VK_NEXT);
    for (int i = 0; i < 7; ++i) Press(VK_END);
    EXPECT_EQ(dlg->Mic()->Volume(), 0);
    EXPECT_EQ(dlg->Mic()->EchoLevel(), 0);
    EXPECT_EQ(SettingIn(Settings().string(), "mic.volume"), "0");
    EXPECT_EQ(SettingIn(Settings().string(), "mic.echo"), "0");
    CloseConsole();
    Open();
    EXPECT_EQ(dlg->Mic()->Volume(), 0);
    EXPECT_EQ(dlg->Mic()->EchoLevel(), 0);
}

// The voice in the speakers can howl: the first start leaves it off and
// says, once, how to turn it on.
TEST_F(MicTest, TheFirstStartSaysOnceHowToTurnTheMicrophoneOn) {
    fs::remove(Settings());
    Open();
    EXPECT_FALSE(dlg->Monitoring());
    EXPECT_EQ(Note(), "마이크는 F4 키로 켭니다");
    EXPECT_EQ(SettingIn(Settings().string(), "mic"), "off");
    Advance(CKaraokeDlg::HOLD_PERIOD_MS);
    const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
    const RECT area = console::kLyricArea;
    int yellow = 0;
    for (int y = area.top; y < area.top + 30; ++y)
        for (int x = area.left; x < area.right; ++x) yellow += (win->pixels[size_t(y) * win->width + x] & 0xFFFFFF) == RGB(255, 255, 0);
    EXPECT_GT(yellow, 100);
    Advance(CKaraokeDlg::MIC_FIRST_NOTE_MS);
    EXPECT_EQ(Note(), "");
    CloseConsole();
    Open();
    EXPECT_EQ(Note(), "");
    Advance(CKaraokeDlg::MIC_PERIOD_MS);
    EXPECT_EQ(Note(), "");
}

// No microphone at all: turning it on says so in a note, never a box, and
// songs play as ever.
TEST_F(MicTest, AMissingMicrophoneIsANoteNotABox) {
    setenv("SOBREL_MIC_FILE", (TheFolder().root / "no such microphone.wav").c_str(), 1);
    Open();
    const size_t boxes = hl::Modals().size();
    Press(VK_F1 + 3);
    EXPECT_TRUE(dlg->Monitoring());
    ASSERT_TRUE(WaitFor([&] {
        Advance(CKaraokeDlg::MIC_PERIOD_MS);
        return Note() == "마이크를 찾을 수 없습니다";
    }));
    EXPECT_EQ(dlg->Mic()->GetStatus(), Status::missing);
    // Once: the microphone's retries say nothing more.
    Advance(CKaraokeDlg::MIC_NOTE_MS + CKaraokeDlg::HOLD_PERIOD_MS);
    EXPECT_EQ(Note(), "");
    usleep(100000);
    Advance(xaudio::Microphone::kRetryMs);
    EXPECT_EQ(Note(), "");
    Type("0007");
    Click(IDC_PLAY);
    EXPECT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == xaudio::kStatePlaying; }));
    EXPECT_EQ(hl::Modals().size(), boxes);
}

// The whole road: a song sung into the microphone ends, its score counts
// up in the lyric area with the fanfare beside it, the comment comes when
// the count is done, and the next reservation starts when the screen ends.
// The imported song's melody is scored too.
TEST_F(MicTest, ASungSongIsScoredThenTheNextSongStarts) {
    SingTheSong();
    EXPECT_FALSE(dlg->m_bPlaying);
    const CKaraokeDlg::ScoreScreen& screen = dlg->ScoreOnScreen();
    ASSERT_TRUE(screen.active);
    EXPECT_TRUE(screen.result.heard);
    EXPECT_GE(screen.result.rhythm, 80);
    EXPECT_GE(screen.result.pitch, 80);  // the package's melody reached the score
    EXPECT_EQ(screen.result.syllables, 8);
    EXPECT_EQ(screen.shown, 0);
    EXPECT_FALSE(screen.commentShown);
    EXPECT_TRUE(dlg->m_fanfare.Playing());
    EXPECT_EQ(dlg->m_queue.Count(), 1);  // the queue waits for the screen

    // The count goes up, never down, and reaches the score when the comment comes.
    int last = 0;
    const int target = screen.result.score;
    for (DWORD t = 0; t < CKaraokeDlg::SCORE_COUNT_MS; t += 250) {
        Advance(250);
        EXPECT_GE(screen.shown, last);
        last = screen.shown;
        if (t + 250 < CKaraokeDlg::SCORE_COUNT_MS) {
            EXPECT_LT(screen.shown, target);
            EXPECT_FALSE(screen.commentShown);
        }
    }
    EXPECT_EQ(screen.shown, target);
    EXPECT_TRUE(screen.commentShown);
    EXPECT_GT(ScorePixels(), 200);  // the number, large
    // The fanfare as shipped, at the song's volume, on a stream of its own.
    std::vector<int16_t> fanfare;
    long rate = 0;
    std::string error;
    ASSERT_TRUE(xaudio::ReadWav(SOBREL_RUNTIME_DIR "/data/fanfare.wav", &fanfare, &rate, &error)) << error;
    std::vector<int16_t> heard;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int16_t> more = xaudio::FakeOutput::Kept();
        heard.insert(heard.end(), more.begin(), more.end());
        return heard.size() >= 40000;
    }));
    const double gain = xaudio::VolumeGain(dlg->m_volume);
    for (size_t i = 0; i < 40000; ++i) ASSERT_NEAR(heard[i], fanfare[i] * gain, 1.0) << i;

    EXPECT_FALSE(dlg->m_bPlaying);
    Advance(CKaraokeDlg::SCORE_SCREEN_MS - CKaraokeDlg::SCORE_COUNT_MS);
    EXPECT_FALSE(screen.active);
    EXPECT_FALSE(dlg->m_fanfare.Playing());
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_EQ(dlg->m_queue.Count(), 0);
}

// The room's screen shows the console's count as it goes, large where the
// score belongs, with the comment when the console's comes; the next song
// takes them away. Every step is compared on the spot: the screen is drawn
// when the console draws its own.
TEST_F(MicTest, TheSingersScreenCountsWithTheConsole) {
    std::ofstream(Settings(), std::ios::binary | std::ios::app) << "screen.open = 1\n";
    SingTheSong();
    ASSERT_TRUE(dlg->m_singerScreen && dlg->m_singerScreen->IsOpen());
    const screen::SingerScreen& room = dlg->m_singerScreen->Screen();
    const CKaraokeDlg::ScoreScreen& console = dlg->ScoreOnScreen();
    ASSERT_TRUE(console.active);
    auto text = [&](const char* slot) {
        const screen::SingerScreen::TextShown* t = room.Text(slot);
        return t ? t->text : std::string("(none)");
    };
    const std::string comment = score::ScoreComment(console.result.score);
    for (DWORD t = 0;; t += 100) {
        SCOPED_TRACE(t);
        EXPECT_EQ(text("score"), std::to_string(console.shown));
        EXPECT_EQ(text("comment"), console.commentShown ? comment : "(none)");
        // The lyric rows stay clear of it.
        EXPECT_EQ(room.Row(0).line, -1);
        EXPECT_EQ(room.Row(1).line, -1);
        if (t >= CKaraokeDlg::SCORE_COUNT_MS + 200) break;
        Advance(100);
    }
    EXPECT_TRUE(console.commentShown);
    EXPECT_EQ(text("score"), std::to_string(console.result.score));
    const screen::ScreenLayout& l = room.Layout();
    const RECT box = room.Text("score")->box;
    EXPECT_GE(box.bottom - box.top, l.rowHeight);  // large: taller than a lyric row
    EXPECT_LE(box.bottom, l.rowTop[0]);

    Advance(CKaraokeDlg::SCORE_SCREEN_MS - CKaraokeDlg::SCORE_COUNT_MS);
    ASSERT_TRUE(dlg->m_bPlaying);  // the next song
    Advance(CKaraokeDlg::SCREEN_POLL_MS);
    dlg->IdleUpdate();
    EXPECT_EQ(text("score"), "(none)");
    EXPECT_EQ(text("comment"), "(none)");
}

// The microphone's notes reach the room's screen as the console's others do.
TEST_F(MicTest, TheMicrophonesNotesReachTheSingersScreen) {
    std::ofstream(Settings(), std::ios::binary | std::ios::app) << "screen.open = 1\nmic.volume = 9\nmic.echo = 4\n";
    setenv("SOBREL_MIC_FILE", (TheFolder().root / "no such microphone.wav").c_str(), 1);
    Open();
    ASSERT_TRUE(dlg->m_singerScreen && dlg->m_singerScreen->IsOpen());
    const screen::SingerScreen& room = dlg->m_singerScreen->Screen();
    auto note = [&] {
        Advance(CKaraokeDlg::SCREEN_POLL_MS);
        dlg->IdleUpdate();
        const screen::SingerScreen::TextShown* t = room.Text("note");
        return t ? t->text : std::string("(none)");
    };
    Press(VK_NEXT);
    EXPECT_EQ(note(), "마이크 8");
    Press(VK_END);
    EXPECT_EQ(note(), "에코 3");
    Press(VK_F1 + 3);
    ASSERT_TRUE(WaitFor([&] {
        Advance(CKaraokeDlg::MIC_PERIOD_MS);
        return Note() == "마이크를 찾을 수 없습니다";
    }));
    EXPECT_EQ(note(), "마이크를 찾을 수 없습니다");
}

// A MIDI karaoke song is scored on pitch against the channel that sings
// its words, not the bass beside it nor the drums.
TEST_F(MicTest, AMidiKaraokeSongIsScoredOnItsMelodyChannel) {
    xaudio::SetSynthMaker(&QuietSynth::Make);
    setenv("SOBREL_MIC_FILE", (TheFolder().root / "kar_sung.wav").c_str(), 1);
    SingTheSong(true, "0200");
    xaudio::SetSynthMaker(nullptr);
    ASSERT_EQ(dlg->m_songNotes.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dlg->m_songNotes[i].midiPitch, kKarKeys[i]) << i;
    const CKaraokeDlg::ScoreScreen& screen = dlg->ScoreOnScreen();
    ASSERT_TRUE(screen.active);
    EXPECT_EQ(screen.result.syllables, 6);
    EXPECT_GE(screen.result.rhythm, 80);
    EXPECT_NE(screen.result.pitch, -1);
    EXPECT_GE(screen.result.pitch, 80);
}

// A song whose words are in its pictures has no syllables to sing on time:
// sung into or not, it ends without a score and the queue goes on.
TEST_F(MicTest, ASongWithItsWordsInItsPicturesGetsNoScore) {
    SingTheSong(true, "0201");
    EXPECT_FALSE(dlg->ScoreOnScreen().active);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
}

TEST_F(MicTest, NoVoiceHeardNoScore) {
    setenv("SOBREL_MIC_FILE", (TheFolder().root / "silent.wav").c_str(), 1);
    SingTheSong();
    EXPECT_FALSE(dlg->ScoreOnScreen().active);
    EXPECT_TRUE(dlg->m_bPlaying);  // the watch went on with the queue at once
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
    EXPECT_FALSE(dlg->m_fanfare.Playing());
}

TEST_F(MicTest, ScoreOffInTheSettingsMeansNoScore) {
    std::ofstream(Settings(), std::ios::binary) << "mic = off\nscore = off\n";
    SingTheSong(false);
    EXPECT_EQ(dlg->Mic()->GetStatus(), Status::off);
    EXPECT_FALSE(dlg->ScoreOnScreen().active);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0007");
}

// Stop on the score screen ends it and the fanfare, and the queue waits as
// after any Stop; Play ends it too and takes the next song at once.
TEST_F(MicTest, StopOrPlayCutTheScoreScreenShort) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop" : "Play");
        CloseConsole();
        StartedBefore(Settings().string());
        SingTheSong();
        ASSERT_TRUE(dlg->ScoreOnScreen().active);
        ASSERT_GT(ScorePixels(), 0);
        Click(stop ? IDC_STOP : IDC_PLAY);
        EXPECT_FALSE(dlg->ScoreOnScreen().active);
        EXPECT_FALSE(dlg->m_fanfare.Playing());
        EXPECT_EQ(ScorePixels(), 0);
        EXPECT_EQ(bool(dlg->m_bPlaying), !stop);
        EXPECT_EQ(dlg->m_queue.Count(), stop ? 1 : 0);
        Advance(CKaraokeDlg::SCORE_SCREEN_MS);
        EXPECT_EQ(bool(dlg->m_bPlaying), !stop);  // nothing goes on by itself after a Stop
        EXPECT_EQ(Digits(dlg->m_currentNumber), stop ? "0100" : "0007");
    }
}

}  // namespace
