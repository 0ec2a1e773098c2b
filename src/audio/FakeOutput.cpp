/*
 * Implements the fake driver. Process-wide settings and fault switches live in globals that a test
 * may change from any thread. Each output copies the settings when it is constructed. Every call
 * first runs Run, which makes the simulated device take written frames at the sample rate from
 * m_last up to now. HeardFrames then reports frames written, less those still buffered and the
 * sink delay, to a HeardClock that smooths the position and caps it. Loss is found by comparing
 * the loss count taken at Open with g_losses, so one increment loses every output opened before
 * it.
 */
#include "audio/FakeOutput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <utility>

#include "audio/xaudio.h"

namespace xaudio {
namespace {

std::mutex g_lock;
FakeOutput::Settings g_settings;  // guarded by g_lock
std::atomic<long> g_extraDelay{0};
std::atomic<bool> g_serverDown{false};
std::atomic<int> g_losses{0};  // every loss of the open outputs counts one
std::atomic<int> g_refused{0};
std::atomic<bool> g_stalled{false};
std::atomic<float> g_firstFramesGain{1.0f};
std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_opensHeld = false;  // guarded by g_holdLock
std::vector<int16_t> g_kept;  // guarded by g_lock

}  // namespace

void FakeOutput::Configure(const Settings& settings) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings = settings;
    // The delay is also kept apart from the settings, because each output copies the settings only
    // once but reads this value on every report.
    g_extraDelay = settings.extraDelayFrames;
}

void FakeOutput::SetExtraDelay(long frames) { g_extraDelay = frames; }

void FakeOutput::SetServerDown(bool down) {
    g_serverDown = down;
    // Going down also counts a loss, so outputs opened before it stay lost after the server comes
    // back: their generation no longer matches until they open again.
    if (down) ++g_losses;
}

void FakeOutput::LoseDevices() { ++g_losses; }

void FakeOutput::SetStalled(bool stalled) { g_stalled = stalled; }

int FakeOutput::RefusedOpens() { return g_refused; }

void FakeOutput::HoldOpens(bool held) {
    {
        std::lock_guard<std::mutex> guard(g_holdLock);
        g_opensHeld = held;
    }
    // Notifies every waiter, so HoldOpens(false) releases every Open that is blocked at that
    // moment.
    g_holdChanged.notify_all();
}

float FakeOutput::FirstFramesGain() { return g_firstFramesGain; }

std::vector<int16_t> FakeOutput::Kept() {
    std::lock_guard<std::mutex> guard(g_lock);
    return std::exchange(g_kept, {});
}

FakeOutput::FakeOutput(Kind kind) : m_kind(kind) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Configure therefore affects only outputs constructed after it.
    m_settings = g_settings;
}

FakeOutput::~FakeOutput() = default;

FakeOutput::Clock::time_point FakeOutput::Now() const { return m_settings.now ? m_settings.now() : Clock::now(); }

int FakeOutput::Open(const std::string&, long rate, int channels) {
    if (rate <= 0 || channels <= 0) return kErrorNoOutput;
    if (m_kind == kWithFaults) {
        std::unique_lock<std::mutex> guard(g_holdLock);
        g_holdChanged.wait(guard, [] { return !g_opensHeld; });
    }
    if (m_kind == kWithFaults && g_serverDown) {
        ++g_refused;
        m_open = false;
        return kErrorNoOutput;
    }
    // A later LoseDevices or SetServerDown(true) makes this differ from g_losses, and Lost stays
    // true until the next Open.
    m_generation = g_losses;
    m_played = 0;
    m_underruns = 0;
    m_dry = false;
    m_rate = rate;
    m_channels = channels;
    m_open = true;
    m_paused = true;
    // Comes after m_rate is set, because Flush resets the HeardClock at that rate.
    Flush();
    return kSuccess;
}

void FakeOutput::Close() {
    m_open = false;
    m_rate = 0;
}

bool FakeOutput::Lost() {
    if (m_kind != kWithFaults || !m_open) return false;
    if (m_generation != g_losses || g_serverDown) return true;
    // Counts frames played since Open, not since Flush.
    return m_settings.loseAfterFrames >= 0 && m_played >= m_settings.loseAfterFrames;
}

