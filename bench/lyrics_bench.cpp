// The lyric timeline's per-pass cost and the load of a long song.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "lyrics/GasLyrics.h"

namespace {

struct Stage {
    platform::Surface window{640, 600};
    SurfaceLyricsOwner owner{&window};
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();
    Stage() { lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr); }
};

// A GAS 1.1 song of `lines` lyric lines of four syllables, 500 ms each,
// with offset 0 and scale 1.
std::string WriteSong(int lines) {
    GasFile gas;
    gas.timeOffset = 0;
    gas.timeScale = 1.0;
    for (int i = 0; i < 9; ++i) gas.lines.push_back(i == 2 ? "제목" : "");
    for (int i = 0; i < lines; ++i) gas.lines.push_back("가나 다라 (마바)");
    int32_t t = 1000;
    gas.timing.push_back(int32_t(GasFile::REST_FLAG | uint32_t(t)));
    for (int i = 0; i < lines * 6; ++i) gas.timing.push_back(t += 500);
    const std::string body = gas.Serialize();
    std::string path = (std::filesystem::temp_directory_path() / ("lyrics_bench_" + std::to_string(lines) + ".gas")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    return path;
}

// Singing, between two entries, with the position standing still.
void BM_UpdateNothingDue(benchmark::State& state) {
    Stage s;
    const std::string path = WriteSong(10);
    s.lyrics->Load(path.c_str());
    s.lyrics->DrawTitle();
    s.lyrics->Start();
    for (int p : {600, 1000, 1200}) s.lyrics->Update(p);
    for (auto _ : state) s.lyrics->Update(1200);
}
BENCHMARK(BM_UpdateNothingDue);

// One wipe step that colours a whole 40-pixel syllable (39 columns).
void BM_WipeStepColours40(benchmark::State& state) {
    Stage s;
    const std::string path = WriteSong(10);
    s.lyrics->Load(path.c_str());
    s.lyrics->DrawTitle();
    s.lyrics->Start();
    for (int p : {600, 1000}) s.lyrics->Update(p);
    SyllableEntry& e = s.lyrics->m_syllables[9][0];
    e.width = 40;
    for (auto _ : state) {
        s.lyrics->m_wipeDone = 0;
        s.lyrics->m_position = 1499;
        s.lyrics->WipeStep();
    }
}
BENCHMARK(BM_WipeStepColours40);

void BM_Load500Lines(benchmark::State& state) {
    Stage s;
    const std::string path = WriteSong(491);  // 500 lines with the header
    for (auto _ : state) benchmark::DoNotOptimize(s.lyrics->Load(path.c_str()));
}
BENCHMARK(BM_Load500Lines)->Unit(benchmark::kMillisecond);

}  // namespace
