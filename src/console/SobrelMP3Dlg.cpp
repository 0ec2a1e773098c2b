// The console's lifetime: construction, start-up, the idle step, timers,
// painting and the background buttons.
#include "console/SobrelMP3Dlg.h"

#include <algorithm>

#include <climits>
#include <filesystem>

#include "console/Layout.h"
#include "console/resource.h"
#include "platform/codepage.h"
#include "platform/starttrace.h"
#include "platform/userfolders.h"

void RegisterConsoleTemplate() {
    static const platform::DialogTemplate kTemplate = console::ConsoleTemplate();
    platform::RegisterDialogTemplate(IDD_SOBRELMP3_DIALOG, kTemplate);
}

CKaraokeDlg::CKaraokeDlg()
    : CDialog(IDD_SOBRELMP3_DIALOG, nullptr),
      m_key(0),
      m_tempo(100),
      m_holdTicks{0, 0},
      m_bHeldSeek{FALSE, FALSE},
      m_note{},
      m_noteTime(0),
      m_noteShowMs(NOTE_SHOW_MS),
      m_playing(ReservationQueue::Entry::Of(SongNumber::Blank())),
      m_bQuitting(FALSE),
      m_pPlayer(nullptr),
      m_currentNumber(SongNumber::Blank()),
      m_entry(SongNumber::Blank()),
      m_entryDigits(0),
      m_lastDigitTime(0),
      m_bSongLoaded(FALSE),
      m_bPlaying(FALSE),
      m_bAutoNext(FALSE),
      m_bPaused(FALSE),
      m_volume(100),
      m_bLyricsLoaded(TRUE),
      m_bForceNext(FALSE),
      m_lyricsOwner(this),
      m_lyricOffset(0),
      m_lyricRateEdit(0.0),
      m_hIcon(nullptr),
      m_idlePositionMs(-1),
      m_lyricDelayMs(0),
      m_bStarted(FALSE) {
    SetBackgroundOwner(this);
}

CKaraokeDlg::~CKaraokeDlg() {
    // A console whose window was never destroyed still owns its player.
    delete m_pPlayer;
    m_pPlayer = nullptr;
}

