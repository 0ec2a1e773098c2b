// Key, tempo and seeking, heard through SDL's disk audio driver: what comes
// out is measured (pitch by zero crossings, length by where the sound starts
// and stops) against what the decoder gives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/Mpg123Input.h"
#include "audio/xaudio.h"
#include "recorder.h"

using namespace audiotest;
using namespace xaudio;

namespace {

struct Decoded {
    std::vector<int16_t> samples;
    long rate = 0;
    int channels = 0;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

Decoded Decode(const std::string& path) {
    Decoded d;
    Mpg123Input input;
    EXPECT_EQ(input.Open(path.c_str()), 0);
    d.rate = input.Rate();
    d.channels = input.Channels();
    int16_t buf[4096 * 2];
    long n;
    while ((n = input.Read(buf, 4096)) > 0) d.samples.insert(d.samples.end(), buf, buf + n * input.Channels());
    return d;
}

std::vector<int16_t> ReadAll(const std::string& path) {
    std::vector<int16_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof(int16_t), 4096, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// One engine player writing to a disk file; `setup` sends the commands
// between OpenInput and Play, `until` says when to stop listening.
struct DiskRun {
    std::vector<int16_t> played;
    std::vector<Note> notes;
};

template <class Setup, class Until>
DiskRun PlayToDisk(const std::string& file, Setup setup, Until until, int timeoutMs = 15000) {
    const std::string out = "/tmp/sobrel_keytempo_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    DiskRun run;
    {
        Recorder recorder;
        XA_Player* player = nullptr;
        HWND w = FakeWindow(5);
        EXPECT_EQ(player_new(&player, &w), 0);
        control_message_send(player, kCommandOpenInput, file.c_str());
        setup(player);
        control_message_send(player, kCommandPlay);
        EXPECT_TRUE(recorder.WaitFor([&](const std::vector<Note>& n) { return until(n); }, timeoutMs));
        player_delete(player);
        run.notes = recorder.Notes();
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    run.played = ReadAll(out);
    std::remove(out.c_str());
    return run;
}

bool Ended(const std::vector<Note>& notes) { return Recorder::Count(notes, kNotifyState, kStateEnded) > 0; }

// First and one past the last frame louder than the threshold (mono).
std::pair<size_t, size_t> SoundSpan(const std::vector<int16_t>& s, int threshold = 300) {
    size_t a = 0, b = s.size();
    while (a < s.size() && std::abs(s[a]) <= threshold) ++a;
    while (b > a && std::abs(s[b - 1]) <= threshold) --b;
    return {a, b};
}

// The sound as played, less the silences a starved device fills in: a run
// of exact zeros this long never occurs inside a tone, but a machine busy
// enough to keep the engine from the real-time driver makes one, and it
// would count as length and lower the measured pitch.
std::vector<int16_t> WithoutDropouts(const std::vector<int16_t>& s, size_t longest = 256) {
    const auto span = SoundSpan(s);
    std::vector<int16_t> out(s.begin(), s.begin() + long(span.first));
    for (size_t i = span.first; i < span.second;) {
        size_t j = i;
        while (j < span.second && s[j] == 0) ++j;
        if (j - i < longest) out.insert(out.end(), s.begin() + long(i), s.begin() + long(j));
        if (j == i) out.push_back(s[j++]);
        i = j;
    }
    out.insert(out.end(), s.begin() + long(span.second), s.end());
    return out;
}

// Frequency of a steady tone from its rising zero crossings, away from its ends.
double Frequency(const std::vector<int16_t>& s, size_t from, size_t to, long rate) {
    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    if (crossings.size() < 2) return 0;
    return double(crossings.size() - 1) * double(rate) / (crossings.back() - crossings.front());
}

long LastPositionMs(const std::vector<Note>& notes) {
    long ms = -1;
    for (const Note& n : notes)
        if (n.code() == kNotifyPosition) ms = n.ms();
    return ms;
}

const char* const kTone = "tone440_mono_4s.mp3";

}  // namespace

TEST(KeyTempo, KeyZeroTempoOnePassTheSamplesUntouched) {
    const std::string file = Fixture("tone440_mono_1s.mp3");
    const Decoded ref = Decode(file);
    // Changed and set back, or changed and then a new song opened: either
    // way the song plays as decoded.
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "new song" : "set back");
        DiskRun run = PlayToDisk(
            file,
            [&](XA_Player* p) {
                control_message_send(p, kCommandSetKey, 3);
                control_message_send(p, kCommandSetTempo, 110);
                if (reopen) {
                    control_message_send(p, kCommandOpenInput, file.c_str());
                } else {
                    control_message_send(p, kCommandSetKey, 0);
                    control_message_send(p, kCommandSetTempo, 100);
                }
            },
            Ended);
        EXPECT_EQ(Recorder::Count(run.notes, kNotifyCommandFailed), 0);
        ASSERT_GE(run.played.size(), ref.samples.size());
        bool found = false;
        for (size_t off = 0; off + ref.samples.size() <= run.played.size() && !found; off += 2048)
            found = std::equal(ref.samples.begin(), ref.samples.end(), run.played.begin() + long(off));
        EXPECT_TRUE(found) << "the played samples are not the decoded ones";
    }
}

TEST(KeyTempo, ThreeSemitonesUpKeepTheDuration) {
    const std::string file = Fixture(kTone);
    const Decoded ref = Decode(file);
    const auto refSpan = SoundSpan(ref.samples);
    DiskRun run = PlayToDisk(file, [](XA_Player* p) { control_message_send(p, kCommandSetKey, 3); }, Ended);
    EXPECT_EQ(Recorder::Count(run.notes, kNotifyCommandFailed), 0);
    const std::vector<int16_t> played = WithoutDropouts(run.played);
    const auto span = SoundSpan(played);
    const double want = 440.0 * std::pow(2.0, 3.0 / 12.0);  // 523.25 Hz
    EXPECT_NEAR(Frequency(played, span.first + 4410, span.second - 4410, ref.rate), want, want * 0.01);
    const double refLength = double(refSpan.second - refSpan.first);
    EXPECT_NEAR(double(span.second - span.first), refLength, refLength * 0.01);
}

TEST(KeyTempo, TempoShortensThePlayingKeepsThePitchAndEndsAtTheSongsLength) {
    const std::string file = Fixture(kTone);
    const Decoded ref = Decode(file);
    const auto refSpan = SoundSpan(ref.samples);
    DiskRun run = PlayToDisk(file, [](XA_Player* p) { control_message_send(p, kCommandSetTempo, 110); }, Ended);
    EXPECT_EQ(Recorder::Count(run.notes, kNotifyCommandFailed), 0);
    const std::vector<int16_t> played = WithoutDropouts(run.played);
    const auto span = SoundSpan(played);
    EXPECT_NEAR(Frequency(played, span.first + 4410, span.second - 4410, ref.rate), 440.0, 4.4);
    const double want = double(refSpan.second - refSpan.first) / 1.10;
    EXPECT_NEAR(double(span.second - span.first), want, want * 0.01);
    // Reports count the song's own time: the last one is its length (the
    // hundredth its last frame reached, as every report).
    const long lengthMs = long(int64_t(ref.frames()) * 100 / ref.rate) * 10;
    EXPECT_EQ(LastPositionMs(run.notes), lengthMs);
}

TEST(Seek, LandsWithin30Milliseconds) {
    const std::string file = std::string(SOBREL_RUNTIME_DIR) + "/mpk/ZZ_0002.mp3";
    const Decoded ref = Decode(file);
    ASSERT_GT(ref.frames(), size_t(ref.rate) * 12);
    const int target = 10000;
    DiskRun run = PlayToDisk(
        file, [&](XA_Player* p) { control_message_send(p, kCommandSeek, target); },
        [](const std::vector<Note>& n) { return LastPositionMs(n) >= 10600; });
    // The seek's answer and the reports after it.
    long landed = -1;
    for (const Note& n : run.notes)
        if (n.code() == kNotifySeeked) landed = long(n.msg.payload[0] | n.msg.payload[1] << 8 | n.msg.payload[2] << 16);
    EXPECT_NEAR(landed, target, 30);
    // What was heard first is the song from there: find the first played
    // block in the decoded song.
    const int ch = ref.channels;
    size_t first = 0;
    while (first < run.played.size() && run.played[first] == 0) ++first;
    first -= first % size_t(ch);
    const size_t block = 2048 * size_t(ch);
    ASSERT_GT(run.played.size(), first + block);
    long bestFrame = -1;
    for (size_t f = 0; f + block / size_t(ch) <= ref.frames(); ++f) {
        if (std::equal(run.played.begin() + long(first), run.played.begin() + long(first + block),
                       ref.samples.begin() + long(f * size_t(ch)))) {
            bestFrame = long(f);
            break;
        }
    }
    ASSERT_GE(bestFrame, 0) << "the played sound is not the song's";
    EXPECT_NEAR(double(bestFrame) * 1000.0 / ref.rate, target, 30.0);
}

TEST(Seek, WhilePlayingReportsOnlyTheNewPlaceAfterItsAnswer) {
    const std::string file = std::string(SOBREL_RUNTIME_DIR) + "/mpk/ZZ_0002.mp3";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Recorder recorder;
    XA_Player* player = nullptr;
    HWND w = FakeWindow(6);
    ASSERT_EQ(player_new(&player, &w), 0);
    control_message_send(player, kCommandOpenInput, file.c_str());
    control_message_send(player, kCommandPlay);
    ASSERT_TRUE(recorder.WaitFor([](const std::vector<Note>& n) { return LastPositionMs(n) >= 300; }));
    control_message_send(player, kCommandSeek, 20000);
    control_message_send(player, kCommandSeek, 5000);  // back again before the first was heard
    ASSERT_TRUE(recorder.WaitForCode(kNotifySeeked, -1, 2));
    ASSERT_TRUE(recorder.WaitFor([](const std::vector<Note>& n) {
        return Recorder::Count(n, kNotifyPosition) > 0 && LastPositionMs(n) >= 5200;
    }));
    player_delete(player);
    const auto notes = recorder.Notes();
    size_t i = 0;
    int answers = 0;
    for (; i < notes.size() && answers < 2; ++i) answers += notes[i].code() == kNotifySeeked;
    for (; i < notes.size(); ++i) {
        if (notes[i].code() == kNotifyPosition) {
            EXPECT_NEAR(notes[i].ms(), 5000, 1000);
        }
    }
    // A seek with nothing open fails, and is still answered.
    Recorder second;
    ASSERT_EQ(player_new(&player, &w), 0);
    control_message_send(player, kCommandSeek, 1000);
    EXPECT_TRUE(second.WaitForCode(kNotifySeeked));
    EXPECT_EQ(Recorder::Count(second.Notes(), kNotifyCommandFailed), 1);
    player_delete(player);
}

TEST(KeyTempo, OutOfRangeIsRefused) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Recorder recorder;
    XA_Player* player = nullptr;
    HWND w = FakeWindow(7);
    ASSERT_EQ(player_new(&player, &w), 0);
    control_message_send(player, kCommandOpenInput, Fixture("tone440_mono_1s.mp3").c_str());
    const struct {
        int command, value;
    } bad[] = {{kCommandSetKey, 7}, {kCommandSetKey, -7}, {kCommandSetTempo, 79}, {kCommandSetTempo, 121}};
    for (const auto& b : bad) control_message_send(player, b.command, b.value);
    ASSERT_TRUE(recorder.WaitForCode(kNotifyCommandFailed, -1, 4));
    // In range with nothing open: kept quietly for no song at all.
    XA_Player* idle = nullptr;
    ASSERT_EQ(player_new(&idle, &w), 0);
    control_message_send(idle, kCommandSetKey, 2);
    control_message_send(idle, kCommandSetTempo, 110);
    control_message_send(idle, kCommandSeek, 0);  // answered: everything before it has been done
    ASSERT_TRUE(recorder.WaitForCode(kNotifySeeked));
    player_delete(idle);
    EXPECT_EQ(Recorder::Count(recorder.Notes(), kNotifyCommandFailed), 5);  // the four above and the seek
    for (const Note& n : recorder.Notes())
        if (n.code() == kNotifyCommandFailed && n.failedCommand() != kCommandSeek) {
            EXPECT_EQ(n.error(), kErrorInvalidArgument);
        }
    player_delete(player);
}
