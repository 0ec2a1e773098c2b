// The PulseAudio driver against a sound server that takes the connection
// and never answers (hung, or stopped): a Unix socket that nobody answers,
// named by PULSE_SERVER. Opening gives up at its deadline and the song plays
// on silently with its clock running; the attempts to open again run off
// the engine's thread, one at a time, each given up at its deadline.
// A program of its own: PULSE_SERVER stays set for its whole run.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/FakeOutput.h"
#include "audio/xaudio.h"

namespace {

using namespace xaudio;
using Clock = HeardClock::Clock;

constexpr long kRate = 1000;  // one frame per millisecond
constexpr int kDeadlineMs = 2000;  // the driver's open deadline

// A listening socket whose connections are taken and never answered.
class HungServer {
public:
    HungServer() {
        m_path = (std::filesystem::temp_directory_path() / ("pulse_hung_" + std::to_string(getpid()))).string();
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof addr.sun_path - 1);
        m_ok = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(m_listener, 16) == 0;
    }
    ~HungServer() {
        for (int fd : m_connections) ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    bool Ok() const { return m_ok; }
    std::string Address() const { return "unix:" + m_path; }
    size_t Connections() const { return m_connections.size(); }

    // Takes the next connection, waiting up to timeoutMs for one.
    bool Accept(int timeoutMs) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return false;
        m_connections.push_back(fd);
        return true;
    }
    // Whether the client hangs up connection i within timeoutMs; what it
    // sent (its greeting) is read and left unanswered.
    bool HungUp(size_t i, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::recv(m_connections[i], buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n > 0) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{m_connections[i], POLLIN, 0};
            ::poll(&p, 1, int(left));
        }
    }

private:
    std::string m_path;
    int m_listener = -1;
    bool m_ok = false;
    std::vector<int> m_connections;
};

bool HavePulse() {
    size_t count = 0;
    const OutputDriver* drivers = OutputDrivers(&count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(drivers[i].name, "pulse") == 0) return true;
    return false;
}

TEST(HungSoundServer, SongPlaysOnSilentlyWhileReopeningRunsOffTheEnginesThread) {
    if (!HavePulse()) GTEST_SKIP() << "built without libpulse";
    HungServer server;
    ASSERT_TRUE(server.Ok());
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    FakeOutput::Settings settings;
    settings.now = [&now] { return now; };  // the stand-in's clock; read on this thread only
    FakeOutput::Configure(settings);
    SelectOutputDriver("pulse");

    SoundOutput sound;
    // The first open waits for the server up to its deadline, gives up and
    // starts the song on the stand-in instead of another driver.
    ASSERT_EQ(sound.Open("", kRate, 2), kSuccess);
    EXPECT_TRUE(sound.PlayingSilently());
    EXPECT_STREQ(sound.Name(), "pulse");
    ASSERT_TRUE(server.Accept(0));
    EXPECT_TRUE(server.HungUp(0, 0)) << "the open that gave up left its connection open";

    std::vector<int16_t> silence;
    auto fill = [&] {
        silence.assign(size_t(sound.FreeFrames()) * 2, 0);
        sound.Write(silence.data(), long(silence.size() / 2));
    };
    fill();
    sound.SetPaused(false);
    int reports = 0;
    std::vector<int64_t> seen;
    // Plays a millisecond. Every connection seen is one attempt to open
    // again: it must still be waiting for its answer (an attempt on this
    // thread would have given up before returning), and the attempt before
    // it must have ended.
    auto accept = [&](int timeoutMs) {
        if (!server.Accept(timeoutMs)) return;
        const size_t last = server.Connections() - 1;
        EXPECT_FALSE(server.HungUp(last, 0)) << "attempt " << last << " ran on the engine's thread";
        EXPECT_TRUE(server.HungUp(last - 1, 0)) << "two attempts at once";
    };
    auto step = [&] {
        now += std::chrono::milliseconds(1);
        fill();
        seen.push_back(sound.HeardFrames());
        if (sound.TakeLostReport()) ++reports;
        accept(0);
    };
    for (int t = 0; t < 5000; ++t) step();
    // On a busy machine the attempt's thread may not have connected yet.
    if (server.Connections() < 2) accept(kDeadlineMs);
    ASSERT_GE(server.Connections(), 2u) << "no attempt to open again";

    // The attempt gives up at its deadline; a second of sound later the
    // next one starts.
    EXPECT_TRUE(server.HungUp(server.Connections() - 1, kDeadlineMs + 1000));
    const size_t before = server.Connections();
    for (int t = 0; t < 20000 && server.Connections() == before; ++t) {
        step();
        if (t % 100 == 99) accept(1);
    }
    EXPECT_GT(server.Connections(), before);

    for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "at " << i << " ms";
    for (size_t i = 50; i < seen.size(); ++i) ASSERT_GT(seen[i], seen[i - 50]) << "at " << i << " ms";
    EXPECT_NEAR(double(seen.back()), double(seen.size()), 200.0);
    EXPECT_EQ(reports, 1);  // told once, not at every attempt
    EXPECT_TRUE(sound.PlayingSilently());

    // Closing with an attempt under way does not wait for it.
    sound.Close();
    SelectOutputDriver(nullptr);
    FakeOutput::Configure({});
}

// The next song with the server still hung starts at once on the stand-in
// instead of waiting out the open's deadline again, and the attempts to
// reach the server go on. Once the server is gone for good (refusing, not
// hanging), a song goes through the table again and finds no output.
TEST(HungSoundServer, NextSongStartsAtOnceAndAServerGoneIsNoLongerWaitedFor) {
    if (!HavePulse()) GTEST_SKIP() << "built without libpulse";
    auto server = std::make_unique<HungServer>();
    ASSERT_TRUE(server->Ok());
    setenv("PULSE_SERVER", server->Address().c_str(), 1);
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    FakeOutput::Settings settings;
    settings.now = [&now] { return now; };
    FakeOutput::Configure(settings);
    SelectOutputDriver("pulse");

    SoundOutput sound;
    ASSERT_EQ(sound.Open("", kRate, 2), kSuccess);
    ASSERT_TRUE(sound.PlayingSilently());
    std::vector<int16_t> silence;
    auto step = [&] {
        now += std::chrono::milliseconds(1);
        silence.assign(size_t(sound.FreeFrames()) * 2, 0);
        sound.Write(silence.data(), long(silence.size() / 2));
        return sound.HeardFrames();
    };
    sound.SetPaused(false);
    for (int t = 0; t < 500; ++t) step();

    const auto before = Clock::now();
    ASSERT_EQ(sound.Open("", kRate, 1), kSuccess);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(kDeadlineMs / 2)) << "the next song waited for the server";
    EXPECT_TRUE(sound.PlayingSilently());
    sound.SetPaused(false);
    int64_t heard = 0;
    for (int t = 0; t < 1500; ++t) heard = step();
    EXPECT_GT(heard, 1000);  // the new song's clock runs
    const size_t seen = server->Connections();
    for (int i = 0; i < 100 && server->Connections() == seen; ++i) {
        step();
        server->Accept(20);
    }
    EXPECT_GT(server->Connections(), seen) << "no attempt to reach the server after the new song";

    // Gone: the attempt under way fails at once, and so do the next ones.
    server.reset();
    for (int t = 0; t < 3000; ++t) {
        step();
        if (t % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sound.Open("", kRate, 2), kErrorNoOutput);
    sound.Close();
    SelectOutputDriver(nullptr);
    FakeOutput::Configure({});
}

}  // namespace
