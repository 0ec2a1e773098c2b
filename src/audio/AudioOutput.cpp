#include "audio/AudioOutput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/FakeOutput.h"
#include "audio/SdlOutput.h"
#include "audio/xaudio.h"

namespace xaudio {

#ifdef SOBREL_HAVE_PULSE
std::unique_ptr<AudioOutput> CreatePulseOutput();  // PulseOutput.cpp
#endif

namespace {

std::unique_ptr<AudioOutput> CreateSdl() { return std::make_unique<SdlOutput>(); }
std::unique_ptr<AudioOutput> CreateFake() { return std::make_unique<FakeOutput>(FakeOutput::kWithFaults); }

const OutputDriver kDrivers[] = {
#ifdef SOBREL_HAVE_PULSE
    {"pulse", "PulseAudio or PipeWire through libpulse, with the server's own latency", CreatePulseOutput},
#endif
    {"sdl", "SDL audio (ALSA, PulseAudio, disk, dummy...), latency from its buffer sizes", CreateSdl},
    {"fake", "no device: plays in time with a clock the tests move, reporting a delay they set", CreateFake},
};

std::mutex g_lock;
std::string g_forced;  // guarded by g_lock
bool g_forcedSet = false;
std::string g_current;

// The driver to use, or null for the table's order.
const OutputDriver* Forced() {
    std::string name;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_forcedSet) name = g_forced;
    }
    if (name.empty()) {
        if (const char* env = std::getenv("SOBREL_AUDIO_OUTPUT")) name = env;
        else if (const char* sdl = std::getenv("SDL_AUDIODRIVER"); sdl && *sdl) name = "sdl";
    }
    for (const OutputDriver& d : kDrivers)
        if (name == d.name) return &d;
    return nullptr;
}

}  // namespace

const OutputDriver* OutputDrivers(size_t* count) {
    if (count) *count = std::size(kDrivers);
    return kDrivers;
}

void SelectOutputDriver(const char* name) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_forcedSet = name != nullptr;
    g_forced = name ? name : "";
}

std::string CurrentOutputDevice() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_current;
}

std::unique_ptr<AudioOutput> OpenSideOutput(const std::string& device, long rate, int channels, long latencyUs) {
    const OutputDriver* forced = Forced();
    for (const OutputDriver& d : kDrivers) {
        if (forced ? &d != forced : std::strcmp(d.name, "fake") == 0) continue;
        std::unique_ptr<AudioOutput> out = d.create();
        if (!out) continue;
        out->SetTargetLatency(latencyUs);
        if (out->Open(device, rate, channels) == kSuccess) return out;
    }
    return nullptr;
}

std::string AudioOutput::DeviceName() const { return std::string(Name()) + ":default"; }

// --- the engine's output --------------------------------------------------------------

SoundOutput::~SoundOutput() { Close(); }

const char* SoundOutput::Name() const { return m_out ? m_out->Name() : "none"; }

void SoundOutput::ResetCounters() {
    m_written = m_base = m_given = 0;
}

// An attempt to open the lost device again, on a thread of its own. The
// thread owns the output until it hands it over here; one whose attempt the
// engine gave up on meanwhile (Close, the next song) is closed by the thread.
struct SoundOutput::Reopening {
    std::mutex lock;
    bool done = false;       // guarded by lock
    bool abandoned = false;  // guarded by lock
    std::unique_ptr<AudioOutput> opened;  // guarded by lock; null when it failed
    bool unanswered = false;  // guarded by lock: it failed for want of an answer
};

// opened is kSuccess, or kErrorOutputLost for a device that is there but
// did not answer: the song then starts on the stand-in.
int SoundOutput::Adopt(std::unique_ptr<AudioOutput> out, int opened) {
    m_out = std::move(out);
    m_out->SetGain(m_gain, true);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_current = m_out->DeviceName();
    }
    if (opened == kErrorOutputLost && !PlaySilently()) {
        m_out.reset();
        return kErrorNoOutput;
    }
    m_unanswered = opened == kErrorOutputLost;
    return kSuccess;
}

