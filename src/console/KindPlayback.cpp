// Songs of the other kinds (MP3+G, karaoke videos, MIDI karaoke): the song
// table finds and opens them; here the console plays what it opened. The
// sound goes to the engine like any song's, so volume, key, tempo, seek and
// the position reports are the same; the pictures follow the engine's
// position (the sound heard), never a clock of their own.
#include <algorithm>
#include <vector>

#include "audio/Mpg123Input.h"
#include "console/SobrelMP3Dlg.h"
#include "lyrics/GasFile.h"

namespace {

// The song's number as the boxes name it.
CString SongName(const SongNumber* number) {
    CString song = "이";
    if (number) song.Format("%d%d%d%d번", (*number)[1], (*number)[2], (*number)[3], (*number)[4]);
    return song;
}

}  // namespace

BOOL CKaraokeDlg::FindKindSong(const SongNumber& number, kinds::KindSong& song) const {
    for (int k = 1; k <= 4; ++k)
        if (number[k] < 0 || number[k] > 9) return FALSE;
    std::vector<std::string> folders;
    for (int i = 0; i < m_mpkDirCount; ++i) folders.push_back(m_mpkDirs[i].str());
    const int n = number[1] * 1000 + number[2] * 100 + number[3] * 10 + number[4];
    return kinds::FindKindSong(folders, n, song) ? TRUE : FALSE;
}

BOOL CKaraokeDlg::StartKindSong(const kinds::KindSong& song, const SongNumber* number) {
    kinds::KindOpenOptions options;
    options.soundfont = m_settings.Get(KEY_SOUNDFONT);
    kinds::OpenedKindSong opened;
    kinds::KindFailure failure;
    if (!song.kind->open(song, options, opened, failure)) {
        CString text;
        text.Format("%s 노래를 부를 수 없습니다.\n%s (%s).\n%s", static_cast<const char*>(SongName(number)),
                    failure.korean.c_str(), failure.detail.c_str(), song.path.c_str());
        m_bShowingSongBox = TRUE;
        MessageBox(text, nullptr, MB_OK | MB_ICONWARNING);
        m_bShowingSongBox = FALSE;
        return FALSE;
    }
    EndKindSong();
    m_pPlayer->BeginSong();
    // The engine puts key and tempo back with every new input.
    ResetKeyTempo();
    m_pPlayer->m_player.OpenSource(opened.sound);
    m_pPlayer->m_player.SendCommand42(1);

    GasFile gas;
    GasFile::Parse(opened.gas, gas);
    m_lyrics.SetFile(gas);
    m_bLyricsLoaded = opened.timedLyrics ? TRUE : FALSE;
    m_bScreenLyrics = opened.timedLyrics ? FALSE : TRUE;
    m_lyrics.DrawTitle();
    m_screenLyricsShown = 0;
    m_lyricOffset = m_lyrics.m_timeOffset;
    m_lyricRateEdit = 1.0 - m_lyrics.m_timeScale;

    m_bKindSong = TRUE;
    m_kindLengthMs = int(opened.lengthMs);
    m_kindPicture = std::move(opened.picture);
    m_kindPositionMs = -1;
    if (m_kindPicture && m_kindPicture->ShowAt(0)) {
        ShowSongPicture(m_kindPicture->Info(), m_kindPicture->Bits(), m_kindPicture->Crisp(),
                        RGB((m_kindPicture->Surround() >> 16) & 0xFF, (m_kindPicture->Surround() >> 8) & 0xFF,
                            m_kindPicture->Surround() & 0xFF));
        DrawBackground();
    }
    m_mp3Path = song.audio.empty() ? song.path.c_str() : song.audio.c_str();
    m_gasPath.Empty();
    if (number) {
        m_entry = *number;
        m_currentNumber = *number;
    }
    m_entryDigits = 4;
    m_bSongLoaded = TRUE;
    DrawEntry();
    UpdateData(FALSE);
    return TRUE;
}

int CKaraokeDlg::SongLengthMs() {
    if (m_bKindSong && m_kindLengthMs > 0) return m_kindLengthMs;
    if (m_lengthPath != static_cast<const char*>(m_mp3Path)) {
        m_lengthPath = static_cast<const char*>(m_mp3Path);
        m_lengthMs = 0;
        xaudio::Mpg123Input input;
        if (!m_lengthPath.empty() && input.Open(m_lengthPath.c_str()) == 0 && input.Rate() > 0)
            m_lengthMs = int(input.Length() * 1000 / input.Rate());
    }
    return m_lengthMs;
}

void CKaraokeDlg::EndKindSong() {
    const BOOL hadPicture = HasSongPicture();
    m_kindPicture.reset();
    m_bKindSong = FALSE;
    m_bScreenLyrics = FALSE;
    m_screenLyricsShown = -1;
    m_kindPositionMs = -1;
    ClearSongPicture();
    if (hadPicture) DrawBackground();
}

BOOL CKaraokeDlg::KindIdleDue() const {
    return m_bKindSong && m_pPlayer && m_pPlayer->m_state == 1 && m_pPlayer->m_positionMs != m_kindPositionMs;
}

void CKaraokeDlg::KindIdle() {
    if (!m_bKindSong || !m_pPlayer) return;
    // A stopped song keeps its last picture until the next one starts.
    if (m_pPlayer->m_state != 1 && m_pPlayer->m_state != 2) return;
    const int position = m_pPlayer->m_positionMs;
    if (position == m_kindPositionMs) return;
    m_kindPositionMs = position;
    // The pictures keep the lyrics' delay: both are late where the output
    // reports less latency than it has. A report says the sound has
    // reached its hundredth, so the sound heard is somewhere in the 10 ms
    // after it: the picture is drawn for the middle, which shows a CD+G
    // block (a packet every 3.3 ms) within 5 ms either side of its sound
    // rather than up to 10 ms late (bench/picture_sync.sh).
    const int at = std::max(0, position + HALF_REPORT_MS - m_lyricDelayMs);
    if (m_kindPicture && m_kindPicture->ShowAt(at)) {
        const uint32_t s = m_kindPicture->Surround();
        ShowSongPicture(m_kindPicture->Info(), m_kindPicture->Bits(), m_kindPicture->Crisp(),
                        RGB((s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF));
        DrawBackground();
    } else if (m_kindPicture && !m_kindPicture->Info()) {
        ForgetSongPictureSource();
    }
    if (!m_bScreenLyrics) return;
    // The title page while the song begins (and after a seek back there),
    // then the note that the words are in the picture.
    const int want = at < TITLE_PAGE_MS ? 0 : 1;
    if (want == m_screenLyricsShown) return;
    m_screenLyricsShown = want;
    if (want == 0) {
        m_lyrics.DrawTitle();
        return;
    }
    m_lyrics.ClearRow(0);
    m_lyrics.ClearRow(1);
    CDC& dc = m_lyrics.m_dcPicture;
    CFont* old = dc.SelectObject(&m_lyrics.m_fontTitle);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 0));
    CRect area(0, 0, m_lyrics.m_rcArea.Width(), m_lyrics.m_rcArea.Height());
    dc.DrawText("화면 가사", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc.SelectObject(old);
    m_lyrics.CopyToWindow(0, 0, area.Width(), area.Height());
}
