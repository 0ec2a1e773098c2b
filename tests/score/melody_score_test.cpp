// The melody on its way from an UltraStar song to the score: imported into
// a package, read back from it, and scored against voices sung on its
// pitches, a semitone off and an octave down.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/GasLyrics.h"
#include "lyrics_fixture.h"
#include "platform/codepage.h"
#include "score/SongScore.h"
#include "songs/Import.h"
#include "songs/Melody.h"
#include "songs/MpkPackage.h"

namespace {

namespace fs = std::filesystem;
using namespace score;

constexpr long kRate = 22050;

// Eight notes of 200 ms from 200 ms, a tune around the D above the middle C.
constexpr const char* kUltraStar =
    "#TITLE:Tune\n#ARTIST:Test\n#MP3:tone.mp3\n#BPM:150\n#GAP:200\n"
    ": 0 2 2 do\n: 2 2 4 re\n: 4 2 5 mi\n: 6 2 7 fa\n"
    ": 8 2 9 so\n: 10 2 7 la\n: 12 2 5 ti\n: 14 2 4 do\nE\n";

// A voice-like tone on every note, shifted by semitones.
std::vector<int16_t> Sing(const std::vector<Note>& notes, double semitones, int songMs) {
    std::vector<int16_t> out(size_t(songMs) * kRate / 1000, 0);
    for (const Note& n : notes) {
        const double f = 440.0 * std::pow(2.0, (n.midiPitch + semitones - 69) / 12.0);
        const long from = long(n.startMs) * kRate / 1000, to = long(n.endMs) * kRate / 1000, fade = kRate / 100;
        for (long i = from; i < to; ++i) {
            const double env = std::min({1.0, double(i - from) / fade, double(to - i) / fade});
            const double w = 2 * M_PI * f * double(i - from) / kRate;
            out[size_t(i)] = int16_t(8000 * env * (std::sin(w) + 0.5 * std::sin(2 * w)) / 1.5);
        }
    }
    return out;
}

TEST(MelodyScore, ImportedPitchesScoreTheSingersPitch) {
    const fs::path dir = fs::path(lyrics_test::WriteFile("tune.txt", kUltraStar)).parent_path();
    fs::copy(fs::path(SOBREL_TEST_DATA) / "songs" / "tone.mp3", dir / "tone.mp3", fs::copy_options::overwrite_existing);
    songs::ImportOptions options;
    options.folder = platform::Utf8ToCp949((dir / "out").string());
    const songs::ImportResult imported = songs::ImportSource(platform::Utf8ToCp949((dir / "tune.txt").string()), options);
    ASSERT_TRUE(imported.ok) << imported.error;

    // What the player has of the package: its parts, and the melody after them.
    const std::string mp3 = (dir / "song.mp3").string(), gas = (dir / "song.gas").string();
    ASSERT_EQ(SplitMpkParts(imported.package.c_str(), mp3.c_str(), gas.c_str()).status, MpkStatus::ok);
    auto lyrics = std::make_unique<CGasLyrics>();
    ASSERT_EQ(lyrics->Load(gas.c_str()), 1);
    std::vector<songs::MelodyNote> melody;
    std::string error;
    ASSERT_EQ(songs::ReadPackageMelody(imported.package.c_str(), melody, error), songs::MelodyState::ok) << error;
    std::vector<Note> notes;
    for (const songs::MelodyNote& n : melody) notes.push_back({n.startMs, n.endMs, n.midi});
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(notes[0].midiPitch, 62);
    EXPECT_EQ(notes[0].startMs, 200);

    std::vector<float> levels;
    ASSERT_TRUE(SongLevels(mp3.c_str(), &levels, &error)) << error;
    const std::vector<ColourInterval> intervals = lyrics->ColourIntervals();
    ASSERT_EQ(intervals.size(), 8u);
    auto scoreOf = [&](double semitones) {
        const std::vector<int16_t> voice = Sing(notes, semitones, 2000);
        return ScoreSinging(intervals, VoiceAnalyzer::Analyze(voice.data(), voice.size(), kRate), levels, notes);
    };
    const ScoreResult right = scoreOf(0), sharp = scoreOf(1), octave = scoreOf(-12);
    ASSERT_TRUE(right.heard);
    EXPECT_GE(right.pitch, 90);
    EXPECT_GE(right.rhythm, 90);
    EXPECT_LT(sharp.pitch, right.pitch - 30);
    EXPECT_NEAR(octave.pitch, right.pitch, 5);
    // Without the melody (an old package) the same voice earns rhythm alone.
    const std::vector<int16_t> voice = Sing(notes, 0, 2000);
    const ScoreResult old = ScoreSinging(intervals, VoiceAnalyzer::Analyze(voice.data(), voice.size(), kRate), levels, {});
    EXPECT_EQ(old.pitch, -1);
    EXPECT_EQ(old.score, old.rhythm);
}

}  // namespace
