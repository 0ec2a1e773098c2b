// The player wrapper on the window layer's headless backend: notifications
// reach the handlers through the hidden window, and the dispatch table
// hands each code its arguments.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/MP3Player.h"
#include "platform/headless/headless.h"

namespace {

std::string Fixture(const char* name) { return std::string(SOBREL_TEST_DATA) + "/audio/" + name; }

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::headless::Reset();
    }
    // Dispatches posted messages until done() holds or timeoutMs pass.
    template <class F>
    bool PumpUntil(F done, int timeoutMs = 5000) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            platform::headless::Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// Holds the engine's reports of one failed command until Release, as a
// loaded machine may: the console goes on meanwhile. Installed after the
// player is made (its constructor installs the window layer's post) and
// released before the player goes (its engine thread may be waiting here).
class HeldFailures {
public:
    explicit HeldFailures(int command) {
        s_command = command;
        s_released = false;
        xaudio::SetPostFunction(&Post);
    }
    ~HeldFailures() {
        Release();
        xaudio::SetPostFunction(&PostMessageA);
    }
    void Release() {
        {
            std::lock_guard<std::mutex> guard(s_lock);
            s_released = true;
        }
        s_wake.notify_all();
    }

private:
    static BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == xaudio::kNotifyMessageBase + xaudio::kNotifyCommandFailed && int(wParam & 0xFF) == s_command) {
            std::unique_lock<std::mutex> guard(s_lock);
            s_wake.wait(guard, [] { return s_released; });
        }
        return PostMessageA(window, message, wParam, lParam);
    }
    static inline std::mutex s_lock;
    static inline std::condition_variable s_wake;
    static inline bool s_released = false;
    static inline int s_command = 0;
};

// Records every handler call as "code:args".
class RecordingPlayer : public CEnginePlayer {
public:
    RecordingPlayer() : CEnginePlayer(platform::ProgramInstance()) {}
    std::vector<std::string> calls;
    void Add(int code, const std::string& args) { calls.push_back(std::to_string(code) + ":" + args); }
    static std::string P(const BYTE* p) { return "p" + std::to_string(p[0]); }
#define R0(n, name) \
    void name() override { Add(n, ""); }
#define RB(n, name) \
    void name(BYTE v) override { Add(n, "b" + std::to_string(v)); }
#define RS(n, name) \
    void name(short v) override { Add(n, "s" + std::to_string(v)); }
#define RD(n, name) \
    void name(DWORD v) override { Add(n, "d" + std::to_string(v)); }
#define RDD(n, name) \
    void name(DWORD a, DWORD b) override { Add(n, "d" + std::to_string(a) + ",d" + std::to_string(b)); }
#define RP(n, name) \
    void name(const BYTE* p) override { Add(n, P(p)); }
    R0(64, OnNotify64) RB(65, OnNotify65) RP(66, OnCommandFailed) RD(67, OnNotify67) R0(68, OnNotify68)
    RB(69, OnPlayerState) RD(70, OnNotify70) RDD(71, OnNotify71) RDD(72, OnNotify72) RB(73, OnNotify73)
    RD(74, OnNotify74) RD(75, OnNotify75) RDD(76, OnNotify76) RD(77, OnNotify77) RP(78, OnPlayPosition)
    RD(79, OnNotify79) RD(80, OnNotify80) RP(81, OnNotify81) RS(82, OnNotify82) RP(83, OnNotify83)
    RP(84, OnNotify84) RP(85, OnNotify85) RB(86, OnNotify86) RD(87, OnNotify87) RD(88, OnNotify88)
    RP(89, OnNotify89) RB(90, OnNotify90) RB(91, OnNotify91) RB(92, OnNotify92) RB(93, OnNotify93)
    RB(94, OnNotify94) RS(96, OnNotify96) RP(97, OnNotify97) RP(98, OnNotify98) RP(99, OnNotify99)
    RB(100, OnNotify100) RD(101, OnNotify101) RD(102, OnNotify102) RB(103, OnNotify103) RP(104, OnNotify104)
    RP(105, OnNotify105) RP(106, OnNotify106)
    void OnNotify112(EnginePayload whole) override { Add(112, "w" + std::to_string(whole.bytes[15])); }
};

