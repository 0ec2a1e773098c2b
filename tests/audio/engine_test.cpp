// The decoder engine through its seven calls, with notifications captured
// in place of window messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/FakeOutput.h"
#include "audio/MidiInput.h"
#include "audio/ReportPace.h"
#include "audio/SdlOutput.h"
#include "audio/xaudio.h"
#include "recorder.h"

using namespace audiotest;
using namespace xaudio;

namespace {

uint32_t Dword(const Note& n) {
    const uint8_t* p = n.msg.payload;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        HWND window = FakeWindow(1);
        ASSERT_EQ(player_new(&m_player, &window), 0);
        ASSERT_TRUE(m_recorder.WaitForCode(kNotifyReady));
    }
    void TearDown() override {
        if (m_player) player_delete(m_player);
    }

    void Open(const std::string& path) {
        int before = Recorder::Count(m_recorder.Notes(), kNotifyState, kStateStopped);
        control_message_send(m_player, kCommandOpenInput, path.c_str());
        ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateStopped, before + 1)) << path;
    }

    // Commands run in the order sent: once an unknown command has been
    // answered, everything sent before it has been carried out and its
    // notifications are in the log. No waiting on the clock.
    void Sync() {
        int before = Recorder::Count(m_recorder.Notes(), kNotifyCommandFailed, kSyncCommand);
        control_message_send(m_player, kSyncCommand);
        ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed, kSyncCommand, before + 1));
    }
    static constexpr int kSyncCommand = 250;

    // Waits until a position of at least ms has been reported.
    bool WaitForPosition(long ms, int timeoutMs = 5000) {
        return m_recorder.WaitFor(
            [&](const std::vector<Note>& notes) {
                for (const Note& n : notes)
                    if (n.code() == kNotifyPosition && n.ms() >= ms) return true;
                return false;
            },
            timeoutMs);
    }

    // Positions reported since note index from, in order.
    std::vector<Note> Positions(size_t from = 0) {
        std::vector<Note> out;
        auto notes = m_recorder.Notes();
        for (size_t i = from; i < notes.size(); ++i)
            if (notes[i].code() == kNotifyPosition) out.push_back(notes[i]);
        return out;
    }

    Recorder m_recorder;
    XA_Player* m_player = nullptr;
};

TEST(EngineApi, VersionIsThreeTwo) {
    unsigned long v = xaudio_get_api_version(2);
    EXPECT_EQ((v >> 16) & 0xff, 3u);
    EXPECT_EQ((v >> 8) & 0xff, 2u);
}

TEST(EngineApi, ParamsToMessageRoundTripsThePayloadAndRejectsOtherMessages) {
    Recorder recorder;
    // Every notification code with a payload in every byte comes back whole.
    EngineMessage sent{};
    for (int i = 0; i < 16; ++i) sent.payload[i] = uint8_t(0xA0 + i);
    WPARAM w = 0;
    uintptr_t l = 0;
    for (size_t i = 0; i < sizeof(WPARAM); ++i) w |= WPARAM(sent.payload[i]) << (8 * i);
    for (size_t i = 0; i < sizeof(LPARAM); ++i) l |= uintptr_t(sent.payload[sizeof(WPARAM) + i]) << (8 * i);
    EngineMessage got{};
    ASSERT_EQ(control_win32_params_to_message(nullptr, &got, kNotifyMessageBase + 78, w, LPARAM(l)), 0);
    EXPECT_EQ(got.code, 78);
    EXPECT_EQ(0, std::memcmp(got.payload, sent.payload, sizeof(WPARAM) + sizeof(LPARAM)));

    const UINT rejected[] = {0, 0x0400, kNotifyMessageBase - 1, kNotifyMessageBase + 256, 0xFFFFFFFFu};
    for (UINT m : rejected) {
        EngineMessage untouched{};
        untouched.code = -77;
        EXPECT_NE(control_win32_params_to_message(nullptr, &untouched, m, 1, 2), 0) << std::hex << m;
        EXPECT_EQ(untouched.code, -77) << std::hex << m;
    }
}

