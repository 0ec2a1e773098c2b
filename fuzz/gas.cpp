// GAS 1.0 and 1.1 lyrics: loading, then the timeline driven through every
// timing entry with the lyric area drawn on a headless surface, as a song
// from its start to its end.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "lyrics/GasLyrics.h"
#include "lyrics/LyricsOwner.h"

namespace {

struct Area {
    static constexpr int W = 640, H = 600;
    platform::Surface surface{W, H, 0x204060};
    SurfaceLyricsOwner owner{&surface};
    BITMAPINFO info{};
    std::vector<uint32_t> board = std::vector<uint32_t>(size_t(W) * H, 0x00336699);
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();
    Area() {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = W;
        info.bmiHeader.biHeight = H;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        lyrics->Init(&owner, RECT{106, 324, 533, 385}, board.data(), &info);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Area area;
    CGasLyrics& lyrics = *area.lyrics;
    if (!lyrics.Load(fuzz::WriteInput(data, size, "input.gas").c_str())) return 0;
    lyrics.DrawTitle();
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