TEST_F(PlayerTest, DispatchTableReachesEachHandlerWithItsArgumentShape) {
    RecordingPlayer player;
    // Payload bytes 1, 2, 3, ... 16 make every shape show which bytes it took.
    EngineMessage record{};
    for (int i = 0; i < 16; ++i) record.payload[i] = BYTE(i + 1);
    const DWORD d0 = 0x04030201, d1 = 0x08070605;
    const std::map<int, std::string> want = {
        {64, ""}, {68, ""},
        {65, "b1"}, {69, "b1"}, {73, "b1"}, {86, "b1"}, {93, "b1"}, {94, "b1"}, {100, "b1"}, {103, "b1"},
        {90, "b3"}, {91, "b2"}, {92, "b1"},
        {82, "s513"}, {96, "s513"},
        {67, "d" + std::to_string(d0)}, {70, "d" + std::to_string(d0)}, {74, "d" + std::to_string(d0)},
        {75, "d" + std::to_string(d0)}, {77, "d" + std::to_string(d0)}, {79, "d" + std::to_string(d0)},
        {80, "d" + std::to_string(d0)}, {87, "d" + std::to_string(d0)}, {88, "d" + std::to_string(d0)},
        {101, "d" + std::to_string(d0)}, {102, "d" + std::to_string(d0)},
        {71, "d" + std::to_string(d0) + ",d" + std::to_string(d1)},
        {72, "d" + std::to_string(d0) + ",d" + std::to_string(d1)},
        {76, "d" + std::to_string(d0) + ",d" + std::to_string(d1)},
        {66, "p1"}, {78, "p1"}, {81, "p1"}, {83, "p1"}, {84, "p1"}, {85, "p1"}, {89, "p1"}, {97, "p1"},
        {98, "p1"}, {99, "p1"}, {104, "p1"}, {105, "p1"}, {106, "p1"},
        {112, "w16"},
    };
    ASSERT_EQ(want.size(), 43u);
    player.calls.clear();
    for (int code = -1; code <= 300; ++code) {
        record.code = code;
        size_t before = player.calls.size();
        player.HandleMessage(&record);
        auto it = want.find(code);
        if (it == want.end()) {
            EXPECT_EQ(player.calls.size(), before) << "code " << code << " reached a handler";
        } else {
            ASSERT_EQ(player.calls.size(), before + 1) << "code " << code;
            EXPECT_EQ(player.calls.back(), std::to_string(code) + ":" + it->second) << "code " << code;
        }
    }
    // A negative 16-bit value keeps its sign.
    record.code = 82;
    record.payload[0] = 0xFE, record.payload[1] = 0xFF;
    player.HandleMessage(&record);
    EXPECT_EQ(player.calls.back(), "82:s-2");
}

TEST_F(PlayerTest, PositionPayloadAndStateByte) {
    CMP3Player player(nullptr, platform::ProgramInstance());
    EngineMessage record{};
    record.code = 78;
    record.payload[0] = 1, record.payload[1] = 2, record.payload[2] = 3, record.payload[3] = 45;
    player.HandleMessage(&record);
    EXPECT_EQ(player.m_positionMs, 3723450);
    record = {};
    record.code = 69;
    record.payload[0] = 200;
    player.HandleMessage(&record);
    EXPECT_EQ(player.m_state, 200);
}