TEST(EngineApi, ErrorStringsAreDistinctAndUnknownCodesHaveOne) {
    std::vector<std::string> texts;
    for (int code = kErrorLowest; code <= 0; ++code) {
        const char* t = xaudio_error_string(short(code));
        ASSERT_NE(t, nullptr);
        EXPECT_STRNE(t, "unknown error") << code;
        texts.push_back(t);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_STREQ(xaudio_error_string(-999), "unknown error");
    EXPECT_STREQ(xaudio_error_string(12), "unknown error");
}

// The engine wakes just after the next hundredth is heard: too early and it
// wakes twice for one report, too late and the report trails the sound.
TEST(EngineApi, WakesJustAfterTheNextHundredthIsHeard) {
    using std::chrono::microseconds;
    struct Case {
        int64_t hundredth, songFrame;
        long rate;
        int tempo;
        long expectUs;
    } cases[] = {
        {0, 0, 44100, 100, 10000},                   // the first change comes a hundredth in: the refill pace
        {100, 44100, 44100, 100, 10000},             // heard exactly at 1.00 s: 1.01 s is a hundredth away
        {100, 44100 + 110, 44100, 100, 7506 + 500},  // 110 frames on: 331 frames to the change
        {100, 44100 + 220, 44100, 100, 5011 + 500},  // 220 frames on: 221 to go
        {100, 44100, 44100, 50, 10000},              // half pace: 10 ms of song is 20 ms: the refill pace caps it
        {100, 44100, 44100, 200, 5000 + 500},        // double pace
        {100, 44100 + 500, 44100, 100, 1000},        // already past the change: soon, but not spinning
        {100, 48000 + 240, 48000, 100, 5000 + 500},
        {-1, 0, 44100, 100, 10000},                  // nothing reported yet
        {100, 0, 0, 100, 10000},                     // no input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hundredth * 1000 + c.tempo);
        const auto wait = UntilNextHundredth(c.hundredth, c.songFrame, c.rate, c.tempo);
        EXPECT_NEAR(double(std::chrono::duration_cast<microseconds>(wait).count()), double(c.expectUs), 30.0);
    }
}

TEST(EngineApi, NullPlayerIsRefusedWithoutCrash) {
    EXPECT_NE(player_new(nullptr, nullptr), 0);
    EXPECT_NE(player_delete(nullptr), 0);
    EXPECT_NE(control_message_send(nullptr, kCommandPlay), 0);
    EXPECT_NE(player_set_priority(nullptr, 2), 0);
}

TEST_F(EngineTest, ReadyComesFirstAndOnce) {
    player_set_priority(m_player, 2);
    control_message_send(m_player, kCommandSelectOutput, "/dev/dsound/0");
    Sync();
    auto notes = m_recorder.Notes();
    EXPECT_EQ(notes[0].code(), kNotifyReady);
    EXPECT_EQ(notes[0].window, FakeWindow(1));
    EXPECT_EQ(Recorder::Count(notes, kNotifyReady), 1);
    // Priority and device are taken without a word.
    EXPECT_EQ(notes.size(), 2u);
}

struct PlayCase {
    const char* file;
    long minMs, maxMs;  // length of the decoded stream, encoder padding included
};

class PlayToEnd : public EngineTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayToEnd, StatesGoStoppedPlayingEndedWithPositionsRising) {
    const PlayCase& c = GetParam();
    Open(Fixture(c.file));
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateEnded, 1, 5000));
    auto notes = m_recorder.Notes();
    std::vector<int> states;
    for (const Note& n : notes)
        if (n.code() == kNotifyState) states.push_back(n.state());
    EXPECT_EQ(states, (std::vector<int>{kStateStopped, kStatePlaying, kStateEnded}));
    EXPECT_EQ(Recorder::Count(notes, kNotifyCommandFailed), 0);

    auto pos = Positions();
    ASSERT_GE(pos.size(), 2u);
    for (size_t i = 1; i < pos.size(); ++i) ASSERT_GE(pos[i].ms(), pos[i - 1].ms()) << "report " << i;
    EXPECT_GE(pos.back().ms(), c.minMs);
    EXPECT_LE(pos.back().ms(), c.maxMs);
    // At least one report per 20 ms of playing.
    auto playing = std::find_if(notes.begin(), notes.end(),
                                [](const Note& n) { return n.code() == kNotifyState && n.state() == kStatePlaying; });
    long playedMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(notes.back().time - playing->time).count());
    EXPECT_GE(long(pos.size()), playedMs / 20) << "played " << playedMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Layers, PlayToEnd,
                         ::testing::Values(PlayCase{"tone440_mono_1s.mp3", 1000, 1150},
                                           PlayCase{"tone440_stereo_22k_1s.mp2", 1000, 1150},
                                           PlayCase{"silence_layer1_32k_1s.mp1", 1000, 1020},
                                           PlayCase{"tone440_stereo_1s.ogg", 1000, 1020},
                                           PlayCase{"tone440_mono_48k_1s.m4a", 1000, 1050},
                                           PlayCase{"count_mono_8k_4s.flac", 4000, 4000},
                                           PlayCase{"video_tone_2s.mp4", 2000, 2050},
                                           PlayCase{"video_late_sound.mkv", 2000, 2050}),
                         [](const ::testing::TestParamInfo<PlayCase>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A mark comes back with its tag after everything the commands sent before
// it reported, and before anything of the commands after it: a song's
// failures can be told from the song's before it.
TEST_F(EngineTest, AMarkComesBackBetweenTheReportsOfTheCommandsAroundIt) {
    control_message_send(m_player, kCommandOpenInput, Fixture("text_named.mp3").c_str());
    control_message_send(m_player, kCommandPlay);
    control_message_send(m_player, kCommandMark, 0xA1B2C3D4u);
    control_message_send(m_player, kCommandPause);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed, kCommandPause));
    std::vector<std::string> story;
    for (const Note& n : m_recorder.Notes()) {
        if (n.code() == kNotifyCommandFailed) story.push_back("failed " + std::to_string(n.failedCommand()));
        if (n.code() == kNotifyMark) story.push_back("mark " + std::to_string(Dword(n)));
    }
    EXPECT_EQ(story, (std::vector<std::string>{"failed 7", "failed 3", "mark 2712847316", "failed 4"}));
}

