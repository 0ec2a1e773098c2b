// The transport: which song Play takes, starting a song, stop, pause,
// volume, opening a file by hand, and the small buttons beside them.
#include <cstdio>
#include <cstring>

#include "console/SobrelMP3Dlg.h"
#include "platform/afxdlgs.h"
#include "songs/MpkCheck.h"
#include "songs/MpkPackage.h"

namespace {

constexpr int kFullVolumeArg = 255;
// A lyrics name that matches no file, so that a song without lyrics fails
// to load them the ordinary way.
constexpr const char* kNoLyricsPath = "dlkgndfg";

constexpr const char* kOpenFilter =
    "MPK or MPEG Audio Files {*.mpk;*.mpg;*.mp1;*.mp2;*.mp3}|*.mpk;*.mpg;*.mp1;*.mp2;*.mp3|"
    "Karaoke Files {*.cdg;*.zip;*.mp4;*.mkv;*.webm;*.avi;*.mov;*.kar;*.mid}|"
    "*.cdg;*.zip;*.mp4;*.mkv;*.webm;*.avi;*.mov;*.kar;*.mid|All Files {*.*}|*.*||";

// The song's own number from the header line of its lyrics: the four
// characters after the first '#', or the line's first four. A character
// that is no digit gives an unlit cell rather than a number outside the
// glyph table.
void NumberFromHeader(const char* line, SongNumber& number) {
    const char* hash = std::strchr(line, '#');
    const char* digits = hash ? hash + 1 : line;
    number = SongNumber::Blank();
    bool ended = false;
    for (int k = 0; k < 4; ++k) {
        const char c = ended ? '\0' : digits[k];
        if (c == '\0') ended = true;
        number[k + 1] = (c >= '0' && c <= '9') ? c - '0' : BLANK_DIGIT;
    }
}

}  // namespace

void CKaraokeDlg::OnPlay() {
    CancelScoreScreen();
    m_pPlayer->m_positionMs = 0;
    m_playSentTime = timeGetTime();
    if (m_bPaused) {
        m_pPlayer->m_player.Play();
        m_bPaused = FALSE;
        return;
    }
    if (m_bSongLoaded && !m_bForceNext) {
        if (m_bPlaying) return;
        if (m_bLyricsLoaded) m_lyrics.Start();
        SendVolumeAhead();
        m_pPlayer->m_player.Play();
        m_pPlayer->m_player.SendCommand6(0, 100);
        m_pPlayer->m_player.SetVolume(kFullVolumeArg, m_volume, kFullVolumeArg);
        m_bPlaying = TRUE;
        m_bAutoNext = TRUE;
        m_currentNumber = m_entry;
        m_entryDigits = 5;
        m_playing = ReservationQueue::Entry::Of(SongNumber::Blank());  // an opened file: no number to come back to
        SaveQueue();
        return;
    }
    ReservationQueue::Entry taken;
    if (m_queue.TakeOldest(taken)) {
        m_entry = taken.number;
        DrawReserved();
        m_bForceNext = FALSE;
    } else {
        taken = ReservationQueue::Entry::Of(m_entry);
    }
    const CString package = FindSongPackage(m_entry);
    if (RefuseDamagedPackage(&m_entry, package)) {
        SaveQueue();  // the song is gone from the queue
        PostMessage(WM_SONG_SKIPPED);
        return;
    }
    kinds::KindSong kindSong;
    if (FindKindSong(m_entry, kindSong)) {
        if (!StartKindSong(kindSong, &m_entry)) {
            SaveQueue();  // the song is gone from the queue
            PostMessage(WM_SONG_SKIPPED);
            return;
        }
        m_playing = taken;
        BeginKindScoring(kindSong);
    } else {
        m_playing = taken;
        CString mp3Path, gasPath;
        FindSongFiles(m_entry, mp3Path, gasPath);
        StartSong(mp3Path, gasPath);
        BeginScoring(mp3Path, package);
    }
    SendVolumeAhead();
    m_pPlayer->m_player.Play();
    m_pPlayer->m_player.SendCommand6(0, 100);
    m_pPlayer->m_player.SetVolume(kFullVolumeArg, m_volume, kFullVolumeArg);
    m_lyrics.Start();
    m_bPlaying = TRUE;
    m_bAutoNext = TRUE;
    m_currentNumber = m_entry;
    m_entryDigits = 0;
    SaveQueue();
}

