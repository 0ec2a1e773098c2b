// The web remote in the headless console, with its server on a loopback
// port: phones' reservations go through the console's queue and panel,
// refusals come back as reasons and never as boxes, the host's controls run
// the buttons' handlers, "리모컨" and the settings turn it on and off, and
// the PIN is kept only as its hash.
//
// A phone's request runs on a thread of its own while this thread turns
// the console's loop until the answer is in: the console applies it when
// it takes the posted message, as in the player, and the outcome does not
// depend on how long anything takes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/Layout.h"
#include "console/RemotePinDlg.h"
#include "console_driver.h"
#include "platform/codepage.h"
#include "platform/headless/headless.h"
#include "remote/PinHash.h"
#include "remote/QrCode.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;
using nlohmann::json;

namespace {

CKaraokeApp gApp;

// Sources here are UTF-8, as the phones speak; the console keeps CP949.
std::string Cp(const std::string& utf8) { return platform::Utf8ToCp949(utf8); }

// 0042 and 0005: one-second tones with lyrics; 0007 without; 0300 a
// 50-second song; 0500 a damaged (empty) package.
struct Folder {
    fs::path root;
    Folder() {
        root = fs::temp_directory_path() / ("remote_console_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        const fs::path audio = fs::path(SOBREL_TEST_DATA) / "audio";
        const fs::path lyrics = fs::path(SOBREL_TEST_DATA) / "lyrics";
        fs::create_directories(root / "songs");
        fs::create_directories(root / "temp");
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        for (const char* n : {"0042", "0005", "0007"})
            fs::copy_file(audio / "tone440_mono_1s.mp3", root / "songs" / (std::string("ZZ_") + n + ".mp3"));
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0042.gas");
        fs::copy_file(lyrics / "spring.gas", root / "songs" / "ZZ_0005.gas");
        fs::copy_file(runtime / "mpk" / "ZZ_0002.mp3", root / "songs" / "ZZ_0300.mp3");
        std::ofstream(root / "songs" / "ZZ_0500.mpk", std::ios::binary);
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
    }
    ~Folder() { fs::remove_all(root); }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

constexpr const char* kPin = "4321";

struct Answer {
    int status = 0;  // 0: no answer (the connection failed)
    json body;
};

class RemoteTest : public ::testing::Test, public ConsoleDriver {
protected:
    RemoteTest() : ConsoleDriver(gApp) {}

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(TheFolder().root);
        fs::remove(Settings());
    }
    void TearDown() override { CloseConsole(); }

    static fs::path Settings() { return TheFolder().root / "settings.conf"; }
    // A first run's settings with the remote on a free loopback port; pin,
    // when given, stored as the console stores it (few iterations: quick).
    static void WriteSettings(const std::string& more, const char* pin = kPin) {
        std::ofstream out(Settings(), std::ios::binary);
        // The tests' phones ask as fast as the machine goes; the limit per
        // address has tests of its own (tests/remote).
        out << "remote.port = 0\nremote.bind = 127.0.0.1\nremote.rate = 1000\n";
        if (pin) out << "remote.pin = " << remote::HashPin(pin, std::string(32, '7'), 10) << "\n";
        out << more;
    }
    void Open() {
        OpenConsole();
        ASSERT_TRUE(dlg->IsStarted());
    }
    void TurnOn() {
        Click(IDC_REMOTE);
        ASSERT_TRUE(dlg->RemoteOn());
    }
    remote::RemoteServer& Server() { return dlg->m_remote->Server(); }

    // A phone's request, answered while the console's loop turns here.
    Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
                const char* pin = nullptr) {
        const int port = Server().Port();
        const std::string key = Server().Key();
        auto pending = std::async(std::launch::async, [=] {
            httplib::Client phone("127.0.0.1", port);
            phone.set_read_timeout(30, 0);
            httplib::Headers headers{{"X-Sobrel-Key", key}};
            if (pin) headers.emplace("X-Sobrel-Pin", pin);
            httplib::Result r = method == "GET"      ? phone.Get(path, headers)
                                : method == "DELETE" ? phone.Delete(path, headers)
                                                     : phone.Post(path, headers, body, "application/json");
            Answer a;
            if (r) {
                a.status = r->status;
                a.body = json::parse(r->body, nullptr, false);
            }
            return a;
        });
        while (pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Drain();
        return pending.get();
    }
    Answer Reserve(const std::string& number, const std::string& singer, const char* pin = nullptr,
                   bool front = false) {
        return Call("POST", "/api/queue", json{{"number", number}, {"singer", singer}, {"front", front}}.dump(), pin);
    }
    Answer Control(const std::string& action, const char* pin = kPin) {
        return Call("POST", "/api/control", json{{"action", action}}.dump(), pin);
    }
    // The phones' song book is read on a thread of its own after the start.
    void WaitForBook() {
        while (!dlg->m_remote->book) {
            Drain();
            usleep(1000);
        }
    }
    std::vector<std::string> Queue() const {
        std::vector<std::string> q;
        for (int i = 0; i < dlg->m_queue.Count(); ++i) q.push_back(Digits(dlg->m_queue[i]));
        return q;
    }
};

TEST_F(RemoteTest, APhonesReservationJoinsTheQueueAndTheSmallPanel) {
    WriteSettings("");
    Open();
    TurnOn();
    Type("00");  // the host is keying a number meanwhile
    const Answer a = Reserve("0042", "민수");
    EXPECT_EQ(a.status, 201) << a.body.dump();
    EXPECT_EQ(Queue(), std::vector<std::string>{"0042"});
    EXPECT_STREQ(dlg->m_queue.At(0).singer, Cp("민수").c_str());
    EXPECT_EQ(SmallPanel()[0], "0042");
    EXPECT_EQ(Digits(dlg->m_entry), "__00");  // the large panel is left to the host
    EXPECT_EQ(SettingIn(Settings().string(), "queue"), "0042");
    // The phones see it, with who reserved it.
    const Answer state = Call("GET", "/api/queue");
    ASSERT_EQ(state.status, 200);
    EXPECT_EQ(state.body["queue"][0]["number"], "0042");
    EXPECT_EQ(state.body["queue"][0]["singer"], "민수");
    // The host's number, finished, reaches them as well.
    Type("05");
    Click(IDC_RESERVE);
    const Answer after = Call("GET", "/api/queue");
    ASSERT_EQ(after.body["queue"].size(), 2u);
    EXPECT_EQ(after.body["queue"][1]["number"], "0005");
    EXPECT_EQ(after.body["queue"][1]["singer"], "");
    EXPECT_TRUE(hl::Modals().empty());
}

TEST_F(RemoteTest, AFullQueueAndAMissingNumberComeBackAsReasonsWithoutABox) {
    WriteSettings("");
    Open();
    TurnOn();
    WaitForBook();
    // Not in the book at all, and damaged: both refused before the console.
    for (const char* number : {"0999", "0500"}) {
        const Answer a = Reserve(number, "민수");
        EXPECT_EQ(a.status, 404) << number;
        EXPECT_EQ(a.body.value("code", ""), "no_song") << number;
    }
    // In the book but gone from the folder since: the console's own check.
    const fs::path song = TheFolder().root / "songs" / "ZZ_0007.mp3";
    fs::rename(song, song.string() + ".away");
    const Answer gone = Reserve("0007", "민수");
    fs::rename(song.string() + ".away", song);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body.value("code", ""), "no_song");
    EXPECT_FALSE(gone.body.value("error", "").empty());
    EXPECT_TRUE(Queue().empty());

