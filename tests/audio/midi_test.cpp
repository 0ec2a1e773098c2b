// The MIDI input: what the sequencer gives its synthesiser, and when (a
// recording synthesiser in its place), then FluidSynth itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio/KeyTempo.h"
#include "audio/MidiInput.h"
#include "audio/xaudio.h"

using namespace xaudio;

namespace {

constexpr long kRate = MidiInput::kRate;
constexpr uint8_t kReset = 0xFF;  // recorded for Synth::Reset

struct Sent {
    int64_t frame;  // frames rendered before it
    uint8_t status, data1, data2;
    bool operator==(const Sent& o) const {
        return frame == o.frame && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

void PrintTo(const Sent& s, std::ostream* os) {
    *os << "{" << s.frame << ", 0x" << std::hex << int(s.status) << std::dec << ", " << int(s.data1) << ", "
        << int(s.data2) << "}";
}

// Records every message with the frame it takes effect on; renders silence.
class RecordingSynth : public Synth {
public:
    static std::vector<Sent>& Log() {
        static std::vector<Sent> log;
        return log;
    }
    static int64_t& Rendered() {
        static int64_t frames = 0;
        return frames;
    }
    void Send(uint8_t status, uint8_t d1, uint8_t d2) override { Log().push_back({Rendered(), status, d1, d2}); }
    void Reset() override { Log().push_back({Rendered(), kReset, 0, 0}); }
    void Render(int16_t* out, long frames) override {
        std::fill(out, out + 2 * frames, int16_t(0));
        Rendered() += frames;
    }
    static int Make(const std::string&, long, std::unique_ptr<Synth>& synth, std::string&) {
        synth = std::make_unique<RecordingSynth>();
        return 0;
    }
};

// The notes (on and off) of a log, with the rest left out.
std::vector<Sent> Notes(const std::vector<Sent>& log) {
    std::vector<Sent> notes;
    for (const Sent& s : log)
        if (s.status < 0xA0) notes.push_back(s);
    return notes;
}

class MidiSequencer : public ::testing::Test {
protected:
    void SetUp() override {
        SetSynthMaker(&RecordingSynth::Make);
        RecordingSynth::Log().clear();
        RecordingSynth::Rendered() = 0;
        // Any file stands in for the soundfont: the recording synthesiser
        // never reads it.
        m_source.soundfont = std::string(SOBREL_TEST_DATA) + "/audio/tone440_mono_1s.mp3";
    }
    void TearDown() override { SetSynthMaker(nullptr); }

    void Open(std::vector<MidiEvent> events, int64_t endUs = 0) {
        auto song = std::make_shared<MidiSong>();
        song->events = std::move(events);
        song->endUs = endUs;
        m_source.midi = song;
        ASSERT_EQ(m_input.Open(m_source), 0) << m_input.Reason();
        RecordingSynth::Log().clear();
        RecordingSynth::Rendered() = 0;
    }

    // Reads `frames` output frames in pieces of `chunk`; the frames read.
    int64_t Read(int64_t frames, long chunk = 4096) {
        std::vector<int16_t> buf(size_t(chunk) * 2);
        int64_t done = 0;
        while (done < frames) {
            const long n = m_input.Read(buf.data(), long(std::min<int64_t>(chunk, frames - done)));
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    SoundSource m_source;
    MidiInput m_input;
};

MidiEvent On(double s, int ch, int key, int vel = 100) { return {int64_t(s * 1e6), uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}; }
MidiEvent Off(double s, int ch, int key) { return {int64_t(s * 1e6), uint8_t(0x80 | ch), uint8_t(key), 64}; }
MidiEvent Cc(double s, int ch, int cc, int v) { return {int64_t(s * 1e6), uint8_t(0xB0 | ch), uint8_t(cc), uint8_t(v)}; }
MidiEvent Program(double s, int ch, int p) { return {int64_t(s * 1e6), uint8_t(0xC0 | ch), uint8_t(p), 0}; }
MidiEvent Bend(double s, int ch, int v) {
    return {int64_t(s * 1e6), uint8_t(0xE0 | ch), uint8_t(v & 0x7F), uint8_t(v >> 7)};
}

// The key moves every note but the drums', and keeps them in 0..127 by an
// octave; note-offs (also as note-ons of velocity 0) follow their notes.
TEST_F(MidiSequencer, KeyMovesTheNotesButNotTheDrums) {
    struct Case {
        int key, channel, note, sent;
    } cases[] = {
        {3, 0, 60, 63},   {-6, 0, 60, 54},  {3, 9, 36, 36},   {-6, 9, 42, 42},
        {3, 1, 126, 117}, {-3, 2, 1, 10},   {0, 0, 60, 60},   {6, 15, 121, 127},
        {6, 15, 123, 117},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " channel " << c.channel << " note " << c.note);
        Open({On(0, c.channel, c.note), {100000, uint8_t(0x90 | c.channel), uint8_t(c.note), 0}});
        ASSERT_TRUE(m_input.SetKeyTempo(c.key, 100));
        Read(kRate);
        const auto notes = Notes(RecordingSynth::Log());
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], (Sent{0, uint8_t(0x90 | c.channel), uint8_t(c.sent), 100}));
        EXPECT_EQ(notes[1], (Sent{4410, uint8_t(0x80 | c.channel), uint8_t(c.sent), 0}));
    }
}

// A note struck before a change of key is released under the key it was
// struck in; notes struck after it take the new key.
TEST_F(MidiSequencer, HeldNotesAreReleasedAsStruckWhenTheKeyChanges) {
    Open({On(0, 0, 60), On(0.1, 9, 38), Off(0.5, 0, 60), Off(0.5, 9, 38), On(0.6, 0, 60), Off(0.7, 0, 60)});
    Read(kRate / 4);
    ASSERT_TRUE(m_input.SetKeyTempo(2, 100));
    Read(kRate);
    const std::vector<Sent> expected = {
        {0, 0x90, 60, 100}, {4410, 0x99, 38, 100}, {22050, 0x80, 60, 64},
        {22050, 0x89, 38, 64}, {26460, 0x90, 62, 100}, {30870, 0x80, 62, 64},
    };
    EXPECT_EQ(Notes(RecordingSynth::Log()), expected);
}

// Each event sounds on the frame of its time scaled by the tempo, however
// the frames are read; the song's end (a second after its last event) is
// scaled the same way.
TEST_F(MidiSequencer, TempoScalesTheEventsTimesToTheFrame) {
    struct Case {
        int tempo;
        long chunk;
        int64_t at1s, at2s, end;  // output frames
    } cases[] = {
        {100, 4096, 44100, 88200, 132300},
        {120, 4096, 36750, 73500, 110250},
        {80, 4096, 55125, 110250, 165375},
        {115, 1, 38348, 76696, 115044},   // ceil(44100 / 1.15) and on
        {85, 777, 51883, 103765, 155648},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << " chunk " << c.chunk);
        Open({On(0, 0, 60), Off(1, 0, 60), On(1, 1, 64), Off(2, 1, 64)});
        ASSERT_TRUE(m_input.SetKeyTempo(0, c.tempo));
        EXPECT_EQ(Read(10 * kRate, c.chunk), c.end);
        EXPECT_EQ(m_input.Length(), 3 * kRate);  // in the song's own time
        const auto notes = Notes(RecordingSynth::Log());
        ASSERT_EQ(notes.size(), 4u);
        EXPECT_EQ(notes[0].frame, 0);
        EXPECT_EQ(notes[1].frame, c.at1s);
        EXPECT_EQ(notes[2].frame, c.at1s);
        EXPECT_EQ(notes[3].frame, c.at2s);
    }
}

// A change of tempo midway scales only what comes after it.
TEST_F(MidiSequencer, TempoChangedMidwayScalesTheRestOfTheSong) {
    Open({On(0, 0, 60), Off(2, 0, 60)});
    Read(kRate);  // one second of the song at its own pace
    ASSERT_TRUE(m_input.SetKeyTempo(0, 120));
    Read(10 * kRate);
    const auto notes = Notes(RecordingSynth::Log());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].frame, kRate + 36750);
}