// A failed open shows one box: "Command 7 failed" and the engine's text in
// brackets, and changes neither state nor position; the commands that fail
// after it for the same song show none. What the engine found beyond its
// code is kept for the song's own box.
TEST_F(PlayerTest, FailedOpenShowsTheCommandFailedBox) {
    struct Case {
        const char* file;
        const char* text;
        const char* reason;  // what m_openFailure holds
    } cases[] = {
        {"no_such_song.mp3", "Command 7 failed\n[input file not found]", ""},
        {"text_named.mp3", "Command 7 failed\n[input is not MPEG audio]", ""},
        {"", "Command 7 failed\n[no input file name given]", ""},
        {"video_silent.mp4", "Command 7 failed\n[the file has no sound]", ""},
        {"unknown_codec.wav", "Command 7 failed\n[the sound's format is not supported]",
         "no decoder for the sound's format (tag 0x3344)"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        platform::headless::Reset();
        CMP3Player player(nullptr, platform::ProgramInstance());
        std::string path = *cases[i].file ? Fixture(cases[i].file) : std::string();
        player.m_player.OpenInput(path.c_str());
        // Every later command of the song fails too; they are folded into
        // the first one's box.
        player.m_player.Play();
        control_message_send(player.m_player.m_handle, 250);
        ASSERT_TRUE(PumpUntil([&] { return player.m_failureCount == 3; })) << i;
        const auto& boxes = platform::headless::Modals();
        ASSERT_EQ(boxes.size(), 1u) << i;
        EXPECT_EQ(boxes[0].kind, "messagebox");
        EXPECT_EQ(boxes[0].caption, "Xaudio Command Failed");
        EXPECT_EQ(boxes[0].text, cases[i].text) << i;
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(player.m_state, 0) << i;
        EXPECT_EQ(player.m_positionMs, 0) << i;
        EXPECT_EQ(player.m_openFailure, cases[i].reason) << i;
        player.BeginSong();
        EXPECT_EQ(player.m_openFailure, "") << i;
    }
}

// The Play after a failed open fails too, and on a loaded machine its report
// can come once the box is closed and the next song has begun: it belongs to
// the song before and shows nothing, and the new song's own first failure
// still shows its box.
TEST_F(PlayerTest, ALateFailureOfTheSongBeforeShowsNoBox) {
    CMP3Player player(nullptr, platform::ProgramInstance());
    HeldFailures held(xaudio::kCommandPlay);
    player.BeginSong();
    player.m_player.OpenInput(Fixture("text_named.mp3").c_str());
    player.m_player.Play();
    ASSERT_TRUE(PumpUntil([&] { return player.m_failureCount == 1; }));
    const auto& boxes = platform::headless::Modals();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Command 7 failed\n[input is not MPEG audio]");

    player.BeginSong();
    player.m_player.OpenInput(Fixture("tone440_mono_1s.mp3").c_str());
    player.m_player.Pause();  // a song standing at its beginning cannot pause
    held.Release();
    ASSERT_TRUE(PumpUntil([&] { return player.m_failureCount == 3; }));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Command 4 failed\n[command not applicable in the current state]");
}

// A song left before its open was answered: the open's failure, reason and
// all, is not taken for the next song's.
TEST_F(PlayerTest, AnOpenAnsweredAfterTheNextSongBeganIsNotItsFailure) {
    CMP3Player player(nullptr, platform::ProgramInstance());
    HeldFailures held(xaudio::kCommandOpenInput);
    player.BeginSong();
    player.m_player.OpenInput(Fixture("unknown_codec.wav").c_str());
    player.BeginSong();
    held.Release();
    ASSERT_TRUE(PumpUntil([&] { return player.m_failureCount == 1; }));
    player.m_player.Play();  // nothing is open for the new song
    ASSERT_TRUE(PumpUntil([&] { return player.m_failureCount == 2; }));
    const auto& boxes = platform::headless::Modals();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Command 3 failed\n[no input is open]");
    EXPECT_EQ(player.m_openFailure, "");
}

// The console's sequence: 44 at creation, 64 answered with the output
// set-up, open, 42, play, 6, volume; then the state and position follow the
// song to its end.
TEST_F(PlayerTest, ConsoleSequencePlaysASongToItsEnd) {
    CMP3Player player(nullptr, platform::ProgramInstance());
    ASSERT_NE(player.m_hWnd, nullptr);
    player.m_player.SendCommand44("/dev/dsound/0");
    player.m_player.OpenInput(Fixture("tone440_mono_1s.mp3").c_str());
    player.m_player.SendCommand42(1);
    player.m_player.Play();
    player.m_player.SendCommand6(0, 100);
    player.m_player.SetVolume(255, 80, 255);
    ASSERT_TRUE(PumpUntil([&] { return player.m_state == 1; }));
    std::vector<int> positions;
    ASSERT_TRUE(PumpUntil([&] {
        positions.push_back(player.m_positionMs);
        return player.m_state != 1;
    }));
    EXPECT_EQ(player.m_state, 4);
    EXPECT_GE(player.m_positionMs, 1000);
    for (size_t i = 1; i < positions.size(); ++i) ASSERT_GE(positions[i], positions[i - 1]) << i;
    EXPECT_TRUE(platform::headless::Modals().empty()) << platform::headless::Modals()[0].text;
}

}  // namespace
