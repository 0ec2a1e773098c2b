// When clicks are heard: records a PulseAudio source (the default, or the
// one named; a null sink's monitor) and prints the moment each click's
// onset was heard, in milliseconds of CLOCK_MONOTONIC (the clock the
// player's traces use), one per line as it comes, until SECONDS have
// passed or it is stopped (SIGINT, SIGTERM).
//
//   clicks_heard SECONDS [SOURCE]
//
// A click is a sample above 4000 after 100 ms below it. Run by
// bench/picture_sync.sh, with a server of its own.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kRate = 48000;
constexpr int kThreshold = 4000;
constexpr long kQuietFrames = kRate / 10;
constexpr long kChunk = 96;  // 2 ms: the stamps are no finer than this

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

double Ms(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: clicks_heard SECONDS [SOURCE]\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 1};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kChunk * sizeof(int16_t))};
    int err = 0;
    pa_simple* rec = pa_simple_new(nullptr, "clicks_heard", PA_STREAM_RECORD, argc > 2 ? argv[2] : nullptr, "monitor",
                                   &spec, nullptr, &attr, &err);
    if (!rec) {
        std::fprintf(stderr, "clicks_heard: cannot record: %s\n", pa_strerror(err));
        return 1;
    }
    // Each fragment is stamped with when its last frame was heard: the time
    // it was read less what the server still held.
    const auto end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    long quiet = kQuietFrames;
    int16_t chunk[kChunk];
    while (!g_stop && Clock::now() < end) {
        if (pa_simple_read(rec, chunk, sizeof chunk, &err) < 0) {
            std::fprintf(stderr, "clicks_heard: %s\n", pa_strerror(err));
            break;
        }
        const double now = Ms(Clock::now());
        const double latency = double(pa_simple_get_latency(rec, &err)) / 1000.0;
        for (long i = 0; i < kChunk; ++i) {
            if (std::abs(int(chunk[i])) > kThreshold) {
                if (quiet >= kQuietFrames) {
                    std::printf("%.2f\n", now - latency - double(kChunk - 1 - i) * 1000.0 / kRate);
                    std::fflush(stdout);
                }
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    }
    pa_simple_free(rec);
    return 0;
}
