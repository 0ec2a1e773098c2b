// What the engine plays, read back through SDL's disk audio driver: the
// decoded samples, scaled by the volume's gain and nothing else.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "audio/Mpg123Input.h"
#include "audio/xaudio.h"
#include "recorder.h"

using namespace audiotest;
using namespace xaudio;

namespace {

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

std::vector<int16_t> Decode(const std::string& path) {
    Mpg123Input input;
    EXPECT_EQ(input.Open(path.c_str()), 0);
    std::vector<int16_t> out;
    int16_t buf[4096 * 2];
    long n;
    while ((n = input.Read(buf, 4096)) > 0) out.insert(out.end(), buf, buf + n * input.Channels());
    return out;
}

// Plays file to its end at volume through the disk driver; returns the samples written.
std::vector<int16_t> PlayToDisk(const std::string& file, int volume) {
    std::string out = "/tmp/sobrel_audio_disk_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Recorder recorder;
    XA_Player* player = nullptr;
    HWND w = FakeWindow(3);
    EXPECT_EQ(player_new(&player, &w), 0);
    control_message_send(player, kCommandOpenInput, file.c_str());
    control_message_send(player, kCommandSetVolume, 255, volume, 255);
    control_message_send(player, kCommandPlay);
    EXPECT_TRUE(recorder.WaitForCode(kNotifyState, kStateEnded, 1, 5000));
    EXPECT_EQ(Recorder::Count(recorder.Notes(), kNotifyCommandFailed), 0);
    player_delete(player);  // closes the device and its file
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto samples = ReadAll(out);
    std::remove(out.c_str());
    return samples;
}

TEST(Volume, GainSteps) {
    EXPECT_EQ(VolumeGain(100), 1.0);
    EXPECT_EQ(VolumeGain(0), 0.0);
    // The cubic curve of desktop mixers, in decibels.
    const struct {
        int volume;
        double db;
    } kCurve[] = {{90, -2.75}, {70, -9.29}, {50, -18.06}, {30, -31.37}, {10, -60.0}};
    for (const auto& c : kCurve) EXPECT_NEAR(20 * std::log10(VolumeGain(c.volume)), c.db, 0.01) << c.volume;
    // Out of range clamps; every step up is louder.
    EXPECT_EQ(VolumeGain(-5), 0.0);
    EXPECT_EQ(VolumeGain(150), 1.0);
    for (int v = 0; v < 100; v += 10) EXPECT_LT(VolumeGain(v), VolumeGain(v + 10)) << v;
}

class VolumeOnDisk : public ::testing::TestWithParam<int> {};

TEST_P(VolumeOnDisk, PlayedSamplesAreTheDecodedOnesTimesTheGain) {
    const int volume = GetParam();
    const std::string file = Fixture("tone440_mono_1s.mp3");
    auto ref = Decode(file);
    auto played = PlayToDisk(file, volume);
    ASSERT_GE(played.size(), ref.size());
    const double gain = VolumeGain(volume);
    std::vector<int16_t> want(ref.size());
    for (size_t i = 0; i < ref.size(); ++i) want[i] = int16_t(std::lround(ref[i] * gain));
    // The device may run a few silent chunks before Play unpauses it; the
    // sound starts at a chunk boundary (2048 frames at 44.1 kHz mono).
    bool found = false;
    for (size_t off = 0; off + ref.size() <= played.size() && !found; off += 2048) {
        size_t bad = 0;
        for (size_t i = 0; i < ref.size() && bad == 0; ++i)
            if (std::abs(played[off + i] - want[i]) > 1) ++bad;
        found = bad == 0;
    }
    EXPECT_TRUE(found) << "volume " << volume << ": the played samples are not the decoded ones times " << gain;
    // And nothing else: what follows the song is silence.
    double energy = 0;
    for (int16_t s : played) energy += double(s) * s;
    double refEnergy = 0;
    for (int16_t s : want) refEnergy += double(s) * s;
    EXPECT_NEAR(energy, refEnergy, refEnergy * 1e-3 + 1e3);
}

INSTANTIATE_TEST_SUITE_P(Levels, VolumeOnDisk, ::testing::Values(100, 50, 10, 0));

// The console turns the volume down while a song plays: the sound before
// the change is untouched, the sound from one chunk after it on carries the
// new gain, and the change between glides (no step larger than the tone's).
TEST(VolumeChange, WhilePlayingTakesEffectWithinAChunk) {
    const std::string file = Fixture("tone440_mono_4s.mp3");
    auto ref = Decode(file);
    std::string out = "/tmp/sobrel_audio_disk_change_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Recorder recorder;
    XA_Player* player = nullptr;
    HWND w = FakeWindow(4);
    ASSERT_EQ(player_new(&player, &w), 0);
    control_message_send(player, kCommandOpenInput, file.c_str());
    control_message_send(player, kCommandPlay);
    ASSERT_TRUE(recorder.WaitForCode(kNotifyState, kStatePlaying));
    // Paced by the positions the engine reports, not by sleeping, so a slow
    // audio thread on a loaded machine shifts the change without failing.
    auto lastPosition = [&] {
        long ms = -1;
        for (const Note& n : recorder.Notes())
            if (n.code() == kNotifyPosition) ms = n.ms();
        return ms;
    };
    auto reached = [&](long ms) {
        return recorder.WaitFor([&](const std::vector<Note>& notes) {
            return !notes.empty() && notes.back().code() == kNotifyPosition && notes.back().ms() >= ms;
        });
    };
    ASSERT_TRUE(reached(500));
    // Everything heard so far was handed to SDL before the change.
    const long heardBeforeChange = lastPosition();
    control_message_send(player, kCommandSetVolume, 255, 50, 255);
    ASSERT_TRUE(reached(heardBeforeChange + 500));
    control_message_send(player, kCommandStop);
    ASSERT_TRUE(recorder.WaitForCode(kNotifyState, kStateStopped, 2));
    player_delete(player);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto played = ReadAll(out);
    std::remove(out.c_str());

    size_t off = 0;
    while (off < played.size() && played[off] == 0) ++off;
    off = off / 2048 * 2048;  // the sound starts at a chunk
    const double half = VolumeGain(50);
    size_t i = 0, firstChanged = 0, firstHalf = 0;
    for (; off + i < played.size() && i < ref.size(); ++i) {
        int p = played[off + i];
        if (!firstChanged && std::abs(p - ref[i]) > 1) firstChanged = i;
        if (firstChanged && !firstHalf && i > firstChanged + 2048 && std::abs(p - std::lround(ref[i] * half)) <= 1)
            firstHalf = i;
    }
    ASSERT_GE(firstChanged, size_t(heardBeforeChange) * 441 / 10) << "changed before the volume was sent";
    ASSERT_GT(firstHalf, 0u) << "never reached the new level";
    // From there on (until Stop) every sample carries the new gain.
    size_t checked = 0;
    for (size_t k = firstHalf; off + k < played.size() && k < ref.size() && k < firstHalf + 8000; ++k, ++checked)
        ASSERT_LE(std::abs(played[off + k] - std::lround(ref[k] * half)), 1) << "sample " << k;
    EXPECT_GT(checked, 4000u);
    // The glide takes one chunk, not a jump.
    EXPECT_LE(firstHalf - firstChanged, 2048u + 2048u);
}

}  // namespace