    for (int i = 0; i < CKaraokeDlg::RESERVE_CAPACITY; ++i) ASSERT_EQ(Reserve("0042", "민수").status, 201) << i;
    const Answer full = Reserve("0005", "지영");
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(full.body.value("code", ""), "queue_full");
    EXPECT_NE(full.body.value("error", "").find("가득"), std::string::npos);
    EXPECT_EQ(Queue().size(), size_t(CKaraokeDlg::RESERVE_CAPACITY));
    EXPECT_EQ(Queue().back(), "0042");
    EXPECT_TRUE(hl::Modals().empty());
}

TEST_F(RemoteTest, GuestsCancelOnlyTheirOwnAndTheHostAny) {
    WriteSettings("");
    Open();
    TurnOn();
    ASSERT_EQ(Reserve("0042", "민수").status, 201);
    ASSERT_EQ(Reserve("0005", "지영").status, 201);
    Type("0007");
    Click(IDC_RESERVE);
    const std::string minsu = "singer=%EB%AF%BC%EC%88%98";  // 민수
    EXPECT_EQ(Call("DELETE", "/api/queue/2?" + minsu).body.value("code", ""), "not_yours");
    EXPECT_EQ(Call("DELETE", "/api/queue/3?" + minsu).body.value("code", ""), "not_yours");
    EXPECT_EQ(Call("DELETE", "/api/queue/1?number=0005&" + minsu).body.value("code", ""), "changed");
    EXPECT_EQ(Call("DELETE", "/api/queue/1?number=0042&" + minsu).status, 200);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0005", "0007"}));
    EXPECT_EQ(SmallPanel()[1], "0007");
    EXPECT_EQ(SmallPanel()[2], "____");
    // The host takes away the one keyed at the console.
    EXPECT_EQ(Call("DELETE", "/api/queue/2", "", kPin).status, 200);
    EXPECT_EQ(Queue(), std::vector<std::string>{"0005"});
}

TEST_F(RemoteTest, TheHostsControlsRunTheButtonsHandlers) {
    WriteSettings("");
    Open();
    TurnOn();
    ASSERT_EQ(Reserve("0042", "민수").status, 201);
    ASSERT_EQ(Reserve("0005", "지영").status, 201);
    // A guest, and a wrong PIN, change nothing.
    EXPECT_EQ(Control("skip", nullptr).body.value("code", ""), "need_pin");
    EXPECT_EQ(Control("skip", "1234").body.value("code", ""), "need_pin");
    EXPECT_FALSE(dlg->m_bPlaying);

    // Skip starts the next reservation, as the end of a song would.
    EXPECT_EQ(Control("skip").status, 200);
    EXPECT_TRUE(dlg->m_bPlaying);
    EXPECT_EQ(Digits(dlg->m_playing.number), "0042");
    EXPECT_EQ(Queue(), std::vector<std::string>{"0005"});
    const Answer playing = Call("GET", "/api/queue");
    EXPECT_EQ(playing.body["playing"]["number"], "0042");
    EXPECT_EQ(playing.body["playing"]["singer"], "민수");
    EXPECT_NEAR(playing.body["playing"]["lengthMs"].get<int>(), 1000, 100);

    EXPECT_EQ(Control("volume-").status, 200);
    EXPECT_EQ(dlg->m_volume, 90);
    EXPECT_EQ(SettingIn(Settings().string(), "volume"), "90");
    EXPECT_EQ(Control("volume+").status, 200);
    EXPECT_EQ(dlg->m_volume, 100);
    EXPECT_EQ(Control("key+").status, 200);
    EXPECT_EQ(Control("key+").status, 200);
    EXPECT_EQ(Control("key-").status, 200);
    EXPECT_EQ(dlg->m_key, 1);
    EXPECT_EQ(Control("tempo-").status, 200);
    EXPECT_EQ(dlg->m_tempo, 95);
    EXPECT_EQ(Control("tempo+").status, 200);
    EXPECT_EQ(Control("tempo+").status, 200);
    EXPECT_EQ(dlg->m_tempo, 105);

    // Skip again: the last reservation, in its own key and tempo.
    EXPECT_EQ(Control("skip").status, 200);
    EXPECT_EQ(Call("GET", "/api/queue").body["playing"]["number"], "0005");
    EXPECT_EQ(dlg->m_key, 0);
    EXPECT_EQ(dlg->m_tempo, 100);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(Control("stop").status, 200);
    EXPECT_FALSE(dlg->m_bPlaying);
    EXPECT_TRUE(Call("GET", "/api/queue").body["playing"].is_null());

    // 우선예약 is the host's.
    ASSERT_EQ(Reserve("0042", "민수").status, 201);
    EXPECT_EQ(Reserve("0005", "지영", nullptr, true).body.value("code", ""), "need_pin");
    EXPECT_EQ(Reserve("0005", "지영", kPin, true).status, 201);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0005", "0042"}));
    EXPECT_TRUE(hl::Modals().empty());
}

TEST_F(RemoteTest, TheTransportWaitsWhileTheConsoleIsInADialog) {
    WriteSettings("");
    Open();
    TurnOn();
    ASSERT_EQ(Reserve("0042", "민수").status, 201);
    // As under a message box: the console's window is disabled.
    dlg->EnableWindow(FALSE);
    const Answer busy = Control("skip");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body.value("code", ""), "unavailable");
    EXPECT_FALSE(dlg->m_bPlaying);
    // Reservations are the queue's alone and go on.
    EXPECT_EQ(Reserve("0005", "지영").status, 201);
    dlg->EnableWindow(TRUE);
    EXPECT_EQ(Control("skip").status, 200);
    EXPECT_TRUE(dlg->m_bPlaying);
}

