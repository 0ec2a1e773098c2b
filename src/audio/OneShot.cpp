/*
 * Plays one mono buffer once, on a thread of its own. Play stops any earlier sound, clears m_stop
 * under m_lock and moves the samples into Run. Run opens a side output, tops it up every
 * kFeedPace, and ends once every frame is written and drained or the stream is lost. Stop sets
 * m_stop, wakes the wait and joins the thread. Run clears m_playing when it ends, and so does
 * Stop.
 */
#include "audio/OneShot.h"

#include <algorithm>
#include <string>
#include <utility>

#include "audio/AudioOutput.h"

namespace xaudio {
namespace {

// The stream is topped up this often; it holds kLatencyUs.
constexpr std::chrono::milliseconds kFeedPace{20};

}  // namespace

OneShot::~OneShot() { Stop(); }

void OneShot::Play(std::vector<int16_t> samples, long rate, float gain) {
    Stop();
    if (samples.empty() || rate <= 0) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = false;
    }
    m_playing = true;
    m_thread = std::thread([this, s = std::move(samples), rate, gain]() mutable { Run(std::move(s), rate, gain); });
}

void OneShot::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
    m_playing = false;
}

void OneShot::Run(std::vector<int16_t> samples, long rate, float gain) {
    std::unique_ptr<AudioOutput> out = OpenSideOutput(std::string(), rate, 1, kLatencyUs);
    if (out) {
        out->SetGain(gain, true);
        out->SetPaused(false);
        size_t written = 0;
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_stop) {
            guard.unlock();
            if (written < samples.size()) {
                // A negative FreeFrames counts as 0; with 300 free and 100 left, 100 frames are
                // written.
                const long n = long(std::min<size_t>(size_t(std::max(0L, out->FreeFrames())), samples.size() - written));
                if (n > 0) out->Write(samples.data() + written, n);
                written += size_t(n);
            }
            const bool done = out->Lost() || (written == samples.size() && out->Drained());
            guard.lock();
            if (done) break;
            // Sleeps up to 20 ms, but Stop's notify ends the wait at once.
            m_wake.wait_for(guard, kFeedPace, [this] { return m_stop; });
        }
        guard.unlock();
        out->Close();
    }
    m_playing = false;
}

}  // namespace xaudio
