// The karaoke console: the one window of the program. Song-number entry and
// the reservation queue, the transport buttons, the number and volume
// panels, the lyric area and the background, all drawn from the skin.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/MP3Player.h"
#include "audio/Microphone.h"
#include "audio/OneShot.h"
#include "console/ConsoleRemote.h"
#include "console/ReservationQueue.h"
#include "image/imagefile.h"
#include "kinds/SongKind.h"
#include "lyrics/GasLyrics.h"
#include "platform/afxwin.h"
#include "platform/settings.h"
#include "screen/ScreenWindow.h"
#include "score/SingingScore.h"
#include "skin/Background.h"
#include "skin/BmpButton.h"
#include "songs/MpkDirs.h"
#include "songs/SongNumber.h"

// The lyrics draw on the console window through this seam.
class ConsoleLyricsOwner : public LyricsOwner {
public:
    explicit ConsoleLyricsOwner(CWnd* wnd) : m_pWnd(wnd) {}
    HDC GetWindowDC() override { return ::GetWindowDC(m_pWnd->GetSafeHwnd()); }
    void ReleaseDC(HDC hdc) override { ::ReleaseDC(m_pWnd->GetSafeHwnd(), hdc); }

private:
    CWnd* m_pWnd;
};

// Registers dialog template 102 with the window layer (once per process is
// enough; later calls replace it with the same).
void RegisterConsoleTemplate();

class CKaraokeDlg : public CDialog, public CMpkDirs, public CBackground {
public:
    CKaraokeDlg();
    ~CKaraokeDlg() override;

    static constexpr int RESERVE_CAPACITY = ReservationQueue::CAPACITY;
    static constexpr UINT_PTR TIMER_ENTRY = 200;
    static constexpr UINT_PTR TIMER_SONG_END = 300;
    static constexpr UINT_PTR TIMER_STILL = 400;
    static constexpr UINT ENTRY_PERIOD_MS = 500;
    static constexpr UINT SONG_END_PERIOD_MS = 5000;
    // The engine answers Play on its own thread, after it has opened the
    // sound device; a sound server that is slow to answer can take it up to
    // two seconds. Until this long after Play the end-of-song watch does not
    // take a state that is not yet "playing" for the song's end.
    static constexpr DWORD PLAY_ANSWER_GRACE_MS = 3000;
    static constexpr UINT STILL_PERIOD_MS = 10000;
    static constexpr DWORD ENTRY_REVERT_MS = 5000;

    // The idle step: lyric wipe while playing, video frames in video mode.
    void IdleUpdate();
    // Milliseconds until the idle step has something to do by the clock
    // alone: 0 now (a position came that the lyrics have not seen, or a
    // video frame is due), the time to the next video frame, or INFINITE
    // when only a message can bring work (a position report, input, a
    // timer). The loop waits that long for a message.
    DWORD IdleDueIn() const;
    // FALSE when the start-up stopped at a missing file; m_missingFile names it.
    BOOL IsStarted() const { return m_bStarted; }
    const CString& MissingFile() const { return m_missingFile; }

    BOOL DestroyWindow() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    // Entry and queue.
    void InputDigit(int digit);
    void DrawEntry();
    void DrawReserved();
    void DrawDib(CImageFile& image, CDC* dc, int x, int y);
    void DrawVolume();
    // Every way of reserving ends here: the number on the large panel joins
    // the queue at its end or, for a priority reservation, at its front, as
    // long as a song file exists for it; the queue is saved once it is in
    // its new order.
    void ReserveEntry(bool first, const char* singer = nullptr);
    // The queue's rules for any reservation, keypad or phone: ten places and
    // a song file for the number. Nothing is shown but the queue; the caller
    // tells the singer when it was refused.
    enum class Reservation { added, full, noSong };
    Reservation Reserve(const SongNumber& number, bool first, const char* singer);