// A server that took the connection and then did not answer is not waited
// on again at the next song: that would cost every song the open's whole
// deadline while the attempts off this thread keep finding it hung. Unless
// one of them has reached it meanwhile, the song starts on the stand-in at
// once and the attempts go on.
bool SoundOutput::StartWhileUnanswered() {
    if (!m_standIn || !m_out || !m_out->WaitsOnServer()) return false;
    // Back (the song opens there as usual), or refused outright: a server
    // that is down is passed over for the next driver as usual.
    if (m_reopening) TakeReopened();
    if (!m_standIn || !m_unanswered) return false;
    const OutputDriver* forced = Forced();
    if (forced && std::strcmp(forced->name, m_out->Name()) != 0) return false;
    if (m_reopening) {
        // An attempt under way opens for the song before: what it opens is
        // closed, and the next one starts once it has ended, never two at once.
        std::lock_guard<std::mutex> guard(m_reopening->lock);
        m_reopening->abandoned = true;
    }
    if (!PlaySilently()) return false;
    m_reported = false;  // told again, once, for this song
    return true;
}

int SoundOutput::Open(const std::string& device, long rate, int channels) {
    m_device = device;
    m_rate = rate;
    m_channels = channels;
    m_paused = true;
    ResetCounters();
    if (StartWhileUnanswered()) return kSuccess;
    // A device that was lost is looked for anew, in the table's order.
    if (m_standIn || (m_out && m_out->Lost())) Close();
    const OutputDriver* forced = Forced();
    // An open output of the right driver keeps its device when it can.
    if (m_out && (!forced || std::strcmp(forced->name, m_out->Name()) == 0)) {
        const int opened = m_out->Open(device, rate, channels);
        if (opened == kSuccess || opened == kErrorOutputLost) return Adopt(std::move(m_out), opened);
    }
    m_out.reset();
    for (const OutputDriver& d : kDrivers) {
        if (forced ? &d != forced : std::strcmp(d.name, "fake") == 0) continue;
        std::unique_ptr<AudioOutput> out = d.create();
        if (!out) continue;
        const int opened = out->Open(device, rate, channels);
        if (opened == kSuccess || opened == kErrorOutputLost) return Adopt(std::move(out), opened);
    }
    return kErrorNoOutput;
}

void SoundOutput::Close() {
    if (m_reopening) {
        std::lock_guard<std::mutex> guard(m_reopening->lock);
        m_reopening->abandoned = true;
    }
    m_reopening.reset();
    if (m_out) m_out->Close();
    m_out.reset();
    m_standIn.reset();
    m_silentBefore = m_retryAt = 0;
    m_reportDue = m_reported = false;
    m_unanswered = false;
    ResetCounters();
}

// The device went: what it held is lost, and the stand-in takes over from
// the frames written so far (the position skips what was never heard
// rather than going back).
void SoundOutput::CheckLost() {
    if (m_standIn || !m_out || !m_out->Lost()) return;
    PlaySilently();
}

bool SoundOutput::PlaySilently() {
    auto standIn = std::make_unique<FakeOutput>(FakeOutput::kSilent);
    if (standIn->Open("", m_rate, m_channels) != kSuccess) return false;
    standIn->SetPaused(m_paused);
    m_base = m_written;
    m_standIn = std::move(standIn);
    m_silentBefore = 0;
    m_retryAt = 0;  // at once: a restarted server may already be back
    m_reportDue = false;
    return true;
}

void SoundOutput::Retry() {
    if (!m_standIn) return;
    const int64_t silent = m_silentBefore + m_standIn->HeardFrames();
    if (!m_reported && silent >= int64_t(kLostReportSeconds) * m_rate) {
        m_reported = true;
        m_reportDue = true;
    }
    if (m_reopening) {
        TakeReopened();
        if (m_reopening || !m_standIn) return;
        m_retryAt = silent + m_rate;  // a second of sound after a failed attempt
    }
    if (silent < m_retryAt) return;
    m_retryAt = silent + m_rate;
    m_out->Close();
    if (m_out->WaitsOnServer()) {
        StartReopening();
        return;
    }
    if (m_out->Open(m_device, m_rate, m_channels) != kSuccess || m_out->Lost()) return;
    BackOnDevice();
}

// The device is open again: the sound goes on there from the frames
// written now, and the stand-in's time stays counted as heard.
void SoundOutput::BackOnDevice() {
    m_unanswered = false;
    m_out->SetGain(m_gain, true);
    m_out->SetPaused(m_paused);
    m_base = m_written;
    m_standIn.reset();
}

