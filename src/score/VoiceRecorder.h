// The voice of one song, as the console scores it: the microphone's blocks
// analysed as they come (on the capture thread), and the song's position
// reports (on the console's thread), which together place every hop of the
// voice at the song time the singer heard when singing it. Key and tempo
// changes, pauses and seeks are thereby followed: the voice is matched to
// the song as it was heard, not to the clock.
#pragma once

#include <mutex>
#include <thread>  // std::chrono clocks; <chrono> itself does not build with CP949 literals
#include <utility>
#include <vector>

#include "score/VoiceAnalyzer.h"

namespace score {

class VoiceRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // A new song: what was recorded goes. Any thread.
    void Begin();
    // The song is over: blocks are no longer analysed or kept until the
    // next Begin, so that a microphone left open between songs costs
    // nothing. What was recorded stays for Take. Any thread.
    void End();
    // One block of the microphone: mono samples at rate, the first heard at
    // `at`. The microphone's voice sink, on the capture thread.
    void Feed(const int16_t* samples, long frames, long rate, Clock::time_point at);
    // The song was heard at songMs at the moment `at`: every position
    // report while the song plays. Any thread.
    void Position(int songMs, Clock::time_point at);
    // The voice in song time (hop k at k * kHopMs of the song); hops of the
    // song the voice did not reach are silent. Any thread; the recording
    // goes on.
    VoiceHops Take() const;

private:
    mutable std::mutex m_lock;
    VoiceAnalyzer m_analyzer;
    long m_rate = 0;
    bool m_recording = true;
    VoiceHops m_hops;  // in the microphone's time
    // Where the microphone's hops were on the clock: (hop, moment), one a block.
    std::vector<std::pair<double, Clock::time_point>> m_stamps;
    std::vector<std::pair<Clock::time_point, int>> m_positions;
};

}  // namespace score
