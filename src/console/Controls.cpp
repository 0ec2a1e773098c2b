// The controls singers reach for besides the board's own: seeking, the
// interlude jump, priority reservation, key and tempo.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/SobrelMP3Dlg.h"
#include "console/SongFinderDlg.h"
#include "console/resource.h"

namespace {

constexpr int kRewind = 0, kForward = 1;
constexpr int kKeyMin = -6, kKeyMax = 6;
constexpr int kTempoMin = 80, kTempoMax = 120, kTempoStep = 5;

// Where the note sits: the right end of the lyric area's top row.
constexpr int kNoteWidth = 130, kNoteHeight = 30;
constexpr COLORREF kNoteBack = RGB(0, 0, 0);
constexpr COLORREF kNoteText = RGB(255, 255, 0);

}  // namespace

void CKaraokeDlg::OnPriorityReserve() { ReserveEntry(true); }

void CKaraokeDlg::ReserveNumber(int number, bool first, const char* singer) {
    if (number < 0 || number > 9999) return;
    m_entry = SongNumber::Of(number / 1000, number / 100 % 10, number / 10 % 10, number % 10);
    ReserveEntry(first, singer);
}

void CKaraokeDlg::OnFindSong() {
    std::vector<std::string> folders;
    for (int i = 0; i < m_mpkDirCount; ++i) folders.push_back(m_mpkDirs[i].str());
    CSongFinderDlg finder(folders, [this](int number, bool first) { ReserveNumber(number, first); }, this);
    finder.DoModal();
}

void CKaraokeDlg::SeekTo(int ms) {
    if (!m_bPlaying || !m_pPlayer) return;
    if (ms < 0) ms = 0;
    m_pPlayer->Seek(ms);
    if (m_bLyricsLoaded) m_lyrics.Seek(ms);
}

void CKaraokeDlg::SeekBy(int deltaMs) {
    if (!m_bPlaying || !m_pPlayer) return;
    SeekTo(m_pPlayer->m_positionMs + deltaMs);
}

// A click seeks once, unless the button was held long enough to repeat.
void CKaraokeDlg::OnFastForward() {
    if (m_bHeldSeek[kForward]) {
        m_bHeldSeek[kForward] = FALSE;
        return;
    }
    SeekBy(SEEK_STEP_MS);
}

void CKaraokeDlg::OnRewind() {
    if (m_bHeldSeek[kRewind]) {
        m_bHeldSeek[kRewind] = FALSE;
        return;
    }
    SeekBy(-SEEK_STEP_MS);
}

void CKaraokeDlg::OnInterludeJump() {
    if (!m_bPlaying || !m_bLyricsLoaded || !m_pPlayer) return;
    const int target = m_lyrics.InterludeJumpTarget(m_pPlayer->m_positionMs);
    if (target >= 0) SeekTo(target);
}

void CKaraokeDlg::ResetKeyTempo() {
    m_key = 0;
    m_tempo = 100;
}

void CKaraokeDlg::OnKeyDown() {
    // Only for a song under way: each new song starts in its own key and tempo.
    if (!m_bPlaying || m_key <= kKeyMin) return;
    --m_key;
    if (m_pPlayer) m_pPlayer->m_player.SetKey(m_key);
    char text[32];
    std::snprintf(text, sizeof text, m_key > 0 ? "키 +%d" : "키 %d", m_key);
    ShowNote(text);
}

void CKaraokeDlg::OnKeyUp() {
    // Only for a song under way: each new song starts in its own key and tempo.
    if (!m_bPlaying || m_key >= kKeyMax) return;
    ++m_key;
    if (m_pPlayer) m_pPlayer->m_player.SetKey(m_key);
    char text[32];
    std::snprintf(text, sizeof text, m_key > 0 ? "키 +%d" : "키 %d", m_key);
    ShowNote(text);
}

void CKaraokeDlg::OnTempoDown() {
    // Only for a song under way: each new song starts in its own key and tempo.
    if (!m_bPlaying || m_tempo <= kTempoMin) return;
    m_tempo -= kTempoStep;
    if (m_pPlayer) m_pPlayer->m_player.SetTempo(m_tempo);
    char text[32];
    std::snprintf(text, sizeof text, "템포 %d.%02d", m_tempo / 100, m_tempo % 100);
    ShowNote(text);
}

void CKaraokeDlg::OnTempoUp() {
    // Only for a song under way: each new song starts in its own key and tempo.
    if (!m_bPlaying || m_tempo >= kTempoMax) return;
    m_tempo += kTempoStep;
    if (m_pPlayer) m_pPlayer->m_player.SetTempo(m_tempo);
    char text[32];
    std::snprintf(text, sizeof text, "템포 %d.%02d", m_tempo / 100, m_tempo % 100);
    ShowNote(text);
}

