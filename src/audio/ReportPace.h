// When the engine next looks at the position. It reports the position
// whenever its hundredth of a second changes, so it wakes just after the
// next change is due rather than polling at a fixed pace.
#pragma once

#include <algorithm>
#include <thread>  // std::chrono; <chrono> itself does not build with CP949 literals
#include <cstdint>

namespace xaudio {

// Past the change, so that it has come when the thread looks.
constexpr std::chrono::microseconds kReportLead{500};
// At least this often, to refill the output (which holds far more) and to
// follow a paused or starved device.
constexpr std::chrono::milliseconds kReportLongest{10};
constexpr std::chrono::milliseconds kReportShortest{1};

// The hundredth of a second that songFrame has reached. A report never
// rounds up: the lyrics follow it, and a position ahead of the sound would
// colour syllables before they are sung.
inline int64_t HundredthReached(int64_t songFrame, long rate) {
    return rate > 0 && songFrame > 0 ? songFrame * 100 / rate : 0;
}

// `hundredth` is the position last reported and `songFrame` the song frame
// heard at that look; the song runs at tempoPercent of its pace.
inline std::chrono::steady_clock::duration UntilNextHundredth(int64_t hundredth, int64_t songFrame, long rate,
                                                              int tempoPercent) {
    if (rate <= 0 || hundredth < 0 || tempoPercent <= 0) return kReportLongest;
    // The next hundredth is reached at its own first frame.
    const int64_t boundary = ((hundredth + 1) * rate + 99) / 100;
    const double songFrames = double(std::max<int64_t>(boundary - songFrame, 0));
    const std::chrono::duration<double> wall(songFrames / double(rate) * 100.0 / double(tempoPercent));
    const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(wall) + kReportLead;
    return std::clamp<std::chrono::steady_clock::duration>(wait, kReportShortest, kReportLongest);
}

}  // namespace xaudio
