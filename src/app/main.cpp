// Entry point of the karaoke player: the user's folders, then the
// framework's start with the one application object.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console/SobrelMP3.h"
#include "platform/codepage.h"
#include "platform/singleinstance.h"
#include "platform/starttrace.h"
#include "platform/userfolders.h"
#include "songs/MpkList.h"

#ifndef SOBREL_VERSION
#define SOBREL_VERSION "0"
#endif

namespace {

CKaraokeApp theApp;

// Plain ASCII: these texts go straight to a UTF-8 terminal.
const char kUsage[] =
    "usage: sobrelmp3 [--help | --version]\n"
    "A karaoke player: key a four-digit song number, reserve, and sing.\n"
    "Run in a folder that holds data/ and video/, everything stays there;\n"
    "otherwise the installed data is used (or $SOBRELMP3_DATADIR) and the\n"
    "song-folder list and settings are kept in $XDG_CONFIG_HOME/sobrelmp3,\n"
    "the user's own songs in $XDG_DATA_HOME/sobrelmp3/mpk.\n";

// A new user's list: the shipped demo songs first, then the user's own
// folder. A list the user already has is never touched.
void SeedSongList() {
    const platform::UserFolders& f = platform::CurrentFolders();
    if (f.layout != platform::Layout::installed) return;
    if (std::FILE* existing = platform::OpenFile(MPK_LIST_FILE, "rb")) {
        std::fclose(existing);
        return;
    }
    const std::vector<CString> entries = DefaultMpkDirs();
    if (!WriteMpkList(MPK_LIST_FILE, entries.data(), int(entries.size())))
        std::fprintf(stderr, "sobrelmp3: cannot write the song-folder list in %s\n", f.config.c_str());
}

// A player told to end by the session (logout, Ctrl+C, kill) leaves no
// temporary files behind. The signals are taken by a thread of their own,
// where cleaning up is safe; every later thread inherits the blocked mask.
void EndOnSignals() {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    std::thread([] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        platform::TearDownUserFolders();
        std::_Exit(128 + sig);
    }).detach();
}

// How long a second start waits for the first player to answer: it may
// still be starting (the lock comes before its window).
constexpr int kRaiseWaitMs = 10000;

}  // namespace

int main(int argc, char** argv) {
    platform::TraceStart("main");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("sobrelmp3 %s\n", SOBREL_VERSION);
            return 0;
        }
        std::fprintf(stderr, "sobrelmp3: unknown argument '%s'\n%s", argv[i], kUsage);
        return 2;
    }
    // A file size limit (ulimit -f) then fails the write that passes it, as
    // a full disk does, instead of killing the player half-way through a
    // save; every save checks its writes and keeps the old file.
    signal(SIGXFSZ, SIG_IGN);
    std::string error;
    if (!platform::SetUpUserFolders(error)) {
        std::fprintf(stderr, "sobrelmp3: %s\n", error.c_str());
        return 1;
    }
    SeedSongList();
    // Before any thread starts, so that every thread leaves the signals to
    // the one that cleans up.
    EndOnSignals();
    // One player per configuration folder: a second one would write the same
    // settings and queue. A second start brings the first to the front.
    platform::SingleInstance instance;
    const std::string config = platform::ConfigFolder();
    const std::string runtime = platform::PrivateRuntimeFolder(error);
    const platform::SingleInstance::Claim claim =
        runtime.empty() ? platform::SingleInstance::Claim::failed : instance.Acquire(runtime, config, error);
    if (claim == platform::SingleInstance::Claim::running) {
        const bool raised = instance.AskToRaise(kRaiseWaitMs);
        platform::TearDownUserFolders();
        if (raised) {
            std::fprintf(stderr, "sobrelmp3: a player is already running for %s; it was brought to the front\n",
                         config.c_str());
            return 0;
        }
        std::fprintf(stderr, "sobrelmp3: a player for %s holds %s but does not answer\n", config.c_str(),
                     instance.LockPath().c_str());
        return 1;
    }
    if (claim == platform::SingleInstance::Claim::first && !instance.Listen([] { CKaraokeApp::RequestRaise(); }, error))
        std::fprintf(stderr, "sobrelmp3: a second start cannot bring this player to the front: %s\n", error.c_str());
    if (claim == platform::SingleInstance::Claim::failed)
        std::fprintf(stderr, "sobrelmp3: cannot make sure this is the only player: %s\n", error.c_str());
    const int status = AfxWinMain(argc, argv);
    platform::TearDownUserFolders();
    return status;
}