TEST_F(EngineTest, FailingCommandsEachGiveOneCommandFailed) {
    std::string dir = std::string(SOBREL_TEST_DATA) + "/audio";
    struct Case {
        const char* what;
        int command;
        std::string path;  // for command 7
        int error;
    } cases[] = {
        {"empty path", kCommandOpenInput, "", kErrorEmptyPath},
        {"missing file", kCommandOpenInput, dir + "/no_such_song.mp3", kErrorFileNotFound},
        {"missing folder", kCommandOpenInput, dir + "/no_such_dir/a.mp3", kErrorFileNotFound},
        {"a directory", kCommandOpenInput, dir, kErrorFileUnreadable},
        {"text named .mp3", kCommandOpenInput, Fixture("text_named.mp3"), kErrorNotMpeg},
        {"random bytes", kCommandOpenInput, Fixture("random_bytes.mp3"), kErrorNotMpeg},
        {"a video without sound", kCommandOpenInput, Fixture("video_silent.mp4"), kErrorNoAudioStream},
        {"a sound no decoder knows", kCommandOpenInput, Fixture("unknown_codec.wav"), kErrorUnsupportedCodec},
        {"a missing video", kCommandOpenInput, dir + "/no_such_video.mkv", kErrorFileNotFound},
        {"play without input", kCommandPlay, "", kErrorNoInput},
        {"pause without input", kCommandPause, "", kErrorWrongState},
        {"unknown command", 99, "", kErrorUnknownCommand},
        {"volume above 100", kCommandSetVolume, "", kErrorInvalidArgument},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        int before = Recorder::Count(m_recorder.Notes(), kNotifyCommandFailed);
        if (c.command == kCommandOpenInput)
            control_message_send(m_player, c.command, c.path.c_str());
        else if (c.command == kCommandSetVolume)
            control_message_send(m_player, c.command, 255, 101, 255);
        else
            control_message_send(m_player, c.command);
        ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed, -1, before + 1, 2000)) << i << " " << c.what;
        auto notes = m_recorder.Notes();
        const Note& n = notes.back();
        EXPECT_EQ(n.failedCommand(), c.command) << i << " " << c.what;
        EXPECT_EQ(n.error(), c.error) << i << " " << c.what << ": " << xaudio_error_string(short(n.error()));
    }
    // Stop is always applicable, so it never fails; nothing was open, so no
    // state changed either.
    control_message_send(m_player, kCommandStop);
    Sync();
    auto notes = m_recorder.Notes();
    EXPECT_EQ(Recorder::Count(notes, kNotifyCommandFailed), int(std::size(cases)) + 1);
    EXPECT_EQ(Recorder::Count(notes, kNotifyState), 0);
}

