// A voice captured on one device's clock, played on another's. Two sound
// cards (or two sinks of one server) never run at quite the same rate: a
// speaker 0.02 % faster than the microphone empties a 10 ms stream in under
// a minute, and then the monitored voice drops out; one slower lets the
// voice fall behind. This follows the balance between the voice waiting to
// be played and the room the playing stream asks for, and stretches or
// squeezes the voice by as many parts per million as hold it steady.
//
// The balance (what waits less what the stream still has room for, just
// before a write) stays near 0 while the clocks agree, whatever the blocks
// and the stream's steps; a drift moves it steadily one way. It is
// averaged over half a second and brought back within its band (the
// stream short by up to 1 ms, or the voice waiting up to a block) over
// about two seconds: a speaker 200 ppm fast then leaves the stream about
// 1.4 ms short, and a wait left by a stalled stream goes in a few seconds.
// Within the band nothing is changed, sample for sample.
//
// Stretching is linear interpolation at a ratio within 0.5 % of 1, below
// what an ear hears in a voice (9 cents at the most).
//
// Used by one thread at a time (the microphone's capture thread).
#pragma once

#include <cstdint>
#include <vector>

namespace xaudio {

class ClockMatch {
public:
    // How short the stream may run before it is followed, and how far the
    // voice may be stretched or squeezed.
    static constexpr double kShortMs = 1.0;
    static constexpr double kMaxPpm = 5000.0;

    void Reset(long rate);
    // The balance before a write, in frames: waiting less room. Until the
    // stream has first been filled (room no more than what waits) the
    // balance only says that it is still filling, and is not followed.
    void Observe(long waiting, long room, long blockFrames);
    // Appends the block, stretched or squeezed as the balance asks, to out.
    void Process(const float* in, long frames, std::vector<float>& out);

    // The correction now: positive stretches (the speaker runs faster).
    double Ppm() const { return m_ppm; }

private:
    long m_rate = 0;
    bool m_following = false;
    double m_average = 0.0;  // of the balance, frames
    double m_ppm = 0.0;
    // Where the next output frame falls in the input, relative to the
    // first frame of the next block (-1 is the last frame of the last).
    double m_pos = 0.0;
    float m_last = 0.0f;
};

}  // namespace xaudio