    // Playback.
    void StartSong(CString mp3Path, CString gasPath);
    void SendVolumeAhead();
    void RunCommand(const char* commandLine);
    void ShowNoLyrics();

    // Handlers.
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDigit0();
    afx_msg void OnDigit1();
    afx_msg void OnDigit2();
    afx_msg void OnDigit3();
    afx_msg void OnDigit4();
    afx_msg void OnDigit5();
    afx_msg void OnDigit6();
    afx_msg void OnDigit7();
    afx_msg void OnDigit8();
    afx_msg void OnDigit9();
    afx_msg void OnVideo();
    afx_msg void OnStill();
    afx_msg void OnFastForward();
    afx_msg void OnHelpButton();
    afx_msg void OnMinimize();
    afx_msg void OnOpen();
    afx_msg void OnPause();
    afx_msg void OnPlay();
    afx_msg void OnPower();
    // The window manager's close (Alt+F4, a taskbar's "close"): the singer
    // means to end the program, as with the power button; Esc and "취소"
    // keep cancelling a reservation.
    afx_msg void OnClose();
    afx_msg void OnReserve();
    afx_msg void OnRewind();
    afx_msg void OnMpkDirs();
    afx_msg void OnStop();
    afx_msg void OnVolumeDown();
    afx_msg void OnVolumeUp();
    afx_msg void OnPaint();
    afx_msg void SaveMpk();
    afx_msg void OnApply();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnOutputLost(WPARAM, LPARAM);
    // A package that cannot play is not handed to the player: one box says
    // which song and what is wrong with it, and once it is closed the queue
    // goes on at once (a posted WM_SONG_SKIPPED) instead of at the next
    // end-of-song watch.
    static constexpr UINT WM_SONG_SKIPPED = WM_APP + 0x50;
    // TRUE when the package is damaged and the box was shown; number names
    // the song (null: a file opened by hand, named by its path alone).
    BOOL RefuseDamagedPackage(const SongNumber* number, const CString& package);
    afx_msg LRESULT OnSongSkipped(WPARAM, LPARAM);
    // A second start of the player asked for this one: it comes to the
    // front, restored if it was minimised.
    static constexpr UINT WM_RAISE_CONSOLE = WM_APP + 0x51;
    afx_msg LRESULT OnRaiseConsole(WPARAM, LPARAM);
    BOOL m_bShowingSongBox = FALSE;
    static constexpr DWORD OUTPUT_LOST_NOTE_MS = 5000;

    // The singer's extra controls (Controls.cpp).
    static constexpr UINT_PTR TIMER_HOLD = 500;      // held seek buttons, and the key/tempo note
    static constexpr UINT HOLD_PERIOD_MS = 250;
    static constexpr int HOLD_TICKS_BEFORE_REPEAT = 2;
    static constexpr int SEEK_STEP_MS = 5000;
    static constexpr DWORD NOTE_SHOW_MS = 1500;
    afx_msg void OnPriorityReserve();
    // "노래찾기": the song finder over the song folders; what it picks is
    // reserved as a keyed number would be.
    afx_msg void OnFindSong();
    // A number chosen elsewhere (the finder) is reserved as a keyed one:
    // through the large panel.
    void ReserveNumber(int number, bool first, const char* singer = nullptr);
    afx_msg void OnInterludeJump();
    afx_msg void OnKeyDown();
    afx_msg void OnKeyUp();
    afx_msg void OnTempoDown();
    afx_msg void OnTempoUp();
    // Moves the playing song (and its lyrics) to ms; nothing while stopped.
    void SeekTo(int ms);
    void SeekBy(int deltaMs);
    // F-keys and arrows of the extra controls; TRUE when consumed.
    BOOL HandleControlKey(UINT key);
    void OnHoldTick();
    void ResetKeyTempo();
    // "키 +2", "템포 1.10": shown over the lyric area for NOTE_SHOW_MS.
    void ShowNote(const char* text, DWORD showMs = NOTE_SHOW_MS);
    void DrawNote();
    void ClearNote();

