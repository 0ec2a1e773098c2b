// The console's share of the singer's screen: F11 opens and closes it, the
// console tells it what to show on every idle pass, and the settings keep
// where it stood.
#include <cstdio>
#include <cstring>

#include "console/SobrelMP3Dlg.h"
#include "platform/displays.h"
#include "songs/SongBook.h"

namespace {

// The number's four digits as an integer, -1 for a number with a blank.
int NumberValue(const SongNumber& n) {
    int v = 0;
    for (int k = 1; k <= 4; ++k) {
        if (n[k] < 0 || n[k] > 9) return -1;
        v = v * 10 + n[k];
    }
    return v;
}

}  // namespace

void CKaraokeDlg::OnSingerScreen() {
    if (m_singerScreen && m_singerScreen->IsOpen()) {
        CloseSingerScreen();
        return;
    }
    // F11 shows it fullscreen on the monitor it had last.
    screen::ScreenPlace place = ScreenPlaceFromSettings();
    place.fullscreen = true;
    OpenSingerScreen(place);
}

screen::ScreenPlace CKaraokeDlg::ScreenPlaceFromSettings() const {
    screen::ScreenPlace place;
    place.fullscreen = m_settings.GetInt(KEY_SCREEN_FULLSCREEN, 1, 0, 1) == 1;
    place.display = m_settings.GetInt(KEY_SCREEN_DISPLAY, -1, -1, 63);
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(m_settings.Get(KEY_SCREEN_WINDOW).c_str(), "%d %d %d %d", &x, &y, &w, &h) == 4 && w > 0 && h > 0)
        place.windowed = {x, y, x + w, y + h};
    return place;
}

void CKaraokeDlg::OpenSingerScreen(const screen::ScreenPlace& place) {
    if (!m_singerScreen) {
        m_singerScreen = std::make_unique<screen::ScreenWindow>();
        m_singerScreen->SetStateSource([this](screen::ScreenState& s) { FillScreenState(s); });
        m_singerScreen->onPlaceChanged = [this] { SaveScreenPlace(); };
        m_singerScreen->onClosed = [this] {
            if (m_bStarted) m_settings.SetInt(KEY_SCREEN_OPEN, 0);
            ShowSingerScreenButton();
        };
    }
    m_singerScreen->SetKeyTarget(m_hWnd);
    if (!m_singerScreen->Open(place)) return;
    ShowSingerScreenButton();
    // The operator keeps typing into the console.
    SetForegroundWindow();
    m_settings.SetInt(KEY_SCREEN_OPEN, 1);
    SaveScreenPlace();
}

void CKaraokeDlg::CloseSingerScreen() {
    if (!m_singerScreen || !m_singerScreen->IsOpen()) return;
    SaveScreenPlace();
    m_singerScreen->Close();
    m_settings.SetInt(KEY_SCREEN_OPEN, 0);
    ShowSingerScreenButton();
}

void CKaraokeDlg::ShowSingerScreenButton() {
    const BOOL open = m_singerScreen && m_singerScreen->IsOpen();
    if (m_btnSingerScreen.m_bLatched == open) return;
    m_btnSingerScreen.m_bLatched = open;
    m_btnSingerScreen.Invalidate(FALSE);
}

void CKaraokeDlg::RestoreSingerScreen() {
    if (m_settings.GetInt(KEY_SCREEN_OPEN, 0, 0, 1) == 1) OpenSingerScreen(ScreenPlaceFromSettings());
}