// The device takes frames at the sample rate while it plays and has some.
void FakeOutput::Run(Clock::time_point now) {
    if (Lost()) {
        // Moves the device's time on without taking frames, so time spent lost, paused or starved
        // is never later counted as play.
        m_last = std::max(m_last, now);
        return;
    }
    if (m_paused || m_consumed >= m_written || now <= m_last || (m_kind == kWithFaults && g_stalled)) {
        m_last = std::max(m_last, now);
        return;
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_last).count();
    // For example, 10 ms at 48000 Hz gives 480 frames.
    const int64_t frames = us * m_rate / 1000000;
    int64_t taken = std::min(frames, m_written - m_consumed);
    if (m_kind == kWithFaults && m_settings.loseAfterFrames >= 0)
        taken = std::min(taken, std::max<int64_t>(0, m_settings.loseAfterFrames - m_played));
    m_consumed += taken;
    m_played += taken;
    // The moment the last frame taken finished. At 48000 Hz, 100 frames give 2083 us, and the
    // truncated remainder stays ahead of m_last.
    const auto through = m_last + std::chrono::microseconds(taken * 1000000 / m_rate);
    if (taken < frames) {
        m_dryAt = through;  // ran dry before now
        // Only the first step that runs dry counts as an underrun, until a write clears m_dry.
        if (!m_dry) ++m_underruns;
        m_dry = true;
        m_last = now;
    } else {
        m_last = through;  // the remainder of a frame carries over
        if (m_consumed == m_written) m_dryAt = through;
    }
}

void FakeOutput::SetPaused(bool paused) {
    const auto now = Now();
    Run(now);
    m_paused = paused;
    // Play restarts from now, so the time spent paused is never taken as frames.
    m_last = now;
}

long FakeOutput::FreeFrames() {
    Run(Now());
    if (Lost()) return 0;
    return m_open ? long(std::max<int64_t>(0, m_settings.capacityFrames - (m_written - m_consumed))) : 0;
}

void FakeOutput::Write(const int16_t* samples, long frames) {
    Run(Now());
    if (Lost()) return;
    // A starved device starts from now rather than catching up on the time it had nothing to play.
    if (m_written == m_consumed) m_last = Now();  // a starved device starts again now
    if (m_written == 0 && frames > 0) g_firstFramesGain = m_gain;
    // Frames beyond the room left are not taken.
    const int64_t taken = std::min<int64_t>(frames, m_settings.capacityFrames - (m_written - m_consumed));
    m_written += taken;
    if (taken > 0) m_dry = false;
    if (m_settings.keepWritten && taken > 0) {
        std::lock_guard<std::mutex> guard(g_lock);
        for (int64_t i = 0; i < taken * m_channels; ++i)
            g_kept.push_back(int16_t(std::clamp(std::lround(samples[i] * m_gain), -32768L, 32767L)));
    }
}

void FakeOutput::Flush() {
    m_written = m_consumed = m_heard = 0;
    m_last = m_dryAt = Now();
    m_clock.Reset(m_rate);
}

int64_t FakeOutput::Consumed() {
    Run(Now());
    return m_consumed;
}

int64_t FakeOutput::HeardFrames() {
    const auto now = Now();
    Run(now);
    if (Lost()) return m_heard;  // stands where the device went
    // What a sound server tells: the frames it holds plus its sink's
    // latency; once the buffer has run dry the sink plays out what it has.
    int64_t sink = m_kind == kWithFaults ? g_extraDelay.load() : 0;
    // Once dry, the sink plays out: its delay shrinks by the time since the last frame was taken.
    // For example, 480 frames at 48 kHz are gone 10 ms later.
    if (m_consumed >= m_written && !m_paused) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_dryAt).count();
        sink = std::max<int64_t>(0, sink - us * m_rate / 1000000);
    }
    const int64_t delay = (m_written - m_consumed) + sink;
    m_clock.SetWritten(m_written);
    // For example, 4096 written, 1024 buffered and a sink of 480 report 2592 heard.
    m_clock.Report(m_written - delay, now, !m_paused);
    m_heard = m_clock.Heard(now);
    return m_heard;
}

// Uses the smoothed position, which never passes m_written, so this is true only once the clock
// reaches every frame written.
bool FakeOutput::Drained() { return HeardFrames() >= m_written; }

}  // namespace xaudio
