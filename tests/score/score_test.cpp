// The score of voices made here: tones sung on the lyrics' colouring
// intervals, late, off key, noise, silence, and the song itself bleeding
// into the microphone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lyrics_fixture.h"
#include "score/SongScore.h"
#include "score/VoiceRecorder.h"
#include "audio/Mpg123Input.h"
#include "songs/MpkPackage.h"

namespace {

using namespace score;
using lyrics_test::REST;

constexpr long kRate = 48000;

// A short song: an intro, four lines of four to six syllables with rests
// between them, an end. Times are player milliseconds (offset 0, scale 1).
struct Line {
    int start;
    int syllableMs;
    std::vector<int> pitches;  // one per syllable
};
const std::vector<Line> kLines = {
    {2000, 400, {62, 64, 67, 64}},
    {5000, 350, {67, 69, 71, 69, 67}},
    {8500, 500, {64, 62, 60, 62}},
    {12000, 300, {60, 62, 64, 65, 67, 64}},
};
constexpr int kSongMs = 15000;

std::vector<ColourInterval> Intervals() {
    std::vector<std::string> text = {"가나다라", "마바사아자", "차카타파", "하가나다라마"};
    std::vector<uint32_t> timing;
    for (const Line& l : kLines) {
        timing.push_back(REST | uint32_t(l.start));
        for (size_t k = 1; k <= l.pitches.size(); ++k) timing.push_back(uint32_t(l.start + int(k) * l.syllableMs));
    }
    const std::string path = lyrics_test::WriteFile("song.gas", lyrics_test::Gas11(lyrics_test::Song(text), timing));
    auto lyrics = std::make_unique<CGasLyrics>();
    EXPECT_EQ(lyrics->Load(path.c_str()), 1);
    return lyrics->ColourIntervals();
}

std::vector<Note> Notes(int shift = 0) {
    std::vector<Note> notes;
    for (const Line& l : kLines)
        for (size_t k = 0; k < l.pitches.size(); ++k)
            notes.push_back({l.start + int(k) * l.syllableMs, l.start + int(k + 1) * l.syllableMs, l.pitches[k] + shift});
    return notes;
}

// A voice-like tone (three harmonics) on each note, shifted in time and
// pitch, with short fades so that the notes do not click.
std::vector<float> Sing(const std::vector<Note>& notes, int lateMs = 0, double semitones = 0, double level = 0.25) {
    std::vector<float> out(size_t(kSongMs) * kRate / 1000, 0.0f);
    for (const Note& n : notes) {
        const double f = 440.0 * std::pow(2.0, (n.midiPitch + semitones - 69) / 12.0);
        const long from = long(n.startMs + lateMs) * kRate / 1000, to = long(n.endMs + lateMs) * kRate / 1000;
        const long fade = kRate / 100;
        for (long i = std::max(0L, from); i < std::min(to, long(out.size())); ++i) {
            const double t = double(i - from) / kRate;
            const double env = std::min({1.0, double(i - from) / fade, double(to - i) / fade});
            const double w = 2 * M_PI * f * t;
            out[size_t(i)] += float(level * env * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w)) / 1.75);
        }
    }
    return out;
}

// The song the speakers play: a soft chord all through, the melody on top.
std::vector<float> Song() {
    std::vector<float> out = Sing(Notes(), 0, 0, 0.2);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        out[i] += float(0.08 * (std::sin(2 * M_PI * 130.8 * t) + std::sin(2 * M_PI * 164.8 * t) + std::sin(2 * M_PI * 196.0 * t)));
    }
    return out;
}

