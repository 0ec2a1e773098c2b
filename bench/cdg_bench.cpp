// CD+G rendering: a whole file played through (as fast as the decoder goes,
// and as a player does it, a picture every 40 ms), and seeks. The counter
// x_real_time is how many seconds of song one second of work renders.
//   build/bench/cdg_bench [--benchmark_filter=...]
// The suite's CD+Graphics Magic example is used when it is there (beside
// the source tree); a synthetic five-minute stream, a drawing packet in
// every other slot and a scroll every two seconds, always.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "kinds/CdgDecoder.h"

namespace {

std::vector<uint8_t> Packet(uint8_t instruction, std::initializer_list<uint8_t> data) {
    std::vector<uint8_t> p(24, 0);
    p[0] = 0x09;
    p[1] = instruction;
    size_t i = 4;
    for (uint8_t b : data) p[i++] = b;
    return p;
}

std::vector<uint8_t> Synthetic() {
    std::mt19937 random(1);
    std::vector<uint8_t> stream;
    for (int n = 0; n < 300 * 300; ++n) {
        std::vector<uint8_t> p(24, 0);
        if (n % 600 == 0)
            p = Packet(24, {0, 0x20, 0x20});
        else if (n % 2 == 0)
            p = Packet(n % 4 ? 6 : 38, {uint8_t(random() & 15), uint8_t(random() & 15), uint8_t(random() % 18),
                                        uint8_t(random() % 50), 0x2A, 0x15, 0x3F, 0x21, 0x2A, 0x15, 0x3F, 0x21, 0x2A,
                                        0x15, 0x3F, 0x21});
        stream.insert(stream.end(), p.begin(), p.end());
    }
    return stream;
}

std::vector<uint8_t> Sample() {
    const std::filesystem::path path =
        std::filesystem::path(SOBREL_TESTSUITES) / "karaoke/karaoke-composer/sample_project_04.cdg";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RealTime(benchmark::State& state, const kinds::CdgDecoder& d) {
    state.counters["x_real_time"] = benchmark::Counter(double(d.DurationMs()) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Every packet executed, one picture at the end.
void WholeFile(benchmark::State& state, const std::vector<uint8_t>& stream) {
    if (stream.empty()) {
        state.SkipWithError("the file is absent");
        return;
    }
    kinds::CdgDecoder d;
    d.Load(stream);
    for (auto _ : state) {
        d.RenderTo(0);
        d.RenderTo(d.DurationMs());
        benchmark::DoNotOptimize(d.Rgb());
    }
    RealTime(state, d);
}

// As a player: to each frame time in turn, the picture in RGB each time.
void Played(benchmark::State& state, const std::vector<uint8_t>& stream) {
    if (stream.empty()) {
        state.SkipWithError("the file is absent");
        return;
    }
    kinds::CdgDecoder d;
    d.Load(stream);
    std::vector<uint8_t> rgb(size_t(kinds::CdgDecoder::kWidth) * kinds::CdgDecoder::kHeight * 3);
    for (auto _ : state) {
        d.RenderTo(0);
        for (int64_t t = 0; t <= d.DurationMs(); t += 40) {
            d.RenderTo(t);
            d.RenderRgb(rgb.data());
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    RealTime(state, d);
}

void BM_CdgSampleWholeFile(benchmark::State& state) { WholeFile(state, Sample()); }
void BM_CdgSamplePlayed(benchmark::State& state) { Played(state, Sample()); }
void BM_CdgSyntheticWholeFile(benchmark::State& state) { WholeFile(state, Synthetic()); }
void BM_CdgSyntheticPlayed(benchmark::State& state) { Played(state, Synthetic()); }

// A seek back by 5 s and forward again, after one pass through the song.
void BM_CdgSeek(benchmark::State& state) {
    kinds::CdgDecoder d;
    d.Load(Synthetic());
    d.RenderTo(d.DurationMs());
    int64_t t = 150000;
    for (auto _ : state) {
        d.RenderTo(t - 5000);
        d.RenderTo(t);
        t = t == 150000 ? 223456 : 150000;
    }
}

}  // namespace

BENCHMARK(BM_CdgSampleWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdgSamplePlayed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdgSyntheticWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdgSyntheticPlayed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdgSeek)->Unit(benchmark::kMicrosecond);
