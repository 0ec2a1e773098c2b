// The engine's inputs beside libmpg123: what their sound costs, and how soon
// a song of each starts after Play.
//
// - Render: decoding (or synthesising) alone, on one core: x_realtime is
//   seconds of sound per second of processor time, core_percent what
//   playing it in real time takes of one core.
// - Play: the whole engine playing in real time on SDL's dummy driver for
//   kPlaySeconds: core_percent is the processor time of the process (the
//   engine's thread, the decoder, the output's thread) over the wall time.
// - Start: OpenInput and Play sent together, as the console sends them, to
//   the engine playing (its ring filled, the device started: play_ms) and
//   to the first position past 0 (the device has taken sound: heard_ms),
//   for the first song of a player (cold: the module, and for MIDI the
//   soundfont, loaded then) and for the next song (warm).
//
// The media are made on first use under /tmp/sobrel_inputs_bench/ with
// Debian's ffmpeg: a 1280 x 720 H.264 video with AAC stereo sound (what a
// karaoke video is) and a 192 kbit/s MP3 (the sound of an MP3+G song, read
// from memory as from its zip). The MIDI song is made here: a dense General
// MIDI arrangement of six parts and drums at 120 beats a minute.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/MidiInput.h"
#include "audio/SoundInput.h"
#include "audio/xaudio.h"

namespace {

using namespace xaudio;
using Clock = std::chrono::steady_clock;

constexpr int kSongSeconds = 60;
constexpr int kPlaySeconds = 10;
const std::string kDir = "/tmp/sobrel_inputs_bench";

std::string Media(const char* name, const char* ffmpegArgs) {
    const std::string path = kDir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
    std::system(("mkdir -p " + kDir).c_str());
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y " + std::string(ffmpegArgs) + " " + path;
    if (std::system(cmd.c_str()) != 0) return {};
    return path;
}

std::string Video() {
    return Media("karaoke_720p.mp4",
                 "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 -f lavfi "
                 "-i sine=frequency=440:sample_rate=44100:duration=60 -ac 2 -c:v libx264 -preset veryfast "
                 "-pix_fmt yuv420p -c:a aac -b:a 160k -shortest");
}

std::string Mp3() {
    return Media("mp3g_song.mp3", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 -ac 2 "
                                  "-c:a libmp3lame -b:a 192k");
}

std::shared_ptr<const std::string> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::make_shared<const std::string>(out.str());
}

std::shared_ptr<MidiSong> DenseSong(int seconds) {
    auto song = std::make_shared<MidiSong>();
    auto& e = song->events;
    auto at = [](double s) { return int64_t(s * 1e6); };
    auto note = [&](double s, double len, int ch, int key, int vel) {
        e.push_back({at(s), uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)});
        e.push_back({at(s + len), uint8_t(0x80 | ch), uint8_t(key), 0});
    };
    const int programs[] = {0, 33, 48, 73, 25};  // piano, bass, strings, flute, guitar
    for (int ch = 0; ch < 5; ++ch) {
        e.push_back({0, uint8_t(0xC0 | ch), uint8_t(programs[ch]), 0});
        e.push_back({0, uint8_t(0xB0 | ch), 91, 60});  // reverb send
    }
    const int chords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
    for (int beat = 0; beat < seconds * 2; ++beat) {
        const double t = beat * 0.5;
        const int* chord = chords[(beat / 4) % 4];
        for (int k = 0; k < 4; ++k) note(t, 0.45, 0, chord[k], 70);
        note(t, 0.2, 1, chord[0] - 24, 90);
        note(t + 0.25, 0.2, 1, chord[0] - 24, 80);
        if (beat % 4 == 0)
            for (int k = 0; k < 3; ++k) note(t, 1.95, 2, chord[k] + 12, 50);
        note(t, 0.24, 3, chord[beat % 4] + 12, 85);
        note(t + 0.25, 0.24, 3, chord[(beat + 1) % 4] + 12, 85);
        for (int k = 0; k < 4; ++k) note(t + k * 0.125, 0.12, 4, chord[k], 60);
        note(t, 0.1, 9, beat % 2 ? 38 : 36, 100);
        note(t, 0.05, 9, 42, 70);
        note(t + 0.25, 0.05, 9, 42, 60);
    }
    std::stable_sort(e.begin(), e.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.timeUs < b.timeUs; });
    return song;
}

SoundSource Source(const std::string& kind) {
    SoundSource s;
    if (kind == "midi") {
        static auto song = DenseSong(kSongSeconds);
        s.midi = song;
    } else if (kind == "video") {
        s.path = Video();
    } else if (kind == "mp3g_memory") {
        s.path = "song.mp3";
        const std::string mp3 = Mp3();
        if (!mp3.empty()) s.reader = MemoryByteSource(Slurp(mp3));
    } else {
        s.path = Mp3();
    }
    return s;
}

