// The PulseAudio driver (PipeWire answers the same protocol): a playback
// stream on libpulse's threaded loop. The server tells how far the sound
// heard is behind the frames written (the stream's buffer and the sink's own
// latency), interpolated between its timing updates.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/ThreadPriority.h"
#include "audio/xaudio.h"

namespace xaudio {
namespace {

// What the server is asked to hold: enough to ride over a busy moment of
// the engine's thread (it refills every 10 ms), little enough that pause
// and volume answer at once.
constexpr pa_usec_t kTargetLatencyUs = 100000;

// A server that takes the connection but never answers (hung, or stopped
// with SIGSTOP) would hold the engine's thread for ever; libpulse itself
// gives up only after half a minute. Opening waits this long for the
// context and the stream to become ready; a request on an open stream
// (cork, flush) this much less, since the song is already playing.
constexpr pa_usec_t kOpenDeadlineUs = 2000000;
constexpr pa_usec_t kAnswerDeadlineUs = 500000;
// While the stream plays, libpulse asks the server for its timing at least
// every 1.5 s. A server that has not answered for this long has stopped (a
// busy one still answers while it takes no sound): the stream counts as lost
// and the song goes on without it rather than standing still until it wakes.
constexpr pa_usec_t kSilentServerUs = 3000000;
// How long the end of a song waits for a server that holds it without
// playing before the position runs on without the server's word.
constexpr pa_usec_t kEndWaitUs = 1000000;

enum class Outcome { ready, failed, timedOut };

class PulseOutput : public AudioOutput {
public:
    ~PulseOutput() override { Close(); }
    const char* Name() const override { return "pulse"; }
    std::string DeviceName() const override {
        return "pulse:" + (m_sinkName.empty() ? std::string("default") : m_sinkName);
    }