    CBmpButton m_btnKeyDown, m_btnKeyUp, m_btnTempoDown, m_btnTempoUp, m_btnInterludeJump,
        m_btnPriorityReserve, m_btnFindSong, m_btnSingerScreen;
    int m_key;        // semitones, -6..6
    int m_tempo;      // percent, 80..120
    int m_holdTicks[2];     // rewind, fast-forward: ticks held down
    BOOL m_bHeldSeek[2];    // the held button already sought; its click does not
    char m_note[48];
    DWORD m_noteTime;       // timeGetTime when shown; the note is off when m_note is empty
    DWORD m_playSentTime = 0;  // timeGetTime of the last Play sent to the engine
    DWORD m_noteShowMs;

    // The queue outlives the program: the reservations and the song playing
    // are written to the settings after every change, and come back at the
    // next start with the song that was playing first.
    static constexpr const char* KEY_QUEUE = "queue";            // numbers, oldest first, blank-separated
    static constexpr const char* KEY_QUEUE_PLAYING = "queue.playing";  // the number playing, or empty
    static constexpr const char* KEY_QUEUE_SINGERS = "queue.singers";  // who reserved them (ReservationQueue)
    static constexpr DWORD RESTORED_NOTE_MS = 4000;
    void SaveQueue();
    void RestoreQueue();
    ReservationQueue::Entry m_playing;  // the song playing as it was reserved; blank for none or an opened file
    BOOL m_bQuitting;            // the power button: the song playing is kept, not stopped for good

    // The microphone (Mic.cpp): the voice in the speakers with its volume
    // and echo, and the notes that tell the singer about it.
    static constexpr UINT_PTR TIMER_MIC = 700;  // looks at the microphone's state for its notes
    static constexpr UINT MIC_PERIOD_MS = 250;
    static constexpr DWORD MIC_NOTE_MS = 3000;
    static constexpr DWORD MIC_FIRST_NOTE_MS = 8000;  // the one-time note of the first start
    static constexpr const char* KEY_MIC = "mic";                // "on" or "off": the voice in the speakers
    static constexpr const char* KEY_MIC_DEVICE = "mic.device";  // the capture source, empty for the default
    static constexpr const char* KEY_MIC_VOLUME = "mic.volume";  // 0..10
    static constexpr const char* KEY_MIC_ECHO = "mic.echo";      // 0..5
    static constexpr const char* KEY_SCORE = "score";            // "on" or "off"
    afx_msg void OnMic();
    afx_msg void OnMicVolumeDown();
    afx_msg void OnMicVolumeUp();
    afx_msg void OnEchoDown();
    afx_msg void OnEchoUp();
    // F4, Page Up/Down (the microphone's volume), Home/End (echo); TRUE when consumed.
    BOOL HandleMicKey(UINT key);
    void SetUpMicButtons();
    // Reads the settings and opens the microphone; the first start's note.
    void SetUpMicrophone();
    void ShutDownMicrophone();
    void OnMicTick();
    // The voice in the speakers, on or off, as the button, F4 or the settings ask.
    void SetMonitoring(bool on, bool tell);
    bool Monitoring() const { return m_microphone && m_microphone->Monitoring(); }
    xaudio::Microphone* Mic() const { return m_microphone.get(); }
    CBmpButton m_btnMic, m_btnMicVolumeDown, m_btnMicVolumeUp, m_btnEchoDown, m_btnEchoUp;
    std::unique_ptr<xaudio::Microphone> m_microphone;
    std::unique_ptr<score::SingingScore> m_singingScore;  // while scoring is on; uses m_microphone
    xaudio::Microphone::Status m_micStatusSeen = xaudio::Microphone::Status::off;
    BOOL m_bMicTroubleTold = FALSE;  // a note said the microphone is missing or lost
    BOOL m_bMicHintPending = FALSE;  // the first start's note waits for another note to go
    void ShowMicHint();

