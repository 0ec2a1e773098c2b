// The lyric delay of the output in use: two keys move it, the settings keep
// it per output device, and the board's note shows it for a moment.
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
    // The board's note over the lyric area, as for key and tempo.
    char text[32];
    std::snprintf(text, sizeof text, "싱크 %+d ms", m_lyricDelayMs);
    ShowNote(text);
}