// The song file cut short and then removed while it plays: the song ends
// where its data ends, as a song does, with no failure, and the position
// never runs backwards on the way.
TEST_F(EngineTest, FileCutShortAndRemovedWhilePlayingEndsTheSong) {
    const std::string copy = "/tmp/sobrel_cut_" + std::to_string(getpid()) + ".mp3";
    std::filesystem::copy_file(Fixture("tone440_mono_4s.mp3"), copy, std::filesystem::copy_options::overwrite_existing);
    const auto size = std::filesystem::file_size(copy);
    Open(copy);
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    ASSERT_TRUE(WaitForPosition(200));
    std::filesystem::resize_file(copy, size / 3);
    std::filesystem::remove(copy);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateEnded, 1, 8000));
    auto notes = m_recorder.Notes();
    EXPECT_EQ(Recorder::Count(notes, kNotifyCommandFailed), 0);
    long last = -1;
    for (const Note& n : notes) {
        if (n.code() != kNotifyPosition) continue;
        EXPECT_GE(n.ms(), last);
        last = n.ms();
    }
    EXPECT_LT(last, 3500);  // the cut-off part was not played
}

TEST_F(EngineTest, FailedOpenWhilePlayingEndsTheSongForTheConsole) {
    Open(Fixture("tone440_mono_4s.mp3"));
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    control_message_send(m_player, kCommandOpenInput, Fixture("no_such_song.mp3").c_str());
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateNoInput));
    auto notes = m_recorder.Notes();
    EXPECT_EQ(Recorder::Count(notes, kNotifyCommandFailed), 1);
    // Neither 1 nor 2: the console's end-of-song watch moves on.
    EXPECT_EQ(notes.back().state(), kStateNoInput);
}

// Bounds come from the notifications' own arrival times, not from how long
// the test slept, so a loaded machine that delays either thread cannot fail
// them: a position never runs ahead of the clock by more than one chunk
// (2048 frames, 46 ms at 44.1 kHz).
TEST_F(EngineTest, PauseFreezesThePositionAndPlayResumesIt) {
    constexpr long kChunkMs = 50;
    auto since = [](const Note& later, const Note& earlier) {
        return std::chrono::duration<double, std::milli>(later.time - earlier.time).count() * 1.05;
    };
    auto lastOf = [](const std::vector<Note>& notes, int code, int byte0) {
        for (size_t i = notes.size(); i-- > 0;)
            if (notes[i].code() == code && notes[i].msg.payload[0] == byte0) return i;
        return notes.size();
    };
    Open(Fixture("tone440_mono_4s.mp3"));
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    ASSERT_TRUE(WaitForPosition(400));
    control_message_send(m_player, kCommandPause);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePaused));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    auto notes = m_recorder.Notes();
    const size_t playing = lastOf(notes, kNotifyState, kStatePlaying);
    const size_t paused = lastOf(notes, kNotifyState, kStatePaused);
    long pausedMin = -1, frozen = -1;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].code() != kNotifyPosition) continue;
        if (i > paused && pausedMin < 0) pausedMin = notes[i].ms();
        frozen = notes[i].ms();
    }
    ASSERT_GE(frozen, 400);
    EXPECT_LE(frozen, since(notes[paused], notes[playing]) + kChunkMs) << "ran ahead of the clock before pausing";
    // While paused only the chunk already handed to the output plays out.
    if (pausedMin >= 0) {
        EXPECT_LE(frozen - pausedMin, kChunkMs) << "the position moved on while paused";
    }

    size_t mark = notes.size();
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying, 2));
    ASSERT_TRUE(WaitForPosition(frozen + 100));
    notes = m_recorder.Notes();
    const size_t resumed = lastOf(notes, kNotifyState, kStatePlaying);
    ASSERT_GE(resumed, mark);
    for (size_t i = mark; i < notes.size(); ++i) {
        if (notes[i].code() != kNotifyPosition) continue;
        EXPECT_GE(notes[i].ms(), frozen) << "report " << i;
        // Resuming continues from where it stood, not from where the clock would be.
        EXPECT_LE(notes[i].ms(), frozen + since(notes[i], notes[resumed]) + kChunkMs) << "report " << i;
    }

    // Stop rewinds; the next Play starts from the beginning.
    control_message_send(m_player, kCommandStop);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateStopped, 2));
    mark = m_recorder.Notes().size();
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying, 3));
    ASSERT_TRUE(m_recorder.WaitFor([&](const std::vector<Note>& n) {
        for (size_t i = mark; i < n.size(); ++i)
            if (n[i].code() == kNotifyPosition) return true;
        return false;
    }));
    notes = m_recorder.Notes();
    const Note* first = nullptr;
    for (size_t i = mark; i < notes.size() && !first; ++i)
        if (notes[i].code() == kNotifyPosition) first = &notes[i];
    const Note& stopped = notes[lastOf(notes, kNotifyState, kStateStopped)];
    EXPECT_LE(first->ms(), since(*first, stopped) + kChunkMs) << "did not start from the beginning";

    // Pause while stopped cannot apply.
    control_message_send(m_player, kCommandStop);
    control_message_send(m_player, kCommandPause);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed));
    EXPECT_EQ(m_recorder.Notes().back().failedCommand(), kCommandPause);
}

