// Songs of the other kinds in the console: MP3+G, a karaoke video and a MIDI
// karaoke song reserved by number and played through the engine on the fake
// sound device, whose clock the test moves; what the picture frame and the
// lyric area show is read back from the window's pixels at known positions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../kinds/kinds_fixture.h"
#include "audio/FakeOutput.h"
#include "audio/MidiInput.h"
#include "audio/xaudio.h"
#include "console/Layout.h"
#include "console_driver.h"
#include "kinds/CdgDecoder.h"
#include "platform/codepage.h"
#include "screen/ScreenWindow.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;
using namespace kinds_test;

namespace {

CKaraokeApp gApp;

const fs::path kAudio = fs::path(SOBREL_TEST_DATA) / "audio";

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Silence of 6 s as a WAV file (8 kHz mono): longer than the title page.
std::string SilentWav() {
    const uint32_t bytes = 6 * 8000 * 2;
    return "RIFF" + Le32(36 + bytes) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) +
           Le16(16) + "data" + Le32(bytes) + std::string(bytes, '\0');
}

// Blue screen with a red border at once, a yellow tile at 1 s (packet 300,
// drawn once it has come whole, at 1003.3 ms), a red one in the packet
// after it (1006.7 ms).
std::string CdgStream() {
    std::string s = CdgColours(false, {0x000, 0x00F, 0xFF0, 0xF00, 0, 0, 0, 0}) + CdgMemoryPreset(1) + CdgBorderPreset(3);
    while (s.size() < 300 * 24) s += CdgNothing();
    s += CdgTile(5, 10, 1, 2, std::vector<uint8_t>(12, 0x3F));
    s += CdgTile(6, 20, 1, 3, std::vector<uint8_t>(12, 0x3F));
    while (s.size() < 1500 * 24) s += CdgNothing();
    return s;
}

// Two lines of lyrics from 0.5 s, a melody on channel 1 and a drum on 10
// with every syllable, for 4 s.
std::string KarSong() {
    Track t0;
    t0.Tempo(0, 500000);
    Track words;
    words.Text(0, "@KMIDI KARAOKE FILE").Text(0, "@TSpring Song").Text(0, "@TThe Singers");
    const char* syllables[] = {"\\Hel", "lo ", "spring ", "/Sing ", "a", "long"};
    for (int i = 0; i < 6; ++i) words.Text(uint64_t(480 + 240 * i), syllables[i]);
    Track tune;
    for (int i = 0; i < 6; ++i) {
        tune.Note(uint64_t(480 + 240 * i), 200, 0, 60 + i);
        tune.Note(uint64_t(480 + 240 * i), 100, 9, 36);
    }
    tune.Note(3600, 200, 0, 72);
    return Smf(1, 480, {t0, words, tune});
}

// Every note-on the synthesiser was given, as channel and key.
class RecordingSynth : public xaudio::Synth {
public:
    static std::vector<std::pair<int, int>>& NotesOn() {
        static std::vector<std::pair<int, int>> notes;
        return notes;
    }
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    void Send(uint8_t status, uint8_t d1, uint8_t d2) override {
        if ((status & 0xF0) != 0x90 || d2 == 0) return;
        std::lock_guard<std::mutex> hold(Lock());
        NotesOn().push_back({status & 0x0F, d1});
    }
    void Reset() override {}
    void Render(int16_t* out, long frames) override { std::fill(out, out + 2 * frames, int16_t(0)); }
    static int Make(const std::string&, long, std::unique_ptr<xaudio::Synth>& synth, std::string&) {
        synth = std::make_unique<RecordingSynth>();
        return 0;
    }
};