    int Open(const std::string& device, long rate, int channels) override {
        if (m_stream && device == m_device && rate == m_rate && channels == m_channels && m_targetUs == m_openedUs) {
            SetPaused(true);
            Flush();
            return kSuccess;
        }
        Close();
        if (rate <= 0 || channels <= 0 || channels > 2) return kErrorNoOutput;
        m_lost = false;
        m_underruns = 0;
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return kErrorNoOutput;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "sobrelmp3");
        if (!m_context) return Fail();
        pa_context_set_state_callback(m_context, &PulseOutput::Signal, this);
        // Never start a server of our own: without one the next driver plays.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return Fail();
        pa_threaded_mainloop_lock(m_loop);
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail();
        }
        const pa_usec_t deadline = pa_rtclock_now() + kOpenDeadlineUs;
        Outcome outcome = WaitUntil(deadline, [this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY ? Outcome::ready : PA_CONTEXT_IS_GOOD(s) ? Outcome::timedOut : Outcome::failed;
        });
        if (outcome != Outcome::ready) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(outcome);
        }
        pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(rate), uint8_t(channels)};
        m_stream = pa_stream_new(m_context, "karaoke", &spec, nullptr);
        if (!m_stream) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail();
        }
        pa_stream_set_state_callback(m_stream, &PulseOutput::Signal, this);
        pa_stream_set_underflow_callback(m_stream, &PulseOutput::Underflow, this);
        pa_stream_set_started_callback(m_stream, &PulseOutput::Started, this);
        pa_stream_set_latency_update_callback(m_stream, &PulseOutput::Answered, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(m_targetUs, &spec));
        attr.prebuf = uint32_t(-1);
        // A short stream is refilled as the sound comes in, in small writes.
        attr.minreq = m_targetUs < kTargetLatencyUs ? uint32_t(pa_usec_to_bytes(m_targetUs / 4, &spec)) : uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(m_stream, device.empty() ? nullptr : device.c_str(), &attr, flags, nullptr,
                                       nullptr) < 0) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail();
        }
        outcome = WaitUntil(deadline, [this] {
            const pa_stream_state_t s = pa_stream_get_state(m_stream);
            return s == PA_STREAM_READY ? Outcome::ready : PA_STREAM_IS_GOOD(s) ? Outcome::timedOut : Outcome::failed;
        });
        if (outcome != Outcome::ready) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(outcome);
        }
        if (const char* sink = pa_stream_get_device_name(m_stream)) m_sinkName = sink;
        pa_threaded_mainloop_unlock(m_loop);
        // A short stream's loop sends each write on to the server: it must
        // not wait behind the machine's other work. Its thread is raised from
        // the first timing answer, which runs there.
        m_raiseLoop = m_targetUs < kTargetLatencyUs;
        m_device = device;
        m_openedUs = m_targetUs;
        m_rate = rate;
        m_channels = channels;
        m_paused = true;
        m_written = 0;
        m_starting = true;
        m_endWaitSince = 0;
        m_clock.Reset(rate);
        return kSuccess;
    }

    void Close() override {
        if (m_loop) pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) pa_threaded_mainloop_free(m_loop);
        m_stream = nullptr;
        m_context = nullptr;
        m_loop = nullptr;
        m_rate = 0;
        m_channels = 0;
        m_written = 0;
        m_sinkName.clear();
    }

    void SetTargetLatency(long microseconds) override {
        m_targetUs = microseconds > 0 ? pa_usec_t(microseconds) : kTargetLatencyUs;
    }

    // Open waits on a sound server, up to its deadline.
    bool WaitsOnServer() const override { return true; }

    void SetPaused(bool paused) override {
        if (!m_stream) return;
        const auto now = HeardClock::Clock::now();
        Locked([&] {
            Update(now);
            Wait(pa_stream_cork(m_stream, paused ? 1 : 0, &PulseOutput::Done, this));
            // Fresh timing from the server: what it said while corked would
            // otherwise stand until its next update.
            Wait(pa_stream_update_timing_info(m_stream, &PulseOutput::Done, this));
        });
        m_paused = paused;
        m_lastAnswer = pa_rtclock_now();
        // A dry stream still plays out its sink, so it runs as well.
        m_clock.SetRunning(!paused, now);
    }

    long FreeFrames() override {
        if (!m_stream) return 0;
        size_t bytes = 0;
        Locked([&] { bytes = pa_stream_writable_size(m_stream); });
        if (bytes == size_t(-1)) return 0;
        return long(bytes / FrameBytes());
    }

    void Write(const int16_t* samples, long frames) override {
        if (!m_stream || frames <= 0) return;
        const size_t n = size_t(frames) * size_t(m_channels);
        m_scratch.resize(n);
        // Glide from the old gain to the new one across what is written.
        const float from = m_gain, to = m_targetGain;
        for (size_t i = 0; i < n; ++i) {
            const float g = from == to ? to : from + (to - from) * float(i / size_t(m_channels)) / float(frames);
            m_scratch[i] = int16_t(std::lround(std::clamp(float(samples[i]) * g, -32768.0f, 32767.0f)));
        }
        m_gain = to;
        int r = -1;
        Locked([&] { r = pa_stream_write(m_stream, m_scratch.data(), n * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE); });
        if (r == 0) {
            // After an underrun everything written before was heard; what
            // comes now waits for the server to start again.
            if (m_dry.exchange(false)) m_stallCeiling = m_written;
            m_written += frames;
        }
    }

    void Flush() override {
        if (!m_stream) return;
        Locked([&] { Wait(pa_stream_flush(m_stream, &PulseOutput::Done, this)); });
        m_written = 0;
        m_dry = false;
        m_stalled = false;
        m_starting = true;
        m_endWaitSince = 0;
        m_clock.Reset(m_rate);
    }

    int64_t HeardFrames() override {
        if (!m_stream) return 0;
        const auto now = HeardClock::Clock::now();
        Locked([&] { Update(now); });
        m_clock.SetWritten(m_written);
        return m_clock.Heard(now);
    }

    bool Drained() override {
        // The server starts a stream, and restarts it after an underrun, once
        // it holds its prebuffer, so the end of a song shorter than that
        // would wait for ever. It is told to play what it has; one that
        // still does not (a sink that renders in long blocks) is given a
        // while, and then the position runs on libpulse's count alone.
        if (m_starting || m_stalled) {
            const pa_usec_t now = pa_rtclock_now();
            pa_usec_t since = 0;
            if (m_endWaitSince.compare_exchange_strong(since, now)) {
                Locked([&] {
                    if (pa_operation* op = pa_stream_trigger(m_stream, nullptr, nullptr)) pa_operation_unref(op);
                });
            } else if (now - since > kEndWaitUs) {
                m_starting = false;
                m_stalled = false;
            }
        }
        return HeardFrames() >= m_written;
    }

    void SetGain(float gain, bool immediate) override {
        m_targetGain = gain;
        if (immediate) m_gain = gain;
    }

    // The server went away (stopped, restarted, or it dropped our stream
    // with its sink) or stopped answering: writes fail or go nowhere from
    // now on and the timing stands still. Asked several times a tick; the
    // state callbacks and the deadlines keep the answer, so asking takes no
    // lock.
    bool Lost() override { return m_stream && m_lost.load(std::memory_order_relaxed); }

    int64_t Underruns() override { return m_underruns.load(std::memory_order_relaxed); }