std::vector<int16_t> Pcm(const std::vector<float>& x) {
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = int16_t(std::lround(std::clamp(x[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

// The microphone: the voice, and the song from the speakers at -14 dB,
// 12 ms late.
std::vector<int16_t> Microphone(const std::vector<float>& voice, const std::vector<float>& song, double bleed = 0.2) {
    std::vector<float> mic = voice;
    const size_t late = size_t(kRate) * 12 / 1000;
    for (size_t i = late; i < mic.size() && i - late < song.size(); ++i) mic[i] += float(bleed) * song[i - late];
    return Pcm(mic);
}

ScoreResult ScoreOf(const std::vector<int16_t>& mic, const std::vector<Note>& notes = {}) {
    static const std::vector<ColourInterval> intervals = Intervals();
    static const std::vector<int16_t> song = Pcm(Song());
    static const std::vector<float> levels = LevelsOf(song.data(), song.size(), kRate);
    const VoiceHops voice = VoiceAnalyzer::Analyze(mic.data(), mic.size(), kRate);
    return ScoreSinging(intervals, voice, levels, notes);
}

TEST(SongScore, IntervalsComeFromTheTimeline) {
    const std::vector<ColourInterval> intervals = Intervals();
    ASSERT_EQ(intervals.size(), 19u);
    EXPECT_EQ(intervals[0].start, 2000);
    EXPECT_EQ(intervals[0].end, 2400);
    EXPECT_EQ(intervals[4].start, 5000);  // the rest before the line is no syllable's
    EXPECT_EQ(intervals.back().end, 13800);
}

TEST(SongScore, TonesInEveryIntervalScoreHighForRhythm) {
    const ScoreResult r = ScoreOf(Microphone(Sing(Notes()), Song()));
    ASSERT_TRUE(r.heard);
    EXPECT_GE(r.rhythm, 90);
    EXPECT_EQ(r.syllables, 19);
    EXPECT_EQ(r.sung, 19);
    EXPECT_EQ(r.pitch, -1);  // no notes given: rhythm alone
    EXPECT_EQ(r.score, r.rhythm);
}

TEST(SongScore, SilenceGivesNoScore) {
    const ScoreResult r = ScoreOf(std::vector<int16_t>(size_t(kSongMs) * kRate / 1000, 0));
    EXPECT_FALSE(r.heard);
    EXPECT_EQ(r.syllables, 19);
    EXPECT_EQ(r.sung, 0);
}

TEST(SongScore, SingingLateLosesAtLeastThirtyPoints) {
    const ScoreResult onTime = ScoreOf(Microphone(Sing(Notes()), Song()));
    const ScoreResult late = ScoreOf(Microphone(Sing(Notes(), 1500), Song()));
    ASSERT_TRUE(late.heard);
    EXPECT_LE(late.score, onTime.score - 30) << "on time " << onTime.score << ", late " << late.score;
    const ScoreResult early = ScoreOf(Microphone(Sing(Notes(), -1500), Song()));
    EXPECT_LE(early.score, onTime.score - 30) << "early " << early.score;
}

TEST(SongScore, SteadyNoiseScoresFiftyAtMost) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> voice(size_t(kSongMs) * kRate / 1000);
    for (float& v : voice) v = noise(random);
    const ScoreResult r = ScoreOf(Microphone(voice, Song()));
    if (r.heard) {
        EXPECT_LE(r.score, 50);
    }
}

// The speakers alone into the microphone, loud: the song's own melody has
// every pitch right and on time, and must not count as the singer's.
TEST(SongScore, TheSongBleedingInAloneScoresTwentyAtMost) {
    for (double bleed : {0.2, 0.6, 1.0}) {
        const ScoreResult r = ScoreOf(Microphone(std::vector<float>(size_t(kSongMs) * kRate / 1000, 0.0f), Song(), bleed), Notes());
        if (r.heard) {
            EXPECT_LE(r.score, 20) << "bleed " << bleed;
        }
    }
}

struct PitchCase {
    const char* name;
    double semitones;
};

TEST(SongScore, RightPitchesBeatASemitoneOffAndOctavesCountAsRight) {
    const PitchCase cases[] = {{"right", 0}, {"semitone sharp", 1}, {"semitone flat", -1}, {"octave down", -12},
                               {"octave up", 12}, {"fifth off", 7}};
    int pitch[6];
    for (int i = 0; i < 6; ++i) {
        const ScoreResult r = ScoreOf(Microphone(Sing(Notes(), 0, cases[i].semitones), Song()), Notes());
        ASSERT_TRUE(r.heard) << cases[i].name;
        ASSERT_GE(r.pitch, 0) << cases[i].name;
        pitch[i] = r.pitch;
        EXPECT_GE(r.rhythm, 90) << cases[i].name;
    }
    EXPECT_GE(pitch[0], 90);
    EXPECT_LT(pitch[1], pitch[0] - 20);
    EXPECT_LT(pitch[2], pitch[0] - 20);
    EXPECT_NEAR(pitch[3], pitch[0], 5);
    EXPECT_NEAR(pitch[4], pitch[0], 5);
    EXPECT_LT(pitch[5], 20);
}

// Times a damaged or oddly tuned file can give (before the song, past the
// voice's end, empty) are scored without reaching outside the voice.
TEST(SongScore, IntervalsOutsideTheVoiceAreSafe) {
    const std::vector<int16_t> mic = Microphone(Sing(Notes()), Song());
    const VoiceHops voice = VoiceAnalyzer::Analyze(mic.data(), mic.size(), kRate);
    const std::vector<ColourInterval> odd = {{-900, -300, 9, 0}, {-20, 15, 9, 1}, {2000, 2400, 9, 2},
                                             {400000, 400500, 10, 0}, {500, 500, 10, 1}};
    const std::vector<Note> notes = {{-500, -100, 60}, {2000, 2400, 62}, {900000, 900400, 64}};
    const ScoreResult r = ScoreSinging(odd, voice, {}, notes);
    EXPECT_TRUE(r.heard);
    EXPECT_EQ(r.syllables, 5);
    EXPECT_FALSE(ScoreSinging(odd, {}, {}, notes).heard);
    EXPECT_FALSE(ScoreSinging({}, voice, {}, {}).heard);
}

TEST(SongScore, CommentsByBand) {
    EXPECT_STREQ(ScoreComment(100), "가수왕!");
    EXPECT_STREQ(ScoreComment(95), "가수왕!");
    EXPECT_STREQ(ScoreComment(94), "훌륭합니다");
    EXPECT_STREQ(ScoreComment(80), "훌륭합니다");
    EXPECT_STREQ(ScoreComment(79), "잘했어요");
    EXPECT_STREQ(ScoreComment(60), "잘했어요");
    EXPECT_STREQ(ScoreComment(59), "조금만 더 연습하세요");
    EXPECT_STREQ(ScoreComment(0), "조금만 더 연습하세요");
}

// The live path: blocks stamped by the microphone's clock and position
// reports place the voice in song time, here with the song heard 1 s after
// the microphone started and paused for 2 s in the middle.
TEST(VoiceRecorder, PlacesTheVoiceBySongPosition) {
    using Clock = VoiceRecorder::Clock;
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    const long pauseAt = 7000, pauseMs = 2000, songStart = 1000;
    // What the microphone heard on the clock: nothing for the first second,
    // then the song's voice, with two silent seconds where the song paused.
    const std::vector<float> sung = Sing(Notes());
    std::vector<float> heard(size_t(kSongMs + songStart + pauseMs) * kRate / 1000, 0.0f);
    for (size_t i = 0; i < sung.size(); ++i) {
        const long ms = long(i * 1000 / kRate);
        const size_t at = i + size_t(songStart + (ms >= pauseAt ? pauseMs : 0)) * kRate / 1000;
        if (at < heard.size()) heard[at] = sung[i];
    }
    const std::vector<int16_t> pcm = Pcm(heard);
    VoiceRecorder recorder;
    recorder.Begin();
    const long block = kRate / 200;
    for (size_t i = 0; i + size_t(block) <= pcm.size(); i += size_t(block)) {
        const auto at = t0 + std::chrono::microseconds(int64_t(i) * 1000000 / kRate);
        recorder.Feed(pcm.data() + i, block, kRate, at);
        // A report every 10 ms of the clock while the song sounds.
        const long clockMs = long(i * 1000 / kRate);
        if (clockMs % 10 == 0 && clockMs >= songStart) {
            long song = clockMs - songStart;
            if (song >= pauseAt + pauseMs) song -= pauseMs;
            else if (song >= pauseAt) song = pauseAt;
            recorder.Position(int(song), at);
        }
    }
    const VoiceHops voice = recorder.Take();
    static const std::vector<ColourInterval> intervals = Intervals();
    const ScoreResult r = ScoreSinging(intervals, voice, {}, Notes());
    ASSERT_TRUE(r.heard);
    EXPECT_GE(r.rhythm, 90);
    EXPECT_GE(r.pitch, 90);
}

// Between songs the microphone stays open but nothing is kept: the blocks
// after End are neither analysed nor placed, until the next Begin.
TEST(VoiceRecorder, KeepsNothingBetweenSongs) {
    using Clock = VoiceRecorder::Clock;
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    const std::vector<int16_t> pcm = Pcm(Sing(Notes()));
    VoiceRecorder recorder;
    const long block = kRate / 200;
    auto feed = [&](long fromMs, long toMs) {
        for (long ms = fromMs; ms < toMs; ms += 5) {
            const auto at = t0 + std::chrono::milliseconds(ms);
            recorder.Feed(pcm.data() + size_t(ms) * kRate / 1000, block, kRate, at);
            if (ms % 10 == 0) recorder.Position(int(ms), at);
        }
    };
    recorder.Begin();
    feed(0, 3000);
    recorder.End();
    feed(3000, 6000);
    const VoiceHops voice = recorder.Take();
    EXPECT_LE(voice.size(), 301u);
    EXPECT_GE(voice.size(), 290u);
    recorder.Begin();
    EXPECT_TRUE(recorder.Take().empty());
}

// The demo song, whose MP3 carries its own melody in a steady synthetic
// voice: played back into the microphone it is no singer; tones on its
// syllables are.
TEST(SongScore, DemoSongBleedAndTones) {
    const std::string mp3 = lyrics_test::TempPath("song.mp3"), gas = lyrics_test::TempPath("song.gas");
    ASSERT_EQ(SplitMpkParts(SOBREL_RUNTIME_DIR "/mpk/ZZ_0001.mpk", mp3.c_str(), gas.c_str()).status, MpkStatus::ok);
    auto lyrics = std::make_unique<CGasLyrics>();
    ASSERT_EQ(lyrics->Load(gas.c_str()), 1);
    const std::vector<ColourInterval> intervals = lyrics->ColourIntervals();
    ASSERT_GT(intervals.size(), 20u);
    std::vector<float> levels;
    std::string error;
    ASSERT_TRUE(SongLevels(mp3.c_str(), &levels, &error)) << error;

    // The song decoded again, as the microphone would hear it.
    xaudio::Mpg123Input input;
    ASSERT_EQ(input.Open(mp3.c_str()), 0);
    std::vector<int16_t> song;
    std::vector<int16_t> buf(4096 * size_t(input.Channels()));
    for (long got; (got = input.Read(buf.data(), 4096)) > 0;)
        for (long i = 0; i < got; ++i) song.push_back(buf[size_t(i) * size_t(input.Channels())]);
    const long rate = input.Rate();
    const ScoreResult bleed = ScoreSinging(intervals, VoiceAnalyzer::Analyze(song.data(), song.size(), rate), levels, {});
    if (bleed.heard) {
        EXPECT_LE(bleed.score, 20);
    }

    std::vector<float> voice(song.size(), 0.0f);
    for (const ColourInterval& s : intervals)
        for (long i = long(s.start) * rate / 1000; i < long(s.end) * rate / 1000 && i < long(voice.size()); ++i)
            voice[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 220.0 * double(i) / rate));
    std::vector<int16_t> mic(song.size());
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = int16_t(std::lround(std::clamp(voice[i] * 32767.0f + 0.2f * song[i], -32768.0f, 32767.0f)));
    const ScoreResult sung = ScoreSinging(intervals, VoiceAnalyzer::Analyze(mic.data(), mic.size(), rate), levels, {});
    ASSERT_TRUE(sung.heard);
    EXPECT_GE(sung.rhythm, 90);
}

}  // namespace
