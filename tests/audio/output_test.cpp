// The position of the sound heard, on the fake driver: a device that plays
// in time with a clock the test moves and reports the delay the test sets.
#include <gtest/gtest.h>

#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/xaudio.h"

namespace {

using namespace xaudio;
using Clock = HeardClock::Clock;

constexpr long kRate = 1000;  // one frame per millisecond keeps the sums plain

class FakeDevice : public ::testing::Test {
protected:
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    std::unique_ptr<AudioOutput> out;

    void SetUp() override {
        FakeOutput::Settings s;
        s.now = [this] { return now; };
        s.capacityFrames = 100;  // the buffer holds 100 ms
        FakeOutput::Configure(s);
        SelectOutputDriver("fake");
        auto sound = std::make_unique<SoundOutput>();
        ASSERT_EQ(sound->Open("", kRate, 2), kSuccess);
        EXPECT_STREQ(sound->Name(), "fake");
        out = std::move(sound);
    }
    void TearDown() override {
        SelectOutputDriver(nullptr);
        FakeOutput::SetServerDown(false);
        FakeOutput::SetStalled(false);
        FakeOutput::Configure({});
    }
    void Fill() {
        const std::vector<int16_t> silence(size_t(out->FreeFrames()) * 2, 0);
        out->Write(silence.data(), long(silence.size() / 2));
    }
    // Moves the clock 1 ms at a time, keeping the buffer full as the engine
    // does, and returns the position seen at each step.
    std::vector<int64_t> Play(int ms) {
        std::vector<int64_t> seen;
        for (int i = 0; i < ms; ++i) {
            now += std::chrono::milliseconds(1);
            Fill();
            seen.push_back(out->HeardFrames());
        }
        return seen;
    }
};

// The device plays (takes from its buffer) one frame a millisecond; what it
// took is heard after the sink's latency. So the position is the time
// played minus that latency, whatever the buffer holds.
TEST_F(FakeDevice, PositionIsWrittenMinusTheReportedDelay) {
    struct Case {
        long sinkDelay;
        int playMs;
    } cases[] = {{0, 50}, {0, 250}, {30, 250}, {30, 20}, {80, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sink " << c.sinkDelay << " ms, played " << c.playMs << " ms");
        out->Flush();
        FakeOutput::SetExtraDelay(c.sinkDelay);
        Fill();
        out->SetPaused(false);
        const auto seen = Play(c.playMs);
        EXPECT_EQ(seen.back(), std::max<int64_t>(0, c.playMs - c.sinkDelay));
        for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]);
        out->SetPaused(true);
    }
}

// The server changes its mind mid-song: a longer delay holds the position
// until the sound catches up (it never goes back); a shorter one moves it
// to the sound at once, and never past it.
TEST_F(FakeDevice, DelayChangingMidSongNeitherGoesBackNorRunsAhead) {
    FakeOutput::SetExtraDelay(20);
    Fill();
    out->SetPaused(false);
    EXPECT_EQ(Play(100).back(), 80);
    FakeOutput::SetExtraDelay(50);
    const auto longer = Play(40);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(longer[size_t(i)], 80) << i;  // the truth (t - 50) is behind 80 until t = 130
    EXPECT_EQ(longer.back(), 140 - 50);
    FakeOutput::SetExtraDelay(10);
    const auto shorter = Play(1);
    EXPECT_EQ(shorter.back(), 141 - 10);
}

TEST_F(FakeDevice, PauseHoldsThePosition) {
    FakeOutput::SetExtraDelay(20);
    Fill();
    out->SetPaused(false);
    EXPECT_EQ(Play(100).back(), 80);
    out->SetPaused(true);
    now += std::chrono::milliseconds(500);
    EXPECT_EQ(out->HeardFrames(), 80);
    out->SetPaused(false);
    EXPECT_EQ(Play(10).back(), 90);
}

// Once the buffer runs dry the sink still plays what it holds: the song has
// ended when that is heard too, not when the last frame left the buffer.
TEST_F(FakeDevice, DrainedOnlyWhenTheLastFrameIsHeard) {
    FakeOutput::SetExtraDelay(30);
    Fill();
    out->SetPaused(false);
    Play(200);  // written: 300
    for (int i = 0; i < 100; ++i) {
        now += std::chrono::milliseconds(1);
        EXPECT_FALSE(out->Drained()) << i;
    }
    for (int i = 0; i < 29; ++i) {
        now += std::chrono::milliseconds(1);
        EXPECT_FALSE(out->Drained()) << i;
    }
    now += std::chrono::milliseconds(1);
    EXPECT_TRUE(out->Drained());
    EXPECT_EQ(out->HeardFrames(), 300);
}