BEGIN_MESSAGE_MAP(CKaraokeDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_DIGIT0 + 0, OnDigit0)
    ON_BN_CLICKED(IDC_DIGIT0 + 1, OnDigit1)
    ON_BN_CLICKED(IDC_DIGIT0 + 2, OnDigit2)
    ON_BN_CLICKED(IDC_DIGIT0 + 3, OnDigit3)
    ON_BN_CLICKED(IDC_DIGIT0 + 4, OnDigit4)
    ON_BN_CLICKED(IDC_DIGIT0 + 5, OnDigit5)
    ON_BN_CLICKED(IDC_DIGIT0 + 6, OnDigit6)
    ON_BN_CLICKED(IDC_DIGIT0 + 7, OnDigit7)
    ON_BN_CLICKED(IDC_DIGIT0 + 8, OnDigit8)
    ON_BN_CLICKED(IDC_DIGIT0 + 9, OnDigit9)
    ON_BN_CLICKED(IDC_VIDEO, OnVideo)
    ON_BN_CLICKED(IDC_STILL, OnStill)
    ON_BN_CLICKED(IDC_FAST_FORWARD, OnFastForward)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
    ON_BN_CLICKED(IDC_MINIMIZE, OnMinimize)
    ON_BN_CLICKED(IDC_OPEN, OnOpen)
    ON_BN_CLICKED(IDC_PAUSE, OnPause)
    ON_BN_CLICKED(IDC_PLAY, OnPlay)
    ON_BN_CLICKED(IDC_POWER, OnPower)
    ON_BN_CLICKED(IDC_RESERVE, OnReserve)
    ON_BN_CLICKED(IDC_REWIND, OnRewind)
    ON_BN_CLICKED(IDC_MPK_DIRS, OnMpkDirs)
    ON_BN_CLICKED(IDC_STOP, OnStop)
    ON_BN_CLICKED(IDC_VOLUME_DOWN, OnVolumeDown)
    ON_BN_CLICKED(IDC_VOLUME_UP, OnVolumeUp)
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_SAVE, SaveMpk)
    ON_BN_CLICKED(IDC_APPLY, OnApply)
    ON_BN_CLICKED(IDC_CANCEL_RESERVE, OnCancel)
    ON_WM_TIMER()
    ON_MESSAGE(CMP3Player::WM_OUTPUT_LOST, OnOutputLost)
    ON_MESSAGE(WM_SONG_SKIPPED, OnSongSkipped)
    ON_MESSAGE(WM_RAISE_CONSOLE, OnRaiseConsole)
    ON_BN_CLICKED(IDC_PRIORITY_RESERVE, OnPriorityReserve)
    ON_BN_CLICKED(IDC_FIND_SONG, OnFindSong)
    ON_BN_CLICKED(IDC_SINGER_SCREEN, OnSingerScreen)
    ON_BN_CLICKED(IDC_INTERLUDE_JUMP, OnInterludeJump)
    ON_BN_CLICKED(IDC_KEY_DOWN, OnKeyDown)
    ON_BN_CLICKED(IDC_KEY_UP, OnKeyUp)
    ON_BN_CLICKED(IDC_TEMPO_DOWN, OnTempoDown)
    ON_BN_CLICKED(IDC_TEMPO_UP, OnTempoUp)
    ON_BN_CLICKED(IDC_MIC, OnMic)
    ON_BN_CLICKED(IDC_MIC_VOLUME_DOWN, OnMicVolumeDown)
    ON_BN_CLICKED(IDC_MIC_VOLUME_UP, OnMicVolumeUp)
    ON_BN_CLICKED(IDC_ECHO_DOWN, OnEchoDown)
    ON_BN_CLICKED(IDC_ECHO_UP, OnEchoUp)
    ON_BN_CLICKED(IDC_REMOTE, OnRemote)
    ON_MESSAGE(WM_REMOTE_COMMAND, OnRemoteCommand)
    ON_MESSAGE(WM_REMOTE_BOOK, OnRemoteBook)
END_MESSAGE_MAP()

void CKaraokeDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_LYRIC_OFFSET, m_lyricOffset);
    DDX_Text(dx, IDC_LYRIC_RATE, m_lyricRateEdit);
}

BOOL CKaraokeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    try {
        OnInitDialogSteps();
    } catch (CFileException* e) {
        // The framework shows the box; we keep the name so that the program
        // can say which file stopped it.
        m_missingFile = e->m_strFileName;
        throw;
    }
    m_bStarted = TRUE;
    return TRUE;
}

