#include "audio/ClockMatch.h"

#include <algorithm>
#include <cmath>

namespace xaudio {
namespace {

constexpr double kAverageSeconds = 0.5;
constexpr double kCorrectSeconds = 2.0;

}  // namespace

void ClockMatch::Reset(long rate) {
    m_rate = rate;
    m_following = false;
    m_average = 0.0;
    m_ppm = 0.0;
    m_pos = 0.0;
    m_last = 0.0f;
}

void ClockMatch::Observe(long waiting, long room, long blockFrames) {
    if (m_rate <= 0 || blockFrames <= 0) return;
    if (!m_following) {
        if (room > waiting) return;
        m_following = true;
    }
    const double balance = double(waiting - room);
    const double alpha = std::min(1.0, double(blockFrames) / (kAverageSeconds * double(m_rate)));
    m_average += alpha * (balance - m_average);
    // A stream short is what runs dry, so it is followed from 1 ms; a voice
    // waiting costs only latency, and up to a block of it is the blocks' own
    // step against the stream's (a block that comes just before the stream
    // asks waits for it).
    const double shortBand = kShortMs * double(m_rate) / 1000.0;
    const double off = m_average > double(blockFrames) ? m_average - double(blockFrames)
                       : m_average < -shortBand      ? m_average + shortBand
                                                     : 0.0;
    // Frames to make up over kCorrectSeconds, as a share of the frames played
    // meanwhile; more waiting calls for fewer frames out.
    m_ppm = std::clamp(-off / (kCorrectSeconds * double(m_rate)) * 1e6, -kMaxPpm, kMaxPpm);
}

void ClockMatch::Process(const float* in, long frames, std::vector<float>& out) {
    if (frames <= 0) return;
    if (m_ppm == 0.0 && m_pos == 0.0) {
        out.insert(out.end(), in, in + frames);
        m_last = in[frames - 1];
        return;
    }
    // Each output frame steps this far through the input.
    const double step = 1.0 / (1.0 + m_ppm * 1e-6);
    double pos = m_pos;
    while (pos <= double(frames - 1)) {
        const double whole = std::floor(pos);
        const long i = long(whole);
        const float frac = float(pos - whole);
        const float a = i < 0 ? m_last : in[i];
        const float b = frac == 0.0f ? a : in[i + 1];
        out.push_back(frac == 0.0f ? a : a + (b - a) * frac);
        pos += step;
    }
    m_pos = pos - double(frames);
    // Back at a whole frame with nothing to correct: sample for sample again.
    if (m_ppm == 0.0 && std::fabs(m_pos - std::round(m_pos)) < 1e-9) m_pos = std::round(m_pos);
    m_last = in[frames - 1];
}

}  // namespace xaudio