TEST_F(RemoteTest, WithoutAPinHostCallsAreRefusedWithAReason) {
    WriteSettings("", nullptr);
    Open();
    // The first turn-on asks for the PIN; the host closes the dialog.
    hl::ScriptDialog([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    TurnOn();
    ASSERT_EQ(hl::Modals().size(), 1u);
    EXPECT_EQ(hl::Modals()[0].kind, "dialog");
    EXPECT_EQ(SettingIn(Settings().string(), "remote.pin"), "(none)");
    const Answer a = Control("skip", "0000");
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.body.value("code", ""), "no_pin");
    EXPECT_NE(a.body.value("error", "").find("정해지지 않았습니다"), std::string::npos);
    // Guests are served all the same.
    EXPECT_EQ(Reserve("0042", "민수").status, 201);
}

// Steps run one by one on a timer of the dialog, so that each sees what the
// one before it did.
std::vector<std::function<void()>> gSteps;
size_t gNextStep = 0;

void RunSteps(HWND dialog, std::vector<std::function<void()>> steps) {
    gSteps = std::move(steps);
    gNextStep = 0;
    SetTimer(dialog, 77, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (gNextStep < gSteps.size()) gSteps[gNextStep++]();
    });
}

void TypeInto(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    SetWindowTextA(edit, "");
    for (char c : text) SendMessageA(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0);
}