// The folder: the shipped skin and background, and a song of each kind.
//   0021 MP3+G (.cdg with its audio and a title file)   0022 video with numbered frames
//   0023 MIDI karaoke                                  0024 MP3+G in a zip
//   0031 empty .cdg   0032 damaged video   0033 video without sound
//   0034 damaged .kar  0035 a zip that reaches outside itself
struct KindsFolder {
    fs::path root;
    KindsFolder() {
        root = fs::temp_directory_path() / ("console_kinds_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        const fs::path songs = root / "songs";
        fs::create_directories(songs);
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        Write(songs / "ZZ_0021.cdg", CdgStream());
        Write(songs / "ZZ_0021.wav", SilentWav());
        Write(songs / "ZZ_0021.title", "Arirang\nFolk Singers\n");
        fs::copy_file(fs::path(SOBREL_TEST_DATA) / "kinds" / "numbered_frames.mkv", songs / "ZZ_0022.mkv");
        Write(songs / "ZZ_0023.kar", KarSong());
        Write(songs / "ZZ_0024.zip", Zip({{"disc/Song.cdg", CdgStream()}, {"disc/Song.wav", SilentWav()}}));
        Write(songs / "ZZ_0031.cdg", "");
        fs::copy_file(kAudio / "tone440_mono_1s.mp3", songs / "ZZ_0031.mp3");
        Write(songs / "ZZ_0032.mp4", std::string(4096, 'x'));
        fs::copy_file(kAudio / "video_silent.mp4", songs / "ZZ_0033.mp4");
        Write(songs / "ZZ_0034.kar", "MThd and nothing else");
        Write(songs / "ZZ_0035.zip", Zip({{"../Song.cdg", CdgStream()}, {"Song.mp3", "x"}}));
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
    }
    ~KindsFolder() { fs::remove_all(root); }
};

KindsFolder& Folder() {
    static KindsFolder folder;
    return folder;
}

// The fake device's clock: held still, moved by the test.
std::atomic<int64_t> gHeardUs{0};

class ConsoleKinds : public ::testing::Test, public ConsoleDriver {
protected:
    ConsoleKinds() : ConsoleDriver(gApp) {}

    void SetUp() override {
        gHeardUs = 0;
        xaudio::FakeOutput::Settings held;
        held.now = [] {
            return xaudio::FakeOutput::Clock::time_point{} + std::chrono::hours(1) +
                   std::chrono::microseconds(gHeardUs.load());
        };
        xaudio::FakeOutput::Configure(held);
        xaudio::SelectOutputDriver("fake");
        xaudio::SetSynthMaker(&RecordingSynth::Make);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::remove(Folder().root / "settings.conf");
        fs::current_path(Folder().root);
        OpenConsole();
    }
    void TearDown() override {
        CloseConsole();
        xaudio::SetSynthMaker(nullptr);
        xaudio::SelectOutputDriver(nullptr);
        xaudio::FakeOutput::Configure({});
    }

    template <class F>
    bool WaitFor(F done, int timeoutMs = 8000) {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            Drain();
            if (done()) return true;
            usleep(2000);
        }
        return false;
    }
    void Play(const char* number) {
        Type(number);
        Click(IDC_RESERVE);
        Click(IDC_PLAY);
        ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    }
    int Position() const { return dlg->m_pPlayer->m_positionMs; }
    // The sound heard up to ms of the song (from where it stands), in steps
    // shorter than the device holds so that it never runs dry; then the
    // console's idle step, as its loop would run it.
    void HearTo(int ms) {
        while (true) {
            const int64_t at = gHeardUs.load() / 1000;
            if (at >= ms) break;
            gHeardUs = std::min<int64_t>(at + 40, ms) * 1000;
            const int want = int(gHeardUs.load() / 10000) * 10;
            ASSERT_TRUE(WaitFor([&] { return Position() >= want; })) << "stuck at " << Position() << " for " << want;
        }
        dlg->IdleUpdate();
    }
    // A seek moves the song; the device then hears on from there.
    void SeekTo(int ms) {
        dlg->SeekTo(ms);
        ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_seeksPending == 0; }));
        dlg->IdleUpdate();
    }
    // 0xRRGGBB of a pixel of the window (which keeps them as COLORREFs).
    uint32_t Pixel(int x, int y) const {
        const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
        const uint32_t c = win->pixels[size_t(y) * win->width + x];
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    std::vector<uint32_t> LyricArea() const {
        std::vector<uint32_t> out;
        const RECT r = console::kLyricArea;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(Pixel(x, y));
        return out;
    }
    // Pixels of the CD+G picture that the window does not show as the
    // decoder draws it at ms, pixel for pixel at (x, y).
    int CdgDifferences(int64_t ms, int x, int y) const {
        kinds::CdgDecoder reference;
        reference.Load(Bytes(CdgStream()));
        reference.RenderTo(ms);
        const std::vector<uint8_t> rgb = reference.Rgb();
        int differ = 0;
        for (int row = 0; row < kinds::CdgDecoder::kHeight; ++row)
            for (int col = 0; col < kinds::CdgDecoder::kWidth; ++col) {
                const uint8_t* p = &rgb[(size_t(row) * kinds::CdgDecoder::kWidth + col) * 3];
                if (Pixel(x + col, y + row) != (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])) ++differ;
            }
        return differ;
    }
    size_t Boxes() const { return hl::Modals().size(); }
};