// The device goes mid-song in the ways a desktop loses it. Whatever
// happens, the position keeps running with the clock (a song without sound
// still ends in its time) and never goes back; a device that comes back
// plays on; one that stays away is told once, after a few seconds, not at
// every retry.
TEST_F(FakeDevice, LostDeviceKeepsTheClockRunningAndComesBackWhenItCan) {
    struct Case {
        const char* story;
        int downMs;         // the server goes down (or the device is unplugged, with upMs 0)
        int upMs;           // it is back (0: at once; -1: never)
        bool soundAtEnd;    // frames go to the device again by the end
        int reports;        // times the loss is told
    } cases[] = {
        {"unplugged and plugged back", 100, 0, true, 0},
        {"sound server restarted", 100, 1500, true, 0},
        {"sound server gone for good", 100, -1, false, 1},
    };
    constexpr int kSongMs = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        ASSERT_EQ(out->Open("", kRate, 2), kSuccess);
        auto* sound = static_cast<SoundOutput*>(out.get());
        Fill();
        out->SetPaused(false);
        int reports = 0;
        std::vector<int64_t> seen;
        for (int t = 1; t <= kSongMs; ++t) {
            if (t == c.downMs) {
                if (c.upMs == 0) FakeOutput::LoseDevices();
                else FakeOutput::SetServerDown(true);
            }
            if (t == c.upMs) FakeOutput::SetServerDown(false);
            const auto step = Play(1);
            seen.push_back(step.back());
            if (sound->TakeLostReport()) ++reports;
        }
        for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "at " << i << " ms";
        // Never stands still for long: every 50 ms the position moves on.
        for (size_t i = 50; i < seen.size(); ++i) ASSERT_GT(seen[i], seen[i - 50]) << "at " << i << " ms";
        // The clock went on through the loss: about the time played, give
        // or take what the lost buffer held.
        EXPECT_NEAR(double(seen.back()), double(kSongMs), 200.0);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(!sound->PlayingSilently(), c.soundAtEnd);
        FakeOutput::SetServerDown(false);
        out->SetPaused(true);
    }
}

// While the server is down no song can start: Open fails (the engine tells
// it as a failed Play), and the next Open after it is back finds it.
TEST_F(FakeDevice, OpenFailsWhileTheServerIsDownAndWorksAfter) {
    FakeOutput::SetServerDown(true);
    const int refused = FakeOutput::RefusedOpens();
    EXPECT_EQ(out->Open("", kRate, 2), kErrorNoOutput);
    EXPECT_GT(FakeOutput::RefusedOpens(), refused);
    EXPECT_EQ(out->FreeFrames(), 0);
    FakeOutput::SetServerDown(false);
    ASSERT_EQ(out->Open("", kRate, 2), kSuccess);
    Fill();
    out->SetPaused(false);
    EXPECT_EQ(Play(50).back(), 50);
}

// A server that stops taking sound for a while (busy, or stopped and
// continued) but does not drop the stream: the position waits with the
// sound, neither running ahead nor going back, and goes on with it.
TEST_F(FakeDevice, StalledServerHoldsThePositionUntilItGoesOn) {
    FakeOutput::SetExtraDelay(20);
    Fill();
    out->SetPaused(false);
    EXPECT_EQ(Play(100).back(), 80);
    FakeOutput::SetStalled(true);
    const auto stalled = Play(300);
    for (int64_t p : stalled) ASSERT_LE(p, 100);  // never past what the server took
    for (size_t i = 1; i < stalled.size(); ++i) ASSERT_GE(stalled[i], stalled[i - 1]);
    const int64_t held = stalled.back();
    EXPECT_EQ(stalled[150], held);  // standing still with the sound
    FakeOutput::SetStalled(false);
    const auto after = Play(100);
    EXPECT_GE(after.front(), held);
    EXPECT_EQ(after.back(), held + 100);
    EXPECT_FALSE(static_cast<SoundOutput*>(out.get())->PlayingSilently());
}

// A device that drops out every 200 frames it plays (a loose cable): each
// time it is opened again and the song goes on, never going back.
TEST_F(FakeDevice, DeviceDroppingOutAgainAndAgainIsReopenedEachTime) {
    FakeOutput::Settings s;
    s.now = [this] { return now; };
    s.capacityFrames = 100;
    s.loseAfterFrames = 200;
    FakeOutput::Configure(s);
    ASSERT_EQ(out->Open("", kRate, 2), kSuccess);
    Fill();
    out->SetPaused(false);
    const auto seen = Play(2000);
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << i;
    EXPECT_NEAR(double(seen.back()), 2000.0, 200.0);
    EXPECT_FALSE(static_cast<SoundOutput*>(out.get())->TakeLostReport());
}

// Between the device's reports the position runs on the clock, at the
// sample rate while sound comes out, up to what was written.
TEST(HeardClockTest, RunsSmoothlyBetweenReportsUpToWhatWasWritten) {
    HeardClock c;
    c.Reset(44100);
    const auto t = Clock::time_point{} + std::chrono::seconds(10);
    c.SetWritten(44100);
    c.Report(4410, t, true);
    struct Step {
        int ms;
        int64_t heard;
    } steps[] = {{0, 4410}, {5, 4630}, {10, 4851}, {1000, 44100}, {2000, 44100}};
    for (const Step& s : steps) EXPECT_EQ(c.Heard(t + std::chrono::milliseconds(s.ms)), s.heard) << s.ms;

    c.Reset(44100);
    c.SetWritten(44100);
    c.Report(4410, t, true);
    c.SetRunning(false, t + std::chrono::milliseconds(10));
    EXPECT_EQ(c.Heard(t + std::chrono::milliseconds(500)), 4851);  // paused: stands still
}

}  // namespace
