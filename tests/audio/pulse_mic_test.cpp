// The microphone on a PulseAudio server of the test's own: the monitor of a
// null sink is the microphone. A source that is not there, and a server
// that dies and comes back, are states the microphone shows and gets over
// by itself. Skipped where pulseaudio is missing.
// A program of its own: it points PULSE_SERVER at its server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "audio/AudioCapture.h"
#include "audio/Microphone.h"
#include "private_server.h"

namespace {

using namespace xaudio;
using Status = Microphone::Status;

bool HavePulse() {
    size_t count = 0;
    const CaptureDriver* drivers = CaptureDrivers(&count);
    for (size_t i = 0; i < count; ++i)
        if (std::string(drivers[i].name) == "pulse") return true;
    return false;
}

// Waits for a state, up to a limit generous enough for a busy machine.
template <class F>
bool Within(int ms, F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

class MicOnPrivateServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePulse()) GTEST_SKIP() << "built without libpulse";
        if (server.Address().empty()) GTEST_SKIP() << "no pulseaudio server could be started here";
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
        setenv("SOBREL_MIC_INPUT", "pulse", 1);
        unsetenv("SOBREL_MIC_FILE");
    }
    void TearDown() override { unsetenv("SOBREL_MIC_INPUT"); }

    PrivateServer server{"pulse_mic", {"module-null-sink sink_name=mic rate=48000"}};
};

TEST_F(MicOnPrivateServer, LostWhenTheServerDiesAndBackWhenItReturns) {
    Microphone mic;
    std::atomic<long> frames{0};
    mic.SetVoiceSink([&](const int16_t*, long n, AudioCapture::Clock::time_point) { frames += n; });
    mic.Start("mic.monitor");
    ASSERT_TRUE(Within(Microphone::kRetryMs + 5000, [&] { return mic.GetStatus() == Status::listening; }))
        << mic.LastError();
    EXPECT_EQ(mic.DeviceName(), "pulse:mic.monitor");
    ASSERT_TRUE(Within(5000, [&] { return frames > Microphone::kRate / 10; })) << "nothing captured";

    server.End();
    ASSERT_TRUE(Within(5000, [&] { return mic.GetStatus() == Status::lost; }));
    EXPECT_EQ(mic.DeviceName(), "");

    server.Start();
    ASSERT_FALSE(server.Address().empty());
    ASSERT_TRUE(Within(Microphone::kRetryMs + 8000, [&] { return mic.GetStatus() == Status::listening; }))
        << mic.LastError();
    const long before = frames;
    EXPECT_TRUE(Within(5000, [&] { return frames > before + Microphone::kRate / 10; })) << "nothing captured again";
}

TEST_F(MicOnPrivateServer, SourceThatIsNotThereIsMissing) {
    Microphone mic;
    // The server answers (a busy machine may take a moment to start it).
    mic.Start("mic.monitor");
    ASSERT_TRUE(Within(Microphone::kRetryMs + 5000, [&] { return mic.GetStatus() == Status::listening; }))
        << mic.LastError();
    mic.Start("no.such.source");
    ASSERT_TRUE(Within(5000, [&] { return mic.GetStatus() == Status::missing; }));
    EXPECT_NE(mic.LastError().find("no such source: no.such.source"), std::string::npos) << mic.LastError();
    EXPECT_EQ(mic.DeviceName(), "");
    // Another device is a new start.
    mic.Start("mic.monitor");
    EXPECT_TRUE(Within(5000, [&] { return mic.GetStatus() == Status::listening; })) << mic.LastError();
}

}  // namespace