// Play fills the device's buffer before the volume that follows it is
// handled, so without this the first half second comes out at whatever the
// engine last had (full volume after start-up, or the level before the
// keys changed it while nothing played) and glides down.
void CKaraokeDlg::SendVolumeAhead() { m_pPlayer->m_player.SetVolume(kFullVolumeArg, m_volume, kFullVolumeArg); }

void CKaraokeDlg::StartSong(CString mp3Path, CString gasPath) {
    EndKindSong();
    m_pPlayer->BeginSong();
    // The engine puts key and tempo back with every new input.
    ResetKeyTempo();
    m_pPlayer->m_player.OpenInput(mp3Path);
    m_pPlayer->m_player.SendCommand42(1);
    if (gasPath.IsEmpty()) gasPath = kNoLyricsPath;
    if (!m_lyrics.Load(gasPath)) {
        m_bLyricsLoaded = FALSE;
        ShowNoLyrics();
        return;
    }
    m_bLyricsLoaded = TRUE;
    m_lyrics.DrawTitle();
    m_mp3Path = mp3Path;
    m_gasPath = gasPath;
    SongNumber number;
    NumberFromHeader(m_lyrics.m_lines[0], number);
    m_entry = number;
    m_currentNumber = number;
    m_entryDigits = 4;
    m_bSongLoaded = TRUE;
    DrawEntry();
    m_lyricOffset = m_lyrics.m_timeOffset;
    m_lyricRateEdit = 1.0 - m_lyrics.m_timeScale;
    UpdateData(FALSE);
}

BOOL CKaraokeDlg::RefuseDamagedPackage(const SongNumber* number, const CString& package) {
    if (package.IsEmpty()) return FALSE;
    const songs::MpkCheckResult check = songs::CheckMpk(package);
    if (check.damage == songs::MpkDamage::none) return FALSE;
    CString song = "이";
    if (number) song.Format("%d%d%d%d번", (*number)[1], (*number)[2], (*number)[3], (*number)[4]);
    CString detail;
    if (check.damage == songs::MpkDamage::cutShort)
        detail.Format(" (%llu바이트 가운데 %llu바이트만 있습니다)", static_cast<unsigned long long>(check.declared),
                      static_cast<unsigned long long>(check.size));
    CString text;
    text.Format("%s 노래를 부를 수 없습니다.\n노래 화일이 망가졌습니다: %s%s.\n%s", static_cast<const char*>(song),
                songs::MpkDamageKorean(check.damage), static_cast<const char*>(detail),
                static_cast<const char*>(package));
    m_bShowingSongBox = TRUE;
    MessageBox(text, nullptr, MB_OK | MB_ICONWARNING);
    m_bShowingSongBox = FALSE;
    return TRUE;
}

LRESULT CKaraokeDlg::OnSongSkipped(WPARAM, LPARAM) {
    // A song playing on (Play pressed during a song without lyrics) ends
    // first; the end-of-song watch then takes the next.
    if (m_bPlaying || m_queue.Count() == 0) return 0;
    m_bForceNext = TRUE;
    OnPlay();
    return 0;
}

void CKaraokeDlg::ShowNoLyrics() {
    if (m_bLyricsLoaded) return;
    // Drawn into the lyric area's picture, so that a repaint brings the note
    // back exactly while the area holds it: Stop, the next title or a
    // cleared row take it away there as on the window. The board's band
    // first: the previous song's title and credits must not show through.
    m_lyrics.ClearRow(0);
    m_lyrics.ClearRow(1);
    CDC& dc = m_lyrics.m_dcPicture;
    CFont* old = dc.SelectObject(&m_lyrics.m_fontTitle);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 0));
    CRect area(0, 0, m_lyrics.m_rcArea.Width(), m_lyrics.m_rcArea.Height());
    dc.DrawText("★가사화일 없음★", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc.SelectObject(old);
    m_lyrics.CopyToWindow(0, 0, area.Width(), area.Height());
}

void CKaraokeDlg::OnPower() {
    // The song playing stays first in the kept queue for the next run.
    m_bQuitting = TRUE;
    if (m_bPlaying) OnStop();
    PostQuitMessage(0);
}

void CKaraokeDlg::OnClose() { OnPower(); }

