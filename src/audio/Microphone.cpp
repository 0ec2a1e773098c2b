#include "audio/Microphone.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/ThreadPriority.h"
#include "audio/xaudio.h"

namespace xaudio {
namespace {

// How often the keeper looks at the microphone when nobody asks it to.
constexpr std::chrono::milliseconds kKeeperPace{200};

}  // namespace

Microphone::Microphone() = default;

Microphone::~Microphone() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        m_wanted = false;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void Microphone::Start(const std::string& device) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_wanted && device == m_device) return;
        m_device = device;
        m_wanted = true;
        m_changed = true;
        if (m_status == Status::off) m_status = Status::opening;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void Microphone::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wanted = false;
        m_changed = true;
    }
    m_wake.notify_one();
}

void Microphone::SetMonitoring(bool on) {
    m_monitoring = on;
    m_wake.notify_one();
}

void Microphone::SetVolume(int volume) { m_volume = std::clamp(volume, 0, Echo::kMaxVolume); }

void Microphone::SetEcho(int level) { m_echo = std::clamp(level, 0, Echo::kMaxLevel); }

std::string Microphone::DeviceName() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_deviceName;
}

std::string Microphone::LastError() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void Microphone::SetVoiceSink(AudioCapture::Sink sink) {
    std::lock_guard<std::mutex> guard(m_processLock);
    m_voiceSink = std::move(sink);
}

void Microphone::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_quit) {
        guard.unlock();
        Keep();
        guard.lock();
        if (m_quit) break;
        m_wake.wait_for(guard, kKeeperPace, [this] { return m_quit || m_changed; });
    }
    guard.unlock();
    Keep();  // wanted is false: closes everything
}

// The keeper's round: the microphone open on the wanted device, found again
// when it went, and the monitor's stream there while monitoring is on.
void Microphone::Keep() {
    std::string device;
    bool wanted, changed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        device = m_device;
        wanted = m_wanted && !m_quit;
        changed = std::exchange(m_changed, false);
    }
    const auto now = AudioCapture::Clock::now();
    if (m_input && (!wanted || changed || m_input->Lost())) {
        const bool lost = wanted && !changed;
        m_input->Close();  // never with m_processLock held: the capture thread may be waiting for it
        m_input.reset();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_deviceName.clear();
        }
        if (lost) {
            m_status = Status::lost;
            m_nextTry = now + std::chrono::milliseconds(kRetryMs);
        }
    }
    if (changed) m_nextTry = now;  // another device is tried at once
    if (!wanted) m_status = Status::off;
    if (wanted && !m_input && now >= m_nextTry) {
        std::string error;
        m_input = OpenCapture(device, kRate, [this](const int16_t* s, long n, AudioCapture::Clock::time_point at) { OnCapture(s, n, at); },
                            &error);
        if (m_input) {
            {
                std::lock_guard<std::mutex> guard(m_processLock);
                if (m_rate != m_input->Rate()) {
                    m_rate = m_input->Rate();
                    m_effect.Reset(m_rate);
                    m_match.Reset(m_rate);
                }
            }
            m_status = Status::listening;
            std::lock_guard<std::mutex> guard(m_lock);
            m_deviceName = m_input->DeviceName();
            m_error.clear();
        } else {
            if (m_status != Status::lost) m_status = Status::missing;
            m_nextTry = now + std::chrono::milliseconds(kRetryMs);
            std::lock_guard<std::mutex> guard(m_lock);
            m_error = error;
        }
    }

    // The monitor's stream follows monitoring, and is opened again when it
    // went or the microphone's rate changed.
    long rate;
    bool monitorOk;
    {
        std::lock_guard<std::mutex> guard(m_processLock);
        rate = m_rate;
        monitorOk = m_monitor && !m_monitor->Lost();
    }
    const bool monitor = wanted && m_input && m_monitoring && rate > 0;
    std::unique_ptr<AudioOutput> old;
    if (monitor && !monitorOk) {
        std::unique_ptr<AudioOutput> out = OpenSideOutput(std::string(), rate, 1, kMonitorLatencyUs);
        if (out) out->SetGain(1.0f, true);
        std::lock_guard<std::mutex> guard(m_processLock);
        old = std::exchange(m_monitor, std::move(out));
        m_monitorStarted = false;
        m_out.clear();
        m_effect.Reset(m_rate);  // no repeats of a voice from before
        m_match.Reset(m_rate);   // another stream, on a clock of its own
    } else if (!monitor && monitorOk) {
        std::lock_guard<std::mutex> guard(m_processLock);
        old = std::exchange(m_monitor, nullptr);
    }
    if (old) {
        old->Close();
        std::lock_guard<std::mutex> guard(m_processLock);
        m_underrunsBefore += old->Underruns();
    }
}