void CKaraokeDlg::SaveScreenPlace() {
    if (!m_singerScreen || !m_singerScreen->IsOpen()) return;
    const screen::ScreenPlace p = m_singerScreen->Place();
    char window[64];
    std::snprintf(window, sizeof window, "%d %d %d %d", int(p.windowed.left), int(p.windowed.top),
                  int(p.windowed.right - p.windowed.left), int(p.windowed.bottom - p.windowed.top));
    if (m_settings.GetInt(KEY_SCREEN_FULLSCREEN, -1, 0, 1) != int(p.fullscreen))
        m_settings.SetInt(KEY_SCREEN_FULLSCREEN, p.fullscreen ? 1 : 0);
    if (m_settings.GetInt(KEY_SCREEN_DISPLAY, -2, -1, 63) != p.display) m_settings.SetInt(KEY_SCREEN_DISPLAY, p.display);
    if (m_settings.Get(KEY_SCREEN_WINDOW) != window) m_settings.Set(KEY_SCREEN_WINDOW, window);
}

void CKaraokeDlg::UpdateSingerScreen() {
    if (!m_singerScreen || !m_singerScreen->IsOpen()) return;
    m_screenUpdateTime = timeGetTime();
    m_singerScreen->Update();
}

void CKaraokeDlg::FillScreenState(screen::ScreenState& s) {
    s.playing = m_bPlaying;
    s.lyrics = m_bPlaying && m_bLyricsLoaded ? &m_lyrics : nullptr;
    s.songNumber = NumberValue(m_playing.number);
    s.positionMs = m_pPlayer ? m_pPlayer->m_positionMs : 0;
    s.lengthMs = m_bPlaying ? SongLengthMs() : 0;
    // The next reservation, with its title from the song's own header.
    const int next = m_queue.Count() > 0 ? NumberValue(m_queue[0]) : -1;
    if (next != m_screenNextNumber) {
        m_screenNextNumber = next;
        m_screenNextTitle.clear();
        const int dir = next >= 0 ? FindSongDir(m_queue[0]) - 1 : -1;  // counted from 1
        songs::SongBookEntry entry;
        if (dir >= 0 && songs::DescribeSong(std::string(m_mpkDirs[dir]), next, entry)) m_screenNextTitle = entry.title;
    }
    s.next.number = next;
    s.next.title = m_screenNextTitle;
    s.next.singer = m_queue.Count() > 0 ? m_queue.At(0).singer : "";
    s.waiting = m_queue.Count();
    s.note = m_note;
    s.background = {ShownBits(), ShownInfo(), ShownSerial(), !m_stillMode};
    // The score as the console's lyric area has it at this moment: the count
    // is the console's, so both screens show the same number.
    s.scoreShown = m_scoreScreen.active;
    s.score = m_scoreScreen.active ? m_scoreScreen.shown : 0;
    s.scoreComment = m_scoreScreen.active && m_scoreScreen.commentShown ? score::ScoreComment(m_scoreScreen.result.score)
                                                                        : "";
    // While phones can join, the same code the console shows, with the
    // address and the room code for those that cannot scan it.
    s.cornerPicture = {};
    s.cornerCaption.clear();
    if (RemoteOn() && m_remote->screenCode.width > 0) {
        const remote::QrPicture& qr = m_remote->screenCode;
        s.cornerPicture = {qr.bits.data(), &qr.info, m_remote->codeSerial, false};
        s.cornerCaption = {m_remote->code.address, "방 번호 " + m_remote->code.roomCode};
    }
    // A song with pictures of its own shows them in place of the background,
    // whole: its words are in them. A picture that could no longer be had
    // leaves the screen bare rather than showing a pointer gone stale.
    if (HasSongPicture()) {
        s.background = {SongPictureBits(), SongPictureInfo(), ShownSerial(), false};
        s.background.whole = true;
        s.background.crisp = SongPictureCrisp();
        s.background.surround = SongPictureSurround();
    }
    s.wordsInPicture = m_bPlaying && m_bKindSong && m_bScreenLyrics;
    if (s.wordsInPicture && !m_bLyricsLoaded) {
        // The title the console's title page shows, for the banner.
        s.songTitle = m_lyrics.m_lines[2];
        if (m_lyrics.m_lines[3][0]) s.songTitle += std::string(" ") + m_lyrics.m_lines[3];
    }
}
