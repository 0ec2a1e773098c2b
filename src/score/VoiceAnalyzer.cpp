#include "score/VoiceAnalyzer.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace score {
namespace {

// YIN over 32 ms (pitches down to 62 Hz, below any singer's), one result
// per hop. Its window ends with the hop, so what it finds is centred one
// hop earlier: it is stored there.
constexpr uint_t kWindow = 512;

float Db(double meanSquare) { return meanSquare > 1e-10 ? float(10.0 * std::log10(meanSquare)) : -100.0f; }

}  // namespace

struct VoiceAnalyzer::Pitch {
    aubio_pitch_t* pitch = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    Pitch() {
        pitch = new_aubio_pitch("yinfast", kWindow, uint_t(kHopFrames), uint_t(kAnalysisRate));
        aubio_pitch_set_unit(pitch, "midi");
        aubio_pitch_set_silence(pitch, -90.0f);  // the scorer sets its own threshold
        in = new_fvec(uint_t(kHopFrames));
        out = new_fvec(1);
    }
    ~Pitch() {
        del_fvec(out);
        del_fvec(in);
        del_aubio_pitch(pitch);
    }
};

VoiceAnalyzer::VoiceAnalyzer() = default;
VoiceAnalyzer::~VoiceAnalyzer() = default;

void VoiceAnalyzer::Reset(long rate) {
    m_pitch = std::make_unique<Pitch>();
    m_rate = rate;
    m_step = rate > 0 ? double(rate) / double(kAnalysisRate) : 1.0;
    m_phase = m_sum = 0.0;
    m_count = 0;
    m_hop.clear();
    m_first = true;
}

// Down to the analysis rate by averaging the input frames that fall into
// each analysis frame: crude as a filter, plenty for a voice's pitch and
// level. A slower input repeats frames instead.
void VoiceAnalyzer::Feed(const int16_t* samples, long frames, VoiceHops* out) {
    if (!m_pitch) Reset(kAnalysisRate);
    for (long i = 0; i < frames; ++i) {
        m_sum += samples[i] / 32768.0;
        ++m_count;
        m_phase += 1.0;
        while (m_phase >= m_step) {
            m_phase -= m_step;
            m_hop.push_back(float(m_sum / m_count));
            if (m_phase >= m_step) continue;  // a slower input: the same value again
            m_sum = 0.0;
            m_count = 0;
            if (m_hop.size() == size_t(kHopFrames)) Hop(out);
        }
        if (m_hop.size() >= size_t(kHopFrames)) Hop(out);
    }
}

void VoiceAnalyzer::Hop(VoiceHops* out) {
    double energy = 0.0;
    for (size_t i = 0; i < size_t(kHopFrames); ++i) {
        m_pitch->in->data[i] = m_hop[i];
        energy += double(m_hop[i]) * m_hop[i];
    }
    m_hop.erase(m_hop.begin(), m_hop.begin() + kHopFrames);
    aubio_pitch_do(m_pitch->pitch, m_pitch->in, m_pitch->out);
    VoiceHop hop;
    hop.db = Db(energy / double(kHopFrames));
    out->push_back(hop);
    const float midi = m_pitch->out->data[0];
    const float confidence = aubio_pitch_get_confidence(m_pitch->pitch);
    if (!m_first && out->size() >= 2) {
        VoiceHop& centre = (*out)[out->size() - 2];
        centre.midi = std::isfinite(midi) && midi > 0 ? midi : 0.0f;
        centre.confidence = std::isfinite(confidence) ? std::clamp(confidence, 0.0f, 1.0f) : 0.0f;
    }
    m_first = false;
}

VoiceHops VoiceAnalyzer::Analyze(const int16_t* samples, size_t frames, long rate) {
    VoiceAnalyzer analyzer;
    analyzer.Reset(rate);
    VoiceHops hops;
    hops.reserve(frames / size_t(std::max(1L, rate * kHopMs / 1000)) + 1);
    analyzer.Feed(samples, long(frames), &hops);
    return hops;
}

std::vector<float> LevelsOf(const int16_t* mono, size_t frames, long rate) {
    std::vector<float> levels;
    if (rate <= 0) return levels;
    const size_t hop = size_t(rate) * kHopMs / 1000;
    for (size_t at = 0; at + hop <= frames; at += hop) {
        double energy = 0.0;
        for (size_t i = at; i < at + hop; ++i) energy += double(mono[i]) * mono[i];
        levels.push_back(Db(energy / double(hop) / (32768.0 * 32768.0)));
    }
    return levels;
}

}  // namespace score