constexpr int kFrameX = CBackground::BACKGROUND_X, kFrameY = CBackground::BACKGROUND_Y;
// CD+G's 300 x 216 at one to one, centred in the 396 x 290 frame.
constexpr int kCdgX = kFrameX + 48, kCdgY = kFrameY + 37;

// The picture frame shows the CD+G picture pixel for pixel, centred on its
// border colour, as the decoder draws it at the position heard; the lyric
// area shows the title page and then the note that the words are in the
// picture; a seek back brings both back. Loose and zipped, each in a
// console of its own: the test's clock starts again at 0 with each song.
class ConsoleKindsCdg : public ConsoleKinds, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConsoleKindsCdg, CdgSongShowsItsPictureCrispAndTheScreenLyricsNote) {
    gHeardUs = 0;
    Play(GetParam());
    EXPECT_EQ(dlg->SongLengthMs(), 5000);  // the CD+G stream's, standing in for its WAV's
    HearTo(500);
    EXPECT_EQ(CdgDifferences(500, kCdgX, kCdgY), 0);
    EXPECT_EQ(Pixel(kFrameX + 2, kFrameY + 2), 0xFF0000u);  // the border colour around it
    EXPECT_EQ(Pixel(kFrameX + 395, kFrameY + 289), 0xFF0000u);
    const std::vector<uint32_t> titlePage = LyricArea();
    HearTo(1500);
    EXPECT_EQ(CdgDifferences(1500, kCdgX, kCdgY), 0);
    EXPECT_EQ(Pixel(kCdgX + 62, kCdgY + 65), 0xFFFF00u);  // the tile drawn at 1 s
    EXPECT_EQ(LyricArea(), titlePage);
    HearTo(CKaraokeDlg::TITLE_PAGE_MS + 100);
    const std::vector<uint32_t> note = LyricArea();
    EXPECT_NE(note, titlePage);
    EXPECT_GT(std::count(note.begin(), note.end(), 0xFFFF00u), 50);
    SeekTo(300);
    EXPECT_EQ(CdgDifferences(300, kCdgX, kCdgY), 0);
    EXPECT_EQ(Pixel(kCdgX + 62, kCdgY + 65), 0x0000FFu);
    EXPECT_EQ(LyricArea(), titlePage);
    Click(IDC_STOP);
    // The frame goes back to the background.
    EXPECT_NE(Pixel(kFrameX + 2, kFrameY + 2), 0xFF0000u);
}

INSTANTIATE_TEST_SUITE_P(LooseAndZipped, ConsoleKindsCdg, ::testing::Values("0021", "0024"));

