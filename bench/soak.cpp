// An evening's soak: the console, headless, plays a queue of ten demo songs
// over and over for an hour of song time (by default), switching between the
// video and the still pictures at every song, and prints what the process
// holds at the start and every ten songs: resident memory, open file
// descriptors, threads, and files in its temporary folders. Whatever grows
// from one report to the next is a leak.
//
// Faster than real time: the sound goes to the fake output on a clock that
// this program moves together with the window layer's clock (or, with
// --output sdl, to SDL's disk driver writing to /dev/null with no delay).
//
//   soak [--hours H] [--step MS] [--every N] [--output fake|sdl]
//
// Exit status 0 when, from the report after the first ten songs (the caches
// are warm by then) to the last, memory grew by at most 1 MB and no
// descriptor, thread or temporary file was left behind; 1 otherwise.
#include <dirent.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

std::atomic<int64_t> g_soundUs{3600LL * 1000000};  // the fake output's clock

struct Figures {
    long rssKb = 0;
    long heapKb = 0;  // in use by malloc: finer than the resident pages
    int fds = 0;
    int threads = 0;
    int tempFiles = 0;     // the console's "temp" folder
    int tmpdirFiles = 0;   // TMPDIR
};

long StatusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

int CountFiles(const fs::path& dir) {
    int n = 0;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(dir, e); !e && it != fs::recursive_directory_iterator(); it.increment(e))
        if (!it->is_directory()) ++n;
    return n;
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
        --n;  // the listing's own
    }
    return n;
}

Figures Measure(const fs::path& temp, const fs::path& tmpdir) {
    Figures f;
    f.rssKb = StatusField("VmRSS");
    f.heapKb = long(mallinfo2().uordblks / 1024);
    f.threads = int(StatusField("Threads"));
    f.fds = OpenDescriptors();
    f.tempFiles = CountFiles(temp);
    f.tmpdirFiles = CountFiles(tmpdir);
    return f;
}

void Print(const char* when, int songs, double songSeconds, const Figures& f) {
    std::printf("%-8s %5d %9.0f %9ld %8ld %5d %7d %5d %6d\n", when, songs, songSeconds, f.rssKb, f.heapKb, f.fds, f.threads,
                f.tempFiles, f.tmpdirFiles);
    std::fflush(stdout);
}

class Driver {
public:
    CKaraokeDlg* dlg = nullptr;

    void Open() {
        hl::Reset(100000);
        RegisterConsoleTemplate();
        dlg = new CKaraokeDlg;
        dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
        dlg->ShowWindow(SW_SHOW);
        Drain();
    }
    void Close() {
        dlg->DestroyWindow();
        delete dlg;
        dlg = nullptr;
        hl::Reset();
    }
    void Drain() {
        MSG msg;
        for (int n = 0; n < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++n) {
            if (msg.message == WM_QUIT) return;
            gApp.PumpMessage();
        }
    }
    // One turn of the evening: both clocks move on, then the console does
    // what a real loop would (messages, timers, the idle step).
    void Turn(uint32_t ms) {
        g_soundUs += int64_t(ms) * 1000;
        hl::Advance(ms);
        Drain();
        if (dlg->IdleDueIn() == 0) dlg->IdleUpdate();
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) hl::Key(UINT(*p), UINT(*p));
        Drain();
    }
    void Click(int id) {
        RECT r;
        ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, id), &r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        hl::MouseMove(x, y);
        hl::MouseDown(x, y);
        hl::MouseUp(x, y);
        Drain();
    }
};