// Positions are milliseconds of the sound heard: over 3 s of playing through
// the dummy driver they follow the wall clock and never go backwards. The
// bound is loose on purpose, so a loaded machine cannot fail it; it still
// catches positions in the wrong unit or a rate off by a sample-rate factor.
// The precise figure comes from the audio benchmark.
TEST_F(EngineTest, PositionsRiseAtTheRealTimeRate) {
    Open(Fixture("tone440_mono_4s.mp3"));
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    std::this_thread::sleep_for(std::chrono::milliseconds(3400));
    auto pos = Positions();
    ASSERT_GT(pos.size(), 100u);
    for (size_t i = 1; i < pos.size(); ++i) ASSERT_GE(pos[i].ms(), pos[i - 1].ms()) << "report " << i;
    // Least-squares slope of position against arrival time, from 0.2 s on.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (const Note& p : pos) {
        double t = std::chrono::duration<double, std::milli>(p.time - pos.front().time).count();
        if (t < 200 || t > 3200) continue;
        sx += t, sy += p.ms(), sxx += t * t, sxy += t * p.ms();
        ++n;
    }
    double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(slope, 1.0, 0.25) << n << " reports";
    std::printf("position rate %.4f of real time over %d reports\n", slope, n);
}

TEST_F(EngineTest, CommandsFromManyThreadsAreAllAnsweredInTheirOrder) {
    constexpr int kThreads = 4, kEach = 30;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([this, t] {
            // Unknown codes 130.. each fail with a notification naming them.
            for (int i = 0; i < kEach; ++i) control_message_send(m_player, 130 + t * kEach + i);
        });
    for (auto& s : senders) s.join();
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed, -1, kThreads * kEach));
    auto notes = m_recorder.Notes();
    std::vector<int> last(kThreads, -1);
    int seen = 0;
    for (const Note& n : notes) {
        if (n.code() != kNotifyCommandFailed) continue;
        int code = n.failedCommand() - 130;
        int t = code / kEach, i = code % kEach;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, last[t] + 1) << "thread " << t;
        last[t] = i;
        ++seen;
    }
    EXPECT_EQ(seen, kThreads * kEach);
}