// A report says the sound has reached its hundredth, and the sound heard is
// somewhere in the 10 ms after it: the picture shows what is due by the
// middle, so a block due 3.3 ms into the hundredth shows with it, one due
// 6.7 ms in with the next; neither is ever more than 5 ms from its sound.
TEST_F(ConsoleKinds, CdgBlocksShowAsTheMiddleOfTheHundredthHeardIsDue) {
    gHeardUs = 0;
    Play("0021");
    const auto early = [&] { return Pixel(kCdgX + 62, kCdgY + 65); };  // row 5, column 10: 1003.3 ms
    const auto late = [&] { return Pixel(kCdgX + 122, kCdgY + 77); };  // row 6, column 20: 1006.7 ms
    HearTo(990);
    EXPECT_EQ(early(), 0x0000FFu);
    EXPECT_EQ(late(), 0x0000FFu);
    HearTo(1000);
    EXPECT_EQ(early(), 0xFFFF00u);
    EXPECT_EQ(late(), 0x0000FFu);
    HearTo(1010);
    EXPECT_EQ(late(), 0xFF0000u);
}

// Each frame shown is the one of the position the engine reports for the
// sound heard: frame n (grey 8 n) from n x 100 ms, fitted to the frame with
// its aspect kept. Seeks move the picture with the sound.
TEST_F(ConsoleKinds, VideoFrameShownIsTheOneOfThePositionHeard) {
    Play("0022");
    EXPECT_NEAR(dlg->SongLengthMs(), 3000, 30);  // the video's sound, told as it opened
    auto shownFrame = [&] { return int((Pixel(kFrameX + 198, kFrameY + 145) & 0xFF) / 8); };
    for (int ms : {0, 130, 990, 1000, 1740, 2560}) {
        SCOPED_TRACE(ms);
        HearTo(ms);
        ASSERT_EQ(Position(), ms);
        EXPECT_EQ(shownFrame(), ms / 100);
    }
    // 32 x 24 fitted: 386 x 290, five columns of black at each side.
    EXPECT_EQ(Pixel(kFrameX + 2, kFrameY + 145), 0u);
    EXPECT_EQ(Pixel(kFrameX + 6, kFrameY + 145), Pixel(kFrameX + 198, kFrameY + 145));
    SeekTo(700);
    EXPECT_EQ(shownFrame(), 7);
    SeekTo(2200);
    EXPECT_EQ(shownFrame(), 22);
}

