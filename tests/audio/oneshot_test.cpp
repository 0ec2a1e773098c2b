// The fanfare's player: a short sound on a stream of its own, written whole
// at its gain, cut by Stop or by the next sound, on the test's fake device
// whose clock the test moves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/OneShot.h"

namespace {

using namespace xaudio;

constexpr long kRate = 1000;  // a frame a millisecond

class OneShotTest : public ::testing::Test {
protected:
    // The device's clock, moved by the test and read on the sound's thread.
    static std::atomic<int64_t> s_nowMs;

    void SetUp() override {
        s_nowMs = 3600000;
        FakeOutput::Settings s;
        s.now = [] { return FakeOutput::Clock::time_point{} + std::chrono::milliseconds(s_nowMs.load()); };
        s.capacityFrames = 500;
        s.keepWritten = true;
        FakeOutput::Configure(s);
        SelectOutputDriver("fake");
        FakeOutput::Kept();
    }
    void TearDown() override {
        SelectOutputDriver(nullptr);
        FakeOutput::Configure({});
        FakeOutput::Kept();
    }
    static std::vector<int16_t> Ramp(size_t n, int16_t base) {
        std::vector<int16_t> s(n);
        for (size_t i = 0; i < n; ++i) s[i] = int16_t(base + int(i % 1000));
        return s;
    }
    // Waits (a few seconds at most) for the sound's thread.
    template <class F>
    static bool Eventually(F done) {
        for (int i = 0; i < 500 && !done(); ++i) usleep(10000);
        return done();
    }
};

std::atomic<int64_t> OneShotTest::s_nowMs{0};

TEST_F(OneShotTest, TheWholeSoundIsWrittenAtItsGainAndTheStreamEnds) {
    const std::vector<int16_t> sound = Ramp(3000, 2000);
    OneShot shot;
    shot.Play(sound, kRate, 0.5f);
    EXPECT_TRUE(shot.Playing());
    std::vector<int16_t> kept;
    ASSERT_TRUE(Eventually([&] {
        s_nowMs += 100;  // the device plays on
        const std::vector<int16_t> more = FakeOutput::Kept();
        kept.insert(kept.end(), more.begin(), more.end());
        return !shot.Playing();
    }));
    ASSERT_EQ(kept.size(), sound.size());
    for (size_t i = 0; i < sound.size(); ++i) ASSERT_NEAR(kept[i], sound[i] * 0.5, 1.0) << i;
}

// Stop, and a new sound, cut what is playing: nothing more of it is written.
TEST_F(OneShotTest, StopAndTheNextSoundCutIt) {
    OneShot shot;
    shot.Play(Ramp(3000, 100), kRate, 1.0f);
    std::vector<int16_t> kept;
    ASSERT_TRUE(Eventually([&] {
        const std::vector<int16_t> more = FakeOutput::Kept();
        kept.insert(kept.end(), more.begin(), more.end());
        return kept.size() == 500;  // the device holds no more while its clock stands
    }));
    shot.Stop();
    EXPECT_FALSE(shot.Playing());
    s_nowMs += 5000;
    EXPECT_TRUE(FakeOutput::Kept().empty());

    shot.Play(Ramp(3000, 100), kRate, 1.0f);
    std::vector<int16_t> second;
    ASSERT_TRUE(Eventually([&] {
        const std::vector<int16_t> more = FakeOutput::Kept();
        second.insert(second.end(), more.begin(), more.end());
        return !second.empty();
    }));
    shot.Play(Ramp(200, -5000), kRate, 1.0f);
    ASSERT_TRUE(Eventually([&] {
        s_nowMs += 100;
        const std::vector<int16_t> more = FakeOutput::Kept();
        second.insert(second.end(), more.begin(), more.end());
        return !shot.Playing();
    }));
    // What the first wrote before it was cut, then the whole second sound.
    const std::vector<int16_t> want = Ramp(200, -5000);
    ASSERT_GE(second.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), second.end() - long(want.size())));
    for (size_t i = 0; i + want.size() < second.size(); ++i) ASSERT_GE(second[i], 100) << i;
}

}  // namespace
