// The test driver: no device. It "plays" the frames written at the sample
// rate of a clock the test moves, holds at most `capacity` frames, and
// reports a delay the test sets on top of what it holds, as a sound server
// would report the latency of its sink.
#pragma once

#include <functional>
#include <mutex>

#include "audio/AudioOutput.h"

namespace xaudio {

class FakeOutput : public AudioOutput {
public:
    using Clock = HeardClock::Clock;

    // What every fake output opened from now on uses; any thread.
    struct Settings {
        std::function<Clock::time_point()> now;  // null: the steady clock
        long capacityFrames = 4096;
        long extraDelayFrames = 0;  // the sink's latency beyond the buffer
    };
    static void Configure(const Settings& settings);
    // Changes the reported sink latency of the open fake outputs.
    static void SetExtraDelay(long frames);

    FakeOutput();
    ~FakeOutput() override;
    const char* Name() const override { return "fake"; }
    int Open(const std::string& device, long rate, int channels) override;
    void Close() override;
    void SetPaused(bool paused) override;
    long FreeFrames() override;
    void Write(const int16_t* samples, long frames) override;
    void Flush() override;
    int64_t HeardFrames() override;
    bool Drained() override;
    void SetGain(float, bool) override {}

    // The frames the device has taken from its buffer so far.
    int64_t Consumed();

private:
    Clock::time_point Now() const;
    void Run(Clock::time_point now);

    Settings m_settings;
    long m_rate = 0;
    bool m_open = false;
    bool m_paused = true;
    int64_t m_written = 0;
    int64_t m_consumed = 0;
    Clock::time_point m_last{};   // the device's time, up to which it has taken frames
    Clock::time_point m_dryAt{};  // when it took the last frame it had
    HeardClock m_clock;
};

}  // namespace xaudio