// The singer's screen shows a song's own picture whole, never cut: a CD+G
// screen at twice its size (a whole multiple, pixel for pixel) centred on
// its border colour, with no lyric rows of ours over the words in it; a
// video fitted with its aspect kept on black, following the position heard.
class ConsoleKindsOnTheSingersScreen : public ConsoleKinds {
protected:
    void OpenScreen(int width, int height) {
        screen::ScreenPlace place;
        place.fullscreen = false;
        place.windowed = {0, 0, width, height};
        dlg->OpenSingerScreen(place);
        ASSERT_TRUE(dlg->m_singerScreen && dlg->m_singerScreen->IsOpen());
    }
    const platform::Surface& Shown() {
        dlg->UpdateSingerScreen();
        return *platform::WindowSurface(dlg->m_singerScreen->Handle());
    }
    // 0xRRGGBB of a pixel of the screen.
    static uint32_t At(const platform::Surface& s, int x, int y) {
        const uint32_t c = s.At(x, y);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
};

TEST_F(ConsoleKindsOnTheSingersScreen, CdgSongIsShownWholeAtAWholeMultipleOnItsBorderColour) {
    OpenScreen(640, 480);
    Play("0021");
    for (int ms : {500, 1500, CKaraokeDlg::TITLE_PAGE_MS + 100}) {
        SCOPED_TRACE(ms);
        HearTo(ms);
        const platform::Surface& s = Shown();
        ASSERT_EQ(s.width, 640);
        ASSERT_EQ(s.height, 480);
        // 300 x 216 twice over is 600 x 432, at (20, 24).
        kinds::CdgDecoder reference;
        reference.Load(Bytes(CdgStream()));
        reference.RenderTo(ms);
        const std::vector<uint8_t> rgb = reference.Rgb();
        const screen::SingerScreen& screen = dlg->m_singerScreen->Screen();
        // Every pixel but those under the texts laid over it.
        auto underText = [&](int x, int y) {
            for (const auto& t : screen.Texts())
                if (x >= t.box.left && x < t.box.right && y >= t.box.top && y < t.box.bottom) return true;
            return false;
        };
        int differ = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (underText(x, y)) continue;
                uint32_t want = 0xFF0000;  // the border colour around the picture
                if (x >= 20 && x < 620 && y >= 24 && y < 456) {
                    const uint8_t* p = &rgb[(size_t((y - 24) / 2) * kinds::CdgDecoder::kWidth + (x - 20) / 2) * 3];
                    want = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
                if (At(s, x, y) != want) ++differ;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(At(s, 320, 240), 0x0000FFu);
        // The words are in the picture: no rows and no "no lyrics" over it,
        // but the song's number still stands at the top.
        EXPECT_EQ(screen.Row(0).line, -1);
        EXPECT_EQ(screen.Row(1).line, -1);
        EXPECT_EQ(screen.Text("nolyrics"), nullptr);
        ASSERT_NE(screen.Text("banner"), nullptr);
        EXPECT_EQ(screen.Text("banner")->text.substr(0, 4), "0021");
    }
    EXPECT_EQ(At(Shown(), 20 + 124, 24 + 130), 0xFFFF00u);  // the tile drawn at 1 s
    Click(IDC_STOP);
    Drain();
    EXPECT_NE(At(Shown(), 2, 2), 0xFF0000u);  // the background is back
}

TEST_F(ConsoleKindsOnTheSingersScreen, VideoFrameIsFittedOnBlackAndFollowsThePosition) {
    OpenScreen(640, 360);
    Play("0022");
    // 32 x 24 fitted into 640 x 360: 480 x 360 at x = 80.
    for (int ms : {0, 130, 990, 1740, 2560}) {
        SCOPED_TRACE(ms);
        HearTo(ms);
        const platform::Surface& s = Shown();
        EXPECT_EQ(int((At(s, 320, 180) & 0xFF) / 8), ms / 100);
        EXPECT_EQ(At(s, 40, 180), 0u);
        EXPECT_EQ(At(s, 600, 180), 0u);
        EXPECT_EQ(At(s, 84, 180), At(s, 320, 180));
    }
    SeekTo(700);
    EXPECT_EQ(int((At(Shown(), 320, 180) & 0xFF) / 8), 7);
}

// A MIDI karaoke song: its lyrics are a GAS timeline (the syllables timed as
// the file's events), the key moves every note but the drums', and a seek
// moves the lyrics with the sound.
TEST_F(ConsoleKinds, KarSongSingsItsLyricsAndItsKeyMovesAllButTheDrums) {
    {
        std::lock_guard<std::mutex> hold(RecordingSynth::Lock());
        RecordingSynth::NotesOn().clear();
    }
    Play("0023");
    ASSERT_TRUE(dlg->m_bLyricsLoaded);
    // The length the phones and the singer's screen are told: to the end
    // of the last note (tick 3800 at 480 a beat of 0.5 s).
    EXPECT_NEAR(dlg->SongLengthMs(), 3958, 2);
    const std::vector<ColourInterval> intervals = dlg->m_lyrics.ColourIntervals();
    ASSERT_EQ(intervals.size(), 6u);
    EXPECT_EQ(intervals[0].start, 500);
    EXPECT_EQ(intervals[5].start, 1750);
    const std::vector<uint32_t> titlePage = LyricArea();
    Click(IDC_KEY_UP);
    Click(IDC_KEY_UP);
    HearTo(2500);
    EXPECT_NE(LyricArea(), titlePage);
    std::vector<std::pair<int, int>> notes;
    {
        std::lock_guard<std::mutex> hold(RecordingSynth::Lock());
        notes = RecordingSynth::NotesOn();
    }
    const std::vector<std::pair<int, int>> want = {{0, 62}, {9, 36}, {0, 63}, {9, 36}, {0, 64}, {9, 36},
                                                   {0, 65}, {9, 36}, {0, 66}, {9, 36}, {0, 67}, {9, 36}};
    EXPECT_EQ(notes, want);
    SeekTo(0);
    EXPECT_EQ(LyricArea(), titlePage);
}

// A damaged song of each kind (and a zip that reaches outside itself, a
// video without sound, a MIDI song without a soundfont): one box each names
// the song and the reason, and the queue goes on to the song that plays.
TEST_F(ConsoleKinds, DamagedSongsOfEachKindShowOneBoxAndTheQueueGoesOn) {
    dlg->m_settings.Set(CKaraokeDlg::KEY_SOUNDFONT, "/nowhere/gm.sf2");
    Write(Folder().root / "songs" / "ZZ_0036.mid", KarSong());
    const struct {
        const char* number;
        const char* start;
    } cases[] = {
        {"0031", "0031번 노래를 부를 수 없습니다.\nCD+G 화일이 비어 있습니다 ("},
        {"0032", "0032번 노래를 부를 수 없습니다.\n영상 화일이 망가졌거나 읽을 수 없는 형식입니다 ("},
        {"0033", "0033번 노래를 부를 수 없습니다.\n영상에 노래 소리가 없습니다 ("},
        {"0034", "0034번 노래를 부를 수 없습니다.\nMIDI 화일이 망가졌습니다 ("},
        {"0035", "0035번 노래를 부를 수 없습니다.\nMP3+G 압축 화일을 쓸 수 없습니다 ("},
        {"0036", "0036번 노래를 부를 수 없습니다.\nMIDI 노래를 연주할 음색 화일(사운드폰트)이 없습니다. "
                 "fluid-soundfont-gm 꾸러미를 설치하거나 설정에 soundfont = 경로를 적으십시오 ("},
    };
    for (const auto& c : cases) {
        Type(c.number);
        Click(IDC_RESERVE);
        hl::ScriptMessageBox(IDOK);
    }
    Type("0021");
    Click(IDC_RESERVE);
    const size_t before = Boxes();
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    ASSERT_EQ(Boxes(), before + 6);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].number);
        const std::string text = hl::Modals()[before + i].text;
        EXPECT_EQ(text.rfind(cases[i].start, 0), 0u) << text;
        EXPECT_NE(text.find(std::string("songs\\ZZ_") + cases[i].number), std::string::npos) << text;
    }
    EXPECT_EQ(Digits(dlg->m_currentNumber), "0021");
    EXPECT_EQ(dlg->m_queue.Count(), 0);
    fs::remove(Folder().root / "songs" / "ZZ_0036.mid");
}

// A song of another kind opened by hand plays as one reserved by number; a
// damaged one gets its box, named by its path alone.
TEST_F(ConsoleKinds, SongsOfOtherKindsOpenByHand) {
    const fs::path songs = Folder().root / "songs";
    hl::ScriptFileDialog(true, platform::Utf8ToCp949((songs / "ZZ_0022.mkv").string()));
    Click(IDC_OPEN);
    Click(IDC_PLAY);
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pPlayer->m_state == 1; }));
    HearTo(1230);
    EXPECT_EQ((Pixel(kFrameX + 198, kFrameY + 145) & 0xFF) / 8, 12u);
    hl::ScriptFileDialog(true, platform::Utf8ToCp949((songs / "ZZ_0034.kar").string()));
    hl::ScriptMessageBox(IDOK);
    const size_t before = Boxes();
    Click(IDC_OPEN);
    ASSERT_EQ(Boxes(), before + 2);  // the file dialog, then the box
    EXPECT_EQ(hl::Modals().back().text.rfind("이 노래를 부를 수 없습니다.\nMIDI 화일이 망가졌습니다 (", 0), 0u)
        << hl::Modals().back().text;
    EXPECT_FALSE(dlg->m_bSongLoaded);
}

}  // namespace