// One player plays while two others answer a stream of commands: every
// player's notifications arrive complete and in their own order. (SDL's dummy
// driver has a single device, so only one player can sound at a time.)
TEST(EngineConcurrency, PlayersBusyAtOnceEachReportTheirOwnOrderedStory) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Recorder recorder;
    constexpr int kPlayers = 3, kCommands = 100;
    XA_Player* players[kPlayers];
    for (int i = 0; i < kPlayers; ++i) {
        HWND w = FakeWindow(10 + i);
        ASSERT_EQ(player_new(&players[i], &w), 0);
    }
    control_message_send(players[0], kCommandOpenInput, Fixture("tone440_mono_1s.mp3").c_str());
    control_message_send(players[0], kCommandPlay);
    std::vector<std::thread> senders;
    for (int i = 1; i < kPlayers; ++i)
        senders.emplace_back([&, i] {
            for (int k = 0; k < kCommands; ++k) {
                control_message_send(players[i], 130 + k % 100);
                if (k % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    for (auto& s : senders) s.join();
    bool ended = recorder.WaitForCode(kNotifyState, kStateEnded, 1, 8000);
    bool answered = recorder.WaitForCode(kNotifyCommandFailed, -1, (kPlayers - 1) * kCommands, 8000);
    for (int i = 0; i < kPlayers; ++i) player_delete(players[i]);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(answered);

    auto notes = recorder.Notes();
    for (int i = 0; i < kPlayers; ++i) {
        std::vector<int> story;
        long lastMs = -1;
        int k = 0;
        for (const Note& n : notes) {
            if (n.window != FakeWindow(10 + i)) continue;
            if (n.code() == kNotifyPosition) {
                EXPECT_GE(n.ms(), lastMs) << "player " << i;
                lastMs = n.ms();
            } else if (n.code() == kNotifyCommandFailed) {
                EXPECT_EQ(n.failedCommand(), 130 + k % 100) << "player " << i << " command " << k;
                ++k;
            } else {
                story.push_back(n.code() == kNotifyState ? 1000 + n.state() : n.code());
            }
        }
        if (i == 0) {
            EXPECT_EQ(story, (std::vector<int>{kNotifyReady, 1000 + kStateStopped, 1000 + kStatePlaying, 1000 + kStateEnded}));
            EXPECT_GE(lastMs, 1000);
            EXPECT_EQ(k, 0);
        } else {
            EXPECT_EQ(story, (std::vector<int>{kNotifyReady})) << "player " << i;
            EXPECT_EQ(k, kCommands) << "player " << i;
        }
    }
}

// The sound server dies a moment into the song and stays away: the song
// plays on without sound to its end (the position keeps running and never
// goes back), the loss is told once, and a song started while the server is
// still away fails its Play once; when the server is back, songs play again.
// The position reported is the hundredth the sound has reached, never the
// nearest one: the lyrics follow it and must not run ahead of the singer's
// ears. The fake device plays on a clock the test holds still at each step.
TEST_F(EngineTest, PositionIsTheHundredthReachedNeverRoundedUp) {
    static std::atomic<int64_t> heardUs{0};
    heardUs = 0;
    FakeOutput::Settings held;
    held.now = [] { return FakeOutput::Clock::time_point{} + std::chrono::hours(1) + std::chrono::microseconds(heardUs.load()); };
    FakeOutput::Configure(held);
    SelectOutputDriver("fake");
    struct Restore {
        ~Restore() {
            SelectOutputDriver(nullptr);
            FakeOutput::Configure({});
        }
    } restore;
    Open(Fixture("tone440_mono_1s.mp3"));  // 44100 Hz
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    // Steps shorter than the fake device holds, so that it never runs dry.
    const struct {
        int64_t heardUs;
        long reported;
    } steps[] = {
        {6000, 0},      // rounding would say 10
        {9999, 0},
        {10000, 10},
        {59900, 50},    // rounding would say 60
        {60000, 60},
        {104990, 100},
        {155000, 150},
        {199000, 190},  // rounding would say 200
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.heardUs);
        heardUs = s.heardUs;
        // The engine looks again within its refill pace; a position once
        // reported stays until the hundredth changes.
        EXPECT_TRUE(m_recorder.WaitFor([&](const std::vector<Note>& notes) {
            for (auto it = notes.rbegin(); it != notes.rend(); ++it)
                if (it->code() == kNotifyPosition) return it->ms() == s.reported;
            return s.reported == 0;
        }));
        Sync();
        const auto positions = Positions();
        if (!positions.empty()) {
            EXPECT_EQ(positions.back().ms(), s.reported);
        }
    }
}

TEST_F(EngineTest, OutputLostMidSongPlaysOnToTheEndAndIsToldOnce) {
    SelectOutputDriver("fake");
    Open(Fixture("tone440_mono_4s.mp3"));
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    ASSERT_TRUE(WaitForPosition(200));
    FakeOutput::SetServerDown(true);
    EXPECT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateEnded, 1, 15000));
    auto notes = m_recorder.Notes();
    int lost = 0;
    for (const Note& n : notes)
        if (n.code() == kNotifyCommandFailed) {
            EXPECT_EQ(n.failedCommand(), kCommandPlay);
            EXPECT_EQ(n.error(), kErrorOutputLost);
            ++lost;
        }
    EXPECT_EQ(lost, 1);
    const auto positions = Positions();
    ASSERT_FALSE(positions.empty());
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i].ms(), positions[i - 1].ms());
    EXPECT_GE(positions.back().ms(), 3900);

    const size_t before = notes.size();
    control_message_send(m_player, kCommandPlay);
    Sync();
    notes = m_recorder.Notes();
    ASSERT_EQ(Recorder::Count(notes, kNotifyCommandFailed, kCommandPlay), 2);
    for (size_t i = before; i < notes.size(); ++i) {
        EXPECT_FALSE(notes[i].code() == kNotifyState && notes[i].state() == kStatePlaying);
        if (notes[i].code() == kNotifyCommandFailed && notes[i].failedCommand() == kCommandPlay) {
            EXPECT_EQ(notes[i].error(), kErrorNoOutput);
        }
    }

    FakeOutput::SetServerDown(false);
    control_message_send(m_player, kCommandPlay);
    EXPECT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying, 2));
    SelectOutputDriver(nullptr);
}

