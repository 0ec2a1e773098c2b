#include "score/VoiceRecorder.h"

#include <algorithm>
#include <cmath>

namespace score {
namespace {

// Stamps a block once a second is enough to follow the microphone's clock.
constexpr double kStampEveryHops = 100.0;

}  // namespace

void VoiceRecorder::Begin() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_recording = true;
    m_rate = 0;
    m_hops.clear();
    m_stamps.clear();
    m_positions.clear();
}

void VoiceRecorder::End() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_recording = false;
}

void VoiceRecorder::Feed(const int16_t* samples, long frames, long rate, Clock::time_point at) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_recording || rate <= 0) return;
    if (rate != m_rate) {
        // A new microphone: its hops go on after the old one's.
        m_analyzer.Reset(rate);
        m_rate = rate;
        m_stamps.clear();
    }
    // Analysis frames still held by the analyzer start this block's hop
    // count a little later than m_hops.size(); a hop's fraction is noise.
    const double hop = double(m_hops.size());
    if (m_stamps.empty() || hop - m_stamps.back().first >= kStampEveryHops) m_stamps.emplace_back(hop, at);
    m_analyzer.Feed(samples, frames, &m_hops);
}

void VoiceRecorder::Position(int songMs, Clock::time_point at) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_positions.empty() && at < m_positions.back().first) return;
    m_positions.emplace_back(at, songMs);
}

VoiceHops VoiceRecorder::Take() const {
    std::lock_guard<std::mutex> guard(m_lock);
    VoiceHops out;
    if (m_stamps.empty() || m_positions.empty()) return out;
    auto clockOf = [&](double hop) {
        // Between two stamps, or on from the last at the nominal hop length.
        auto next = std::upper_bound(m_stamps.begin(), m_stamps.end(), hop,
                                     [](double h, const auto& s) { return h < s.first; });
        const auto& base = next == m_stamps.begin() ? *next : *(next - 1);
        double perHop = kHopMs * 1000.0;
        if (next != m_stamps.end() && next != m_stamps.begin() && next->first > base.first)
            perHop = double(std::chrono::duration_cast<std::chrono::microseconds>(next->second - base.second).count()) /
                     (next->first - base.first);
        return base.second + std::chrono::microseconds(std::llround((hop - base.first) * perHop));
    };
    auto songOf = [&](Clock::time_point t) -> double {
        auto next = std::upper_bound(m_positions.begin(), m_positions.end(), t,
                                     [](Clock::time_point a, const auto& p) { return a < p.first; });
        if (next == m_positions.begin()) return -1.0;  // before the song
        const auto& base = *(next - 1);
        if (next == m_positions.end()) {
            // After the last report the song went on only until the next one was due.
            const double since = std::chrono::duration<double, std::milli>(t - base.first).count();
            return since <= 2.0 * kHopMs ? base.second + since : -1.0;
        }
        const double span = std::chrono::duration<double, std::milli>(next->first - base.first).count();
        const double part = span > 0 ? std::chrono::duration<double, std::milli>(t - base.first).count() / span : 0.0;
        return base.second + part * double(next->second - base.second);
    };
    const double centre = 0.5;  // a hop is placed by its middle
    std::vector<bool> filled;
    for (size_t k = 0; k < m_hops.size(); ++k) {
        const double song = songOf(clockOf(double(k) + centre));
        if (song < 0) continue;
        const size_t at = size_t(song / kHopMs);
        if (at >= out.size()) {
            out.resize(at + 1);
            filled.resize(at + 1, false);
        }
        out[at] = m_hops[k];
        filled[at] = true;
    }
    // A faster tempo leaves song hops between the voice's: they take the
    // one before.
    for (size_t k = 1; k < out.size(); ++k)
        if (!filled[k] && filled[k - 1] && k + 1 < out.size() && filled[k + 1]) out[k] = out[k - 1];
    return out;
}

}  // namespace score