    // The score after each song (ScoreScreen.cpp): the voice heard while a
    // song with lyrics plays, scored at its end when it ended by itself,
    // the number counting up in the lyric area with its comment and the
    // fanfare, then the queue goes on. Stop, Play or Open cut it short.
    static constexpr UINT_PTR TIMER_SCORE = 710;
    static constexpr UINT SCORE_TICK_MS = 40;
    static constexpr DWORD SCORE_COUNT_MS = 1500;   // the number counts up from 0
    static constexpr DWORD SCORE_SCREEN_MS = 4600;  // the fanfare's length and a breath: then the next song
    struct ScoreScreen {
        BOOL active = FALSE;
        score::ScoreResult result;
        int shown = 0;           // the number the count has reached
        BOOL commentShown = FALSE;
        DWORD startTime = 0;     // timeGetTime when it appeared
    };
    // The song starts: its voice is listened to when it is to be scored.
    void BeginScoring(const CString& mp3Path, const CString& songFile);
    void BeginKindScoring(const kinds::KindSong& song);
    // The position heard now, from the idle step.
    void ScorePosition(int songMs);
    // The song ended by itself: TRUE when its score is shown, and the queue
    // goes on when the screen ends.
    BOOL ShowScoreOfEndedSong();
    void CancelScoreScreen();
    void OnScoreTick();
    void EndScoreScreen();
    void DrawScoreScreen();
    const ScoreScreen& ScoreOnScreen() const { return m_scoreScreen; }
    // The clock the score places positions by; tests give their own.
    std::function<std::chrono::steady_clock::time_point()> m_scoreClock;
    ScoreScreen m_scoreScreen;
    BOOL m_bScoringSong = FALSE;   // the song playing is listened to
    int m_scoreFedMs = -1;         // the position the score was last given
    std::vector<score::Note> m_songNotes;  // the melody of the song playing, or none
    xaudio::OneShot m_fanfare;
    std::vector<int16_t> m_fanfareSamples;
    long m_fanfareRate = 0;
    BOOL m_bFanfareLoaded = FALSE;
    CFont m_fontScore, m_fontScoreComment;

    // Buttons, in the order the start-up configures them.
    CBmpButton m_btnStop, m_btnPlay, m_btnReserve, m_btnCancel, m_btnOpen, m_btnRewind, m_btnPause,
        m_btnFastForward, m_btnPower, m_btnMinimize;
    CBmpButton m_btnDigit[10];
    CBmpButton m_btnSave, m_btnApply, m_btnHelp, m_btnMpk, m_btnStill, m_btnVideo, m_btnVolumeUp,
        m_btnVolumeDown;

    CImageFile m_lcdBig[11];    // digits 0..9, then the unlit cell
    CImageFile m_lcdSmall[13];  // digits 0..9, unlit, "more than four", "four or fewer"
    CImageFile m_volumeImage;

    CMP3Player* m_pPlayer;
    ReservationQueue m_queue;
    SongNumber m_currentNumber;
    SongNumber m_entry;          // what the large panel shows
    int m_entryDigits;
    DWORD m_lastDigitTime;       // timeGetTime, ms
    BOOL m_bSongLoaded;
    BOOL m_bPlaying;
    BOOL m_bAutoNext;
    BOOL m_bPaused;
    int m_volume;                // 0..100 in steps of 10
    BOOL m_bLyricsLoaded;
    BOOL m_bForceNext;
    CString m_gasPath;
    CString m_mp3Path;
    ConsoleLyricsOwner m_lyricsOwner;
    CGasLyrics m_lyrics;
    CImageFile m_board;
    long m_lyricOffset;
    double m_lyricRateEdit;
    HICON m_hIcon;
    // The user's settings: volume, background mode and window position
    // outlive the run. Other parts of the console add keys of their own.
    platform::Settings m_settings;

