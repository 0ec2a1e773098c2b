// The microphone's voice as the speakers give it back: the mic volume and
// the noraebang echo.
//
// Echo (에코) 0 to 5: a delay line whose repeats are fed back through a
// one-pole low-pass, so that each repeat is quieter and duller than the one
// before, as the tape and bucket-brigade echoes of the machines sound; a
// higher step lengthens the delay a little, feeds back more and closes the
// filter further (warmer). The repeats then pass two short all-pass
// diffusers, a small room around them rather than clean copies.
//
//   step  delay   feedback  wet    low-pass
//   1     120 ms  0.20      0.35   6000 Hz
//   2     130 ms  0.30      0.45   4800 Hz
//   3     140 ms  0.40      0.50   3800 Hz
//   4     150 ms  0.50      0.55   3000 Hz
//   5     160 ms  0.60      0.60   2400 Hz
//
// The k-th repeat comes k delays after the voice, at wet * feedback^(k-1)
// times the voice (less what the filter takes): at step 3, -6, -14 and
// -22 dB.
//
// Mic volume 0 to 10: 0 is silent, each step 3 dB, step 8 passes the
// microphone at its own level and 10 lifts it by 6 dB.
//
// Used by one thread at a time (the microphone's capture thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xaudio {

class Echo {
public:
    struct Step {
        int delayMs;
        float feedback;
        float wet;
        float cutoffHz;
    };
    static constexpr int kMaxLevel = 5;
    static const Step kSteps[kMaxLevel + 1];  // [0] is no echo

    static constexpr int kMaxVolume = 10;
    static float VolumeGain(int volume);

    void Reset(long rate);
    // Takes effect from the next Process; the repeats already under way
    // fade out through the new filter.
    void SetLevel(int level);
    int Level() const { return m_level; }
    // In place: each sample becomes the voice plus its echo.
    void Process(float* samples, long frames);

private:
    struct Allpass {
        std::vector<float> line;
        size_t at = 0;
        float Run(float x);
    };

    long m_rate = 0;
    int m_level = 0;
    std::vector<float> m_line;  // the delay line, long enough for the longest step
    size_t m_write = 0;
    long m_delay = 0;           // frames
    float m_feedback = 0, m_wet = 0, m_coeff = 0;  // coeff: the low-pass's pole
    float m_lowpass = 0;        // the filter's state
    Allpass m_diffuse[2];
};

}  // namespace xaudio
