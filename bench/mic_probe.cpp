// The microphone's own path on a PulseAudio server of the bench's: how long
// a sound takes from the microphone to the speaker, and whether the
// monitored voice ever drops out while a song plays.
//
//   mic_probe latency              clicks into the sink "mic", whose monitor
//                                  is the microphone; heard on "mon.monitor"
//   mic_probe soak SECONDS SONG    a steady tone sung for SECONDS while the
//                                  engine plays SONG (again and again) on "out",
//                                  monitored and analysed for the score
//   mic_probe song SECONDS SONG    the song alone, for the processor time
//                                  without the microphone
//
// The monitor plays on the server's default sink, "mon". Run by
// bench/mic_latency.sh, which starts the server.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "audio/Microphone.h"
#include "audio/xaudio.h"
#include "score/VoiceRecorder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kRate = 48000;
constexpr long kFragment = 96;  // 2 ms

double Ms(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// Records a source in 2 ms fragments, each stamped with when its first frame
// was heard: the time it was read minus what the server still held.
struct Recorder {
    pa_simple* stream = nullptr;
    std::thread thread;
    std::atomic<bool> running{true};
    std::mutex lock;
    std::vector<int16_t> samples;     // guarded by lock
    std::vector<double> stamps;       // ms of samples[k * kFragment]; guarded by lock

    bool Open(const char* source) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 1};
        pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kFragment * 2)};
        int err = 0;
        stream = pa_simple_new(nullptr, "mic_probe", PA_STREAM_RECORD, source, "probe", &spec, nullptr, &attr, &err);
        if (!stream) {
            std::fprintf(stderr, "mic_probe: cannot record %s: %s\n", source, pa_strerror(err));
            return false;
        }
        thread = std::thread([this] {
            int16_t chunk[kFragment];
            int err = 0;
            while (running) {
                if (pa_simple_read(stream, chunk, sizeof chunk, &err) < 0) break;
                const double now = Ms(Clock::now());
                const double latency = double(pa_simple_get_latency(stream, &err)) / 1000.0;
                std::lock_guard<std::mutex> guard(lock);
                stamps.push_back(now - latency - double(kFragment) * 1000.0 / kRate);
                samples.insert(samples.end(), chunk, chunk + kFragment);
            }
        });
        return true;
    }
    void Stop() {
        running = false;
        if (thread.joinable()) thread.join();
        if (stream) pa_simple_free(stream);
        stream = nullptr;
    }
    // Moments of every onset: a sample above threshold after 100 ms below.
    std::vector<double> Onsets(int threshold) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<double> out;
        long quiet = kRate;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(int(samples[i])) > threshold) {
                if (quiet >= kRate / 10) out.push_back(stamps[i / kFragment] + double(i % kFragment) * 1000.0 / kRate);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        return out;
    }
};

// Plays into a sink through a stream of its own (generous buffer: its own
// latency does not count, only the moments the recorders hear).
struct Player {
    pa_simple* stream = nullptr;
    bool Open(const char* sink) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 1};
        int err = 0;
        stream = pa_simple_new(nullptr, "mic_probe", PA_STREAM_PLAYBACK, sink, "singer", &spec, nullptr, nullptr, &err);
        if (!stream) std::fprintf(stderr, "mic_probe: cannot play into %s: %s\n", sink, pa_strerror(err));
        return stream != nullptr;
    }
    void Write(const std::vector<int16_t>& s) {
        int err = 0;
        pa_simple_write(stream, s.data(), s.size() * 2, &err);
    }
    ~Player() {
        if (stream) {
            int err = 0;
            pa_simple_drain(stream, &err);
            pa_simple_free(stream);
        }
    }
};

