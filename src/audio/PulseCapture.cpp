// The PulseAudio capture driver (PipeWire answers the same protocol): a
// record stream on libpulse's threaded loop, with small fragments so that
// the voice reaches the monitor soon after it was sung.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <atomic>
#include <vector>

#include "audio/AudioCapture.h"

namespace xaudio {
namespace {

// Each fragment is handed on as soon as the server has it: 5 ms of sound.
constexpr pa_usec_t kFragmentUs = 5000;
// As the output: a server that takes the connection and never answers
// must not hold the owner's thread.
constexpr pa_usec_t kOpenDeadlineUs = 2000000;

// Records mono 16-bit sound and hands each block to the sink on libpulse's loop thread, stamped
// with when its first frame was heard. Open connects the context, then the record stream, waiting
// for each under one deadline. Close tears down in reverse after stopping the loop.
class PulseCapture : public AudioCapture {
public:
    ~PulseCapture() override { Close(); }
    const char* Name() const override { return "pulse"; }
    long Rate() const override { return m_rate; }
    std::string DeviceName() const override {
        return "pulse:" + (m_sourceName.empty() ? std::string("default") : m_sourceName);
    }
    // m_lost is set by the state callbacks on the loop thread; without a stream it never counts.
    bool Lost() const override { return m_stream && m_lost.load(); }

    int Open(const std::string& device, long rate, Sink sink) override {
        // A second Open first releases the previous loop, context and stream; Fail closes too, so
        // a failed Open leaves nothing behind.
        Close();
        if (rate <= 0) return Failed(kCaptureFailed, "no rate");
        m_lost = false;
        m_sink = std::move(sink);
        m_rate = rate;
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return Fail(kCaptureFailed, "no loop");
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "sobrelmp3");
        if (!m_context) return Fail(kCaptureFailed, "no context");
        pa_context_set_state_callback(m_context, &PulseCapture::ContextState, this);
        // NOAUTOSPAWN: no server is started if none runs.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Fail(kCaptureNoDevice, "no sound server");
        // Locked before starting, so no callback's signal comes before the wait below; the wait
        // releases the lock while it sleeps.
        pa_threaded_mainloop_lock(m_loop);
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(kCaptureFailed, "the loop did not start");
        }
        const pa_usec_t deadline = pa_rtclock_now() + kOpenDeadlineUs;
        // The threaded loop's wait has no time limit, so this timer signals it at the deadline.
        pa_time_event* timer = pa_context_rttime_new(m_context, deadline, &PulseCapture::Wake, this);
        // Ends on READY, on a failed context (ContextState signals), or at the deadline: a hung
        // server is given up on after 2 s.
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && pa_rtclock_now() < deadline)
            pa_threaded_mainloop_wait(m_loop);
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(kCaptureNoDevice, "the sound server did not answer");
        }
        // One channel, so a frame is one sample, which is why Read divides bytes by
        // sizeof(int16_t).
        pa_sample_spec spec{PA_SAMPLE_S16NE, uint32_t(rate), 1};
        m_stream = pa_stream_new(m_context, "microphone", &spec, nullptr);
        if (!m_stream) {
            if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(kCaptureFailed, "no record stream");
        }
        pa_stream_set_state_callback(m_stream, &PulseCapture::StreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseCapture::Readable, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        // 5 ms: at 48000 Hz this is 240 frames, 480 bytes.
        attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentUs, &spec));
        // ADJUST_LATENCY lets the fragment size set the server's latency; the timing flags keep
        // pa_stream_get_latency answering in Read.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_record(m_stream, device.empty() ? nullptr : device.c_str(), &attr, flags) < 0) {
            if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(kCaptureNoDevice, "no such source: " + device);
        }
        // The same deadline as the context's wait, so the whole Open stays within about 2 s.
        while (pa_stream_get_state(m_stream) == PA_STREAM_CREATING && pa_rtclock_now() < deadline)
            pa_threaded_mainloop_wait(m_loop);
        if (timer) pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            pa_threaded_mainloop_unlock(m_loop);
            return Fail(kCaptureNoDevice, device.empty() ? "no microphone" : "no such source: " + device);
        }
        // The source the server picked, for DeviceName, even when the default was asked for.
        if (const char* source = pa_stream_get_device_name(m_stream)) m_sourceName = source;
        // Read runs with this lock held and hands nothing on until m_open is set, so blocks that
        // come before are dropped.
        m_open = true;
        pa_threaded_mainloop_unlock(m_loop);
        return kCaptureOk;
    }

    void Close() override {
        // Stopping joins the loop's thread, so no callback touches the stream, context or m_sink
        // while they are freed below.
        if (m_loop) pa_threaded_mainloop_stop(m_loop);  // no callback runs after this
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
        m_open = false;
        m_sourceName.clear();
        m_sink = nullptr;
    }

private:
    int Fail(int error, std::string reason) {
        Close();
        return Failed(error, std::move(reason));
    }

    // On libpulse's loop thread.
    void Read() {
        const void* data = nullptr;
        size_t bytes = 0;
        // Drains all that is readable in one callback; a failed peek or an empty one ends it.
        while (pa_stream_readable_size(m_stream) > 0) {
            if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0) return;
            const long frames = long(bytes / sizeof(int16_t));
            // The first frame of what the server holds was heard the
            // stream's latency ago.
            pa_usec_t latency = 0;
            int negative = 0;
            // Unknown or negative latency counts as none: the block is stamped now.
            if (pa_stream_get_latency(m_stream, &latency, &negative) != 0 || negative) latency = 0;
            // With 5000 µs of latency the first frame was heard 5 ms before now.
            const auto at = Clock::now() - std::chrono::microseconds(latency);
            if (data) {
                if (m_open && m_sink) m_sink(static_cast<const int16_t*>(data), frames, at);
            } else {
                // A hole: the server lost frames; they count as silence.
                m_hole.assign(size_t(frames), 0);
                if (m_open && m_sink) m_sink(m_hole.data(), frames, at);
            }
            // Each peek must be dropped before the next one can be peeked.
            pa_stream_drop(m_stream);
        }
    }

    static void Readable(pa_stream*, size_t, void* self) { static_cast<PulseCapture*>(self)->Read(); }
    // Both state callbacks mark a failed state as lost and signal, so Open's waits look again at
    // once.
    static void ContextState(pa_context* context, void* self) {
        auto in = static_cast<PulseCapture*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) in->m_lost = true;
        pa_threaded_mainloop_signal(in->m_loop, 0);
    }
    static void StreamState(pa_stream* stream, void* self) {
        auto in = static_cast<PulseCapture*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) in->m_lost = true;
        pa_threaded_mainloop_signal(in->m_loop, 0);
    }
    static void Wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseCapture*>(self)->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::string m_sourceName;
    long m_rate = 0;
    bool m_open = false;  // set with the loop locked, before the first block is handed on
    Sink m_sink;
    std::vector<int16_t> m_hole;
    // Written on the loop thread, read on the owner's without the loop's lock.
    std::atomic<bool> m_lost{false};
};

}  // namespace

std::unique_ptr<AudioCapture> CreatePulseCapture() { return std::make_unique<PulseCapture>(); }

}  // namespace xaudio
