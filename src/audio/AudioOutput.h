// The engine's sound output: one contract that every output driver keeps,
// the table the driver is chosen from, and the clock that turns what a
// driver knows about its delay into the position of the sound heard now.
//
// Threads: the engine player's thread calls every method of an output; a
// driver may run threads of its own (a device callback, a sound server's
// loop) and guards what it shares with them itself. An output that waits on
// a sound server may be created and opened on another thread and then
// handed to the engine's, which uses it alone from then on.
//
// Position: what the singer hears is the frame leaving the loudspeaker now,
// not the last one handed to the device. Every driver reports it as frames
// written minus its delay: the frames written but not yet heard, taken from
// the sound server where it can tell (PulseAudio, PipeWire through libpulse)
// and from the buffer sizes where it cannot (SDL's own drivers, dummy, disk).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>  // std::chrono clocks; <chrono> itself does not build with CP949 literals

namespace xaudio {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The driver's name in the table ("pulse", "sdl", ...).
    virtual const char* Name() const = 0;

    // Opens (or keeps, when it already matches) the device for rate and
    // channels of 16-bit interleaved samples, paused and empty. device is the
    // driver's own device name, empty for the default one. 0,
    // kErrorNoOutput, or kErrorOutputLost when the device is there but did
    // not answer in time (a hung sound server): the output is then closed,
    // and the engine plays on as for a device lost mid-song rather than
    // trying the next driver, which would most likely wait on the same
    // server.
    virtual int Open(const std::string& device, long rate, int channels) = 0;
    // How much the output should hold ahead of what is heard, asked before
    // Open: the song's output keeps the driver's own (100 ms on PulseAudio),
    // the microphone's monitor a few milliseconds. A driver that cannot
    // choose ignores it.
    virtual void SetTargetLatency(long microseconds) { (void)microseconds; }

    // True when Open may wait on a sound server (up to a deadline of its
    // own) rather than return at once: the engine then opens it again after
    // a loss off its own thread, so that the song's clock never waits.
    virtual bool WaitsOnServer() const { return false; }
    virtual void Close() = 0;

    // While paused nothing is heard and the position stands still.
    virtual void SetPaused(bool paused) = 0;

    // Frames the output takes now without waiting.
    virtual long FreeFrames() = 0;
    // Takes up to FreeFrames() frames.
    virtual void Write(const int16_t* samples, long frames) = 0;
    // Drops everything not yet heard; the position restarts at 0.
    virtual void Flush() = 0;

    // Frames heard since the last Flush: advances smoothly between the
    // device's reports, never goes back and never runs ahead of the sound.
    virtual int64_t HeardFrames() = 0;
    // True when every frame written has been heard.
    virtual bool Drained() = 0;

    // Linear gain for the samples. While sound is coming out a change glides
    // over a short stretch so that it does not click; immediate sets it at
    // once, for a device that has not started.
    virtual void SetGain(float gain, bool immediate = false) = 0;

    // The device's name for the user: driver and device ("pulse:sink").
    virtual std::string DeviceName() const;

    // True once the device has gone (unplugged, its sound server died or
    // restarted): nothing written is heard any more and the position no
    // longer moves. Only Close and Open bring it back. A driver whose device
    // keeps its clock running on its own after such a loss (SDL plays on
    // into nothing) may leave this false.
    virtual bool Lost() { return false; }

    // Times the device ran out of sound while playing since Open, where the
    // driver is told (PulseAudio): what a short stream's glitches are laid
    // beside in a log or a bench. 0 where it cannot tell.
    virtual int64_t Underruns() { return 0; }
};

// One row of the driver table. create returns a closed output.
struct OutputDriver {
    const char* name;
    const char* description;
    std::unique_ptr<AudioOutput> (*create)();
};

// The table, in order of preference: the first driver whose Open succeeds
// plays (the last one, SDL, falls back to its dummy driver, so sound always
// has somewhere to go).
const OutputDriver* OutputDrivers(size_t* count);
// Forces one driver of the table for outputs opened from now on (tests and
// the benchmarks); null or an unknown name returns to the table's order.
// SOBREL_AUDIO_OUTPUT names one too; SDL_AUDIODRIVER, a choice made for
// SDL, selects SDL.
void SelectOutputDriver(const char* name);

