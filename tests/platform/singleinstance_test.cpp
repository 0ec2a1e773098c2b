// One player per configuration folder: the lock, the raise a second start
// asks for, another folder's player beside it, what a crashed player left
// behind, and a socket that takes nothing but its one word.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/singleinstance.h"

namespace fs = std::filesystem;
using platform::SingleInstance;

namespace {

// Counts raises; the listener calls from its own thread.
struct Raises {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    void Add() {
        {
            std::lock_guard<std::mutex> g(lock);
            ++count;
        }
        changed.notify_all();
    }
    int Now() {
        std::lock_guard<std::mutex> g(lock);
        return count;
    }
};

class SingleInstanceTest : public ::testing::Test {
protected:
    fs::path runtime;
    void SetUp() override {
        runtime = fs::temp_directory_path() / ("single_instance_" + std::to_string(getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(runtime); }

    SingleInstance::Claim Claim(SingleInstance& s, const char* config) {
        std::string error;
        const SingleInstance::Claim c = s.Acquire(runtime.string(), config, error);
        EXPECT_NE(c, SingleInstance::Claim::failed) << error;
        return c;
    }
    // The first player of a folder, listening.
    std::unique_ptr<SingleInstance> First(const char* config, Raises& raises) {
        auto s = std::make_unique<SingleInstance>();
        EXPECT_EQ(Claim(*s, config), SingleInstance::Claim::first);
        std::string error;
        EXPECT_TRUE(s->Listen([&raises] { raises.Add(); }, error)) << error;
        return s;
    }
    // Says raw bytes to a socket and gives what came back.
    static std::string Say(const std::string& path, const std::string& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return "(no connection)";
        }
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        shutdown(fd, SHUT_WR);
        std::string got;
        char buffer[64];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
        close(fd);
        return got;
    }
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstAndAnotherFolderIsAnotherPlayer) {
    Raises raises;
    auto first = First("/home/singer/.config/sobrelmp3", raises);

    SingleInstance second;
    ASSERT_EQ(Claim(second, "/home/singer/.config/sobrelmp3"), SingleInstance::Claim::running);
    EXPECT_EQ(second.SocketPath(), first->SocketPath());
    EXPECT_TRUE(second.AskToRaise(5000));
    EXPECT_EQ(raises.Now(), 1);  // called before the answer was sent

    SingleInstance other;
    EXPECT_EQ(Claim(other, "/home/singer/other-config/sobrelmp3"), SingleInstance::Claim::first);
    EXPECT_NE(other.SocketPath(), first->SocketPath());

    // Only the owner reaches the socket.
    struct stat st;
    ASSERT_EQ(stat(first->SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(first->LockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The first ends, leaving nothing behind: the next start of its folder
    // is the first again.
    const std::string socketPath = first->SocketPath(), lockPath = first->LockPath();
    first.reset();
    EXPECT_FALSE(fs::exists(socketPath));
    EXPECT_FALSE(fs::exists(lockPath));
    SingleInstance next;
    EXPECT_EQ(Claim(next, "/home/singer/.config/sobrelmp3"), SingleInstance::Claim::first);
}

// A player that crashed leaves its socket (and lock file) behind; neither
// keeps the next one from starting and being raised.
TEST_F(SingleInstanceTest, WhatACrashedPlayerLeftBehindBlocksNothing) {
    std::string socketPath;
    {
        SingleInstance crashed;
        ASSERT_EQ(Claim(crashed, "/cfg"), SingleInstance::Claim::first);
        socketPath = crashed.SocketPath();
    }
    // A socket bound and never removed, as by a killed process.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(socketPath));
    // While it is there and nobody holds the lock, a start is the first.
    Raises raises;
    auto first = First("/cfg", raises);
    SingleInstance second;
    ASSERT_EQ(Claim(second, "/cfg"), SingleInstance::Claim::running);
    EXPECT_TRUE(second.AskToRaise(5000));
    EXPECT_EQ(raises.Now(), 1);
}

// Anything but the one word is closed without effect, and the listener
// still answers the next start.
TEST_F(SingleInstanceTest, TheSocketTakesNothingButItsWord) {
    Raises raises;
    auto first = First("/cfg", raises);
    const std::string junk[] = {"", "raise", "RAISE\n", "raise\nraise\n", "quit\n", std::string(4096, 'x'),
                                std::string("rai\0se\n", 7)};
    for (const std::string& j : junk) EXPECT_EQ(Say(first->SocketPath(), j), "") << j.size();
    EXPECT_EQ(raises.Now(), 0);
    EXPECT_EQ(Say(first->SocketPath(), SingleInstance::kRaise), SingleInstance::kDone);
    EXPECT_EQ(raises.Now(), 1);
}

// A second start that comes while the first is still starting (it holds the
// lock, it does not listen yet) waits for it.
TEST_F(SingleInstanceTest, ASecondStartWaitsForAFirstStillStarting) {
    Raises raises;
    SingleInstance first;
    ASSERT_EQ(Claim(first, "/cfg"), SingleInstance::Claim::first);
    SingleInstance second;
    ASSERT_EQ(Claim(second, "/cfg"), SingleInstance::Claim::running);
    EXPECT_FALSE(second.AskToRaise(0));  // nobody answers yet
    std::atomic<bool> answered{false};
    std::thread asking([&] { answered = second.AskToRaise(30000); });
    std::string error;
    ASSERT_TRUE(first.Listen([&raises] { raises.Add(); }, error)) << error;
    asking.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(raises.Now(), 1);
}

}  // namespace