// The output takes one channel count for the whole song: a stream that turns
// from mono to stereo is opened stereo, its mono part on both sides, and
// every frame of both parts is played.
TEST(ChannelCount, MonoStreamThatTurnsStereoIsPlayedStereo) {
    struct Case {
        const char* file;
        int channels;
        long frames;  // at least
    } cases[] = {
        {"tone440_mono_1s.mp3", 1, 44100},
        {"tone440_stereo_22k_1s.mp2", 2, 22050},
        {"mono_then_stereo.mp3", 2, 2 * 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Mpg123Input input;
        ASSERT_EQ(input.Open(Fixture(c.file).c_str()), 0);
        EXPECT_EQ(input.Channels(), c.channels);
        const std::vector<int16_t> samples = Decode(Fixture(c.file));
        EXPECT_GE(long(samples.size()) / c.channels, c.frames);
        EXPECT_LE(long(samples.size()) / c.channels, c.frames + 4 * 1152);
        if (c.channels == 2 && std::string(c.file).find("mono") != std::string::npos) {
            bool louder = false;
            for (size_t i = 0; i + 1 < 44100; i += 2) {
                ASSERT_EQ(samples[i], samples[i + 1]) << i;
                louder = louder || samples[i] > 1000;
            }
            EXPECT_TRUE(louder);
        }
    }
}
