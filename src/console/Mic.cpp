// The microphone on the console: the board's button and F4 put the voice in
// the speakers, two small steppers each (and Page Up/Down, Home/End) set its
// volume and echo, the settings keep all of it, and short notes over the
// lyric area say what changed or what is wrong. A microphone that is
// missing or goes away is a note, never a box: the song goes on.
#include <cstdio>

#include "console/Layout.h"
#include "console/SobrelMP3Dlg.h"
#include "console/resource.h"

namespace {

using Status = xaudio::Microphone::Status;

constexpr const char* kOn = "on";
constexpr const char* kOff = "off";

}  // namespace

void CKaraokeDlg::SetUpMicButtons() {
    CBmpButton* buttons[console::kMicButtonCount] = {&m_btnMic, &m_btnMicVolumeDown, &m_btnMicVolumeUp, &m_btnEchoDown,
                                                     &m_btnEchoUp};
    for (int i = 0; i < console::kMicButtonCount; ++i) {
        const console::ButtonPlace& p = console::kMicButtonPlaces[i];
        buttons[i]->SubclassDlgItem(p.id, this);
        buttons[i]->SetBackground(&m_board);
        buttons[i]->LoadDownImage(p.bitmap);
        buttons[i]->MoveWindow(p.x, p.y, p.width, p.height, TRUE);
    }
    // Latched while the voice is in the speakers.
    m_btnMic.SetMode(1);
}

void CKaraokeDlg::SetUpMicrophone() {
    m_microphone = std::make_unique<xaudio::Microphone>();
    m_microphone->SetVolume(m_settings.GetInt(KEY_MIC_VOLUME, xaudio::Microphone::kDefaultVolume, 0, xaudio::Echo::kMaxVolume));
    m_microphone->SetEcho(m_settings.GetInt(KEY_MIC_ECHO, xaudio::Microphone::kDefaultEcho, 0, xaudio::Echo::kMaxLevel));
    if (m_settings.Get(KEY_SCORE, kOn) != kOff) m_singingScore = std::make_unique<score::SingingScore>(*m_microphone);
    // The voice in the speakers can howl through them: it stays off until
    // the singer asks for it, and the first start says how.
    const bool firstStart = !m_settings.Has(KEY_MIC);
    SetMonitoring(m_settings.Get(KEY_MIC) == kOn, false);
    if (firstStart) {
        m_settings.Set(KEY_MIC, kOff);
        // After the note of a queue brought back, if there is one.
        m_bMicHintPending = TRUE;
        if (!m_note[0]) ShowMicHint();
    }
    SetTimer(TIMER_MIC, MIC_PERIOD_MS);
}

void CKaraokeDlg::ShowMicHint() {
    m_bMicHintPending = FALSE;
    ShowNote("마이크는 F4 키로 켭니다", MIC_FIRST_NOTE_MS);
}

void CKaraokeDlg::ShutDownMicrophone() {
    m_fanfare.Stop();
    m_singingScore.reset();
    m_microphone.reset();
}

// The microphone is open while anything listens to it: the speakers or the
// score.
void CKaraokeDlg::SetMonitoring(bool on, bool tell) {
    if (!m_microphone) return;
    m_microphone->SetMonitoring(on);
    if (on || m_singingScore)
        m_microphone->Start(m_settings.Get(KEY_MIC_DEVICE));
    else
        m_microphone->Stop();
    if (bool(m_btnMic.m_bLatched) != on) {
        m_btnMic.m_bLatched = on;
        m_btnMic.Invalidate(FALSE);
    }
    if (!tell) return;
    const Status status = m_microphone->GetStatus();
    if (on && (status == Status::missing || status == Status::lost)) {
        ShowNote(status == Status::lost ? "마이크 연결이 끊겼습니다" : "마이크를 찾을 수 없습니다", MIC_NOTE_MS);
        m_bMicTroubleTold = TRUE;
    } else {
        ShowNote(on ? "마이크 켜짐" : "마이크 꺼짐");
    }
}

void CKaraokeDlg::OnMic() {
    const bool on = !Monitoring();
    SetMonitoring(on, true);
    m_settings.Set(KEY_MIC, on ? kOn : kOff);
}

void CKaraokeDlg::OnMicVolumeDown() {
    if (!m_microphone || m_microphone->Volume() <= 0) return;
    m_microphone->SetVolume(m_microphone->Volume() - 1);
    m_settings.SetInt(KEY_MIC_VOLUME, m_microphone->Volume());
    char text[32];
    std::snprintf(text, sizeof text, "마이크 %d", m_microphone->Volume());
    ShowNote(text);
}

void CKaraokeDlg::OnMicVolumeUp() {
    if (!m_microphone || m_microphone->Volume() >= xaudio::Echo::kMaxVolume) return;
    m_microphone->SetVolume(m_microphone->Volume() + 1);
    m_settings.SetInt(KEY_MIC_VOLUME, m_microphone->Volume());
    char text[32];
    std::snprintf(text, sizeof text, "마이크 %d", m_microphone->Volume());
    ShowNote(text);
}

void CKaraokeDlg::OnEchoDown() {
    if (!m_microphone || m_microphone->EchoLevel() <= 0) return;
    m_microphone->SetEcho(m_microphone->EchoLevel() - 1);
    m_settings.SetInt(KEY_MIC_ECHO, m_microphone->EchoLevel());
    char text[32];
    std::snprintf(text, sizeof text, "에코 %d", m_microphone->EchoLevel());
    ShowNote(text);
}

void CKaraokeDlg::OnEchoUp() {
    if (!m_microphone || m_microphone->EchoLevel() >= xaudio::Echo::kMaxLevel) return;
    m_microphone->SetEcho(m_microphone->EchoLevel() + 1);
    m_settings.SetInt(KEY_MIC_ECHO, m_microphone->EchoLevel());
    char text[32];
    std::snprintf(text, sizeof text, "에코 %d", m_microphone->EchoLevel());
    ShowNote(text);
}

BOOL CKaraokeDlg::HandleMicKey(UINT key) {
    switch (key) {
    case VK_F1 + 3: OnMic(); return TRUE;  // F4
    case VK_PRIOR: OnMicVolumeUp(); return TRUE;
    case VK_NEXT: OnMicVolumeDown(); return TRUE;
    case VK_HOME: OnEchoUp(); return TRUE;
    case VK_END: OnEchoDown(); return TRUE;
    default: return FALSE;
    }
}

// The microphone's keeper opens it, loses it and finds it again on a thread
// of its own; what the singer should know of that is told here, once per
// change. A microphone nobody asked to hear (the score alone listens) that
// is missing says nothing: a machine without one sings without a score.
void CKaraokeDlg::OnMicTick() {
    if (!m_microphone) return;
    if (m_bMicHintPending && !m_note[0]) ShowMicHint();
    const Status status = m_microphone->GetStatus();
    if (status == m_micStatusSeen) return;
    m_micStatusSeen = status;
    switch (status) {
    case Status::missing:
        if (Monitoring() && !m_bMicTroubleTold) {
            ShowNote("마이크를 찾을 수 없습니다", MIC_NOTE_MS);
            m_bMicTroubleTold = TRUE;
        }
        break;
    case Status::lost:
        ShowNote("마이크 연결이 끊겼습니다", MIC_NOTE_MS);
        m_bMicTroubleTold = TRUE;
        break;
    case Status::listening:
        if (m_bMicTroubleTold) ShowNote("마이크 다시 연결됨", MIC_NOTE_MS);
        m_bMicTroubleTold = FALSE;
        break;
    case Status::off:
    case Status::opening:
        break;
    }
}
