// Processor time the microphone costs per second of singing, in percent of
// one core ("core_pct"): the monitor's work on every block (volume, echo at
// its longest), the score's analysis of every block (level and YIN pitch),
// and the score itself at the song's end (the song decoded again for its
// levels, the voice scored), spread over the song's length. The capture and
// monitor streams' own cost on a sound server is in bench/mic_latency.sh's
// soak figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "audio/Echo.h"
#include "audio/Mpg123Input.h"
#include "score/SongScore.h"

namespace {

constexpr long kRate = 48000;
constexpr long kBlock = 240;  // 5 ms, as the capture hands it

std::vector<int16_t> Voice(long frames) {
    std::vector<int16_t> v(static_cast<size_t>(frames), 0);
    for (long i = 0; i < frames; ++i)
        v[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 220.0 * (1.0 + 0.02 * std::sin(i * 1e-4)) * double(i) / kRate));
    return v;
}

void BM_MonitorBlocks(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice(kRate);
    xaudio::Echo echo;
    echo.Reset(kRate);
    echo.SetLevel(xaudio::Echo::kMaxLevel);
    std::vector<float> f(kBlock);
    std::vector<int16_t> out(kBlock);
    const std::clock_t cpu0 = std::clock();
    long seconds = 0;
    for (auto _ : state) {
        for (long at = 0; at < kRate; at += kBlock) {
            const float gain = xaudio::Echo::VolumeGain(8);
            for (long i = 0; i < kBlock; ++i) f[size_t(i)] = float(voice[size_t(at + i)]) * gain;
            echo.Process(f.data(), kBlock);
            for (long i = 0; i < kBlock; ++i) out[size_t(i)] = int16_t(std::lround(std::clamp(f[size_t(i)], -32768.0f, 32767.0f)));
            benchmark::DoNotOptimize(out.data());
        }
        ++seconds;
    }
    state.counters["core_pct"] = 100.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC / double(seconds);
}
BENCHMARK(BM_MonitorBlocks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AnalyseBlocks(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice(kRate);
    score::VoiceAnalyzer analyzer;
    analyzer.Reset(kRate);
    score::VoiceHops hops;
    const std::clock_t cpu0 = std::clock();
    long seconds = 0;
    for (auto _ : state) {
        for (long at = 0; at < kRate; at += kBlock) analyzer.Feed(voice.data() + at, kBlock, &hops);
        if (hops.size() > 100000) hops.clear();
        ++seconds;
    }
    state.counters["core_pct"] = 100.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC / double(seconds);
}
BENCHMARK(BM_AnalyseBlocks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The end of a song: its levels decoded from the MP3 and the voice scored.
void BM_ScoreAtTheEnd(benchmark::State& state) {
    const std::string mp3 = std::string(SOBREL_TEST_DATA) + "/../../runtime/mpk/ZZ_0002.mp3";
    double songSeconds = 0;
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        std::vector<float> levels;
        std::string error;
        if (!score::SongLevels(mp3.c_str(), &levels, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        score::VoiceHops voice(levels.size());
        std::vector<ColourInterval> syllables;
        for (int ms = 2000; ms + 400 < int(levels.size()) * score::kHopMs; ms += 400) {
            syllables.push_back({ms, ms + 400, 9 + ms / 4000, 0});
            for (int k = ms / 10; k < ms / 10 + 35; ++k) voice[size_t(k)] = {-12.0f, 57.0f, 0.95f};
        }
        benchmark::DoNotOptimize(score::ScoreSinging(syllables, voice, levels, {}));
        songSeconds += double(levels.size()) * score::kHopMs / 1000.0;
    }
    state.counters["core_pct"] = 100.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC / songSeconds;
}
BENCHMARK(BM_ScoreAtTheEnd)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