private:
    // With the loop locked: the server's word on what is heard now.
    void Update(HeardClock::Clock::time_point now) {
        if (!m_paused && pa_rtclock_now() - m_lastAnswer > kSilentServerUs) {
            m_lost = true;
            return;
        }
        // A dry stream has nothing left but the sink's latency, which the
        // clock plays out on its own up to the last frame written.
        if (m_dry) return;
        // Refilled after an underrun, the server waits for its buffer to
        // fill before it plays again, while libpulse's interpolated latency
        // runs on as if it played: the position would run ahead of the sound.
        // It stands still until the server says it has started.
        if (m_stalled) {
            m_clock.Report(std::min(m_clock.Heard(now), m_stallCeiling), now, false);
            return;
        }
        // The same at the start of a stream, opened or flushed: the server
        // plays it once it holds its prebuffer and its sink has played out
        // what it held already (a sink that cannot rewind may hold half a
        // second), while libpulse counts from the uncork and leaves the
        // sink out until then. Nothing is heard until the server says it
        // plays.
        if (m_starting) {
            const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
            if (!timing || !timing->playing) {
                m_clock.Report(m_clock.Heard(now), now, false);
                return;
            }
            m_starting = false;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &latency, &negative) != 0) return;  // no timing yet
        const int64_t delay = negative ? 0 : int64_t(latency) * m_rate / 1000000;
        m_clock.Report(m_written - delay, now, !m_paused);
    }

    template <class F>
    void Locked(F f) {
        pa_threaded_mainloop_lock(m_loop);
        f();
        pa_threaded_mainloop_unlock(m_loop);
    }

    // With the loop locked: waits until state() is no longer timedOut (it
    // says timedOut while it still waits) or the deadline has passed. A
    // timer on the loop wakes the wait at the deadline, since the threaded
    // loop's wait has no time limit of its own.
    template <class State>
    Outcome WaitUntil(pa_usec_t deadline, State state) {
        pa_time_event* timer = pa_context_rttime_new(m_context, deadline, &PulseOutput::Wake, this);
        Outcome outcome;
        while ((outcome = state()) == Outcome::timedOut && pa_rtclock_now() < deadline) pa_threaded_mainloop_wait(m_loop);
        if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        return outcome;
    }

    // With the loop locked: waits for an operation to finish. A server that
    // does not answer in time is taken as gone (Lost), so the engine plays
    // on without it instead of waiting.
    void Wait(pa_operation* op) {
        if (!op) return;
        if (!m_lost) {
            const Outcome outcome = WaitUntil(pa_rtclock_now() + kAnswerDeadlineUs, [op] {
                return pa_operation_get_state(op) == PA_OPERATION_RUNNING ? Outcome::timedOut : Outcome::ready;
            });
            if (outcome == Outcome::timedOut) m_lost = true;
        }
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
    }

    // A server that did not answer in time is there but hung: the engine
    // treats it as a device lost, not as no device at all.
    int Fail(Outcome outcome = Outcome::failed) {
        Close();
        return outcome == Outcome::timedOut ? kErrorOutputLost : kErrorNoOutput;
    }

    size_t FrameBytes() const { return size_t(m_channels) * sizeof(int16_t); }

    static void Signal(pa_context* context, void* self) {
        auto out = static_cast<PulseOutput*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) out->m_lost = true;
        pa_threaded_mainloop_signal(out->m_loop, 0);
    }
    static void Signal(pa_stream* stream, void* self) {
        auto out = static_cast<PulseOutput*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) out->m_lost = true;
        pa_threaded_mainloop_signal(out->m_loop, 0);
    }
    static void Done(pa_stream*, int, void* self) { pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop, 0); }
    static void Answered(pa_stream*, void* self) {
        auto out = static_cast<PulseOutput*>(self);
        out->m_lastAnswer = pa_rtclock_now();
        if (out->m_raiseLoop.exchange(false)) RaiseSoundThread();
    }
    static void Wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->m_loop, 0);
    }
    static void Underflow(pa_stream*, void* self) {
        auto out = static_cast<PulseOutput*>(self);
        out->m_stalled = true;
        out->m_dry = true;
        out->m_underruns.fetch_add(1, std::memory_order_relaxed);
        out->m_endWaitSince = 0;  // a new wait
    }
    // The server plays again (after an underrun, or at the first start);
    // its timing is asked for at once rather than at the next automatic
    // update.
    static void Started(pa_stream* stream, void* self) {
        static_cast<PulseOutput*>(self)->m_stalled = false;
        if (pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr)) pa_operation_unref(op);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::string m_device, m_sinkName;
    pa_usec_t m_targetUs = kTargetLatencyUs;
    pa_usec_t m_openedUs = 0;  // what the open stream was asked to hold
    long m_rate = 0;
    int m_channels = 0;
    bool m_paused = true;
    // The server or the stream failed, or a request went unanswered past
    // its deadline.
    std::atomic<bool> m_lost{false};
    std::atomic<pa_usec_t> m_lastAnswer{0};  // when the server last told the stream's timing
    std::atomic<bool> m_raiseLoop{false};     // the loop's thread is still to be raised
    std::atomic<bool> m_dry{false};  // the server ran out of frames
    std::atomic<int64_t> m_underruns{0};
    std::atomic<bool> m_stalled{false};  // since an underrun, until the server starts again
    std::atomic<bool> m_starting{true};  // since the open or a flush, until the server plays
    std::atomic<pa_usec_t> m_endWaitSince{0};  // the song has ended and the server not started: since when
    int64_t m_stallCeiling = 0;      // frames written before the underrun
    int64_t m_written = 0;           // frames since the last Flush
    float m_gain = 1.0f, m_targetGain = 1.0f;
    std::vector<int16_t> m_scratch;
    HeardClock m_clock;
};

}  // namespace

std::unique_ptr<AudioOutput> CreatePulseOutput() { return std::make_unique<PulseOutput>(); }

}  // namespace xaudio
