// The lyric delay of the output in use: two keys move it, the settings keep
// it per output device, and a short note in the lyric area shows it.
#include <algorithm>
#include <cstdio>

#include "audio/AudioOutput.h"
#include "console/SobrelMP3Dlg.h"

namespace {

// Setting keys allow [A-Za-z0-9_.-]; device names may hold anything.
std::string DeviceKey(const std::string& device) {
    std::string key = CKaraokeDlg::KEY_LYRIC_DELAY;
    for (char c : device.empty() ? std::string("default") : device) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        key += plain ? c : '_';
    }
    return key;
}

// Bottom right of the lyric area, clear of the lines, which start at its left.
constexpr int kNoteWidth = 140, kNoteHeight = 18;

}  // namespace

void CKaraokeDlg::LoadLyricDelay() {
    const std::string device = xaudio::CurrentOutputDevice();
    if (device == m_lyricDelayDevice) return;
    m_lyricDelayDevice = device;
    m_lyricDelayMs = m_settings.GetInt(DeviceKey(device).c_str(), 0, -LYRIC_DELAY_LIMIT_MS, LYRIC_DELAY_LIMIT_MS);
}

void CKaraokeDlg::AdjustLyricDelay(int deltaMs) {
    LoadLyricDelay();
    m_lyricDelayMs = std::clamp(m_lyricDelayMs + deltaMs, -LYRIC_DELAY_LIMIT_MS, LYRIC_DELAY_LIMIT_MS);
    m_settings.SetInt(DeviceKey(m_lyricDelayDevice).c_str(), m_lyricDelayMs);
    ShowLyricDelayNote();
}

void CKaraokeDlg::ShowLyricDelayNote() {
    if (!m_hWnd) return;
    const RECT area = m_lyrics.m_rcArea;
    const RECT note = {area.right - kNoteWidth, area.bottom - kNoteHeight, area.right, area.bottom};
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc) return;
    if (!m_noteDC) {
        m_noteDC = ::CreateCompatibleDC(dc);
        m_noteBitmap = ::CreateCompatibleBitmap(dc, kNoteWidth, kNoteHeight);
        m_noteOldBitmap = ::SelectObject(m_noteDC, m_noteBitmap);
        ::BitBlt(m_noteDC, 0, 0, kNoteWidth, kNoteHeight, dc, note.left, note.top, SRCCOPY);
    }
    char text[64];
    std::snprintf(text, sizeof text, "가사 싱크 %+d ms", m_lyricDelayMs);
    HGDIOBJ oldFont = ::SelectObject(dc, m_lyrics.m_fontCredit.GetSafeHandle());
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(0, 0, 0));
    ::SetTextColor(dc, RGB(255, 255, 0));
    RECT r = note;
    ::DrawTextA(dc, text, -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    m_noteUntil = timeGetTime() + LYRIC_DELAY_NOTE_MS;
}

void CKaraokeDlg::HideLyricDelayNote(BOOL force) {
    if (!m_noteDC) return;
    if (!force && int32_t(timeGetTime() - m_noteUntil) < 0) return;
    if (m_hWnd) {
        const RECT area = m_lyrics.m_rcArea;
        if (HDC dc = ::GetWindowDC(m_hWnd)) {
            ::BitBlt(dc, area.right - kNoteWidth, area.bottom - kNoteHeight, kNoteWidth, kNoteHeight, m_noteDC, 0, 0,
                     SRCCOPY);
            ::ReleaseDC(m_hWnd, dc);
        }
    }
    ::SelectObject(m_noteDC, m_noteOldBitmap);
    ::DeleteObject(m_noteBitmap);
    ::DeleteDC(m_noteDC);
    m_noteDC = nullptr;
    m_noteBitmap = nullptr;
    m_noteOldBitmap = nullptr;
}