// Seeking silences the synthesiser, replays the channels' settings up to
// the place (not their notes) and goes on with the events from there.
TEST_F(MidiSequencer, SeekChasesTheChannelsSettingsAndNotTheirNotes) {
    Open({Program(0, 0, 5), Cc(0, 0, 7, 100), Cc(0, 9, 91, 40), On(0.5, 0, 60), Bend(1.0, 0, 0x2100),
          Cc(1.0, 0, 7, 50), Cc(1.0, 0, 64, 127), Off(1.5, 0, 60), Program(1.6, 0, 9), On(2.0, 0, 64)});
    ASSERT_TRUE(m_input.SetKeyTempo(1, 100));
    Read(kRate / 2 + 100);
    RecordingSynth::Log().clear();
    const int64_t at = int64_t(1.2 * kRate);
    EXPECT_EQ(m_input.Seek(at), at);
    const int64_t seekedAt = RecordingSynth::Rendered();
    Read(10 * kRate);
    const std::vector<Sent> expected = {
        {seekedAt, kReset, 0, 0},
        {seekedAt, 0xC0, 5, 0},
        {seekedAt, 0xB0, 7, 100},
        {seekedAt, 0xB9, 91, 40},
        {seekedAt, 0xE0, 0x00, 0x42},
        {seekedAt, 0xB0, 7, 50},
        {seekedAt, 0xB0, 64, 127},
        // The note-off of a note struck before the place is harmless.
        {seekedAt + 13230, 0x80, 61, 64},
        {seekedAt + 17640, 0xC0, 9, 0},
        {seekedAt + 35280, 0x90, 65, 100},
    };
    EXPECT_EQ(RecordingSynth::Log(), expected);
    // Back to the start: nothing to chase.
    RecordingSynth::Log().clear();
    ASSERT_EQ(m_input.Rewind(), 0);
    Read(1);
    ASSERT_GE(RecordingSynth::Log().size(), 4u);
    EXPECT_EQ(RecordingSynth::Log()[0].status, kReset);
    EXPECT_EQ(RecordingSynth::Log()[1].status, 0xC0);  // the event at 0, played in its turn
}