// A device name SDL does not know plays through the default device.
TEST_F(EngineTest, UnknownOutputDeviceFallsBackToTheDefault) {
    control_message_send(m_player, kCommandSelectOutput, "/dev/no/such/device");
    Open(Fixture("tone440_mono_1s.mp3"));
    control_message_send(m_player, kCommandPlay);
    EXPECT_TRUE(m_recorder.WaitForCode(kNotifyState, kStatePlaying));
    EXPECT_EQ(Recorder::Count(m_recorder.Notes(), kNotifyCommandFailed), 0);
}

// SDL's audio cannot start (an unknown driver is asked for): the engine
// falls back to the dummy driver; when that fails too, Play fails with 66.
TEST(EngineOutput, NoDeviceFallsBackToDummyAndOtherwiseFailsPlay) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    for (const char* fallback : {"dummy", "no_such_driver_either"}) {
        Recorder recorder;
        SdlOutput::SetFallbackDriver(fallback);
        XA_Player* player = nullptr;
        HWND w = FakeWindow(5);
        ASSERT_EQ(player_new(&player, &w), 0);
        control_message_send(player, kCommandOpenInput, Fixture("tone440_mono_1s.mp3").c_str());
        control_message_send(player, kCommandPlay);
        bool dummy = std::string(fallback) == "dummy";
        if (dummy) {
            EXPECT_TRUE(recorder.WaitForCode(kNotifyState, kStatePlaying)) << fallback;
        } else {
            ASSERT_TRUE(recorder.WaitForCode(kNotifyCommandFailed)) << fallback;
            auto n = recorder.Notes().back();
            EXPECT_EQ(n.failedCommand(), kCommandPlay);
            EXPECT_EQ(n.error(), kErrorNoOutput);
            EXPECT_EQ(Recorder::Count(recorder.Notes(), kNotifyState, kStatePlaying), 0);
        }
        player_delete(player);
    }
    SdlOutput::SetFallbackDriver("dummy");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace

namespace {

// The reason of a failed open beyond its code: kept for the box, replaced
// by the next failure's.
TEST_F(EngineTest, AFailedOpenKeepsItsReason) {
    char reason[128] = "untouched";
    EXPECT_EQ(xaudio_input_failure_reason(m_player, reason, sizeof reason), 0u);
    control_message_send(m_player, kCommandOpenInput, Fixture("unknown_codec.wav").c_str());
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed));
    const size_t n = xaudio_input_failure_reason(m_player, reason, sizeof reason);
    EXPECT_GT(n, 0u);
    EXPECT_NE(std::string(reason).find("0x3344"), std::string::npos) << reason;
    char small[6];
    EXPECT_EQ(xaudio_input_failure_reason(m_player, small, sizeof small), n);
    EXPECT_EQ(std::strlen(small), 5u);
    EXPECT_EQ(xaudio_input_failure_reason(nullptr, reason, sizeof reason), 0u);
}