std::string TextOf(HWND dialog, int id) {
    char text[128];
    GetWindowTextA(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

TEST_F(RemoteTest, TheFirstTurnOnAsksForThePinAndKeepsOnlyItsHash) {
    WriteSettings("", nullptr);
    Open();
    std::vector<std::string> problems;
    std::string typed;
    hl::ScriptDialog([&](HWND dialog) {
        auto ok = [dialog] { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); };
        auto look = [&, dialog] { problems.push_back(TextOf(dialog, CRemotePinDlg::IDC_PIN_PROBLEM)); };
        RunSteps(dialog, {
                             [dialog] {
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN, "25");
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN_AGAIN, "25");
                             },
                             ok,
                             look,
                             [dialog] {
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN, "2580");
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN_AGAIN, "2590");
                             },
                             ok,
                             look,
                             [&, dialog] {
                                 // Letters do not go into the box.
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN, "25a80");
                                 TypeInto(dialog, CRemotePinDlg::IDC_PIN_AGAIN, "2580");
                                 typed = TextOf(dialog, CRemotePinDlg::IDC_PIN);
                             },
                             ok,
                         });
    });
    TurnOn();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], Cp("숫자 4~8자리로 넣어 주세요."));
    EXPECT_EQ(problems[1], Cp("두 번 넣은 비밀번호가 다릅니다."));
    EXPECT_EQ(typed, "2580");
    const std::string stored = SettingIn(Settings().string(), "remote.pin");
    EXPECT_TRUE(remote::IsPinHash(stored)) << stored;
    std::ifstream in(Settings(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("2580"), std::string::npos);
    EXPECT_EQ(Control("volume-", "2580").status, 200);
    EXPECT_EQ(dlg->m_volume, 90);
}