int Usage() {
    std::fprintf(stderr, "usage: soak [--hours H] [--step MS] [--every N] [--output fake|sdl]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double hours = 1.0;
    int step = 100, every = 10;
    std::string output = "fake";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        if (a == "--hours") hours = std::atof(argv[++i]);
        else if (a == "--step") step = std::atoi(argv[++i]);
        else if (a == "--every") every = std::atoi(argv[++i]);
        else if (a == "--output") output = argv[++i];
        else return Usage();
    }
    if (hours <= 0 || step <= 0 || every <= 0 || (output != "fake" && output != "sdl")) return Usage();

    // A folder of its own: the runtime's skin, background and demo songs
    // linked in, its own "temp", settings and TMPDIR, so that every file
    // counted is ours.
    char base[] = "/tmp/sobrel_soak_XXXXXX";
    if (!mkdtemp(base)) return 1;
    const fs::path root = fs::path(base) / "run", tmpdir = fs::path(base) / "tmp";
    const fs::path runtime = SOBREL_RUNTIME_DIR;
    fs::create_directories(root / "temp");
    fs::create_directories(tmpdir);
    fs::create_directories(root / "config");
    for (const char* d : {"data", "video", "mpk"}) fs::create_directory_symlink(runtime / d, root / d);
    std::ofstream(root / "mpklist.txt", std::ios::binary) << ".\\mpk\\\r\n";
    setenv("TMPDIR", tmpdir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "config").c_str(), 1);
    fs::current_path(root);

    if (output == "fake") {
        xaudio::FakeOutput::Settings s;
        s.now = [] { return xaudio::HeardClock::Clock::time_point{} + std::chrono::microseconds(g_soundUs.load()); };
        s.capacityFrames = 2 * 48000;  // two seconds: the engine refills every few ms of real time
        xaudio::FakeOutput::Configure(s);
        xaudio::SelectOutputDriver("fake");
    } else {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        xaudio::SelectOutputDriver("sdl");
    }

    // The demo songs, in turn.
    std::vector<std::string> numbers;
    for (const auto& e : fs::directory_iterator(runtime / "mpk")) {
        const std::string name = e.path().filename().string();
        if (name.size() >= 7 && name.compare(0, 3, "ZZ_") == 0) {
            const std::string digits = name.substr(3, 4);
            bool known = false;
            for (const auto& n : numbers) known = known || n == digits;
            if (!known) numbers.push_back(digits);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty()) {
        std::fprintf(stderr, "soak: no demo songs in %s\n", (runtime / "mpk").c_str());
        return 1;
    }

    Driver d;
    d.Open();
    size_t next = 0;
    auto fill = [&] {
        while (d.dlg->m_queue.Count() < CKaraokeDlg::RESERVE_CAPACITY) {
            d.Type(numbers[next++ % numbers.size()].c_str());
            d.Click(IDC_RESERVE);
        }
    };
    std::printf("soak: %.2f h of song time, %d ms a turn, output %s, songs %zu\n", hours, step, output.c_str(),
                numbers.size());
    std::printf("%-8s %5s %9s %9s %8s %5s %7s %5s %6s\n", "when", "songs", "song_s", "rss_kb", "heap_kb", "fds", "threads",
                "temp", "tmpdir");
    const fs::path temp = root / "temp";
    fill();
    const Figures start = Measure(temp, tmpdir);
    Print("start", 0, 0, start);

    std::vector<Figures> reports;
    int songs = 0;
    double songMs = 0;
    int lastPosition = 0;
    bool video = false;
    bool wasPlaying = false;
    const double goalMs = hours * 3600 * 1000;
    d.Click(IDC_PLAY);
    const auto began = std::chrono::steady_clock::now();
    while (songMs < goalMs) {
        d.Turn(uint32_t(step));
        const int state = d.dlg->m_pPlayer->m_state;
        const bool playing = state == 1 || state == 2;
        if (playing) lastPosition = std::max(lastPosition, d.dlg->m_pPlayer->m_positionMs);
        if (wasPlaying && !playing) {
            // A song ended: the next comes from the queue at the watch's tick.
            ++songs;
            songMs += lastPosition;
            lastPosition = 0;
            video = !video;
            d.Click(video ? IDC_VIDEO : IDC_STILL);
            fill();
            if (songs % every == 0) {
                reports.push_back(Measure(temp, tmpdir));
                Print("songs", songs, songMs / 1000, reports.back());
            }
        }
        wasPlaying = playing;
        // The engine plays on its own thread in real time: give it a turn.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double realSeconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count() / 1000.0;
    d.Click(IDC_STOP);
    d.Close();
    xaudio::SelectOutputDriver(nullptr);
    const Figures closed = Measure(temp, tmpdir);
    Print("closed", songs, songMs / 1000, closed);
    std::printf("soak: %d songs, %.0f s of song time in %.0f s (%.0fx)\n", songs, songMs / 1000, realSeconds,
                realSeconds > 0 ? songMs / 1000 / realSeconds : 0.0);

    int status = 0;
    if (reports.size() >= 2) {
        const Figures& warm = reports.front();
        const Figures& last = reports.back();
        const long grew = last.rssKb - warm.rssKb;
        std::printf("soak: from %d to %d songs: memory %+ld kB (heap %+ld kB), descriptors %+d, threads %+d, temp files %+d, "
                    "TMPDIR files %+d\n",
                    every, songs - songs % every, grew, last.heapKb - warm.heapKb, last.fds - warm.fds, last.threads - warm.threads,
                    last.tempFiles - warm.tempFiles, last.tmpdirFiles - warm.tmpdirFiles);
        if (grew > 1024 || last.heapKb - warm.heapKb > 1024 || last.fds > warm.fds || last.threads > warm.threads || last.tempFiles > warm.tempFiles ||
            last.tmpdirFiles > warm.tmpdirFiles)
            status = 1;
    }
    std::printf("soak: after closing, against the start: descriptors %+d, threads %+d, TMPDIR files %+d\n",
                closed.fds - start.fds, closed.threads - start.threads, closed.tmpdirFiles - start.tmpdirFiles);
    if (closed.fds > start.fds || closed.tmpdirFiles > start.tmpdirFiles) status = 1;
    std::printf("soak: %s\n", status == 0 ? "no growth" : "GROWTH");
    std::error_code e;
    fs::current_path("/", e);
    fs::remove_all(base, e);
    return status;
}