void SoundOutput::StartReopening() {
    const OutputDriver* driver = nullptr;
    for (const OutputDriver& d : kDrivers)
        if (std::strcmp(d.name, m_out->Name()) == 0) driver = &d;
    if (!driver) return;
    auto job = std::make_shared<Reopening>();
    try {
        std::thread([job, create = driver->create, device = m_device, rate = m_rate, channels = m_channels] {
            std::unique_ptr<AudioOutput> out = create();
            const int result = out ? out->Open(device, rate, channels) : kErrorNoOutput;
            const bool opened = result == kSuccess && !out->Lost();
            std::lock_guard<std::mutex> guard(job->lock);
            job->done = true;
            job->unanswered = result == kErrorOutputLost;
            if (opened && !job->abandoned) job->opened = std::move(out);
            // Otherwise it closes here, on this thread, as it goes.
        }).detach();
    } catch (const std::system_error&) {
        return;  // no thread now: the next second tries again
    }
    m_reopening = std::move(job);
}

// Takes the outcome of the attempt off this thread once there is one.
void SoundOutput::TakeReopened() {
    std::unique_ptr<AudioOutput> out;
    bool unanswered = false;
    {
        std::lock_guard<std::mutex> guard(m_reopening->lock);
        if (!m_reopening->done) return;
        out = std::move(m_reopening->opened);
        unanswered = m_reopening->unanswered;
    }
    m_reopening.reset();
    if (!out) {
        m_unanswered = unanswered;
        return;
    }
    m_out = std::move(out);
    BackOnDevice();
}

bool SoundOutput::TakeLostReport() {
    const bool due = m_reportDue;
    m_reportDue = false;
    return due;
}

void SoundOutput::SetPaused(bool paused) {
    m_paused = paused;
    CheckLost();
    if (AudioOutput* out = Active()) out->SetPaused(paused);
}

long SoundOutput::FreeFrames() {
    CheckLost();
    Retry();
    AudioOutput* out = Active();
    return out ? out->FreeFrames() : 0;
}

void SoundOutput::Write(const int16_t* samples, long frames) {
    AudioOutput* out = Active();
    if (!out || frames <= 0) return;
    out->Write(samples, frames);
    m_written += frames;
}

void SoundOutput::Flush() {
    if (m_standIn) m_silentBefore += m_standIn->HeardFrames();
    if (AudioOutput* out = Active()) out->Flush();
    ResetCounters();
}

int64_t SoundOutput::HeardFrames() {
    CheckLost();
    AudioOutput* out = Active();
    if (!out) return m_given;
    m_given = std::max(m_given, std::min(m_written, m_base + out->HeardFrames()));
    return m_given;
}

bool SoundOutput::Drained() {
    CheckLost();
    AudioOutput* out = Active();
    return !out || out->Drained();
}

void SoundOutput::SetGain(float gain, bool immediate) {
    m_gain = gain;
    if (m_out) m_out->SetGain(gain, immediate);
}
std::string SoundOutput::DeviceName() const { return m_out ? m_out->DeviceName() : std::string(); }

// --- the clock of the sound heard -------------------------------------------------------

void HeardClock::Reset(long rate) {
    m_rate = rate;
    m_base = 0;
    m_baseTime = Clock::time_point{};
    m_running = false;
    m_written = 0;
    m_given = 0;
}

int64_t HeardClock::Extrapolate(Clock::time_point now) const {
    int64_t heard = m_base;
    if (m_running && m_rate > 0 && now > m_baseTime) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_baseTime).count();
        heard += us * m_rate / 1000000;
    }
    return heard;
}

void HeardClock::Report(int64_t heard, Clock::time_point at, bool running) {
    m_base = std::max<int64_t>(0, heard);
    m_baseTime = at;
    m_running = running;
}

void HeardClock::SetRunning(bool running, Clock::time_point at) {
    if (running == m_running) return;
    m_base = Extrapolate(at);
    m_baseTime = at;
    m_running = running;
}

int64_t HeardClock::Heard(Clock::time_point now) {
    const int64_t heard = std::min(Extrapolate(now), m_written);
    m_given = std::max(m_given, heard);
    return m_given;
}

}  // namespace xaudio