// Through the engine's stage: key and tempo go to the synthesiser, never
// to the stretcher, and song time counts in the song's own frames.
TEST_F(MidiSequencer, TheStagePassesKeyAndTempoToTheInputAndCountsSongTime) {
    Open({On(0, 0, 60), Off(0.5, 0, 60)});
    KeyTempoStage stage;
    stage.Attach(&m_input);
    ASSERT_TRUE(stage.Set(3, 120));
    std::vector<int16_t> buf(2 * 4096);
    int64_t out = 0;
    long n;
    while ((n = stage.Read(buf.data(), 4096)) > 0) out += n;
    EXPECT_EQ(out, 55125);  // 1.5 s of song at 1.2
    EXPECT_NEAR(double(stage.SongFrameAt(out)), 1.5 * kRate, 1);
    EXPECT_NEAR(double(stage.SongFrameAt(36750)), kRate, 1);
    const auto notes = Notes(RecordingSynth::Log());
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].data1, 63);
    EXPECT_EQ(notes[1].frame, 18375);
}

TEST(Soundfont, FoundWhereDebianPutsThemOrNamedByTheSettingElseThePackageIsNamed) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sobrel_sf2_" + std::to_string(getpid()));
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const std::vector<std::string> dirs = {(dir / "a").string(), (dir / "b").string()};
    std::string reason;
    EXPECT_EQ(FindSoundfont("", reason, dirs), "");
    EXPECT_NE(reason.find("fluid-soundfont-gm"), std::string::npos) << reason;
    touch(dir / "b" / "Zeta.sf2");
    touch(dir / "a" / "notes.txt");
    EXPECT_EQ(FindSoundfont("", reason, dirs), (dir / "b" / "Zeta.sf2").string());
    touch(dir / "b" / "FluidR3_GM.sf2");
    EXPECT_EQ(FindSoundfont("", reason, dirs), (dir / "b" / "FluidR3_GM.sf2").string());
    touch(dir / "b" / "default-GM.sf2");
    EXPECT_EQ(FindSoundfont("", reason, dirs), (dir / "b" / "default-GM.sf2").string());
    // The setting wins, and a setting that names nothing is not passed over.
    EXPECT_EQ(FindSoundfont((dir / "b" / "Zeta.sf2").string(), reason, dirs), (dir / "b" / "Zeta.sf2").string());
    reason.clear();
    EXPECT_EQ(FindSoundfont((dir / "gone.sf2").string(), reason, dirs), "");
    EXPECT_NE(reason.find("gone.sf2"), std::string::npos) << reason;
    fs::remove_all(dir);

    // The input fails with the reason.
    MidiInput input;
    SoundSource source;
    source.midi = std::make_shared<MidiSong>();
    source.soundfont = (dir / "gone.sf2").string();
    EXPECT_EQ(input.Open(source), kErrorNoSoundfont);
    EXPECT_NE(input.Reason().find("gone.sf2"), std::string::npos);
    EXPECT_EQ(input.Rate(), 0);
}

