// How far the engine's reported position (notification 78) is from the
// sound heard: plays a click track through the engine into the PulseAudio
// server of PULSE_SERVER, records the default source (the null sink's
// monitor) at the same time, and for every click compares the position last
// reported when the click was heard with the click's place in the track.
//
//   sync_probe CLICKS.mp3
//
// The output driver is the engine's usual choice (SOBREL_AUDIO_OUTPUT picks
// one). Run by bench/sync_bench.sh, which starts its own server.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/Mpg123Input.h"
#include "audio/xaudio.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kRate = 44100;
constexpr int kThreshold = 4000;       // a click's first sample is above this
constexpr long kQuietFrames = kRate / 10;  // and follows 100 ms below it

double Ms(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

struct Report {
    double at;  // monotonic ms
    long positionMs;
};

std::mutex g_lock;
std::vector<Report> g_reports;
std::atomic<int> g_state{-1};

BOOL Post(HWND, UINT message, WPARAM w, LPARAM l) {
    const double now = Ms(Clock::now());
    EngineMessage m;
    control_win32_params_to_message(nullptr, &m, message, w, l);
    if (m.code == xaudio::kNotifyPosition) {
        const long ms = m.payload[0] * 3600000L + m.payload[1] * 60000L + m.payload[2] * 1000L + m.payload[3] * 10L;
        std::lock_guard<std::mutex> guard(g_lock);
        g_reports.push_back({now, ms});
    } else if (m.code == xaudio::kNotifyState) {
        g_state = m.payload[0];
    }
    return TRUE;
}

// Finds click onsets in mono or the first channel of interleaved samples.
struct OnsetFinder {
    long quiet = kQuietFrames;
    template <class F>
    void Feed(const int16_t* s, long frames, int channels, F onset) {
        for (long i = 0; i < frames; ++i) {
            if (std::abs(int(s[size_t(i) * size_t(channels)])) > kThreshold) {
                if (quiet >= kQuietFrames) onset(i);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sync_probe CLICKS.mp3\n");
        return 2;
    }
    const char* path = argv[1];

    // Where the clicks are in the track, as the engine's own decoder sees it.
    std::vector<double> clicks;
    {
        xaudio::Mpg123Input input;
        if (input.Open(path) != 0) {
            std::fprintf(stderr, "sync_probe: cannot decode %s\n", path);
            return 1;
        }
        std::vector<int16_t> buf(4096 * size_t(input.Channels()));
        OnsetFinder finder;
        long done = 0;
        for (long got; (got = input.Read(buf.data(), 4096)) > 0; done += got)
            finder.Feed(buf.data(), got, input.Channels(),
                        [&](long i) { clicks.push_back((done + i) * 1000.0 / input.Rate()); });
    }
    if (clicks.empty()) {
        std::fprintf(stderr, "sync_probe: no clicks in %s\n", path);
        return 1;
    }

    // The monitor, in small fragments, each stamped with when its last frame
    // was heard: the time it was read minus what the server still held.
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 1};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(128 * sizeof(int16_t))};
    int err = 0;
    pa_simple* rec = pa_simple_new(nullptr, "sync_probe", PA_STREAM_RECORD, nullptr, "monitor", &spec, nullptr, &attr, &err);
    if (!rec) {
        std::fprintf(stderr, "sync_probe: cannot record: %s\n", pa_strerror(err));
        return 1;
    }
    std::vector<double> heard;
    std::atomic<bool> recording{true};
    std::thread recorder([&] {
        OnsetFinder finder;
        int16_t chunk[128];
        while (recording) {
            if (pa_simple_read(rec, chunk, sizeof chunk, &err) < 0) break;
            const double now = Ms(Clock::now());
            const double latency = double(pa_simple_get_latency(rec, &err)) / 1000.0;
            finder.Feed(chunk, 128, 1, [&](long i) { heard.push_back(now - latency - (127 - i) * 1000.0 / kRate); });
        }
    });

    // The record stream's own latency settles only once it has run a while:
    // a click in its first moments was stamped up to 150 ms early.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    xaudio::SetPostFunction(&Post);
    XA_Player* player = nullptr;
    HWND window = reinterpret_cast<HWND>(uintptr_t(1));
    player_new(&player, &window);
    control_message_send(player, xaudio::kCommandOpenInput, path);
    control_message_send(player, xaudio::kCommandPlay);
    const auto deadline = Clock::now() + std::chrono::milliseconds(long(clicks.back()) + 10000);
    while (g_state != xaudio::kStateEnded && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string device = xaudio::CurrentOutputDevice();
    player_delete(player);
    recording = false;
    recorder.join();
    pa_simple_free(rec);

    std::printf("output %s: %zu clicks in the track, %zu heard\n", device.c_str(), clicks.size(), heard.size());
    if (heard.size() != clicks.size()) {
        std::fprintf(stderr, "sync_probe: the clicks heard do not match the track\n");
        return 1;
    }
    double sum = 0, worst = 0;
    std::vector<double> errors;
    for (size_t i = 0; i < clicks.size(); ++i) {
        // The position the singer's lyrics had when the click was heard.
        long reported = -1;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            for (const Report& r : g_reports)
                if (r.at <= heard[i]) reported = r.positionMs;
        }
        if (reported < 0) {
            std::fprintf(stderr, "sync_probe: click %zu heard before any position\n", i);
            return 1;
        }
        const double error = reported - clicks[i];
        std::printf("  click at %8.1f ms: reported %6ld ms, error %+6.1f ms\n", clicks[i], reported, error);
        sum += error;
        errors.push_back(error);
        if (std::fabs(error) > std::fabs(worst)) worst = error;
    }
    // How the reports came once the sound had started: the longest wait
    // between two, and the largest step of the position in one.
    double longestGap = 0;
    long largestStep = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (size_t k = 1; k < g_reports.size(); ++k) {
            if (g_reports[k - 1].positionMs == 0) continue;
            longestGap = std::max(longestGap, g_reports[k].at - g_reports[k - 1].at);
            largestStep = std::max(largestStep, g_reports[k].positionMs - g_reports[k - 1].positionMs);
        }
        std::printf("%zu position reports: longest gap %.1f ms, largest step %ld ms\n", g_reports.size(), longestGap,
                    largestStep);
    }
    std::sort(errors.begin(), errors.end());
    const auto within = std::count_if(errors.begin(), errors.end(), [](double e) { return std::fabs(e) <= 10.0; });
    std::printf("reported minus heard: mean %+.1f ms, median %+.1f ms, worst %+.1f ms, %ld of %zu within 10 ms\n",
                sum / double(clicks.size()), errors[errors.size() / 2], worst, long(within), clicks.size());
    return 0;
}