// The output the engine uses: opens the first driver of the table that
// works and forwards every call to it.
//
// A device lost mid-song does not stop the song: a silent stand-in plays on
// at the sample rate, so the position keeps running and the song ends in
// its time, while the driver is opened again once every second of sound;
// when it opens, the sound goes on from there. A driver that waits on a
// sound server is opened again on a thread of its own, one attempt at a
// time, and the sound moves to it once it has opened. A device that does
// not answer Open in time is lost in the same way from the song's start,
// and the next songs start on the stand-in at once while it stays so.
// Otherwise the next song's Open goes through the whole table again.
class SoundOutput : public AudioOutput {
public:
    ~SoundOutput() override;
    const char* Name() const override;
    int Open(const std::string& device, long rate, int channels) override;
    void Close() override;
    void SetPaused(bool paused) override;
    long FreeFrames() override;
    void Write(const int16_t* samples, long frames) override;
    void Flush() override;
    int64_t HeardFrames() override;
    bool Drained() override;
    void SetGain(float gain, bool immediate = false) override;
    std::string DeviceName() const override;

    // True once per song when the device has been gone for kLostReportSeconds
    // of sound without coming back: the moment to tell the singer.
    bool TakeLostReport();
    // Whether the sound is going to the stand-in.
    bool PlayingSilently() const { return m_standIn != nullptr; }

    static constexpr int kLostReportSeconds = 3;

private:
    struct Reopening;

    AudioOutput* Active() const { return m_standIn ? m_standIn.get() : m_out.get(); }
    int Adopt(std::unique_ptr<AudioOutput> out, int opened);
    void CheckLost();
    bool PlaySilently();
    bool StartWhileUnanswered();
    void Retry();
    void StartReopening();
    void TakeReopened();
    void BackOnDevice();
    void ResetCounters();

    std::unique_ptr<AudioOutput> m_out;
    std::unique_ptr<AudioOutput> m_standIn;  // while the device is gone
    std::shared_ptr<Reopening> m_reopening;  // an attempt off this thread
    float m_gain = 1.0f;
    std::string m_device;
    long m_rate = 0;
    int m_channels = 0;
    bool m_paused = true;
    // Frames since Flush: written in all, and those written before the
    // current device (or stand-in) started, which count as heard by then.
    int64_t m_written = 0;
    int64_t m_base = 0;
    int64_t m_given = 0;       // the most that HeardFrames ever returned
    // The loss, counted in frames the stand-in has played since it began.
    int64_t m_silentBefore = 0;  // played before the stand-in's last Flush
    int64_t m_retryAt = 0;       // the next reopen
    bool m_reportDue = false;
    bool m_reported = false;
    bool m_unanswered = false;  // the device's server took the open and never answered
};

// An output of its own beside the engine's, on the same choice of driver
// (the table's order, or the one selected), asked to hold latencyUs ahead:
// the microphone's monitor. Null when no driver opens. The caller's thread
// may differ from the one that then uses it (see the top of this file).
std::unique_ptr<AudioOutput> OpenSideOutput(const std::string& device, long rate, int channels, long latencyUs);

// The name of the output device the last opened engine output plays on
// ("pulse:bench", "sdl:default"); empty before one opens. Any thread.
std::string CurrentOutputDevice();

// Turns reports of "this many frames have been heard at this moment" into
// the position of the sound heard at any later moment: between reports it
// runs on the monotonic clock at the sample rate while the sound plays. It
// never goes back (a report behind what was already given holds the
// position until the sound catches up) and never passes the frames written
// (the sound cannot run ahead of what exists).
class HeardClock {
public:
    using Clock = std::chrono::steady_clock;

    void Reset(long rate);
    // A report: `heard` frames had been heard at `at`; `running` tells
    // whether sound is coming out (a paused or starved device stands still).
    void Report(int64_t heard, Clock::time_point at, bool running);
    void SetRunning(bool running, Clock::time_point at);
    // The frames written so far: the position's ceiling.
    void SetWritten(int64_t written) { m_written = written; }
    int64_t Heard(Clock::time_point now);

private:
    int64_t Extrapolate(Clock::time_point now) const;

    long m_rate = 0;
    int64_t m_base = 0;           // heard at m_baseTime
    Clock::time_point m_baseTime{};
    bool m_running = false;
    int64_t m_written = 0;
    int64_t m_given = 0;          // the most that was ever returned
};

}  // namespace xaudio
