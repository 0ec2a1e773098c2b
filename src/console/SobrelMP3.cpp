#include "console/SobrelMP3.h"

#include <atomic>
#include <cstdio>

#include "console/Layout.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "image/message.h"
#include "platform/codepage.h"
#include "platform/displays.h"
#include "platform/settings.h"
#include "platform/userfolders.h"
#include "skin/BmpButton.h"

namespace {

// The image library's boxes become the program's own.
void ShowImageMessage(const char* text, const char* caption, unsigned flags) {
    if (caption)
        ::MessageBoxA(::GetActiveWindow(), text, caption, flags);
    else
        AfxMessageBox(text, flags);
}

// The console's window while it lives, for the raise a second start asks
// for from another thread; a raise asked for before it exists waits.
std::atomic<HWND> gConsoleWindow{nullptr};
std::atomic<bool> gRaisePending{false};

void PostRaise(HWND console) { PostMessageA(console, CKaraokeDlg::WM_RAISE_CONSOLE, 0, 0); }

}  // namespace

void CKaraokeApp::RequestRaise() {
    gRaisePending = true;
    if (HWND console = gConsoleWindow.load()) {
        gRaisePending = false;
        PostRaise(console);
    }
}

BEGIN_MESSAGE_MAP(CKaraokeApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CKaraokeApp::CKaraokeApp() : CWinApp(nullptr) {}

BOOL CKaraokeApp::InitInstance() { return TRUE; }

int ConsoleScale() {
    platform::Settings settings(platform::ConfigFile(platform::kSettingsFileName));
    settings.Load();
    const int wanted = settings.GetInt(CKaraokeDlg::KEY_SCALE, 0, 1, 4);
    return platform::FittingScale(wanted ? wanted : platform::DesktopScale(),
                                  {console::kWindowWidth, console::kWindowHeight});
}

int CKaraokeApp::ExitInstance() { return CWinApp::ExitInstance(); }

BOOL RunConsoleTurn(CWinApp& app, CKaraokeDlg* console) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return app.PumpMessage();
    if (!(console && console->GetSafeHwnd())) {
        WaitMessage();
        return TRUE;
    }
    DWORD due = console->IdleDueIn();
    if (due == 0) {
        console->IdleUpdate();
        due = console->IdleDueIn();
    }
    // Between due steps the thread sleeps until a message (input, a
    // position report, a timer: the entry timer alone bounds the wait to
    // 500 ms) or the next video frame.
    if (due != 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, due, QS_ALLINPUT);
    return TRUE;
}

int CKaraokeApp::Run() {
    image::SetMessageSink(&ShowImageMessage);
    platform::SetUiScale(ConsoleScale());
    RegisterSkinResources();
    RegisterConsoleTemplate();

    CKaraokeDlg* console = new CKaraokeDlg;
    console->Create(IDD_SOBRELMP3_DIALOG, nullptr);
    if (!console->IsStarted()) {
        // A console cut short at start-up has no player, timers or song list;
        // running on would only show a window that cannot work.
        std::fprintf(stderr, "sobrelmp3: cannot start: missing file %s (run me in a folder that holds data and video, "
                     "or install me, or name the data folder in SOBRELMP3_DATADIR)\n",
                     platform::Cp949ToUtf8(std::string(console->MissingFile())).c_str());
        console->DestroyWindow();
        delete console;
        return EXIT_STARTUP_FAILED;
    }
    console->ShowWindow(SW_SHOW);
    gConsoleWindow = console->m_hWnd;
    if (gRaisePending.exchange(false)) PostRaise(console->m_hWnd);
    while (RunConsoleTurn(*this, console)) {
    }
    gConsoleWindow = nullptr;
    console->DestroyWindow();
    delete console;
    return ExitInstance();
}
