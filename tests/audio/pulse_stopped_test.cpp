// The PulseAudio driver on a real sound server of the test's own (a null
// sink, no hardware) that is stopped mid-song (SIGSTOP: it keeps its
// connections and answers nothing) and continued a few seconds later. The
// song's clock stands still only until the server has been silent past the
// driver's limit, then runs on the silent stand-in; once the server answers
// again the sound goes back to it. And a song too short for the server to
// start on its own still ends. Skipped where pulseaudio is missing.
// A program of its own: it points PULSE_SERVER at its server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/xaudio.h"
#include "private_server.h"

namespace {

using namespace xaudio;
using Clock = std::chrono::steady_clock;

constexpr long kRate = 44100;

bool HavePulse() {
    size_t count = 0;
    const OutputDriver* drivers = OutputDrivers(&count);
    for (size_t i = 0; i < count; ++i)
        if (std::string(drivers[i].name) == "pulse") return true;
    return false;
}

// The PulseAudio driver opened on a server of the test's own.
class OnPrivateServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePulse()) GTEST_SKIP() << "built without libpulse";
        if (server.Address().empty()) GTEST_SKIP() << "no pulseaudio server could be started here";
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
        SelectOutputDriver("pulse");
        ASSERT_EQ(sound.Open("", kRate, 2), kSuccess);
        ASSERT_FALSE(sound.PlayingSilently());
    }
    void TearDown() override {
        sound.Close();
        SelectOutputDriver(nullptr);
    }

    PrivateServer server{"pulse_stopped", {"module-null-sink sink_name=test rate=44100"}};
    SoundOutput sound;
};

TEST_F(OnPrivateServer, StoppedServerTheSongGoesOnSilentlyAndComesBackWhenItAnswers) {
    std::vector<int16_t> silence;
    std::vector<int64_t> seen;
    // The engine's loop: keep the output full, look at the position, 10 ms
    // apart, until done holds or timeoutMs has passed.
    auto play = [&](int timeoutMs, auto done) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            silence.assign(size_t(sound.FreeFrames()) * 2, 0);
            sound.Write(silence.data(), long(silence.size() / 2));
            seen.push_back(sound.HeardFrames());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    sound.SetPaused(false);
    // The null sink starts a new stream only once it has played out what it
    // held, up to half a second.
    ASSERT_TRUE(play(3000, [&] { return seen.back() > 0; })) << "the song never started";
    play(300, [] { return false; });

    server.Stop();
    const auto stopped = Clock::now();
    // Given up within the driver's limit (3 s without an answer) and a
    // margin for a busy machine.
    ASSERT_TRUE(play(8000, [&] { return sound.PlayingSilently(); })) << "the stream was never given up";
    EXPECT_GE(Clock::now() - stopped, std::chrono::milliseconds(1500));  // a busy server is not dropped at once
    const int64_t atLoss = seen.back();
    play(300, [] { return false; });
    EXPECT_GT(seen.back(), atLoss + kRate / 10) << "the clock does not run on the stand-in";

    server.Continue();
    EXPECT_TRUE(play(8000, [&] { return !sound.PlayingSilently(); })) << "the sound never went back to the server";
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "at look " << i;
}

// A song shorter than the server's prebuffer: the server would wait for
// more before it starts, and the position, which waits for the server, would
// never reach the end. The server is told to play what it has, and one that
// still does not is not waited for past a second.
TEST_F(OnPrivateServer, SongShorterThanThePrebufferStillEnds) {
    const long frames = kRate / 50;  // 20 ms
    ASSERT_GE(sound.FreeFrames(), frames);
    std::vector<int16_t> tone(size_t(frames) * 2, 1000);
    sound.Write(tone.data(), frames);
    sound.SetPaused(false);
    const auto end = Clock::now() + std::chrono::seconds(8);  // ends in about one; the rest is for a busy machine
    int64_t last = 0;
    bool drained = false;
    while (!drained && Clock::now() < end) {
        drained = sound.Drained();
        const int64_t heard = sound.HeardFrames();
        ASSERT_GE(heard, last);
        ASSERT_LE(heard, frames);
        last = heard;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(drained) << "heard " << last << " of " << frames << " frames";
}

}  // namespace