    // Where the large panel's cells and the queue's "more" glyph sit.
    static constexpr int ENTRY_X = 235, ENTRY_Y = 471, ENTRY_STEP = 18;
    static constexpr int MORE_X = 407, MORE_Y = 502;

    // Setting keys.
    static constexpr const char* KEY_VOLUME = "volume";          // 0..100, steps of 10
    static constexpr const char* KEY_BACKGROUND = "background";  // "still" or "video"
    static constexpr const char* KEY_WINDOW_X = "window.x";      // screen pixels of the top-left corner
    static constexpr const char* KEY_WINDOW_Y = "window.y";
    static constexpr const char* KEY_SCALE = "scale";            // 1..4: the console's size on the screen, read at start

    // The position the lyrics were last given by the idle step; -1: none.
    int m_idlePositionMs;

    // Lyric delay for outputs that report less latency than they have
    // (Bluetooth, HDMI receivers): the timeline runs this many milliseconds
    // behind the reported position; the sound itself is never delayed. One
    // value per output device, kept in the settings under
    // KEY_LYRIC_DELAY + the device's name; `[` and `]` change it by 10 ms.
    static constexpr const char* KEY_LYRIC_DELAY = "lyric_delay.";
    static constexpr int LYRIC_DELAY_STEP_MS = 10;
    static constexpr int LYRIC_DELAY_LIMIT_MS = 2000;
    int m_lyricDelayMs;
    std::string m_lyricDelayDevice;  // the output the delay belongs to
    void AdjustLyricDelay(int deltaMs);
    // Takes the delay stored for the output now in use, when that changed.
    void LoadLyricDelay();

