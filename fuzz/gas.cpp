// GAS 1.0 and 1.1 lyrics: loading, then the timeline driven through every
// timing entry with the lyric area drawn on a headless surface, as a song
// from its start to its end, and the title page drawn as the song ends.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "lyrics/GasLyrics.h"
#include "lyrics/LyricsOwner.h"

namespace {

// No board behind the area: where a row is cleared to the board depends on
// the area's place only, never on the lyrics, and copying it took a fifth of
// every run. The rows are cleared to black instead.
struct Area {
    static constexpr int W = 640, H = 600;
    platform::Surface surface{W, H, 0x204060};
    SurfaceLyricsOwner owner{&surface};
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();
    Area() { lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Area area;
    CGasLyrics& lyrics = *area.lyrics;
    if (!lyrics.Load(fuzz::WriteInput(data, size, "input.gas").c_str())) return 0;
    // The player draws the title page after loading and again at the song's
    // end (Rewind): the same page from the same lines, so it is drawn once,
    // at the end.
    lyrics.Start();
    // Every moment at which an entry falls due, in order, with a wipe step
    // between them; bounded so that one input stays quick.
    std::vector<int> moments;
    const int count = std::min<int>(lyrics.m_timingCount, CGasLyrics::MAX_TIMING);
    for (int i = 0; i < count; ++i)
        moments.push_back(lyrics.ToPlayerTime(int32_t(uint32_t(lyrics.m_timing[i]) & ~CGasLyrics::REST_FLAG)));
    std::sort(moments.begin(), moments.end());
    int steps = 0;
    for (int t : moments) {
        for (int64_t p : {int64_t(t) - 1, int64_t(t), int64_t(t) + 1}) {
            lyrics.Update(int(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)));
            lyrics.WipeStep();
        }
        if (lyrics.IsFinished() || ++steps > 3000) break;
    }
    lyrics.Update(0x7FFFFFFF);
    lyrics.Rewind();
    return 0;
}
