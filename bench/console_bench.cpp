// The console's running costs on the headless backend, in the shipped
// runtime folder: the idle step, one lyric update while a song plays, the
// time from creating the console to its first painted frame, and the memory
// held after an hour of still-picture changes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

void EnterRuntime() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::current_path(fs::path(SOBREL_TEST_DATA) / ".." / ".." / "runtime");
}

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) gApp.PumpMessage();
}

CKaraokeDlg* StartConsole() {
    EnterRuntime();
    hl::Reset(100000);
    RegisterConsoleTemplate();
    auto* dlg = new CKaraokeDlg;
    dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
    dlg->ShowWindow(SW_SHOW);
    Drain();
    return dlg;
}

void EndConsole(CKaraokeDlg* dlg) {
    dlg->DestroyWindow();
    delete dlg;
    hl::Reset();
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Nothing plays, still mode: what every pass of a quiet loop costs.
void BM_IdleStepQuiet(benchmark::State& state) {
    CKaraokeDlg* dlg = StartConsole();
    for (auto _ : state) dlg->IdleUpdate();
    EndConsole(dlg);
}
BENCHMARK(BM_IdleStepQuiet);

// Video mode with 33 ms passed on every pass: one frame decoded and drawn.
void BM_IdleStepVideoFrame(benchmark::State& state) {
    CKaraokeDlg* dlg = StartConsole();
    dlg->OnVideo();
    for (auto _ : state) {
        hl::Advance(33);
        dlg->IdleUpdate();
    }
    EndConsole(dlg);
}
BENCHMARK(BM_IdleStepVideoFrame);

// A song with lyrics playing: each pass hands a position 5 ms on to the
// timeline, so the wipe, the next-line pre-draw and page changes all occur.
void BM_IdleStepLyricUpdate(benchmark::State& state) {
    CKaraokeDlg* dlg = StartConsole();
    dlg->StartSong("mpk\\ZZ_0002.mp3", "mpk\\ZZ_0002.gas");
    if (!dlg->m_bLyricsLoaded) state.SkipWithError("demo song 0002 has no lyrics");
    dlg->m_lyrics.Start();
    dlg->m_pPlayer->m_state = 1;
    int position = 0;
    for (auto _ : state) {
        position += 5;
        if (position > 120000) {
            state.PauseTiming();
            position = 0;
            dlg->m_lyrics.Rewind();
            dlg->m_lyrics.Start();
            state.ResumeTiming();
        }
        dlg->m_pPlayer->m_positionMs = position;
        dlg->IdleUpdate();
    }
    dlg->m_pPlayer->m_state = 0;
    EndConsole(dlg);
}
BENCHMARK(BM_IdleStepLyricUpdate);

// Creating the console (skin, buttons, background, player, lyric area, song
// list) until its first WM_PAINT has drawn the window.
void BM_StartToFirstPaint(benchmark::State& state) {
    EnterRuntime();
    for (auto _ : state) {
        CKaraokeDlg* dlg = StartConsole();
        state.PauseTiming();
        EndConsole(dlg);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond);

// An hour of the slideshow: 360 TIMER_STILL ticks. The counters give the
// resident memory before and after and its growth.
void BM_HourOfStills(benchmark::State& state) {
    CKaraokeDlg* dlg = StartConsole();
    long before = 0, after = 0;
    for (auto _ : state) {
        before = ResidentKiB();
        for (int i = 0; i < 360; ++i) {
            hl::Advance(10000);
            Drain();
        }
        after = ResidentKiB();
    }
    state.counters["rss_before_KiB"] = double(before);
    state.counters["rss_after_KiB"] = double(after);
    state.counters["growth_KiB"] = double(after - before);
    EndConsole(dlg);
}
BENCHMARK(BM_HourOfStills)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