    // The singer's screen (SingerScreen.cpp): a window of its own for the
    // room, opened and closed with F11, kept in the settings.
    static constexpr const char* KEY_SCREEN_OPEN = "screen.open";              // 1 or 0
    static constexpr const char* KEY_SCREEN_FULLSCREEN = "screen.fullscreen";  // 1 or 0
    static constexpr const char* KEY_SCREEN_DISPLAY = "screen.display";        // monitor, from 0
    static constexpr const char* KEY_SCREEN_WINDOW = "screen.window";          // "x y width height" when not fullscreen
    static constexpr DWORD SCREEN_POLL_MS = 100;
    afx_msg void OnSingerScreen();
    void OpenSingerScreen(const screen::ScreenPlace& place);
    void CloseSingerScreen();
    void RestoreSingerScreen();
    void UpdateSingerScreen();
    // The board's "노래화면" button stays lit while the screen is open.
    void ShowSingerScreenButton();
    void SaveScreenPlace();
    screen::ScreenPlace ScreenPlaceFromSettings() const;
    void FillScreenState(screen::ScreenState& state);
    std::unique_ptr<screen::ScreenWindow> m_singerScreen;
    int m_screenNextNumber = -2;     // the reservation whose title is known
    std::string m_screenNextTitle;
    DWORD m_screenUpdateTime = 0;    // timeGetTime of the screen's last update
    // The web remote (Remote.cpp): "리모컨" serves the phones' page and shows
    // its QR code over the picture; F12 sets the host's PIN. The phones'
    // commands come as WM_REMOTE_COMMAND and go through the handlers of the
    // buttons; the state they see is published after every change.
    static constexpr const char* KEY_REMOTE = "remote";            // "on" or "off"
    static constexpr const char* KEY_REMOTE_PORT = "remote.port";  // 8480; 0: any free port
    static constexpr const char* KEY_REMOTE_BIND = "remote.bind";  // one address, e.g. 127.0.0.1; empty: all
    static constexpr const char* KEY_REMOTE_PIN = "remote.pin";    // the PIN's salted hash (remote/PinHash.h)
    static constexpr const char* KEY_REMOTE_RATE = "remote.rate";  // requests a second per address (20)
    static constexpr UINT WM_REMOTE_COMMAND = WM_APP + 0x60;       // a phone's command waits in the exchange
    static constexpr UINT WM_REMOTE_BOOK = WM_APP + 0x61;          // the phones' song book has been read
    static constexpr UINT_PTR TIMER_REMOTE = 720;                  // the playing position for the phones
    static constexpr UINT REMOTE_PERIOD_MS = 1000;
    static constexpr DWORD REMOTE_NOTE_MS = 4000;
    afx_msg void OnRemote();
    afx_msg void OnRemotePin();
    afx_msg LRESULT OnRemoteCommand(WPARAM, LPARAM);
    afx_msg LRESULT OnRemoteBook(WPARAM, LPARAM);
    // The button, and the server when the settings say "on" (start-up).
    void SetUpRemote();
    // FALSE, with a note, when the server cannot start (the port taken).
    BOOL TurnRemoteOn(BOOL byHand);
    void TurnRemoteOff(BOOL byHand);
    BOOL RemoteOn() const;
    // Ends the server for good (the window goes).
    void ShutDownRemote();
    // The song folders changed: the phones' book is read again.
    void RemoteFoldersChanged();
    // Publishes the state the phones see when it changed since the last time.
    void PublishRemote();
    remote::Outcome ApplyRemoteCommand(const remote::Command& command);
    // The skip a host sends: the song ends and the next reservation starts,
    // as when the end-of-song watch sees a song end.
    void SkipToNext();
    // The QR code with the address and room code, over the picture's corner.
    void DrawOverBackground(CDC& dc) override;
    CBmpButton m_btnRemote;
    std::unique_ptr<ConsoleRemote> m_remote;
    // Songs of the other kinds: MP3+G, karaoke videos, MIDI karaoke
    // (KindPlayback.cpp). The table decides what a number is; the console
    // plays what it opens.
    static constexpr const char* KEY_SOUNDFONT = "soundfont";  // CP949 path of a General MIDI soundfont
    // A song whose words are in its pictures shows its title page this long,
    // then the note "화면 가사".
    static constexpr int TITLE_PAGE_MS = 4000;
    // Half the step of the engine's position reports (hundredths).
    static constexpr int HALF_REPORT_MS = 5;
    // The length of the song loaded, in ms (0 when not known): as a song of
    // another kind was opened, else read once per song from its MP3's
    // header. The singer's screen and the phones show it.
    int SongLengthMs();
    std::string m_lengthPath;  // the MP3 whose length m_lengthMs holds
    int m_lengthMs = 0;
    int m_kindLengthMs = 0;    // a kind song's, as its opening told
    // TRUE with the song the table finds for the number.
    BOOL FindKindSong(const SongNumber& number, kinds::KindSong& song) const;
    // Opens the song and hands its sound to the engine, its pictures to the
    // picture frame and its lyrics (or title page) to the lyric area. FALSE
    // when it cannot be opened: one box names the song and the reason.
    BOOL StartKindSong(const kinds::KindSong& song, const SongNumber* number);
    // The frame goes back to the still or the video.
    void EndKindSong();
    // The idle step's share: the picture and the note follow the position.
    void KindIdle();
    BOOL KindIdleDue() const;
    std::unique_ptr<kinds::SongPicture> m_kindPicture;  // null: none, or not a kind song
    BOOL m_bKindSong = FALSE;
    BOOL m_bScreenLyrics = FALSE;    // the words are in the picture
    int m_screenLyricsShown = -1;    // 0 title page, 1 the note, -1 neither yet
    int m_kindPositionMs = -1;       // the position the picture was last brought to

protected:
    void OnInitDialogSteps();
    // Reads the settings file and applies what it holds over the start-up
    // defaults; a value it cannot use keeps the default.
    void ApplySettings();
    void SaveWindowPosition();

    BOOL m_bStarted;
    BOOL m_bSettingsFailureShown = FALSE;  // once a run: a full disk stays full
    CString m_missingFile;

    DECLARE_MESSAGE_MAP()
};
