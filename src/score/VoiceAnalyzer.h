// What the scorer knows of a voice: every 10 ms, how loud it was and the
// pitch it held. The same analysis serves the live microphone (fed block by
// block on the capture thread) and a voice file (mpktool score).
//
// Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace score {

constexpr int kHopMs = 10;
// The analysis runs at this rate whatever the microphone's.
constexpr long kAnalysisRate = 16000;
constexpr long kHopFrames = kAnalysisRate * kHopMs / 1000;

struct VoiceHop {
    float db = -100.0f;       // level of the hop, dB of full scale (a full sine is -3)
    float midi = 0.0f;        // pitch as a MIDI note number with its fraction; 0 when none was found
    float confidence = 0.0f;  // the pitch tracker's (YIN) confidence, 0 to 1
};

// hops[k] is what was heard from k * kHopMs to (k + 1) * kHopMs.
using VoiceHops = std::vector<VoiceHop>;

class VoiceAnalyzer {
public:
    VoiceAnalyzer();
    ~VoiceAnalyzer();
    VoiceAnalyzer(const VoiceAnalyzer&) = delete;
    VoiceAnalyzer& operator=(const VoiceAnalyzer&) = delete;

    // A new voice at rate frames per second; hops start again at 0.
    void Reset(long rate);
    // Mono samples; appends every hop completed to *out.
    void Feed(const int16_t* samples, long frames, VoiceHops* out);
    // The hops of a whole recording.
    static VoiceHops Analyze(const int16_t* samples, size_t frames, long rate);

private:
    void Hop(VoiceHops* out);

    struct Pitch;
    std::unique_ptr<Pitch> m_pitch;  // aubio's YIN
    long m_rate = 0;
    double m_step = 1.0;    // input frames per analysis frame
    double m_phase = 0.0;   // input frames taken towards the next analysis frame
    double m_sum = 0.0;     // their sum
    int m_count = 0;
    std::vector<float> m_hop;  // the analysis frames of the hop under way
    bool m_first = true;
};

// Levels alone (dB of full scale per hop) of what the song plays, for
// telling the voice from the song bleeding into the microphone.
std::vector<float> LevelsOf(const int16_t* mono, size_t frames, long rate);

}  // namespace score