BOOL CKaraokeDlg::HandleControlKey(UINT key) {
    switch (key) {
    case VK_LEFT: OnRewind(); return TRUE;
    case VK_RIGHT: OnFastForward(); return TRUE;
    case VK_F1 + 1: OnPriorityReserve(); return TRUE;  // F2
    case VK_F1 + 2: OnFindSong(); return TRUE;         // F3
    case VK_F1 + 4: OnKeyDown(); return TRUE;          // F5
    case VK_F1 + 5: OnKeyUp(); return TRUE;            // F6
    case VK_F1 + 6: OnTempoDown(); return TRUE;        // F7
    case VK_F1 + 7: OnTempoUp(); return TRUE;          // F8
    case VK_F1 + 8: OnInterludeJump(); return TRUE;    // F9
    case VK_F1 + 10: OnSingerScreen(); return TRUE;    // F11
    case VK_F1 + 11: OnRemotePin(); return TRUE;       // F12
    default: return FALSE;
    }
}

void CKaraokeDlg::OnHoldTick() {
    CBmpButton* held[2] = {&m_btnRewind, &m_btnFastForward};
    for (int d = 0; d < 2; ++d) {
        if (!held[d]->GetSafeHwnd() || !(held[d]->GetState() & BST_PUSHED)) {
            m_holdTicks[d] = 0;
            continue;
        }
        if (++m_holdTicks[d] >= HOLD_TICKS_BEFORE_REPEAT) {
            SeekBy(d == kForward ? SEEK_STEP_MS : -SEEK_STEP_MS);
            m_bHeldSeek[d] = TRUE;
        }
    }
    if (m_note[0]) {
        if (DWORD(timeGetTime() - m_noteTime) > m_noteShowMs)
            ClearNote();
        else
            DrawNote();  // the lyric wipe may have drawn over it
    }
}

void CKaraokeDlg::ShowNote(const char* text, DWORD showMs) {
    // A note longer than the lyric area can show is cut, not an error.
    std::snprintf(m_note, sizeof m_note, "%.*s", int(sizeof m_note - 1), text);
    m_noteTime = timeGetTime();
    m_noteShowMs = showMs;
    DrawNote();
}

void CKaraokeDlg::DrawNote() {
    if (!m_note[0]) return;
    CWindowDC dc(this);
    const CRect area = m_lyrics.m_rcArea;
    CFont* old = dc.SelectObject(&m_lyrics.m_fontTitle);
    const int width = std::max<int>(kNoteWidth, dc.GetTextExtent(m_note, int(std::strlen(m_note))).cx + 16);
    CRect box(std::max<int>(area.left, area.right - width), area.top, area.right, area.top + kNoteHeight);
    dc.FillSolidRect(&box, kNoteBack);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kNoteText);
    dc.DrawText(m_note, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

void CKaraokeDlg::ClearNote() {
    m_note[0] = 0;
    m_lyrics.Repaint();  // what the area held under the note
}

void CKaraokeDlg::SaveQueue() {
    const ReservationQueue::Saved saved =
        m_queue.Save(m_bPlaying ? m_playing : ReservationQueue::Entry::Of(SongNumber::Blank()));
    // The keys that changed, in one write: every write is a whole file made
    // safe on the disk, and phones can change the queue many times a second.
    std::vector<std::pair<const char*, std::string>> changed;
    if (m_settings.Get(KEY_QUEUE) != saved.numbers) changed.emplace_back(KEY_QUEUE, saved.numbers);
    if (m_settings.Get(KEY_QUEUE_PLAYING) != saved.playing) changed.emplace_back(KEY_QUEUE_PLAYING, saved.playing);
    if (m_settings.Get(KEY_QUEUE_SINGERS) != saved.singers) changed.emplace_back(KEY_QUEUE_SINGERS, saved.singers);
    if (!changed.empty()) m_settings.Set(changed);
    PublishRemote();
}

void CKaraokeDlg::RestoreQueue() {
    const int restored = m_queue.Restore(
        {m_settings.Get(KEY_QUEUE), m_settings.Get(KEY_QUEUE_PLAYING), m_settings.Get(KEY_QUEUE_SINGERS)});
    if (restored == 0) return;
    DrawReserved();
    SaveQueue();  // the song that was playing is now a reservation
    char text[64];
    std::snprintf(text, sizeof text, "예약 %d곡을 되살렸습니다", restored);
    ShowNote(text, RESTORED_NOTE_MS);
}
