/*
 * Drives an engine player from a window thread. CEngineControl turns each command into a message
 * sent on the engine handle. CEnginePlayer creates a hidden window whose procedure converts the
 * engine's posted notifications into records and passes them to HandleMessage, which decodes each
 * code's payload and calls its virtual handler. CMP3Player overrides a few handlers to set up
 * output, track the position across seeks and record the player state. It shows at most one
 * failure box per song, using marks to tell which song a failure belongs to.
 */
#include "audio/MP3Player.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kClassName[] = "Xaudio Hidden Window Class";
constexpr char kWindowName[] = "Xaudio Hidden Window";

inline DWORD Dword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
inline short Short(const BYTE* p) { return short(uint16_t(p[0] | p[1] << 8)); }

// The window's user data holds the player stored after CreateWindowA; messages that arrive before
// that, or that fall below the notification base, go to the default procedure.
LRESULT HiddenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto self = reinterpret_cast<CEnginePlayer*>(GetWindowLongA(hwnd, GWL_USERDATA));
    if (!self || message < xaudio::kNotifyMessageBase) return DefWindowProcA(hwnd, message, wParam, lParam);
    EngineMessage record;
    if (control_win32_params_to_message(self->m_player.m_handle, &record, message, wParam, lParam) == 0) {
        self->HandleMessage(&record);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// --- CEngineControl ----------------------------------------------------------

int CEngineControl::Create(HWND* window) {
    int result = player_new(&m_handle, window);
    // A failed create leaves the handle null, so every later command is refused and Delete does
    // nothing.
    if (result != 0) m_handle = nullptr;
    return result;
}

int CEngineControl::Delete() {
    if (!m_handle) return 0;
    int result = player_delete(m_handle);
    // Nulling the handle makes a repeated Delete return 0 at once.
    m_handle = nullptr;
    return result;
}

int CEngineControl::SetPriority(int value) { return player_set_priority(m_handle, value); }
int CEngineControl::Play() { return control_message_send(m_handle, xaudio::kCommandPlay); }
int CEngineControl::Pause() { return control_message_send(m_handle, xaudio::kCommandPause); }
int CEngineControl::Stop() { return control_message_send(m_handle, xaudio::kCommandStop); }
int CEngineControl::SendCommand6(int a, int b) { return control_message_send(m_handle, xaudio::kCommand6, a, b); }
int CEngineControl::OpenInput(LPCSTR path) { return control_message_send(m_handle, xaudio::kCommandOpenInput, path); }
int CEngineControl::RegisterOutputModule(LPCSTR spec) {
    return control_message_send(m_handle, xaudio::kCommandRegisterOutput, spec);
}
int CEngineControl::SetNamedValue(LPCSTR name, LONG_PTR value) {
    // The value travels at pointer width so that a window handle survives.
    return control_message_send(m_handle, xaudio::kCommandSetNamedValue, name, intptr_t(value));
}
int CEngineControl::SendCommand42(int value) { return control_message_send(m_handle, xaudio::kCommand42, value); }
int CEngineControl::SendCommand44(LPCSTR name) {
    return control_message_send(m_handle, xaudio::kCommandSelectOutput, name);
}
int CEngineControl::SetVolume(int a, int volume, int c) {
    return control_message_send(m_handle, xaudio::kCommandSetVolume, a, volume, c);
}

int CEngineControl::Seek(int ms) { return control_message_send(m_handle, xaudio::kCommandSeek, ms); }
int CEngineControl::SetKey(int semitones) { return control_message_send(m_handle, xaudio::kCommandSetKey, semitones); }
int CEngineControl::SetTempo(int percent) { return control_message_send(m_handle, xaudio::kCommandSetTempo, percent); }
int CEngineControl::OpenSource(const xaudio::SoundSource& source) {
    return control_message_send(m_handle, xaudio::kCommandOpenSource, &source);
}
int CEngineControl::Mark(DWORD tag) { return control_message_send(m_handle, xaudio::kCommandMark, unsigned(tag)); }

// --- CEnginePlayer -----------------------------------------------------------

CEnginePlayer::CEnginePlayer(HINSTANCE instance) : m_hWnd(nullptr) {
    m_player.m_handle = nullptr;
    unsigned long version = xaudio_get_api_version(2);
    // Only an engine whose version fields are 3 and 2 is used; otherwise the box is shown and the
    // player is left with no window and a null handle.
    if (((version >> 16) & 0xff) != 3 || ((version >> 8) & 0xff) != 2) {
        MessageBoxA(nullptr, "Xaudio DLL API version mismatch", "Xaudio Error",
                    MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
        return;
    }
    // The engine's notifications become messages of the hidden window.
    xaudio::SetPostFunction(&PostMessageA);

    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = &HiddenWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);  // a second player finds the class registered
    m_hWnd = CreateWindowA(kClassName, kWindowName, 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    // The pointer is stored only when the window exists; HiddenWindowProc reads it back to reach
    // this player.
    if (m_hWnd) SetWindowLongA(m_hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_player.Create(&m_hWnd);
}

CEnginePlayer::~CEnginePlayer() {
    // The engine player goes first: deleting it ends its thread, so nothing
    // is posted to the window after it is gone.
    m_player.Delete();
    if (m_hWnd) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void CEnginePlayer::HandleMessage(const EngineMessage* record) {
    // Each handler reads its arguments from fixed payload offsets: a DWORD at 0 and a second at 4,
    // a short at 0, or a single byte such as p[2] for 90.
    const BYTE* p = record->payload;
    switch (record->code) {
    case 64: OnNotify64(); break;
    case 65: OnNotify65(p[0]); break;
    case 66: OnCommandFailed(p); break;
    case 67: OnNotify67(Dword(p)); break;
    case 68: OnNotify68(); break;
    case 69: OnPlayerState(p[0]); break;
    case 70: OnNotify70(Dword(p)); break;
    case 71: OnNotify71(Dword(p), Dword(p + 4)); break;
    case 72: OnNotify72(Dword(p), Dword(p + 4)); break;
    case 73: OnNotify73(p[0]); break;
    case 74: OnNotify74(Dword(p)); break;
    case 75: OnNotify75(Dword(p)); break;
    case 76: OnNotify76(Dword(p), Dword(p + 4)); break;
    case 77: OnNotify77(Dword(p)); break;
    case 78: OnPlayPosition(p); break;
    case 79: OnNotify79(Dword(p)); break;
    case 80: OnNotify80(Dword(p)); break;
    case 81: OnNotify81(p); break;
    case 82: OnNotify82(Short(p)); break;
    case 83: OnNotify83(p); break;
    case 84: OnNotify84(p); break;
    case 85: OnNotify85(p); break;
    case 86: OnNotify86(p[0]); break;
    case 87: OnNotify87(Dword(p)); break;
    case 88: OnNotify88(Dword(p)); break;
    case 89: OnNotify89(p); break;
    case 90: OnNotify90(p[2]); break;
    case 91: OnNotify91(p[1]); break;
    case 92: OnNotify92(p[0]); break;
    case 93: OnNotify93(p[0]); break;
    case 94: OnNotify94(p[0]); break;
    case 96: OnNotify96(Short(p)); break;
    case 97: OnNotify97(p); break;
    case 98: OnNotify98(p); break;
    case 99: OnNotify99(p); break;
    case 100: OnNotify100(p[0]); break;
    case 101: OnNotify101(Dword(p)); break;
    case 102: OnNotify102(Dword(p)); break;
    case 103: OnNotify103(p[0]); break;
    case 104: OnNotify104(p); break;
    case 105: OnNotify105(p); break;
    case 106: OnNotify106(p); break;
    case 112: {
        EnginePayload whole;
        std::memcpy(whole.bytes, p, sizeof(whole.bytes));
        OnNotify112(whole);
        break;
    }
    default: break;  // 95, 107..111 and everything outside 64..112
    }
}

// --- CMP3Player --------------------------------------------------------------

// Nothing has been reported yet: stopped at the beginning.
CMP3Player::CMP3Player(HWND owner, HINSTANCE instance)
    : CEnginePlayer(instance), m_positionMs(0), m_seeksPending(0), m_hOwnerWnd(owner), m_state(0) {}

CMP3Player::~CMP3Player() = default;

void CMP3Player::OnNotify64() {
    // Sets up output in order: registers the output module named by the spec string, gives it the
    // owner window, then sets the engine priority.
    m_player.RegisterOutputModule("dsound_output_module_register@xa_dsound_output.dll");
    m_player.SetNamedValue("OUTPUT.DIRECTSOUND.WINDOW", reinterpret_cast<LONG_PTR>(m_hOwnerWnd));
    m_player.SetPriority(2);
}

void CMP3Player::OnCommandFailed(const BYTE* payload) {
    // The payload holds the failed command in byte 0 and its error code as a short in bytes 2 and
    // 3.
    int command = payload[0];
    short error = Short(payload + 2);
    char text[256];
    // A longer error text is cut at the end of the buffer.
    std::snprintf(text, sizeof(text), "Command %d failed\n[%s]", command, xaudio_error_string(error));
    // Counted before any filtering, so stale and suppressed failures are counted too.
    ++m_failureCount;
    // Reported before the mark of the song now begun: it belongs to a song
    // the console has left, which has had its box or has no one to read it.
    if (m_markAnswered != m_songsBegun) return;
    if (command == xaudio::kCommandOpenInput || command == xaudio::kCommandOpenSource) {
        char reason[256] = "";
        // Only a failed open fills the reason; other failures leave the last one in place.
        xaudio_input_failure_reason(m_player.m_handle, reason, sizeof reason);
        m_openFailure = reason;
    }
    // A lost output is told to the owner instead of shown in a box, and it returns before
    // m_bFailureShown is set, so a later failure of the same song still gets its box.
    if (error == xaudio::kErrorOutputLost && m_hOwnerWnd) {
        ::PostMessageA(m_hOwnerWnd, WM_OUTPUT_LOST, 0, 0);
        return;
    }
    if (m_bFailureShown) return;
    // The flag is set before the box because MessageBoxA runs a modal loop that keeps dispatching
    // the hidden window's messages; a failure arriving meanwhile sees the flag and shows no second
    // box.
    m_bFailureShown = TRUE;
    m_bFailureBoxOpen = TRUE;
    MessageBoxA(nullptr, text, "Xaudio Command Failed", MB_ICONERROR);
    m_bFailureBoxOpen = FALSE;
}

void CMP3Player::OnPlayerState(BYTE state) { m_state = state; }

void CMP3Player::BeginSong() {
    m_bFailureShown = FALSE;
    m_openFailure.clear();
    // Without an engine player no failure is reported and no mark answered.
    if (m_player.Mark(m_songsBegun + 1) == 0) ++m_songsBegun;
}

void CMP3Player::OnNotify67(DWORD tag) { m_markAnswered = tag; }

void CMP3Player::Seek(int ms) {
    if (m_player.Seek(ms) != 0) return;  // no engine player: nothing will answer
    ++m_seeksPending;
    // A negative target reads as 0 until the engine answers with where it landed.
    m_positionMs = ms < 0 ? 0 : ms;
}

void CMP3Player::OnNotify79(DWORD landedMs) {
    // Each answer settles one seek, and only the answer to the last pending seek sets the
    // position: with two seeks in flight, the first landing is ignored.
    if (m_seeksPending > 0) --m_seeksPending;
    if (m_seeksPending == 0) m_positionMs = int(landedMs);
}

void CMP3Player::OnPlayPosition(const BYTE* payload) {
    if (m_seeksPending > 0) return;  // from before a seek
    // The payload gives hours, minutes, seconds and hundredths: bytes 0, 1, 2, 50 give 60000 +
    // 2000 + 500 = 62500 ms.
    m_positionMs = payload[0] * 3600000 + payload[1] * 60000 + payload[2] * 1000 + payload[3] * 10;
}
