// A headless console driven as a singer drives it: every waiting message goes
// through the application's pre-translation (keys reach the console's
// PreTranslateMessage as in the real loop), and a click lands on the middle
// of a control.
#pragma once

#include <cstdint>
#include <string>

#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"

class ConsoleDriver {
public:
    explicit ConsoleDriver(CKaraokeApp& app) : m_app(app) {}

    CKaraokeDlg* dlg = nullptr;

    // A console as at program start, on a fresh headless screen.
    void OpenConsole() {
        platform::headless::Reset(100000);
        RegisterConsoleTemplate();
        dlg = new CKaraokeDlg;
        dlg->Create(IDD_SOBRELMP3_DIALOG, nullptr);
        dlg->ShowWindow(SW_SHOW);
        Drain();
    }
    // The window goes away as after a crash: nothing is saved on the way.
    void CloseConsole() {
        if (dlg) {
            dlg->DestroyWindow();
            delete dlg;
            dlg = nullptr;
        }
        platform::headless::Reset();
    }
    void Drain() {
        MSG msg;
        for (int n = 0; n < 100000 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); ++n) {
            if (msg.message == WM_QUIT) return;
            m_app.PumpMessage();
        }
    }
    void Advance(uint32_t ms) {
        platform::headless::Advance(ms);
        Drain();
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) platform::headless::Key(UINT(*p), UINT(*p));
        Drain();
    }
    void Click(int id) {
        RECT r;
        ::GetWindowRect(::GetDlgItem(dlg->m_hWnd, id), &r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        platform::headless::MouseMove(x, y);
        platform::headless::MouseDown(x, y);
        platform::headless::MouseUp(x, y);
        Drain();
    }

private:
    CKaraokeApp& m_app;
};

// A song number as its four digits, '_' for a blank one.
inline std::string Digits(const SongNumber& n) {
    std::string s;
    for (int k = 1; k <= 4; ++k) s += n[k] == BLANK_DIGIT ? '_' : char('0' + n[k]);
    return s;
}