int64_t Microphone::MonitorUnderruns() {
    std::lock_guard<std::mutex> guard(m_processLock);
    return m_underrunsBefore + (m_monitor ? m_monitor->Underruns() : 0);
}

void Microphone::ProcessBlock(const int16_t* samples, long frames, AudioCapture::Clock::time_point at) {
    OnCapture(samples, frames, at);
}

// On the capture thread: the monitor first, so that the voice leaves for
// the speakers before anything else is done with it.
void Microphone::OnCapture(const int16_t* samples, long frames, AudioCapture::Clock::time_point at) {
    static thread_local bool raised = false;
    if (!raised) {
        raised = true;
        RaiseSoundThread();
    }
    std::lock_guard<std::mutex> guard(m_processLock);
    if (m_rate <= 0 || frames <= 0) return;
    if (m_monitor) {
        m_float.resize(size_t(frames));
        const float target = Echo::VolumeGain(m_volume);
        const float from = m_gain;
        for (long i = 0; i < frames; ++i) {
            // A change of volume glides over the block instead of clicking.
            const float g = from == target ? target : from + (target - from) * float(i) / float(frames);
            m_float[size_t(i)] = float(samples[i]) * g;
        }
        m_gain = target;
        if (m_effect.Level() != m_echo) m_effect.SetLevel(m_echo);
        m_effect.Process(m_float.data(), frames);
        m_matched.clear();
        m_match.Process(m_float.data(), frames, m_matched);
        const size_t waiting = m_out.size();
        m_out.resize(waiting + m_matched.size());
        for (size_t i = 0; i < m_matched.size(); ++i)
            m_out[waiting + i] = int16_t(std::lround(std::clamp(m_matched[i], -32768.0f, 32767.0f)));
        if (!m_monitorStarted) {
            m_monitor->SetPaused(false);
            m_monitorStarted = true;
        }
        // The stream takes what its server has asked for so far, which grows
        // in steps of its own, not with the microphone's blocks: what does
        // not fit waits for the next block. Leaving it out instead left the
        // stream a little short each time, until it ran dry and the voice
        // dropped out. The speaker's clock is followed from the same
        // balance, so that the stream neither runs short nor leaves the
        // voice waiting longer (a null sink 0.02 % fast had emptied it once
        // every 52 s). Only a stream that takes nothing for a while, or
        // clocks further apart than the voice is stretched, lets the wait
        // grow; then the oldest voice is left out rather than letting it
        // fall behind.
        const long room = m_monitor->FreeFrames();
        m_match.Observe(long(m_out.size()), room, frames);
        m_driftPpm = m_match.Ppm();
        const long n = std::min(long(m_out.size()), room);
        if (n > 0) {
            m_monitor->Write(m_out.data(), n);
            m_out.erase(m_out.begin(), m_out.begin() + n);
        }
        const size_t most = size_t(m_rate * kMonitorBacklogUs / 1000000);
        if (m_out.size() > most) {
            m_leftOut += int64_t(m_out.size() - most);
            m_out.erase(m_out.begin(), m_out.end() - long(most));
        }
    }
    if (m_voiceSink) m_voiceSink(samples, frames, at);
}

}  // namespace xaudio
