// How long a song of each kind takes from Play to its first sound: the
// console, headless, in a runtime folder whose mpklist.txt names the song
// folder, reserves each number given and presses Play; the time runs until
// the engine reports a position past 0, that is until the sound device has
// taken the song's first frames. The device is the fake output on the
// steady clock (a device that plays at once), so what is measured is the
// console's and the engine's own work: finding the song, opening it (the
// zip, the CD+G stream, the video's demuxer, the MIDI file, its lyrics and
// the soundfont), and the first decoding.
//
//   kinds_start RUNTIME NUMBER[=LABEL]... [--runs N]
//
// Prints one line per number: the label, the median and the slowest of the
// runs in milliseconds.
#include <unistd.h>

#include <algorithm>
#include <thread>  // std::chrono (<chrono> itself does not build with the CP949 execution character set)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

CKaraokeApp gApp;

void Drain() {
    MSG msg;
    for (int n = 0; n < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++n) {
        if (msg.message == WM_QUIT) return;
        gApp.PumpMessage();
    }
}

void Click(CKaraokeDlg* dlg, int id) {
    RECT r;
    ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, id), &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    hl::MouseMove(x, y);
    hl::MouseDown(x, y);
    hl::MouseUp(x, y);
    Drain();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kinds_start RUNTIME NUMBER[=LABEL]... [--runs N]\n");
        return 2;
    }
    int runs = 5;
    std::vector<std::pair<std::string, std::string>> songs;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::string arg = argv[i];
        const size_t eq = arg.find('=');
        songs.push_back({arg.substr(0, eq), eq == std::string::npos ? arg : arg.substr(eq + 1)});
    }
    std::filesystem::current_path(argv[1]);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    xaudio::SelectOutputDriver("fake");
    hl::Reset(100000);
    RegisterConsoleTemplate();
    auto* dlg = new CKaraokeDlg;
    dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
    dlg->ShowWindow(SW_SHOW);
    Drain();
    int status = 0;
    for (const auto& [number, label] : songs) {
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            for (char c : number) hl::Key(UINT(c), UINT(c));
            Drain();
            Click(dlg, IDC_RESERVE);
            const auto t0 = std::chrono::steady_clock::now();
            Click(dlg, IDC_PLAY);
            bool sounded = false;
            while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
                Drain();
                if (dlg->m_pPlayer->m_state == 1 && dlg->m_pPlayer->m_positionMs > 0) {
                    sounded = true;
                    break;
                }
                usleep(500);
            }
            const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (!sounded || hl::Modals().size() > 0) {
                std::printf("%-8s did not start (%zu boxes)\n", label.c_str(), hl::Modals().size());
                status = 1;
                break;
            }
            ms.push_back(took);
            Click(dlg, IDC_STOP);
        }
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        std::printf("%-8s Play to first sound: median %.0f ms, slowest %.0f ms (%d runs)\n", label.c_str(),
                    ms[ms.size() / 2], ms.back(), int(ms.size()));
    }
    dlg->DestroyWindow();
    delete dlg;
    xaudio::SelectOutputDriver(nullptr);
    return status;
}
