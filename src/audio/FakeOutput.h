// The test driver: no device. It "plays" the frames written at the sample
// rate of a clock the test moves, holds at most `capacity` frames, and
// reports a delay the test sets on top of what it holds, as a sound server
// would report the latency of its sink.
//
// As the driver of the table it also fails as devices do when the test says
// so: a sound server that is down refuses opens and loses every open
// stream; an unplugged device is lost at once or after a chosen number of
// frames. A lost output takes nothing more and its position stands still.
// The engine's own silent stand-in for a lost device is one of these too,
// without faults, on the steady clock unless a test set another.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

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
        int64_t loseAfterFrames = -1;  // lost once it has played this many since Open
        bool keepWritten = false;  // keeps what is written, with its gain, for Kept
    };
    static void Configure(const Settings& settings);
    // Changes the reported sink latency of the open fake outputs.
    static void SetExtraDelay(long frames);
    // Faults of the outputs made with kWithFaults. While the server is down
    // every Open fails and every open output is lost; LoseDevices loses the
    // open ones now (unplugged), and they open again later.
    static void SetServerDown(bool down);
    static void LoseDevices();
    // While stalled the server takes nothing (a busy or stopped server): the
    // frames written wait and nothing more is heard until it goes on.
    static void SetStalled(bool stalled);
    // While held, Open waits (on the engine's thread) until the opens are
    // let go: a sound server slow to answer a new stream.
    static void HoldOpens(bool held);
    // Opens refused so far (server down); any thread.
    static int RefusedOpens();
    // The gain the latest output to start had for its first frames.
    static float FirstFramesGain();
    // What the outputs opened with keepWritten were written since the last
    // call (interleaved, gain applied), in the order written; takes it.
    static std::vector<int16_t> Kept();

    enum Kind { kSilent, kWithFaults };
    explicit FakeOutput(Kind kind = kSilent);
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
    void SetGain(float gain, bool) override { m_gain = gain; }
    bool Lost() override;
    // Times it ran out of frames while playing since Open.
    int64_t Underruns() override { return m_underruns; }

    // The frames the device has taken from its buffer so far.
    int64_t Consumed();

private:
    Clock::time_point Now() const;
    void Run(Clock::time_point now);

    Settings m_settings;
    Kind m_kind;
    int m_generation = 0;       // of the losses, when it opened
    int64_t m_played = 0;       // since Open
    long m_rate = 0;
    int m_channels = 0;
    bool m_open = false;
    bool m_paused = true;
    int64_t m_written = 0;
    float m_gain = 1.0f;
    int64_t m_consumed = 0;
    int64_t m_heard = 0;        // as last reported
    int64_t m_underruns = 0;
    bool m_dry = false;         // ran out, and nothing written since
    Clock::time_point m_last{};   // the device's time, up to which it has taken frames
    Clock::time_point m_dryAt{};  // when it took the last frame it had
    HeardClock m_clock;
};

}  // namespace xaudio
