// The application object: it runs the console in a polling loop of its own
// instead of the framework's standard loop.
#pragma once

#include "platform/afxwin.h"

class CKaraokeDlg;

class CKaraokeApp : public CWinApp {
public:
    CKaraokeApp();

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

    // What Run returns when the console could not start (a skin or still
    // picture missing).
    static constexpr int EXIT_STARTUP_FAILED = 1;

    // Any thread: a second start asked for the console. It comes to the
    // front (restored from the taskbar) as soon as it exists.
    static void RequestRaise();

    DECLARE_MESSAGE_MAP()
};

// The scale the console is drawn at on this desktop (platform::UiScale):
// the setting "scale" when it holds one, else what the desktop asks; never
// so large that the console leaves the first monitor. Chosen by Run before
// the console is made.
int ConsoleScale();

// One turn of the console's loop: a message when one waits (FALSE once
// WM_QUIT was taken), else the idle step. A quiet console (nothing to wipe
// or animate) waits for the next message or timer instead of spinning.
BOOL RunConsoleTurn(CWinApp& app, CKaraokeDlg* console);