void CKaraokeDlg::OnStop() {
    CancelScoreScreen();
    if (!m_bPlaying) return;
    if (m_singingScore) m_singingScore->Cancel();
    m_pPlayer->m_player.Stop();
    EndKindSong();
    m_lyrics.Rewind();
    m_pPlayer->m_positionMs = 0;
    m_bPlaying = FALSE;
    m_bSongLoaded = FALSE;
    m_bAutoNext = FALSE;
    if (!m_bQuitting) {
        m_playing = ReservationQueue::Entry::Of(SongNumber::Blank());
        SaveQueue();
    }
}

void CKaraokeDlg::OnPause() {
    if (!m_bPlaying) return;
    if (!m_bPaused) {
        m_pPlayer->m_player.Pause();
        m_bPaused = TRUE;
    } else {
        m_pPlayer->m_player.Play();
        m_bPaused = FALSE;
    }
}

void CKaraokeDlg::OnOpen() {
    CancelScoreScreen();
    if (m_bPlaying) OnStop();
    CFileDialog* dialog = new CFileDialog(TRUE, "mpk", nullptr,
                                          OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_EXPLORER,
                                          kOpenFilter, nullptr);
    dialog->m_ofn.lpstrInitialDir = m_mpkDirs[0];
    KillTimer(TIMER_STILL);
    const INT_PTR answer = dialog->DoModal();
    SetTimer(TIMER_STILL, STILL_PERIOD_MS);
    if (answer == IDOK) {
        CString path = dialog->GetPathName();
        // A song of another kind opens as the song table opens it; one that
        // cannot be opened has said why in its box.
        kinds::KindSong kindSong;
        if (kinds::KindSongOfFile(path.str(), kindSong)) {
            StartKindSong(kindSong, nullptr);
            m_bPaused = FALSE;
            delete dialog;
            return;
        }
        CString gasPath = path.Left(path.GetLength() - 3) + "gas";
        CString kind = path.Right(3);
        kind.MakeUpper();
        CString package;
        if (kind == "MPK") {
            package = path;
            if (RefuseDamagedPackage(nullptr, package)) {
                m_bPaused = FALSE;
                delete dialog;
                return;
            }
            SplitMpk(package, path, gasPath);
        }
        StartSong(path, gasPath);
        BeginScoring(path, package);
    }
    m_bPaused = FALSE;
    delete dialog;
}

// The sound device went away and stayed away: the song goes on without
// sound to its end (the lyrics keep time), so a note says why it is silent
// instead of a box that would stop the lyrics until it is answered.
LRESULT CKaraokeDlg::OnOutputLost(WPARAM, LPARAM) {
    if (m_bPlaying) ShowNote("소리 장치가 끊겼습니다", OUTPUT_LOST_NOTE_MS);
    return 0;
}

void CKaraokeDlg::OnVolumeUp() {
    if (m_volume + 10 > 100) return;
    m_volume += 10;
    DrawVolume();
    DrawEntry();
    DrawReserved();
    if (m_bPlaying) m_pPlayer->m_player.SetVolume(kFullVolumeArg, m_volume, kFullVolumeArg);
    m_settings.SetInt(KEY_VOLUME, m_volume);
}

void CKaraokeDlg::OnVolumeDown() {
    if (m_volume - 10 < 0) return;
    m_volume -= 10;
    DrawVolume();
    DrawEntry();
    DrawReserved();
    if (m_bPlaying) m_pPlayer->m_player.SetVolume(kFullVolumeArg, m_volume, kFullVolumeArg);
    m_settings.SetInt(KEY_VOLUME, m_volume);
}

void CKaraokeDlg::OnApply() {
    UpdateData(TRUE);
    m_lyrics.SetTiming(m_lyricOffset, 1.0 - m_lyricRateEdit);
}

void CKaraokeDlg::OnMinimize() { ShowWindow(SW_MINIMIZE); }

void CKaraokeDlg::OnHelpButton() { RunCommand("notepad.exe mp3연주기사용법.txt"); }

void CKaraokeDlg::RunCommand(const char* commandLine) {
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = 68;
    char buffer[200];
    // A longer command would not fit; it is cut rather than overrun.
    std::snprintf(buffer, sizeof buffer, "%s", commandLine);
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    if (CreateProcessA(nullptr, buffer, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return;
    }
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        AfxMessageBox("The system cannot find                                 the file specified!", MB_OK);
        break;
    case ERROR_DIRECTORY:
        AfxMessageBox("The directory name is invalid!", MB_OK);
        break;
    default:
        AfxMessageBox("Error in CreateProcess()!", MB_OK);
        break;
    }
}