// A song from a reader's bytes (a zip's member) plays as its file does,
// and seeks in it land where asked.
TEST_F(EngineTest, ASongFromAReadersBytesPlaysSeeksAndEnds) {
    std::FILE* f = std::fopen(Fixture("count_mono_8k_4s.flac").c_str(), "rb");
    ASSERT_TRUE(f);
    auto bytes = std::make_shared<std::string>();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    std::fclose(f);
    SoundSource source;
    source.path = "song.flac";
    source.reader = MemoryByteSource(bytes);
    control_message_send(m_player, kCommandOpenSource, &source);
    source.reader.reset();  // the engine keeps its own
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateStopped));
    control_message_send(m_player, kCommandSeek, 2500);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifySeeked));
    EXPECT_EQ(Dword(m_recorder.Notes().back()), 2500u);
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateEnded, 1, 5000));
    const auto pos = Positions();
    ASSERT_FALSE(pos.empty());
    EXPECT_GE(pos.front().ms(), 2500);
    EXPECT_EQ(pos.back().ms(), 4000);
    EXPECT_EQ(Recorder::Count(m_recorder.Notes(), kNotifyCommandFailed), 0);
}

// A silent synthesiser in FluidSynth's place: the engine's side of a MIDI
// song (its clock, key, tempo, seek) without a soundfont.
class SilentSynth : public Synth {
public:
    void Send(uint8_t, uint8_t, uint8_t) override {}
    void Reset() override {}
    void Render(int16_t* out, long frames) override { std::fill(out, out + 2 * frames, int16_t(0)); }
    static int Make(const std::string&, long, std::unique_ptr<Synth>& synth, std::string&) {
        synth = std::make_unique<SilentSynth>();
        return 0;
    }
};

// A MIDI song at a tempo reports its positions in its own time, as an MP3
// does: a 1.5 s song at 1.2 ends at 1500 ms, whatever the key, and a seek
// lands where asked.
TEST_F(EngineTest, AMidiSongAtATempoCountsItsOwnTime) {
    SetSynthMaker(&SilentSynth::Make);
    auto song = std::make_shared<MidiSong>();
    song->events = {{0, 0x90, 60, 100}, {500000, 0x80, 60, 0}};
    SoundSource source;
    source.midi = song;
    source.soundfont = Fixture("tone440_mono_1s.mp3");  // never read by the silent synthesiser
    control_message_send(m_player, kCommandOpenSource, &source);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateStopped));
    control_message_send(m_player, kCommandSetKey, 4);
    control_message_send(m_player, kCommandSetTempo, 120);
    control_message_send(m_player, kCommandSeek, 300);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifySeeked));
    EXPECT_EQ(Dword(m_recorder.Notes().back()), 300u);
    control_message_send(m_player, kCommandPlay);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyState, kStateEnded, 1, 5000));
    SetSynthMaker(nullptr);
    const auto pos = Positions();
    ASSERT_GE(pos.size(), 2u);
    for (size_t i = 1; i < pos.size(); ++i) ASSERT_GE(pos[i].ms(), pos[i - 1].ms());
    EXPECT_GE(pos.front().ms(), 300);
    EXPECT_EQ(pos.back().ms(), 1500);
    EXPECT_EQ(Recorder::Count(m_recorder.Notes(), kNotifyCommandFailed), 0);
}

// No soundfont: the open fails and says which package has one.
TEST_F(EngineTest, AMidiSongWithoutSoundfontFailsItsOpenWithTheReason) {
    SoundSource source;
    source.midi = std::make_shared<MidiSong>();
    source.soundfont = "/no/such/font.sf2";
    control_message_send(m_player, kCommandOpenSource, &source);
    ASSERT_TRUE(m_recorder.WaitForCode(kNotifyCommandFailed));
    const Note n = m_recorder.Notes().back();
    EXPECT_EQ(n.failedCommand(), kCommandOpenSource);
    EXPECT_EQ(n.error(), kErrorNoSoundfont);
    EXPECT_NE(std::string(xaudio_error_string(short(n.error()))).find("fluid-soundfont-gm"), std::string::npos);
    char reason[128];
    xaudio_input_failure_reason(m_player, reason, sizeof reason);
    EXPECT_NE(std::string(reason).find("/no/such/font.sf2"), std::string::npos) << reason;
}

}  // namespace
