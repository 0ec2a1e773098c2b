// The score after a song, as noraebang machines show it: the number counts
// up large in the lyric area while the fanfare plays, the comment for its
// band comes when the count is done, and then the queue goes on. Only a
// song that ended by itself, with lyrics and a voice heard, is scored.
#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/FileCapture.h"
#include "audio/xaudio.h"
#include "console/SobrelMP3Dlg.h"
#include "console/SongMelody.h"
#include "platform/codepage.h"

namespace {

constexpr const char* kFanfareFile = "data\\fanfare.wav";
constexpr const char* kScoreFace = "휴먼태모음T";
constexpr int kNumberHeight = 56;
constexpr int kCommentHeight = 26;
// The number's block on the left, the comment beside it (area pixels).
constexpr int kNumberRight = 150;
constexpr int kCommentLeft = 156;
constexpr COLORREF kNumberColour = RGB(255, 230, 0);
constexpr COLORREF kCommentColour = RGB(255, 255, 255);

}  // namespace

void CKaraokeDlg::BeginScoring(const CString& mp3Path, const CString& songFile) {
    m_bScoringSong = FALSE;
    m_scoreFedMs = -1;
    m_songNotes.clear();
    if (!m_singingScore) return;
    // Without lyrics there are no syllables to sing on time.
    if (!m_bLyricsLoaded) {
        m_singingScore->Cancel();
        return;
    }
    m_songNotes = console::MelodyOf(songFile);
    m_singingScore->BeginSong(std::string(mp3Path));
    m_bScoringSong = TRUE;
}

void CKaraokeDlg::BeginKindScoring(const kinds::KindSong& song) {
    m_bScoringSong = FALSE;
    m_scoreFedMs = -1;
    m_songNotes.clear();
    if (!m_singingScore) return;
    // Words that are in the pictures give no syllables to sing on time.
    if (!m_bLyricsLoaded || m_bScreenLyrics) {
        m_singingScore->Cancel();
        return;
    }
    m_songNotes = console::MelodyOf(song);
    // The levels of the song, for what bleeds into the microphone, come from
    // its audio where it has a file of its own; a synthesised song is scored
    // without them, on the voice's pitch steadiness alone.
    m_singingScore->BeginSong(song.audio.empty() ? song.path : song.audio);
    m_bScoringSong = TRUE;
}

void CKaraokeDlg::ScorePosition(int songMs) {
    if (!m_bScoringSong || !m_singingScore || songMs == m_scoreFedMs) return;
    m_scoreFedMs = songMs;
    m_singingScore->Position(songMs, m_scoreClock ? m_scoreClock() : std::chrono::steady_clock::now());
}

BOOL CKaraokeDlg::ShowScoreOfEndedSong() {
    if (!m_bScoringSong || !m_singingScore) return FALSE;
    m_bScoringSong = FALSE;
    if (!m_bLyricsLoaded) return FALSE;
    const score::ScoreResult result = m_singingScore->EndSong(m_lyrics, m_songNotes);
    if (!result.heard) return FALSE;
    m_scoreScreen = ScoreScreen();
    m_scoreScreen.active = TRUE;
    m_scoreScreen.result = result;
    m_scoreScreen.startTime = timeGetTime();
    DrawScoreScreen();
    // The fanfare goes beside the song's stream, at the song's volume.
    if (!m_bFanfareLoaded) {
        m_bFanfareLoaded = TRUE;
        std::string error;
        if (!xaudio::ReadWav(platform::NativePath(kFanfareFile), &m_fanfareSamples, &m_fanfareRate, &error))
            std::fprintf(stderr, "sobrelmp3: no fanfare: %s\n", error.c_str());
    }
    if (!m_fanfareSamples.empty()) m_fanfare.Play(m_fanfareSamples, m_fanfareRate, float(xaudio::VolumeGain(m_volume)));
    SetTimer(TIMER_SCORE, SCORE_TICK_MS);
    return TRUE;
}

void CKaraokeDlg::OnScoreTick() {
    if (!m_scoreScreen.active) {
        KillTimer(TIMER_SCORE);
        return;
    }
    const DWORD elapsed = timeGetTime() - m_scoreScreen.startTime;
    if (elapsed >= SCORE_SCREEN_MS) {
        EndScoreScreen();
        return;
    }
    const int target = m_scoreScreen.result.score;
    const BOOL counted = elapsed >= SCORE_COUNT_MS;
    const int shown = counted ? target : int(int64_t(target) * elapsed / SCORE_COUNT_MS);
    if (shown == m_scoreScreen.shown && counted == m_scoreScreen.commentShown) return;
    m_scoreScreen.shown = shown;
    m_scoreScreen.commentShown = counted;
    DrawScoreScreen();
}

void CKaraokeDlg::CancelScoreScreen() {
    if (!m_scoreScreen.active) return;
    KillTimer(TIMER_SCORE);
    m_fanfare.Stop();
    m_scoreScreen.active = FALSE;
    m_lyrics.ClearPage();
}

// The screen has been shown: the queue goes on as the end-of-song watch
// would have taken it on.
void CKaraokeDlg::EndScoreScreen() {
    CancelScoreScreen();
    if (m_queue.Count() > 0) {
        m_bForceNext = TRUE;
        OnPlay();
        m_bAutoNext = TRUE;
    }
}

// Drawn into the lyric area's picture, as the no-lyrics note is, so that a
// repaint (a cover, a note going) brings it back as it stands.
void CKaraokeDlg::DrawScoreScreen() {
    if (!m_scoreScreen.active) return;
    if (!m_fontScore.GetSafeHandle())
        m_fontScore.CreateFont(kNumberHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, kScoreFace);
    if (!m_fontScoreComment.GetSafeHandle())
        m_fontScoreComment.CreateFont(kCommentHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, kScoreFace);
    m_lyrics.ClearRow(0);
    m_lyrics.ClearRow(1);
    CDC& dc = m_lyrics.m_dcPicture;
    const int width = m_lyrics.m_rcArea.Width(), height = m_lyrics.m_rcArea.Height();
    CFont* old = dc.SelectObject(&m_fontScore);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kNumberColour);
    char number[16];
    std::snprintf(number, sizeof number, "%d점", m_scoreScreen.shown);
    CRect left(0, 0, kNumberRight, height);
    dc.DrawText(number, -1, &left, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (m_scoreScreen.commentShown) {
        dc.SelectObject(&m_fontScoreComment);
        dc.SetTextColor(kCommentColour);
        CRect right(kCommentLeft, 0, width, height);
        dc.DrawText(score::ScoreComment(m_scoreScreen.result.score), -1, &right, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (old) dc.SelectObject(old);
    m_lyrics.CopyToWindow(0, 0, width, height);
    // The room's screen counts with the console, step for step.
    UpdateSingerScreen();
}