bool StartMicrophone(xaudio::Microphone& mic) {
    mic.SetMonitoring(true);
    mic.SetEcho(0);
    mic.SetVolume(8);
    mic.Start("mic.monitor");
    for (int i = 0; i < 300 && mic.GetStatus() != xaudio::Microphone::Status::listening; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (mic.GetStatus() != xaudio::Microphone::Status::listening) {
        std::fprintf(stderr, "mic_probe: no microphone: %s\n", mic.LastError().c_str());
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the monitor's stream opens
    std::printf("microphone %s, monitor on the default sink\n", mic.DeviceName().c_str());
    return true;
}

int Latency() {
    Recorder in, out;
    if (!in.Open("mic.monitor") || !out.Open("mon.monitor")) return 1;
    xaudio::Microphone mic;
    if (!StartMicrophone(mic)) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the record streams settle
    Player player;
    if (!player.Open("mic")) return 1;
    // 22 clicks (3 ms of 2 kHz), 300 to 500 ms apart; the first two warm up.
    std::vector<int16_t> track;
    for (int c = 0; c < 22; ++c) {
        std::vector<int16_t> gap(size_t(kRate) * size_t(300 + 50 * (c % 5)) / 1000, 0);
        for (long i = 0; i < kRate * 3 / 1000; ++i) gap[size_t(i)] = int16_t(20000 * std::sin(2 * M_PI * 2000.0 * double(i) / kRate));
        track.insert(track.end(), gap.begin(), gap.end());
    }
    track.resize(track.size() + size_t(kRate), 0);
    player.Write(track);
    // The sink plays its monitor's sound this much later still: the part of
    // the path after the point the recorder hears.
    if (FILE* p = popen("pactl list sinks | sed -n '/Name: mon$/,/Latency/p' | grep Latency", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) std::printf("sink mon after its monitor: %s", line + std::strspn(line, " \t"));
        pclose(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    in.Stop();
    out.Stop();
    const std::vector<double> sung = in.Onsets(4000), heard = out.Onsets(4000);
    std::printf("%zu clicks into the microphone, %zu out of the speaker\n", sung.size(), heard.size());
    std::vector<double> delays;
    for (size_t i = 2; i < sung.size(); ++i) {
        const auto next = std::lower_bound(heard.begin(), heard.end(), sung[i] - 5.0);
        if (next == heard.end() || *next - sung[i] > 200.0) {
            std::printf("  click %2zu: not heard\n", i);
            continue;
        }
        delays.push_back(*next - sung[i]);
        std::printf("  click %2zu: %5.1f ms\n", i, delays.back());
    }
    if (delays.empty()) return 1;
    std::sort(delays.begin(), delays.end());
    std::printf("microphone to speaker: median %.1f ms, best %.1f ms, worst %.1f ms over %zu clicks\n",
                delays[delays.size() / 2], delays.front(), delays.back(), delays.size());
    return 0;
}

std::atomic<int> g_state{-1};
BOOL Post(HWND, UINT message, WPARAM w, LPARAM l) {
    EngineMessage m;
    control_win32_params_to_message(nullptr, &m, message, w, l);
    if (m.code == xaudio::kNotifyState) g_state = m.payload[0];
    return TRUE;
}

double CpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

int Soak(int seconds, const char* song, bool withMic) {
    const auto origin = Clock::now();
    Recorder out;
    if (!out.Open("mon.monitor")) return 1;
    xaudio::Microphone mic;
    score::VoiceRecorder voice;
    voice.Begin();
    // Where the microphone's blocks came late: what a dropout of the
    // monitored voice is to be laid beside.
    std::vector<std::pair<double, double>> gaps;  // seconds from the start, ms without a block
    std::vector<double> dry;                      // seconds from the start: the monitor's stream ran dry
    std::vector<double> stretch;                  // the voice's stretch to the speaker's clock, ppm, each second
    Clock::time_point lastBlock{};
    mic.SetVoiceSink([&](const int16_t* s, long n, xaudio::AudioCapture::Clock::time_point at) {
        const auto now = Clock::now();
        if (lastBlock != Clock::time_point{}) {
            const double ms = std::chrono::duration<double, std::milli>(now - lastBlock).count();
            if (ms > 10.0) gaps.push_back({std::chrono::duration<double>(now - origin).count(), ms});
        }
        lastBlock = now;
        voice.Feed(s, n, xaudio::Microphone::kRate, at);
    });
    if (withMic && !StartMicrophone(mic)) return 1;
    const double cpu0 = CpuSeconds();
    xaudio::SetPostFunction(&Post);
    XA_Player* player = nullptr;
    HWND window = reinterpret_cast<HWND>(uintptr_t(1));
    player_new(&player, &window);
    control_message_send(player, xaudio::kCommandSelectOutput, "out");
    control_message_send(player, xaudio::kCommandOpenInput, song);
    control_message_send(player, xaudio::kCommandPlay);

    // The singer: a steady 440 Hz tone, written as it would be sung.
    Player singer;
    if (!singer.Open("mic")) return 1;
    const auto start = Clock::now();
    std::vector<int16_t> block(size_t(kRate / 10));
    long n = 0;
    int songs = 1;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        for (int16_t& s : block) s = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(n++) / kRate));
        singer.Write(block);  // blocks while the stream is full: the tone runs in real time
        if (n % kRate == 0 && Clock::now() - start > std::chrono::seconds(10)) stretch.push_back(mic.MonitorDriftPpm());
        for (int64_t k = mic.MonitorUnderruns(); int64_t(dry.size()) < k;)
            dry.push_back(std::chrono::duration<double>(Clock::now() - origin).count());
        if (g_state == xaudio::kStateEnded) {
            g_state = -1;
            control_message_send(player, xaudio::kCommandPlay);  // again from the start
            ++songs;
            std::printf("  the song again at %.2f s\n", std::chrono::duration<double>(Clock::now() - origin).count());
        }
    }
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    player_delete(player);
    // The probe's own singer and recorder cost as much with or without the
    // microphone.
    std::printf("processor: %.2f %% of one core over %.0f s (%s)\n", 100.0 * cpu / wall, wall,
                withMic ? "song, microphone monitored and analysed" : "song alone");
    out.Stop();
    if (!withMic) return 0;

    // Dropouts: 10 ms windows of the monitored tone below half its usual level,
    // after the first second and before the last.
    std::vector<int16_t> heard;
    {
        std::lock_guard<std::mutex> guard(out.lock);
        heard = out.samples;
    }
    const size_t span = size_t(kRate) / 100;
    std::vector<double> rms;
    for (size_t at = 0; at + span <= heard.size(); at += span) {
        double e = 0;
        for (size_t i = at; i < at + span; ++i) e += double(heard[i]) * heard[i];
        rms.push_back(std::sqrt(e / double(span)));
    }
    if (rms.size() < 300) return 1;
    std::vector<double> sorted(rms.begin() + 100, rms.end() - 100);
    std::sort(sorted.begin(), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    int drops = 0;
    for (size_t k = 100; k + 100 < rms.size(); ++k)
        if (rms[k] < usual / 2) {
            ++drops;
            std::printf("  dropout at %.2f s\n", double(k) / 100.0);
        }
    for (const auto& [when, ms] : gaps) std::printf("  no block from the microphone for %.1f ms, at %.2f s\n", ms, when);
    for (double when : dry) std::printf("  the monitor's stream ran dry, by %.2f s\n", when);
    if (!stretch.empty()) {
        double sum = 0;
        for (double p : stretch) sum += p;
        const auto [least, most] = std::minmax_element(stretch.begin(), stretch.end());
        std::printf("  the monitored voice stretched to the speaker's clock, from 10 s on: mean %+.0f ppm (%+.0f to %+.0f)\n",
                    sum / double(stretch.size()), *least + 0.0, *most + 0.0);
    }
    std::printf("  monitored voice left out (the stream too far behind): %lld frames\n", static_cast<long long>(mic.LeftOutFrames()));
    std::printf("%d s with %d song(s) playing: monitored tone level %.0f, %d dropouts of 10 ms\n", seconds, songs, usual,
                drops);
    return drops == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "latency") == 0) return Latency();
    if (argc == 4 && std::strcmp(argv[1], "soak") == 0) return Soak(std::atoi(argv[2]), argv[3], true);
    if (argc == 4 && std::strcmp(argv[1], "song") == 0) return Soak(std::atoi(argv[2]), argv[3], false);
    std::fprintf(stderr, "usage: mic_probe latency | mic_probe soak|song SECONDS SONG.mp3\n");
    return 2;
}
