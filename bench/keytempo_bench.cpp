// Processor time per second of song through the engine's key-and-tempo
// stage: decoding alone (key 0, tempo 1.00, the stretcher bypassed) against
// key +2 and against tempo 1.10. The difference is what the stretcher adds to
// the engine thread's load; "core_pct" is that load in percent of one core
// while the song plays in real time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "audio/KeyTempo.h"
#include "audio/Mpg123Input.h"

namespace {

void BM_KeyTempo(benchmark::State& state) {
    const int key = int(state.range(0));
    const int tempo = int(state.range(1));
    // A stereo 44.1 kHz demo song of about 50 s, the console's usual kind.
    const std::string path = std::string(SOBREL_TEST_DATA) + "/../../runtime/mpk/ZZ_0002.mp3";
    std::vector<int16_t> buf(4096 * 2);
    double songSeconds = 0;
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        xaudio::Mpg123Input input;
        if (input.Open(path.c_str()) != 0) {
            state.SkipWithError("cannot open the demo song");
            return;
        }
        xaudio::KeyTempoStage stage;
        stage.Attach(&input);
        stage.Set(key, tempo);
        while (stage.Read(buf.data(), 4096) > 0) benchmark::DoNotOptimize(buf.data());
        songSeconds += double(stage.SongFrameAt(INT64_MAX / 2)) / double(input.Rate());
    }
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // Playing time is song time over the tempo.
    const double playSeconds = songSeconds / (tempo / 100.0);
    state.counters["core_pct"] = 100.0 * cpu / playSeconds;
    state.counters["cpu_ms_per_song_s"] = 1000.0 * cpu / songSeconds;
}
BENCHMARK(BM_KeyTempo)
    ->Args({0, 100})
    ->Args({2, 100})
    ->Args({0, 110})
    ->Args({2, 110})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