// FluidSynth with the system's soundfont: a chord and a drum beat come out
// loud enough to hear, for exactly the song's frames at each tempo.
TEST(FluidSynthInput, SoundsForTheSongsLength) {
    std::string reason;
    if (FindSoundfont("", reason).empty()) GTEST_SKIP() << reason;
    auto song = std::make_shared<MidiSong>();
    for (int key : {60, 64, 67}) {
        song->events.push_back(On(0.1, 0, key));
        song->events.push_back(Off(0.6, 0, key));
    }
    song->events.push_back(On(0.1, 9, 36));
    song->events.push_back(Off(0.2, 9, 36));
    std::sort(song->events.begin(), song->events.end(),
              [](const MidiEvent& a, const MidiEvent& b) { return a.timeUs < b.timeUs; });
    MidiInput input;
    SoundSource source;
    source.midi = song;
    ASSERT_EQ(input.Open(source), 0) << input.Reason();
    ASSERT_EQ(input.Rate(), kRate);
    ASSERT_EQ(input.Channels(), 2);
    for (int tempo : {100, 120}) {
        ASSERT_EQ(input.Rewind(), 0);
        ASSERT_TRUE(input.SetKeyTempo(2, tempo));
        std::vector<int16_t> all, buf(2 * 1000);
        long n;
        while ((n = input.Read(buf.data(), 1000)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
        EXPECT_EQ(int64_t(all.size() / 2), (int64_t(1.6 * kRate) * 100 + tempo - 1) / tempo) << "tempo " << tempo;
        // Before the first note: silence; while the chord sounds: loud.
        double quiet = 0, loud = 0;
        const size_t noteAt = size_t(0.1 * kRate * 100 / tempo) * 2;
        for (size_t i = 0; i < noteAt; ++i) quiet = std::max(quiet, std::fabs(double(all[i])));
        for (size_t i = noteAt + 2000; i < noteAt + 2000 + 2 * 8820; ++i) loud += double(all[i]) * all[i];
        const double rms = std::sqrt(loud / (2 * 8820));
        EXPECT_LT(quiet, 50.0) << "tempo " << tempo;
        EXPECT_GT(rms, 1000.0) << "tempo " << tempo;
    }
}

}  // namespace