void CKaraokeDlg::OnInitDialogSteps() {
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetWindowPos(nullptr, 0, 0, console::kWindowWidth, console::kWindowHeight, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText("Sobrel Mp3 노래방");

    platform::TraceStart("console window made");
    m_board.Load(console::kBoardFile);

    CBmpButton* buttons[console::kButtonCount] = {
        &m_btnStop,     &m_btnPlay,     &m_btnReserve,  &m_btnCancel,   &m_btnOpen,      &m_btnRewind,
        &m_btnPause,    &m_btnFastForward, &m_btnPower, &m_btnMinimize, &m_btnDigit[0],  &m_btnDigit[1],
        &m_btnDigit[2], &m_btnDigit[3], &m_btnDigit[4], &m_btnDigit[5], &m_btnDigit[6],  &m_btnDigit[7],
        &m_btnDigit[8], &m_btnDigit[9], &m_btnSave,     &m_btnApply,    &m_btnHelp,      &m_btnMpk,
        &m_btnStill,    &m_btnVideo,    &m_btnVolumeUp, &m_btnVolumeDown,
    };
    for (int i = 0; i < console::kButtonCount; ++i) buttons[i]->SubclassDlgItem(console::kButtonPlaces[i].id, this);
    for (CBmpButton* b : buttons) b->SetBackground(&m_board);
    for (int i = 0; i < console::kButtonCount; ++i) buttons[i]->LoadDownImage(console::kButtonPlaces[i].bitmap);
    for (int i = 0; i < console::kButtonCount; ++i) {
        const console::ButtonPlace& p = console::kButtonPlaces[i];
        buttons[i]->MoveWindow(p.x, p.y, p.width, p.height, TRUE);
    }
    CBmpButton* extras[console::kExtraButtonCount] = {
        &m_btnKeyDown, &m_btnKeyUp, &m_btnTempoDown, &m_btnTempoUp, &m_btnInterludeJump, &m_btnPriorityReserve,
        &m_btnFindSong, &m_btnSingerScreen,
    };
    for (int i = 0; i < console::kExtraButtonCount; ++i) {
        const console::ButtonPlace& p = console::kExtraButtonPlaces[i];
        extras[i]->SubclassDlgItem(p.id, this);
        extras[i]->SetBackground(&m_board);
        extras[i]->LoadDownImage(p.bitmap);
        extras[i]->MoveWindow(p.x, p.y, p.width, p.height, TRUE);
    }
    SetUpMicButtons();
    m_btnStill.SetMode(1);
    m_btnVideo.SetMode(1);
    m_btnSingerScreen.SetMode(1);
    for (const console::EditPlace& e : console::kEditPlaces)
        if (CWnd* edit = GetDlgItem(e.id)) edit->MoveWindow(e.x, e.y, e.width, e.height, TRUE);

    for (int i = 0; i < 11; ++i) m_lcdBig[i].Load(console::kLcdBigFiles[i]);
    for (int i = 0; i < 13; ++i) m_lcdSmall[i].Load(console::kLcdSmallFiles[i]);
    m_volumeImage.Load(console::kVolumeFile);

    platform::TraceStart("skin loaded");
    LoadRandomStill();
    platform::TraceStart("still loaded");
    OpenVideo();
    platform::TraceStart("video opened");

    m_pPlayer = new CMP3Player(m_hWnd, AfxGetResourceHandle());
    m_pPlayer->m_player.SendCommand44("/dev/dsound/0");

    platform::TraceStart("player made");
    m_lyrics.Init(&m_lyricsOwner, console::kLyricArea, m_board.m_bits, m_board.m_info);

    LoadMpkDirs();

    m_bSongLoaded = FALSE;
    m_bPlaying = FALSE;
    m_bAutoNext = FALSE;
    m_bPaused = FALSE;
    m_bForceNext = FALSE;
    m_bLyricsLoaded = TRUE;
    m_stillMode = 1;
    m_btnStill.m_bLatched = TRUE;
    m_btnStill.Invalidate(FALSE);
    m_volume = 100;
    m_entry = SongNumber::Blank();
    m_currentNumber = SongNumber::Blank();
    m_entryDigits = 0;
    m_lastDigitTime = 0;

    SetTimer(TIMER_ENTRY, ENTRY_PERIOD_MS);
    SetTimer(TIMER_SONG_END, SONG_END_PERIOD_MS);
    SetTimer(TIMER_STILL, STILL_PERIOD_MS);
    SetTimer(TIMER_HOLD, HOLD_PERIOD_MS);

    m_queue.Clear();

    ApplySettings();
    RestoreQueue();
    RestoreSingerScreen();
    SetUpMicrophone();
    SetUpRemote();
    platform::TraceStart("console ready");
}

void CKaraokeDlg::ApplySettings() {
    m_settings = platform::Settings(platform::ConfigFile(platform::kSettingsFileName));
    m_settings.Load();
    // Settings are written at every change; the first one that cannot be
    // saved is told, the rest of the run goes on with the values in use.
    m_settings.SetWriteFailureHandler([this](const std::string& path, int) {
        if (m_bSettingsFailureShown) return;
        m_bSettingsFailureShown = TRUE;
        CString text;
        std::error_code e;
        const std::filesystem::path full = std::filesystem::absolute(path, e);
        text.Format("설정을 저장할 수 없습니다.\n%s\n이전 설정 화일은 그대로 남아 있습니다.",
                    platform::Utf8ToCp949(e ? path : full.string()).c_str());
        MessageBox(text, nullptr, MB_OK | MB_ICONWARNING);
    });
    const int volume = m_settings.GetInt(KEY_VOLUME, m_volume, 0, 100);
    if (volume % 10 == 0) m_volume = volume;
    // The video is shown only when it opened; a missing one leaves the
    // stills, without the box the button gives.
    if (m_settings.Get(KEY_BACKGROUND) == "video" && m_videoOpen) {
        m_stillMode = 0;
        m_btnVideo.m_bLatched = TRUE;
        m_btnVideo.Invalidate(FALSE);
        m_btnStill.m_bLatched = FALSE;
        m_btnStill.Invalidate(FALSE);
    }
    if (m_settings.Has(KEY_WINDOW_X) && m_settings.Has(KEY_WINDOW_Y)) {
        const int x = m_settings.GetInt(KEY_WINDOW_X, 0, -100000, 100000);
        const int y = m_settings.GetInt(KEY_WINDOW_Y, 0, -100000, 100000);
        // A position saved on a larger or another screen must not put the
        // window where it cannot be seen or dragged back: a good part of the
        // board has to stay on the desktop.
        const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
        const int keep = 100;
        if (x + console::kWindowWidth >= keep && y >= 0 && x <= screenW - keep && y <= screenH - keep)
            SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

void CKaraokeDlg::SaveWindowPosition() {
    if (!m_bStarted || !GetSafeHwnd() || IsIconic()) return;
    RECT r;
    GetWindowRect(&r);
    if (m_settings.GetInt(KEY_WINDOW_X, INT_MIN, INT_MIN, INT_MAX) == r.left &&
        m_settings.GetInt(KEY_WINDOW_Y, INT_MIN, INT_MIN, INT_MAX) == r.top)
        return;
    m_settings.SetInt(KEY_WINDOW_X, r.left);
    m_settings.SetInt(KEY_WINDOW_Y, r.top);
}

BOOL CKaraokeDlg::DestroyWindow() {
    // Where the singer left the window is where it comes back next time;
    // no box on the way out if that cannot be saved.
    m_settings.SetWriteFailureHandler(nullptr);
    ShutDownRemote();
    SaveWindowPosition();
    SaveScreenPlace();
    if (m_singerScreen) m_singerScreen->Close();
    ShutDownMicrophone();
    if (m_pPlayer) {
        m_pPlayer->m_player.Stop();
        delete m_pPlayer;
        m_pPlayer = nullptr;
    }
    return CDialog::DestroyWindow();
}

void CKaraokeDlg::IdleUpdate() {
    if (m_pPlayer && m_pPlayer->m_state == 1 && m_bLyricsLoaded) {
        if (m_idlePositionMs < 0) LoadLyricDelay();  // a song (re)starts: its output may be another
        m_idlePositionMs = m_pPlayer->m_positionMs;
        m_lyrics.Update(std::max(0, m_pPlayer->m_positionMs - m_lyricDelayMs));
        ScorePosition(std::max(0, m_pPlayer->m_positionMs - m_lyricDelayMs));
        platform::TraceWipe(m_pPlayer->m_positionMs);
    } else {
        m_idlePositionMs = -1;
    }
    KindIdle();
    IdleBackground();
    UpdateSingerScreen();
}

DWORD CKaraokeDlg::IdleDueIn() const {
    // The wipe moves only with the position, and each report arrives as a
    // message (every 10 ms while playing), so a report not yet shown is due
    // now and otherwise the next one will wake the loop.
    if (m_pPlayer && m_pPlayer->m_state == 1 && m_bLyricsLoaded && m_pPlayer->m_positionMs != m_idlePositionMs)
        return 0;
    if (KindIdleDue()) return 0;
    // The singer's screen follows what the console shows (queue, notes) at
    // this pace when nothing else wakes the loop.
    DWORD screen = INFINITE;
    if (m_singerScreen && m_singerScreen->IsOpen()) {
        const DWORD since = timeGetTime() - m_screenUpdateTime;
        screen = since >= SCREEN_POLL_MS ? 0 : SCREEN_POLL_MS - since;
    }
    if (m_stillMode) return screen;
    const DWORD since = timeGetTime() - m_lastFrameTime;
    return std::min(screen, since >= FRAME_SPACING_MS ? 0 : FRAME_SPACING_MS - since);
}

void CKaraokeDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_ENTRY:
        if (DWORD(timeGetTime() - m_lastDigitTime) > ENTRY_REVERT_MS) {
            m_entry = m_currentNumber;
            DrawEntry();
        }
        break;
    case TIMER_SONG_END:
        // While a failure box is up the queue waits for it to be read, and a
        // Play the engine may not have answered yet is not an end.
        if (m_bAutoNext && !m_bPaused && m_pPlayer && m_pPlayer->m_state != 1 && m_pPlayer->m_state != 2 &&
            !m_pPlayer->IsShowingFailure() && !m_bShowingSongBox &&
            DWORD(timeGetTime() - m_playSentTime) >= PLAY_ANSWER_GRACE_MS) {
            OnStop();
            // A song sung is scored first; the screen takes the queue on.
            if (ShowScoreOfEndedSong()) break;
            if (m_queue.Count() > 0) {
                m_bForceNext = TRUE;
                OnPlay();
                m_bAutoNext = TRUE;
            }
        }
        break;
    case TIMER_STILL:
        LoadRandomStill();
        DrawBackground();
        break;
    case TIMER_HOLD:
        OnHoldTick();
        break;
    case TIMER_MIC:
        OnMicTick();
        break;
    case TIMER_SCORE:
        OnScoreTick();
        break;
    case TIMER_REMOTE:
        PublishRemote();
        break;
    default:
        break;
    }
    CDialog::OnTimer(id);
}

LRESULT CKaraokeDlg::OnRaiseConsole(WPARAM, LPARAM) {
    if (IsIconic()) ShowWindow(SW_RESTORE);
    ::BringWindowToTop(m_hWnd);
    return 0;
}

BOOL CKaraokeDlg::OnEraseBkgnd(CDC* dc) {
    if (m_board.m_bits && m_board.m_info)
        StretchDIBits(*dc, 0, 0, m_board.m_width, m_board.m_height, 0, 0, m_board.m_width, m_board.m_height,
                      m_board.m_bits, m_board.m_info, DIB_RGB_COLORS, SRCCOPY);
    return TRUE;
}

LRESULT CKaraokeDlg::OnNcHitTest(CPoint) { return HTCAPTION; }

void CKaraokeDlg::OnPaint() {
    CPaintDC dc(this);
    DrawVolume();
    DrawEntry();
    DrawReserved();
    DrawBackground();
    // The board erase wiped the lyric area; the lyrics keep what it showed,
    // the no-lyrics note included while it is there.
    m_lyrics.Repaint();
}

void CKaraokeDlg::OnVideo() {
    if (!m_videoOpen) {
        OpenVideo();
        if (!m_videoOpen) {
            MessageBox(VIDEO_MISSING_TEXT, AfxGetApp() ? AfxGetApp()->m_pszAppName : platform::AppName(), MB_OK);
            return;
        }
    }
    m_stillMode = 0;
    m_btnVideo.m_bLatched = TRUE;
    m_btnVideo.Invalidate(FALSE);
    m_btnStill.m_bLatched = FALSE;
    m_btnStill.Invalidate(FALSE);
    DrawBackground();
    m_settings.Set(KEY_BACKGROUND, "video");
}

void CKaraokeDlg::OnStill() {
    m_stillMode = 1;
    m_btnVideo.m_bLatched = FALSE;
    m_btnVideo.Invalidate(FALSE);
    m_btnStill.m_bLatched = TRUE;
    m_btnStill.Invalidate(FALSE);
    DrawBackground();
    m_settings.Set(KEY_BACKGROUND, "still");
}
