#include "audio/Echo.h"

#include <algorithm>
#include <cmath>

namespace xaudio {

const Echo::Step Echo::kSteps[kMaxLevel + 1] = {
    {0, 0.0f, 0.0f, 0.0f},
    {120, 0.20f, 0.35f, 6000.0f},
    {130, 0.30f, 0.45f, 4800.0f},
    {140, 0.40f, 0.50f, 3800.0f},
    {150, 0.50f, 0.55f, 3000.0f},
    {160, 0.60f, 0.60f, 2400.0f},
};

float Echo::VolumeGain(int volume) {
    if (volume <= 0) return 0.0f;
    volume = std::min(volume, kMaxVolume);
    return std::pow(10.0f, float(volume - 8) * 3.0f / 20.0f);
}

// Gain 0.5 diffusers a few milliseconds long, at lengths that share no
// factor, so that they smear each repeat without a tone of their own.
float Echo::Allpass::Run(float x) {
    const float delayed = line[at];
    const float y = delayed - 0.5f * x;
    line[at] = x + 0.5f * y;
    if (++at == line.size()) at = 0;
    return y;
}

void Echo::Reset(long rate) {
    m_rate = rate;
    const size_t longest = size_t(rate) * size_t(kSteps[kMaxLevel].delayMs) / 1000 + 1;
    m_line.assign(longest, 0.0f);
    m_write = 0;
    m_lowpass = 0;
    m_diffuse[0].line.assign(size_t(std::max(1L, rate * 53 / 10000)), 0.0f);  // 5.3 ms
    m_diffuse[1].line.assign(size_t(std::max(1L, rate * 17 / 10000)), 0.0f);  // 1.7 ms
    m_diffuse[0].at = m_diffuse[1].at = 0;
    SetLevel(m_level);
}

void Echo::SetLevel(int level) {
    m_level = std::clamp(level, 0, kMaxLevel);
    const Step& s = kSteps[m_level];
    m_delay = long(int64_t(m_rate) * s.delayMs / 1000);
    m_feedback = s.feedback;
    m_wet = s.wet;
    m_coeff = s.cutoffHz > 0 && m_rate > 0 ? std::exp(-2.0f * float(M_PI) * s.cutoffHz / float(m_rate)) : 0.0f;
}

void Echo::Process(float* samples, long frames) {
    if (m_line.empty()) return;
    const size_t size = m_line.size();
    for (long i = 0; i < frames; ++i) {
        const float x = samples[i];
        float repeat = 0.0f;
        if (m_delay > 0) {
            const size_t from = (m_write + size - size_t(m_delay)) % size;
            m_lowpass = (1.0f - m_coeff) * m_line[from] + m_coeff * m_lowpass;
            repeat = m_lowpass;
        }
        // Without echo the line keeps running silent, so that turning it on
        // does not bring back old voice.
        m_line[m_write] = m_delay > 0 ? x + m_feedback * repeat : 0.0f;
        if (++m_write == size) m_write = 0;
        const float wet = m_diffuse[1].Run(m_diffuse[0].Run(repeat));
        samples[i] = x + m_wet * wet;
    }
}

}  // namespace xaudio
