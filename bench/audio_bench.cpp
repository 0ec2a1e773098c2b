// Decoding speed of the engine's input (times real time on one core), and
// the error of the reported position against the frames the output driver
// has taken (SDL's disk driver, whose file grows by each chunk it takes).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/Mpg123Input.h"
#include "audio/xaudio.h"

namespace {

std::string Fixture(const char* name) { return std::string(SOBREL_TEST_DATA) + "/audio/" + name; }

void BM_Decode(benchmark::State& state, const char* name) {
    const std::string path = Fixture(name);
    std::vector<int16_t> buf(4096 * 2);
    double seconds = 0;
    for (auto _ : state) {
        xaudio::Mpg123Input input;
        if (input.Open(path.c_str()) != 0) {
            state.SkipWithError("cannot open fixture");
            return;
        }
        long frames = 0, n;
        while ((n = input.Read(buf.data(), 4096)) > 0) frames += n;
        seconds += double(frames) / double(input.Rate());
        benchmark::DoNotOptimize(buf.data());
    }
    // Seconds of sound decoded per second of processor time.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Decode, layer3_mono_44k, "tone440_mono_4s.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, layer2_stereo_22k, "tone440_stereo_22k_1s.mp2")->Unit(benchmark::kMillisecond);

struct Sample {
    long reportedMs;
    long fileBytes;
    double wallMs;
};
std::mutex g_lock;
std::vector<Sample> g_samples;
std::string g_diskFile;
std::atomic<bool> g_ended{false};
std::atomic<bool> g_failed{false};

BOOL Record(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    EngineMessage m;
    if (control_win32_params_to_message(nullptr, &m, message, wParam, lParam) != 0) return FALSE;
    if (m.code == xaudio::kNotifyState && m.payload[0] == xaudio::kStateEnded) g_ended = true;
    // A failed open or play would otherwise leave the run waiting for an end.
    if (m.code == xaudio::kNotifyCommandFailed) g_failed = g_ended = true;
    if (m.code != xaudio::kNotifyPosition) return TRUE;
    struct stat st;
    long size = stat(g_diskFile.c_str(), &st) == 0 ? long(st.st_size) : 0;
    const BYTE* p = m.payload;
    std::lock_guard<std::mutex> lock(g_lock);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    g_samples.push_back({p[0] * 3600000L + p[1] * 60000L + p[2] * 1000L + p[3] * 10L, size, wall});
    return TRUE;
}

// One real-time run of the 4 s fixture per iteration. Counters: mean and
// largest distance (ms) of the reported position behind what the driver
// has taken, how far ahead it ever was, and the largest deviation of the
// reports from a line of slope 1 against the wall clock (the jitter a
// listener could notice). The disk driver writes through an 8 KiB stdio
// buffer, so its file tells exactly what it took only at the report right
// after the file grew; only those reports are compared. By design the
// position trails what was taken by the part of the latest chunk (46 ms)
// that is still to be played.
void BM_PositionError(benchmark::State& state) {
    g_diskFile = "/tmp/sobrel_audio_bench_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", g_diskFile.c_str(), 1);
    xaudio::SetPostFunction(&Record);
    double sum = 0, worstBehind = 0, worstAhead = 0, jitter = 0, rate = 0;
    long count = 0;
    for (auto _ : state) {
        g_samples.clear();
        g_ended = false;
        g_failed = false;
        XA_Player* player = nullptr;
        HWND w = reinterpret_cast<HWND>(16);
        player_new(&player, &w);
        control_message_send(player, xaudio::kCommandOpenInput, Fixture("tone440_mono_4s.mp3").c_str());
        control_message_send(player, xaudio::kCommandPlay);
        while (!g_ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player_delete(player);
        if (g_failed) {
            state.SkipWithError("the engine reported a failed command");
            break;
        }
        // The sound starts after the silent chunks the paused device wrote;
        // the decoded stream itself may begin with exact zeros.
        FILE* f = std::fopen(g_diskFile.c_str(), "rb");
        long lead = 0;
        int16_t s;
        while (f && std::fread(&s, 2, 1, f) == 1 && s == 0) ++lead;
        if (f) std::fclose(f);
        xaudio::Mpg123Input input;
        input.Open(Fixture("tone440_mono_4s.mp3").c_str());
        long ownZeros = 0;
        while (input.Read(&s, 1) == 1 && s == 0) ++ownZeros;
        lead = (lead - ownZeros) / 2048 * 2048;
        std::lock_guard<std::mutex> lock(g_lock);
        std::vector<double> offsets;
        for (const Sample& x : g_samples)
            if (x.reportedMs > 100 && x.reportedMs < 3900) offsets.push_back(x.wallMs - double(x.reportedMs));
        // Slope of the reported position against the wall clock: 1 is real time.
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
        for (const Sample& x : g_samples) {
            if (x.reportedMs <= 100 || x.reportedMs >= 3900) continue;
            const double t = x.wallMs - g_samples.front().wallMs;
            sx += t, sy += double(x.reportedMs), sxx += t * t, sxy += t * double(x.reportedMs), n += 1;
        }
        if (n > 2) rate = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        if (!offsets.empty()) {
            double mean = 0;
            for (double o : offsets) mean += o / double(offsets.size());
            for (double o : offsets) jitter = std::max(jitter, std::abs(o - mean));
        }
        long lastSize = -1;
        for (const Sample& x : g_samples) {
            bool grew = x.fileBytes != lastSize;
            lastSize = x.fileBytes;
            if (!grew || x.reportedMs == 0 || x.fileBytes / 2 <= lead) continue;
            double takenMs = double(x.fileBytes / 2 - lead) * 1000.0 / 44100.0;
            double behind = takenMs - double(x.reportedMs);
            sum += behind;
            worstBehind = std::max(worstBehind, behind);
            worstAhead = std::max(worstAhead, -behind);
            ++count;
        }
    }
    std::remove(g_diskFile.c_str());
    xaudio::SetPostFunction(nullptr);
    state.counters["mean_behind_ms"] = count ? sum / double(count) : 0;
    state.counters["max_behind_ms"] = worstBehind;
    state.counters["max_ahead_ms"] = worstAhead;
    state.counters["reports"] = double(count);
    state.counters["jitter_ms"] = jitter;
    state.counters["rate"] = rate;
}
BENCHMARK(BM_PositionError)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