bool Missing(const SoundSource& s, benchmark::State& state) {
    std::string reason;
    if (s.midi && FindSoundfont("", reason).empty()) {
        state.SkipWithError(reason.c_str());
        return true;
    }
    if (!s.midi && s.path.empty()) {
        state.SkipWithError("ffmpeg could not make the media");
        return true;
    }
    return false;
}

double CpuSeconds() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_Render(benchmark::State& state, const char* kind) {
    SoundSource source = Source(kind);
    if (Missing(source, state)) return;
    const InputDriver* driver = ChooseInputDriver(source);
    auto input = driver->create();
    if (int err = input->Open(source)) {
        state.SkipWithError(xaudio_error_string(short(err)));
        return;
    }
    std::vector<int16_t> buf(4096 * 2);
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        input->Rewind();
        const double cpu0 = CpuSeconds();
        long n;
        int64_t frames = 0;
        while ((n = input->Read(buf.data(), 4096)) > 0) frames += n;
        cpu += CpuSeconds() - cpu0;
        seconds += double(frames) / double(input->Rate());
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["x_realtime"] = seconds / cpu;
    state.counters["core_percent"] = 100 * cpu / seconds;
}
BENCHMARK_CAPTURE(BM_Render, midi_fluidsynth, "midi")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Render, video_720p_aac, "video")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Render, mp3_ffmpeg_memory, "mp3g_memory")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Render, mp3_libmpg123, "mp3")->Unit(benchmark::kMillisecond)->Iterations(5);

// --- through the engine ------------------------------------------------------

std::mutex g_lock;
std::vector<std::pair<Clock::time_point, EngineMessage>> g_notes;

BOOL Record(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    EngineMessage m;
    if (control_win32_params_to_message(nullptr, &m, message, wParam, lParam) != 0) return FALSE;
    std::lock_guard<std::mutex> guard(g_lock);
    g_notes.push_back({Clock::now(), m});
    return TRUE;
}

// Waits for a notification from index `from` on; its time, or none.
bool WaitFor(size_t from, int code, int byte0, bool positionPastZero, Clock::time_point* when, int timeoutMs = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            for (size_t i = from; i < g_notes.size(); ++i) {
                const EngineMessage& m = g_notes[i].second;
                if (m.code == kNotifyCommandFailed) return false;
                if (m.code != code) continue;
                if (byte0 >= 0 && m.payload[0] != byte0) continue;
                if (positionPastZero && !(m.payload[0] | m.payload[1] | m.payload[2] | m.payload[3])) continue;
                *when = g_notes[i].first;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

size_t NoteCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notes.size();
}

void BM_Play(benchmark::State& state, const char* kind) {
    SoundSource source = Source(kind);
    if (Missing(source, state)) return;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SelectOutputDriver("sdl");
    xaudio::SetPostFunction(&Record);
    HWND window = reinterpret_cast<HWND>(16);
    XA_Player* player = nullptr;
    player_new(&player, &window);
    double coldPlay = 0, coldHeard = 0, warmPlay = 0, warmHeard = 0, cpu = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int song = 0; song < 2 && !failed; ++song) {
            const size_t from = NoteCount();
            const auto sent = Clock::now();
            control_message_send(player, kCommandOpenSource, &source);
            control_message_send(player, kCommandPlay);
            Clock::time_point playing, heard;
            if (!WaitFor(from, kNotifyState, kStatePlaying, false, &playing) ||
                !WaitFor(from, kNotifyPosition, -1, true, &heard)) {
                failed = true;
                break;
            }
            const double playMs = std::chrono::duration<double, std::milli>(playing - sent).count();
            const double heardMs = std::chrono::duration<double, std::milli>(heard - sent).count();
            (song == 0 ? coldPlay : warmPlay) = playMs;
            (song == 0 ? coldHeard : warmHeard) = heardMs;
            if (song == 1) {
                // Settled: the processor's share while the song plays on.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const double cpu0 = CpuSeconds();
                const auto wall0 = Clock::now();
                std::this_thread::sleep_for(std::chrono::seconds(kPlaySeconds));
                cpu = (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
            }
            control_message_send(player, kCommandStop);
        }
    }
    player_delete(player);
    xaudio::SetPostFunction(nullptr);
    SelectOutputDriver(nullptr);
    if (failed) {
        state.SkipWithError("the song did not start");
        return;
    }
    state.counters["cold_play_ms"] = coldPlay;
    state.counters["cold_heard_ms"] = coldHeard;
    state.counters["warm_play_ms"] = warmPlay;
    state.counters["warm_heard_ms"] = warmHeard;
    state.counters["core_percent"] = cpu * 100;
}
BENCHMARK_CAPTURE(BM_Play, midi_fluidsynth, "midi")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Play, video_720p_aac, "video")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Play, mp3_ffmpeg_memory, "mp3g_memory")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Play, mp3_libmpg123, "mp3")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
