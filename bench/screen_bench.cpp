// The singer's screen at 1920 x 1080: frames a second of the wipe alone
// (a position report every 10 ms, as the console gets them) and over the
// looping background video (a new frame each time, 33 ms of song apart).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lyrics/GasLyrics.h"
#include "platform/vfw.h"
#include "screen/SingerScreen.h"

namespace {

struct Stage {
    platform::Surface window{640, 600};
    SurfaceLyricsOwner owner{&window};
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();
    screen::ScreenState state;
    screen::SingerScreen singer;
    platform::Surface out{1920, 1080};
    int position = 0;
    int end = 0;

    explicit Stage(benchmark::State& bs) {
        lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr);
        if (!lyrics->Load(SOBREL_RUNTIME_DIR "/mpk/ZZ_0002.gas")) {
            bs.SkipWithError("the demo song's lyrics are missing");
            return;
        }
        lyrics->DrawTitle();
        lyrics->Start();
        end = lyrics->ToPlayerTime(lyrics->m_timing[lyrics->m_timingCount - 1]);
        state.playing = true;
        state.lyrics = lyrics.get();
        state.songNumber = 2;
        state.lengthMs = end + 20000;
        state.next = {3, "다음 노래", ""};
        state.waiting = 1;
        // Into the singing, where the wipe runs.
        Advance(lyrics->ToPlayerTime(lyrics->m_timing[0]) + 100);
        singer.Render(state, out);
    }
    // The song moves on by `ms` in position reports 10 ms apart; at its end
    // it starts over.
    void Advance(int ms) {
        const int to = position + ms;
        for (; position < to; position += 10) lyrics->Update(position);
        state.positionMs = position;
        if (position > end) {
            position = lyrics->ToPlayerTime(lyrics->m_timing[0]) + 100;
            lyrics->Seek(position);
        }
    }
};

void BM_ScreenWipe1080p(benchmark::State& bs) {
    Stage s(bs);
    for (auto _ : bs) {
        s.Advance(10);
        benchmark::DoNotOptimize(s.singer.Render(s.state, s.out));
    }
    bs.SetItemsProcessed(bs.iterations());
    bs.SetLabel("items/s = frames a second");
}
BENCHMARK(BM_ScreenWipe1080p);

// Frames of the shipped background video, decoded once beforehand: the
// console decodes them for itself and hands the screen the same frame.
struct Video {
    std::vector<std::vector<BYTE>> frames;
    explicit Video(benchmark::State& bs) {
        PAVISTREAM stream = nullptr;
        AVIFileInit();
        if (AVIStreamOpenFromFileA(&stream, SOBREL_RUNTIME_DIR "/video/video/1.avi", streamtypeVIDEO, 0, OF_READ,
                                   nullptr) != AVIERR_OK) {
            bs.SkipWithError("the background video is missing");
            return;
        }
        AVISTREAMINFOA info;
        AVIStreamInfoA(stream, &info, sizeof info);
        PGETFRAME get = AVIStreamGetFrameOpen(stream, nullptr);
        for (DWORD n = info.dwStart; get && n < info.dwStart + info.dwLength; ++n) {
            const auto* p = static_cast<const BYTE*>(AVIStreamGetFrame(get, LONG(n)));
            if (!p) continue;
            const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(p);
            const size_t bytes = sizeof(BITMAPINFOHEADER) + size_t((h->biWidth * 3 + 3) & ~3) * std::abs(h->biHeight);
            frames.emplace_back(p, p + bytes);
        }
        if (get) AVIStreamGetFrameClose(get);
        AVIStreamRelease(stream);
        AVIFileExit();
        if (frames.empty()) bs.SkipWithError("the background video has no frames");
    }
};

void BM_ScreenOverVideo1080p(benchmark::State& bs) {
    Stage s(bs);
    Video video(bs);
    if (video.frames.empty()) return;
    uint64_t serial = 0;
    for (auto _ : bs) {
        const std::vector<BYTE>& f = video.frames[serial % video.frames.size()];
        s.state.background = {f.data() + sizeof(BITMAPINFOHEADER), reinterpret_cast<const BITMAPINFO*>(f.data()),
                              ++serial, true};
        s.Advance(33);
        benchmark::DoNotOptimize(s.singer.Render(s.state, s.out));
    }
    bs.SetItemsProcessed(bs.iterations());
    bs.SetLabel("items/s = frames a second");
}
BENCHMARK(BM_ScreenOverVideo1080p);

}  // namespace