TEST_F(RemoteTest, F12ChangesThePin) {
    WriteSettings("");
    Open();
    TurnOn();
    EXPECT_EQ(Call("GET", "/api/host", "", kPin).status, 200);
    hl::ScriptDialog([](HWND dialog) {
        TypeInto(dialog, CRemotePinDlg::IDC_PIN, "97531");
        TypeInto(dialog, CRemotePinDlg::IDC_PIN_AGAIN, "97531");
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    hl::Key(VK_F1 + 11);  // F12
    Drain();
    EXPECT_EQ(Call("GET", "/api/host", "", kPin).body.value("code", ""), "need_pin");
    EXPECT_EQ(Call("GET", "/api/host", "", "97531").status, 200);
    EXPECT_TRUE(remote::PinMatches("97531", SettingIn(Settings().string(), "remote.pin")));
    EXPECT_STREQ(dlg->m_note, Cp("리모컨 비밀번호 바뀜").c_str());
}

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // A hang is a failure, not a stuck test.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

TEST_F(RemoteTest, TurningItOffClosesEveryConnection) {
    WriteSettings("");
    Open();
    TurnOn();
    const int port = Server().Port();
    // A phone following the events, and one kept alive between requests.
    const int events = Connect(port);
    ASSERT_GE(events, 0);
    const std::string ask = "GET /api/events?k=" + Server().Key() + " HTTP/1.1\r\nHost: phone\r\n\r\n";
    ASSERT_EQ(write(events, ask.data(), ask.size()), ssize_t(ask.size()));
    std::string seen;
    char buf[4096];
    while (seen.find("event: state") == std::string::npos) {
        const ssize_t n = read(events, buf, sizeof buf);
        ASSERT_GT(n, 0);
        seen.append(buf, size_t(n));
    }
    const int idle = Connect(port);
    ASSERT_GE(idle, 0);
    const std::string page = "GET / HTTP/1.1\r\nHost: phone\r\n\r\n";
    ASSERT_EQ(write(idle, page.data(), page.size()), ssize_t(page.size()));
    ASSERT_GT(read(idle, buf, sizeof buf), 0);

    Click(IDC_REMOTE);
    EXPECT_FALSE(dlg->RemoteOn());
    EXPECT_FALSE(dlg->m_btnRemote.m_bLatched);
    EXPECT_EQ(SettingIn(Settings().string(), "remote"), "off");
    EXPECT_STREQ(dlg->m_note, Cp("리모컨 꺼짐").c_str());
    for (int fd : {events, idle}) {
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
        }
        EXPECT_EQ(n, 0) << "the connection was not closed";
        close(fd);
    }
    EXPECT_LT(Connect(port), 0);
}

TEST_F(RemoteTest, TheSettingBringsItBackOnAtStartWithAHandWrittenPinHashed) {
    {
        std::ofstream out(Settings(), std::ios::binary);
        out << "remote = on\nremote.port = 0\nremote.bind = 127.0.0.1\nremote.rate = 1000\nremote.pin = 8642\nqueue = 0042 0005\n";
    }
    Open();
    EXPECT_TRUE(dlg->RemoteOn());
    EXPECT_TRUE(dlg->m_btnRemote.m_bLatched);
    EXPECT_TRUE(hl::Modals().empty());  // no PIN dialog at start
    const std::string stored = SettingIn(Settings().string(), "remote.pin");
    EXPECT_TRUE(remote::IsPinHash(stored)) << stored;
    EXPECT_EQ(Call("GET", "/api/host", "", "8642").status, 200);
    const Answer state = Call("GET", "/api/queue");
    ASSERT_EQ(state.body["queue"].size(), 2u);
    EXPECT_EQ(state.body["queue"][1]["number"], "0005");
    // The phones' book holds the folder's songs.
    WaitForBook();
    const Answer songs = Call("GET", "/api/songs?q=0");
    EXPECT_EQ(songs.body["total"], 4);  // 0005, 0007, 0042, 0300: the damaged 0500 is left out
    EXPECT_EQ(songs.body["songs"][0]["number"], "0005");
    EXPECT_EQ(songs.body["songs"][0]["kind"], "MP3");
}

TEST_F(RemoteTest, ATakenPortIsToldInANoteAndLeavesItOff) {
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    socklen_t size = sizeof a;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &size);
    const int port = ntohs(a.sin_port);
    WriteSettings("");
    std::ofstream(Settings(), std::ios::app) << "remote.port = " << port << "\n";
    Open();
    Click(IDC_REMOTE);
    close(blocker);
    EXPECT_FALSE(dlg->RemoteOn());
    EXPECT_FALSE(dlg->m_btnRemote.m_bLatched);
    EXPECT_STREQ(dlg->m_note, Cp("리모컨: 포트 " + std::to_string(port) + " 사용 중").c_str());
    EXPECT_EQ(SettingIn(Settings().string(), "remote"), "(none)");
    EXPECT_TRUE(hl::Modals().empty());
}

