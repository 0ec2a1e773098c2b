// A headless console driven as a singer drives it: every waiting message goes
// through the application's pre-translation (keys reach the console's
// PreTranslateMessage as in the real loop), and a click lands on the middle
// of a control.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

    // What the small panel shows: the four places, each as its four digits
    // ('_' for an unlit cell, '?' for anything else).
    std::vector<std::string> SmallPanel() const {
        static const POINT at[4] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
        std::vector<std::string> places;
        for (const POINT& p : at) {
            std::string digits;
            for (int k = 0; k < 4; ++k) {
                char shown = '?';
                for (int glyph = 0; glyph <= BLANK_DIGIT && shown == '?'; ++glyph)
                    if (ShowsPicture(dlg->m_lcdSmall[glyph], p.x + 9 * k, p.y))
                        shown = glyph == BLANK_DIGIT ? '_' : char('0' + glyph);
                digits += shown;
            }
            places.push_back(digits);
        }
        return places;
    }
    // Whether the window shows the picture at (x, y), pixel for pixel.
    bool ShowsPicture(const CImageFile& image, int x, int y) const {
        platform::Surface want;
        want.width = image.m_width;
        want.height = image.m_height;
        want.pixels.assign(size_t(want.width) * want.height, 0);
        HDC dc = platform::CreateSurfaceDC(&want, {0, 0}, {0, 0, want.width, want.height});
        StretchDIBits(dc, 0, 0, want.width, want.height, 0, 0, want.width, want.height, image.m_bits, image.m_info,
                      DIB_RGB_COLORS, SRCCOPY);
        DeleteDC(dc);
        const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
        if (!win) return false;
        for (int row = 0; row < want.height; ++row)
            for (int col = 0; col < want.width; ++col)
                if ((win->pixels[size_t(y + row) * win->width + x + col] & 0xFFFFFF) !=
                    (want.pixels[size_t(row) * want.width + col] & 0xFFFFFF))
                    return false;
        return true;
    }

private:
    CKaraokeApp& m_app;
};

// The value of a key in a settings file as written ("key = value" lines),
// or "(none)".
inline std::string SettingIn(const std::string& path, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head = key + " = ";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, head.size(), head) == 0) return text.substr(at + head.size(), end - at - head.size());
        if (text.compare(at, key.size() + 2, key + " =") == 0 && end == at + key.size() + 2) return "";
        at = end + 1;
    }
    return "(none)";
}

// A settings file as a player started once before leaves it: the
// microphone's one-time note of the first start (it says how to turn the
// microphone on) has been shown, and does not cover the lyric area.
inline void StartedBefore(const std::string& settingsPath) {
    std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << "mic = off\n";
}

// A song number as its four digits, '_' for a blank one.
inline std::string Digits(const SongNumber& n) {
    std::string s;
    for (int k = 1; k <= 4; ++k) s += n[k] == BLANK_DIGIT ? '_' : char('0' + n[k]);
    return s;
}
