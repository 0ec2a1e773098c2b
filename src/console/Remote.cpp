// The console's share of the web remote: "리모컨" turns the server on and
// off (the settings remember which), F12 sets the host's PIN, the phones'
// commands are applied here on the console's thread through the handlers of
// the buttons, and the state the phones see is published after every change.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/Layout.h"
#include "console/RemotePinDlg.h"
#include "console/SobrelMP3Dlg.h"
#include "platform/codepage.h"
#include "remote/CommandExchange.h"
#include "remote/PinHash.h"
#include "songs/SongBook.h"

namespace {

constexpr int kDefaultPort = 8480;
// A phone's command waits this long for the console to take it; a console
// busy longer (a song being unpacked on a slow disk) answers "unavailable",
// and the phone may try again: nothing was applied.
constexpr auto kAnswerTimeout = std::chrono::seconds(3);
constexpr const char* kPage = "data\\remote.html";

// The code's panel: at the top right of the picture, clear of the lyric
// area below it, a white card with the code and two caption lines.
constexpr int kPictureWidth = 396;  // the stills' and the video's frames
constexpr int kPanelInset = 6;      // from the picture's edges
constexpr int kCodeSideMax = 140;   // pixels, quiet zone included
constexpr int kCaptionHeight = 15;  // a line
constexpr int kCaptionFont = 13;
constexpr int kCaptionPad = 4;

int NumberValue(const SongNumber& n) {
    int v = 0;
    for (int k = 1; k <= 4; ++k) {
        if (n[k] < 0 || n[k] > 9) return -1;
        v = v * 10 + n[k];
    }
    return v;
}

SongNumber NumberOf(int v) { return SongNumber::Of(v / 1000, v / 100 % 10, v / 10 % 10, v % 10); }

// The kind of a song as the phones list it: the name the song book gives
// it ("MPK", "MP3", or the song-kind table's name: MP3+G, 영상, MIDI).
std::string SongKind(const songs::SongBookEntry& entry) {
    if (!entry.kind.empty()) return entry.kind;
    return entry.package ? "MPK" : "MP3";
}

std::shared_ptr<const std::vector<remote::Song>> MakeBook(const std::vector<std::string>& folders) {
    auto book = std::make_shared<std::vector<remote::Song>>();
    for (const songs::SongBookEntry& e : songs::ListSongs(folders)) {
        // A package that cannot play is not offered: a phone is told there is
        // no such song instead of a box appearing on the console later.
        if (e.damage != songs::MpkDamage::none) continue;
        book->push_back({e.number, e.title, e.artist, SongKind(e)});
    }
    return book;
}

// The address the console shows: the one bound, else one on a home network
// (192.168/16, then 10/8, then 172.16/12) before any other, since a phone
// on the room's Wi-Fi reaches those.
std::string PickAddress(const std::vector<std::string>& addresses) {
    auto rank = [](const std::string& a) {
        if (a.rfind("192.168.", 0) == 0) return 0;
        if (a.rfind("10.", 0) == 0) return 1;
        unsigned second = 0;
        if (a.rfind("172.", 0) == 0 && std::sscanf(a.c_str() + 4, "%u", &second) == 1 && second >= 16 && second <= 31)
            return 2;
        if (a.rfind("127.", 0) == 0) return 4;
        return 3;
    };
    std::string best;
    int bestRank = 5;
    for (const std::string& a : addresses)
        if (rank(a) < bestRank) {
            best = a;
            bestRank = rank(a);
        }
    return best.empty() ? "127.0.0.1" : best;
}

// Whether another program holds the port: the server's reason does not say
// why a bind failed, so it is tried once more here.
bool PortTaken(const std::string& bind, int port) {
    if (port <= 0) return false;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (bind.empty() || inet_pton(AF_INET, bind.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    close(fd);
    return taken;
}

}  // namespace

// --- ConsoleRemote ---------------------------------------------------------------

ConsoleRemote::ConsoleRemote(HWND console, UINT commandMessage, UINT bookMessage)
    : m_console(console), m_bookMessage(bookMessage) {
    m_exchange = std::make_unique<remote::CommandExchange>(
        [console, commandMessage] { PostMessageA(console, commandMessage, 0, 0); }, kAnswerTimeout);
    m_server = std::make_unique<remote::RemoteServer>(m_exchange->Sink());
    remote::CommandExchange* exchange = m_exchange.get();
    m_server->SetOnStop([exchange] { exchange->Close(); });
    font.CreateFont(kCaptionFont, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "굴림");
}

ConsoleRemote::~ConsoleRemote() {
    JoinReader();
    m_server->Stop();
    if (panel.GetSafeHdc()) panel.DeleteDC();  // before the bitmap and font it holds
    panelBitmap.DeleteObject();
    font.DeleteObject();
}

void ConsoleRemote::MakePanel(CWnd* window) {
    const remote::QrMatrix matrix = remote::EncodeQr(code.url);
    const remote::QrPicture qr = remote::RenderQr(matrix, remote::QrScaleFor(matrix, kCodeSideMax));
    screenCode = matrix.size > 0 ? remote::RenderQr(matrix, 1) : remote::QrPicture();
    ++codeSerial;
    code.width = code.height = 0;
    if (qr.width <= 0) return;
    // A new start's panel replaces the last one (the context goes first:
    // it holds the bitmap).
    if (panel.GetSafeHdc()) panel.DeleteDC();
    panelBitmap.DeleteObject();
    CWindowDC screen(window);
    panel.CreateCompatibleDC(&screen);
    panel.SelectObject(&font);
    panel.SetBkMode(TRANSPARENT);
    panel.SetTextColor(RGB(0, 0, 0));
    const std::string room = "방 번호 " + code.roomCode;
    const int textWidth = std::max<int>(panel.GetTextExtent(code.address.c_str(), int(code.address.size())).cx,
                                        panel.GetTextExtent(room.c_str(), int(room.size())).cx);
    const int width = std::max(qr.width, textWidth + 2 * kCaptionPad);
    const int height = qr.height + 2 * kCaptionHeight + kCaptionPad;
    panelBitmap.CreateCompatibleBitmap(&screen, width, height);
    panel.SelectObject(&panelBitmap);
    panel.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    StretchDIBits(panel, (width - qr.width) / 2, 0, qr.width, qr.height, 0, 0, qr.width, qr.height, qr.bits.data(),
                  &qr.info, DIB_RGB_COLORS, SRCCOPY);
    // The quiet zone's white is room enough above the first line.
    CRect line(0, qr.height - 2, width, qr.height - 2 + kCaptionHeight);
    panel.DrawText(code.address.c_str(), -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    line.top += kCaptionHeight;
    line.bottom += kCaptionHeight;
    panel.DrawText(room.c_str(), -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    code.width = width;
    code.height = height;
}

void ConsoleRemote::JoinReader() {
    if (m_reader.joinable()) m_reader.join();
}

void ConsoleRemote::ReadBook(std::vector<std::string> folders) {
    JoinReader();
    remote::RemoteServer* server = m_server.get();
    m_reader = std::thread([this, server, folders = std::move(folders)] {
        std::shared_ptr<const std::vector<remote::Song>> book = MakeBook(folders);
        server->PrepareBook(book);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_readBook = std::move(book);
        }
        PostMessageA(m_console, m_bookMessage, 0, 0);
    });
}

std::shared_ptr<const std::vector<remote::Song>> ConsoleRemote::TakeReadBook() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_readBook);
}

std::string ConsoleRemote::TitleOf(int number) const {
    if (!book) return std::string();
    const auto it = std::lower_bound(book->begin(), book->end(), number,
                                     [](const remote::Song& s, int n) { return s.number < n; });
    return it != book->end() && it->number == number ? it->title : std::string();
}

// --- the console's handlers ------------------------------------------------------

void CKaraokeDlg::SetUpRemote() {
    const console::ButtonPlace& p = console::kRemoteButtonPlace;
    m_btnRemote.SubclassDlgItem(p.id, this);
    m_btnRemote.SetBackground(&m_board);
    m_btnRemote.LoadDownImage(p.bitmap);
    m_btnRemote.MoveWindow(p.x, p.y, p.width, p.height, TRUE);
    m_btnRemote.SetMode(1);

    // A PIN written into the settings by hand is kept as its hash from now on.
    const std::string pin = m_settings.Get(KEY_REMOTE_PIN);
    if (remote::ValidPin(pin)) {
        const std::string stored = remote::HashPin(pin);
        if (!stored.empty()) m_settings.Set(KEY_REMOTE_PIN, stored);
    } else if (!pin.empty() && !remote::IsPinHash(pin)) {
        std::fprintf(stderr,
                     "sobrelmp3: %s is neither a PIN of 4 to 8 digits nor one kept by the player; the remote has no "
                     "host PIN until one is set with F12\n",
                     KEY_REMOTE_PIN);
    }
    if (m_settings.Get(KEY_REMOTE) == "on") TurnRemoteOn(FALSE);
}

BOOL CKaraokeDlg::RemoteOn() const { return m_remote && m_remote->Server().Running(); }

BOOL CKaraokeDlg::TurnRemoteOn(BOOL byHand) {
    if (RemoteOn()) return TRUE;
    if (!m_remote) m_remote = std::make_unique<ConsoleRemote>(m_hWnd, WM_REMOTE_COMMAND, WM_REMOTE_BOOK);
    remote::Options options;
    options.bind = m_settings.Get(KEY_REMOTE_BIND);
    options.port = m_settings.GetInt(KEY_REMOTE_PORT, kDefaultPort, 0, 65535);
    const std::string pin = m_settings.Get(KEY_REMOTE_PIN);
    options.pin = remote::IsPinHash(pin) ? pin : std::string();
    options.pagePath = platform::NativePath(kPage);
    // A room whose phones share one address (a guest network behind one
    // router) may need more than the default.
    options.requestsPerSecond = m_settings.GetInt(KEY_REMOTE_RATE, 20, 1, 1000);
    remote::RemoteServer& server = m_remote->Server();
    std::string error;
    if (!server.Start(options, &error)) {
        std::fprintf(stderr, "sobrelmp3: the web remote cannot start: %s\n", error.c_str());
        char text[64];
        if (PortTaken(options.bind, options.port))
            std::snprintf(text, sizeof text, "리모컨: 포트 %d 사용 중", options.port);
        else
            std::snprintf(text, sizeof text, "리모컨을 켤 수 없습니다");
        ShowNote(text, REMOTE_NOTE_MS);
        m_btnRemote.m_bLatched = FALSE;
        m_btnRemote.Invalidate(FALSE);
        return FALSE;
    }
    m_remote->Exchange().Reopen();

    ConsoleRemote::Code& code = m_remote->code;
    const std::string address = PickAddress(server.Addresses());
    code.url = server.JoinUrl(address);
    code.address = address + ":" + std::to_string(server.Port());
    code.roomCode = server.RoomCode();
    m_remote->MakePanel(this);

    m_remote->publishedState.clear();
    PublishRemote();
    std::vector<std::string> folders;
    for (int i = 0; i < m_mpkDirCount; ++i) folders.push_back(m_mpkDirs[i].str());
    m_remote->ReadBook(std::move(folders));
    SetTimer(TIMER_REMOTE, REMOTE_PERIOD_MS);
    m_btnRemote.m_bLatched = TRUE;
    m_btnRemote.Invalidate(FALSE);
    DrawBackground();  // the code comes over the picture
    UpdateSingerScreen();  // and into the room's screen's corner
    if (byHand) ShowNote("리모컨 켜짐", REMOTE_NOTE_MS);
    return TRUE;
}

void CKaraokeDlg::TurnRemoteOff(BOOL byHand) {
    KillTimer(TIMER_REMOTE);
    if (m_remote) m_remote->Server().Stop();
    m_btnRemote.m_bLatched = FALSE;
    m_btnRemote.Invalidate(FALSE);
    DrawBackground();  // the picture without the code
    UpdateSingerScreen();
    if (byHand) ShowNote("리모컨 꺼짐", REMOTE_NOTE_MS);
}

void CKaraokeDlg::ShutDownRemote() {
    if (!m_remote) return;
    if (GetSafeHwnd()) KillTimer(TIMER_REMOTE);
    m_remote.reset();
}

void CKaraokeDlg::OnRemote() {
    if (RemoteOn()) {
        TurnRemoteOff(TRUE);
        m_settings.Set(KEY_REMOTE, "off");
        return;
    }
    // The first time, the host sets the PIN that the phones' host calls
    // need; without one the guests' side works all the same.
    if (!remote::IsPinHash(m_settings.Get(KEY_REMOTE_PIN))) OnRemotePin();
    if (TurnRemoteOn(TRUE)) m_settings.Set(KEY_REMOTE, "on");
}

void CKaraokeDlg::OnRemotePin() {
    const bool had = remote::IsPinHash(m_settings.Get(KEY_REMOTE_PIN));
    CRemotePinDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    const std::string stored = remote::HashPin(dialog.Pin());
    if (stored.empty()) {
        ShowNote("비밀번호를 정하지 못했습니다", REMOTE_NOTE_MS);
        return;
    }
    m_settings.Set(KEY_REMOTE_PIN, stored);
    if (RemoteOn()) m_remote->Server().SetPin(stored);
    ShowNote(had ? "리모컨 비밀번호 바뀜" : "리모컨 비밀번호 정함", REMOTE_NOTE_MS);
}

void CKaraokeDlg::RemoteFoldersChanged() {
    if (!RemoteOn()) return;
    std::vector<std::string> folders;
    for (int i = 0; i < m_mpkDirCount; ++i) folders.push_back(m_mpkDirs[i].str());
    m_remote->ReadBook(std::move(folders));
}

LRESULT CKaraokeDlg::OnRemoteCommand(WPARAM, LPARAM) {
    if (!m_remote) return 0;
    m_remote->Exchange().Serve([this](const remote::Command& c) { return ApplyRemoteCommand(c); });
    return 0;
}

LRESULT CKaraokeDlg::OnRemoteBook(WPARAM, LPARAM) {
    if (!m_remote) return 0;
    if (std::shared_ptr<const std::vector<remote::Song>> book = m_remote->TakeReadBook()) {
        m_remote->book = std::move(book);
        PublishRemote();
    }
    return 0;
}

remote::Outcome CKaraokeDlg::ApplyRemoteCommand(const remote::Command& c) {
    switch (c.kind) {
    case remote::Command::Kind::Reserve:
        if (c.number < 0 || c.number > 9999) return remote::Outcome::NoSuchSong;
        // The keypad's rules, without its box: the phone is told instead.
        switch (Reserve(NumberOf(c.number), c.front, c.singer.c_str())) {
        case Reservation::added: return remote::Outcome::Accepted;
        case Reservation::full: return remote::Outcome::QueueFull;
        case Reservation::noSong: return remote::Outcome::NoSuchSong;
        }
        return remote::Outcome::Unavailable;
    case remote::Command::Kind::Remove: {
        if (c.position < 0 || c.position >= m_queue.Count()) return remote::Outcome::Changed;
        const ReservationQueue::Entry& e = m_queue.At(c.position);
        if (c.number >= 0 && NumberValue(e.number) != c.number) return remote::Outcome::Changed;
        // The name as the queue keeps it (cut to its length) is what a guest's
        // own reservation carries.
        if (!c.anySinger &&
            (c.singer.empty() || std::strcmp(e.singer, ReservationQueue::Entry::Of(e.number, c.singer.c_str()).singer) != 0))
            return remote::Outcome::NotYours;
        m_queue.RemoveAt(c.position);
        DrawReserved();
        SaveQueue();
        return remote::Outcome::Accepted;
    }
    case remote::Command::Kind::Control:
        // While a box or dialog is up the transport waits for it: a song
        // started under a box that is about to start one would play twice.
        if (!IsWindowEnabled() || m_bShowingSongBox || (m_pPlayer && m_pPlayer->IsShowingFailure()))
            return remote::Outcome::Unavailable;
        switch (c.action) {
        case remote::Action::Stop: OnStop(); break;
        case remote::Action::Skip: SkipToNext(); break;
        case remote::Action::VolumeUp: OnVolumeUp(); break;
        case remote::Action::VolumeDown: OnVolumeDown(); break;
        case remote::Action::KeyUp: OnKeyUp(); break;
        case remote::Action::KeyDown: OnKeyDown(); break;
        case remote::Action::TempoUp: OnTempoUp(); break;
        case remote::Action::TempoDown: OnTempoDown(); break;
        }
        PublishRemote();
        return remote::Outcome::Accepted;
    }
    return remote::Outcome::Unavailable;
}

void CKaraokeDlg::SkipToNext() {
    OnStop();
    if (m_queue.Count() == 0) return;
    m_bPaused = FALSE;  // a paused song is over too: the next one starts playing
    m_bForceNext = TRUE;
    OnPlay();
    m_bAutoNext = TRUE;
}

void CKaraokeDlg::PublishRemote() {
    if (!RemoteOn()) return;
    remote::Snapshot s;
    s.songs = m_remote->book;
    s.capacity = RESERVE_CAPACITY;
    // The few words that change what a phone sees.
    std::string state = std::to_string(reinterpret_cast<uintptr_t>(s.songs.get()));
    for (int i = 0; i < m_queue.Count(); ++i) {
        const int number = std::max(0, NumberValue(m_queue[i]));
        s.queue.push_back({number, m_remote->TitleOf(number), m_queue.At(i).singer});
        state += " " + std::to_string(number) + "=" + m_queue.At(i).singer;
    }
    if (m_bPlaying && m_pPlayer) {
        // As it was reserved; a file opened by hand shows the number in its
        // lyrics, if any.
        int number = NumberValue(m_playing.number);
        if (number < 0) number = NumberValue(m_currentNumber);
        s.playing.number = number;
        s.playing.title = number >= 0 ? m_remote->TitleOf(number) : std::string();
        s.playing.singer = m_playing.singer;
        s.playing.positionMs = std::max(0, m_pPlayer->m_positionMs);
        s.playing.paused = m_bPaused != FALSE;
        s.playing.lengthMs = SongLengthMs();
        state += " | " + std::to_string(number) + "=" + m_playing.singer + " " + std::to_string(s.playing.positionMs / 1000) +
                 (s.playing.paused ? " paused" : "");
    }
    if (state == m_remote->publishedState) return;
    m_remote->publishedState = state;
    m_remote->Server().Publish(std::move(s));
}

void CKaraokeDlg::DrawOverBackground(CDC& dc) {
    if (!RemoteOn() || m_remote->code.width <= 0) return;
    const ConsoleRemote::Code& code = m_remote->code;
    dc.BitBlt(BACKGROUND_X + kPictureWidth - kPanelInset - code.width, BACKGROUND_Y + kPanelInset, code.width,
              code.height, &m_remote->panel, 0, 0, SRCCOPY);
}