// The code and its caption over the picture's top right corner, where the
// window shows them pixel for pixel; turned off, the picture is whole again.
TEST_F(RemoteTest, TheQrCodeShowsTheJoinAddressOverThePicture) {
    WriteSettings("");
    Open();
    TurnOn();
    const std::string url = dlg->m_remote->code.url;
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(Server().Port()) + "/?k=" + Server().Key());
    EXPECT_EQ(dlg->m_remote->code.address, "127.0.0.1:" + std::to_string(Server().Port()));
    const remote::QrMatrix matrix = remote::EncodeQr(url);
    remote::QrPicture want = remote::RenderQr(matrix, remote::QrScaleFor(matrix, 140));
    ASSERT_GT(want.width, 0);
    const platform::Surface* win = platform::WindowSurface(dlg->m_hWnd);
    ASSERT_TRUE(win);
    // Where the code's own dark top-left finder sits: find it along the
    // picture's top band, right of the middle.
    auto shows = [&](int x0, int y0) {
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                if ((win->pixels[size_t(y0 + y) * win->width + size_t(x0 + x)] & 0xFFFFFF) !=
                    (want.bits[size_t(y) * size_t(want.width) + size_t(x)] & 0xFFFFFF))
                    return false;
        return true;
    };
    int foundX = -1;
    const int top = CKaraokeDlg::BACKGROUND_Y + 6;
    for (int x = CKaraokeDlg::BACKGROUND_X + 396 / 2; x + want.width <= CKaraokeDlg::BACKGROUND_X + 396 && foundX < 0; ++x)
        if (shows(x, top)) foundX = x;
    ASSERT_GE(foundX, 0) << "the code is not over the picture";
    // Clear of the lyric area.
    EXPECT_LT(top + want.height + 40, console::kLyricArea.top);

    Click(IDC_REMOTE);
    EXPECT_FALSE(shows(foundX, top));
    EXPECT_TRUE(ShowsPicture(dlg->m_still, CKaraokeDlg::BACKGROUND_X, CKaraokeDlg::BACKGROUND_Y));
    // On again: a new key, and its code in the same place.
    TurnOn();
    EXPECT_NE(dlg->m_remote->code.url, url);
    EXPECT_EQ(dlg->m_remote->code.url.size(), url.size());
    const remote::QrMatrix again = remote::EncodeQr(dlg->m_remote->code.url);
    want = remote::RenderQr(again, remote::QrScaleFor(again, 140));
    EXPECT_TRUE(shows(foundX, top));
}

// The room's screen, open beside the console.
class RemoteWithScreenTest : public RemoteTest {
protected:
    const screen::SingerScreen& Screen() { return dlg->m_singerScreen->Screen(); }
    void OpenScreen() {
        hl::Key(VK_F1 + 10);  // F11
        Drain();
        ASSERT_TRUE(dlg->m_singerScreen && dlg->m_singerScreen->IsOpen());
    }
    // What the screen's window shows in r, as a picture a QR reader can take.
    remote::QrPicture Shown(const RECT& r) {
        const platform::Surface* s = platform::WindowSurface(dlg->m_singerScreen->Handle());
        remote::QrPicture p;
        if (!s || r.left < 0 || r.top < 0 || r.right > s->width || r.bottom > s->height) return p;
        p.width = r.right - r.left;
        p.height = r.bottom - r.top;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) p.bits.push_back(s->pixels[size_t(y) * s->width + x] & 0xFFFFFF);
        return p;
    }
};

// While phones can join, the screen's corner shows the console's code, each
// module a square of whole pixels as large as the corner allows, with the
// address and the room code under it; off, the corner is empty again.
TEST_F(RemoteWithScreenTest, TheScreensCornerShowsTheCodeWhileTheRemoteIsOn) {
    WriteSettings("");
    Open();
    OpenScreen();
    EXPECT_EQ(Screen().Text("corner"), nullptr);
    TurnOn();
    const screen::SingerScreen::TextShown* corner = Screen().Text("corner");
    ASSERT_NE(corner, nullptr);
    const remote::QrMatrix matrix = remote::EncodeQr(dlg->m_remote->code.url);
    const int modules = matrix.size + 2 * remote::kQrQuietModules;
    const int scale = Screen().Layout().cornerSide / modules;
    ASSERT_GE(scale, 2);  // larger than the console's
    const remote::QrPicture want = remote::RenderQr(matrix, scale);
    const remote::QrPicture shown = Shown(corner->box);
    ASSERT_EQ(shown.width, want.width);
    ASSERT_EQ(shown.height, want.height);
    EXPECT_TRUE(shown.bits == want.bits) << "the code is not drawn module for module";
    ASSERT_NE(Screen().Text("caption0"), nullptr);
    EXPECT_EQ(Screen().Text("caption0")->text, dlg->m_remote->code.address);
    ASSERT_NE(Screen().Text("caption1"), nullptr);
    EXPECT_EQ(Screen().Text("caption1")->text, Cp("방 번호 ") + Server().RoomCode());
    EXPECT_EQ(Server().RoomCode().size(), 6u);

    // A reader of QR codes gets the join address from the screen's pixels.
    if (std::system("command -v zbarimg >/dev/null 2>&1") == 0) {
        const fs::path png = TheFolder().root / "screen_corner.png";
        std::ofstream(png, std::ios::binary) << remote::QrPng(shown);
        FILE* out = popen(("zbarimg --raw -q '" + png.string() + "' 2>/dev/null").c_str(), "r");
        ASSERT_TRUE(out);
        std::string read;
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) read.append(buf, n);
        pclose(out);
        fs::remove(png);
        EXPECT_EQ(read, dlg->m_remote->code.url + "\n");
    }

    Click(IDC_REMOTE);
    EXPECT_EQ(Screen().Text("corner"), nullptr);
    EXPECT_EQ(Screen().Text("caption0"), nullptr);
    EXPECT_FALSE(Shown(corner->box).bits == want.bits);
    // On again: the new key's code.
    const std::string before = dlg->m_remote->code.url;
    TurnOn();
    ASSERT_NE(dlg->m_remote->code.url, before);
    const remote::QrMatrix again = remote::EncodeQr(dlg->m_remote->code.url);
    ASSERT_NE(Screen().Text("corner"), nullptr);
    EXPECT_TRUE(Shown(Screen().Text("corner")->box).bits == remote::RenderQr(again, scale).bits);
}

// The name a guest typed on the phone goes with the reservation to the
// room's screen, where the next song is announced.
TEST_F(RemoteWithScreenTest, ThePhonesNameIsOnTheNextSongBanner) {
    WriteSettings("");
    Open();
    OpenScreen();
    TurnOn();
    ASSERT_EQ(Reserve("0042", "민수").status, 201);
    Type("0005");
    Click(IDC_RESERVE);
    ASSERT_EQ(Reserve("0007", "지영", kPin, true).status, 201);
    // The banner as it stands after the screen's next look at the console:
    // whether it begins and ends as given (the title between is the song's).
    auto banner = [&](const std::string& begins, const std::string& ends) {
        Advance(CKaraokeDlg::SCREEN_POLL_MS);
        dlg->IdleUpdate();
        const screen::SingerScreen::TextShown* shown = Screen().Text("banner");
        if (!shown) return ::testing::AssertionFailure() << "no banner";
        const std::string& t = shown->text;
        const std::string b = Cp(begins), e = Cp(ends);
        if (t.rfind(b, 0) == 0 && t.size() >= b.size() + e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the banner says " << platform::Cp949ToUtf8(t);
    };
    EXPECT_TRUE(banner("다음 곡 0007", " (지영)"));
    ASSERT_EQ(Call("DELETE", "/api/queue/1", "", kPin).status, 200);
    EXPECT_TRUE(banner("다음 곡 0042", " (민수)"));
}

}  // namespace
