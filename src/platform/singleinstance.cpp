#include "platform/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <thread>  // std::chrono: <chrono> itself does not build with CP949 literals
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// A second start's word is tiny; a peer that says more, or nothing for this
// long, is not one.
constexpr size_t kWordMax = 16;
constexpr int kPeerWaitMs = 1000;
constexpr int kRetryMs = 50;
constexpr int kLockAttempts = 100;

// FNV-1a of the configuration folder's path: short enough for a socket's
// name (108 bytes with its folder), the same for every start.
std::string FolderId(const std::string& folder) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : folder) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char id[17];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(h));
    return id;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads until a newline, size bytes, the end or the wait runs out.
std::string ReadWord(int fd, int waitMs) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (got.size() < kWordMax && (got.empty() || got.back() != '\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[kWordMax];
        const ssize_t n = read(fd, buffer, kWordMax - got.size());
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

void WriteAll(int fd, const char* text) {
    size_t done = 0;
    const size_t size = std::strlen(text);
    while (done < size) {
        const ssize_t n = send(fd, text + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (m_listener.joinable()) {
        const uint64_t one = 1;
        while (write(m_stopFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_listener.join();
    }
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_socketPath.c_str());  // ours while the lock is: nobody else binds it
    }
    if (m_stopFd >= 0) close(m_stopFd);
    // The lock file goes while it is still locked, so that a clean end
    // leaves nothing behind; a start that opened it a moment ago finds, once
    // it has the lock, that the name is no longer its file, and tries again.
    if (m_lockFd >= 0) {
        unlink(m_lockPath.c_str());
        close(m_lockFd);
    }
}

SingleInstance::Claim SingleInstance::Acquire(const std::string& runtimeFolder, const std::string& configFolder,
                                              std::string& error) {
    const std::string base = runtimeFolder + "/player-" + FolderId(configFolder);
    m_lockPath = base + ".lock";
    m_socketPath = base + ".sock";
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        m_lockFd = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) {
            error = "cannot open " + m_lockPath + ": " + std::strerror(errno);
            return Claim::failed;
        }
        if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            close(m_lockFd);
            m_lockFd = -1;
            if (e == EWOULDBLOCK) return Claim::running;
            error = "cannot lock " + m_lockPath + ": " + std::strerror(e);
            return Claim::failed;
        }
        // The lock counts only on the file that still has the name: a player
        // ending meanwhile removed the one we opened.
        struct stat held, named;
        if (fstat(m_lockFd, &held) == 0 && stat(m_lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return Claim::first;
        close(m_lockFd);
        m_lockFd = -1;
    }
    error = "the lock " + m_lockPath + " keeps changing";
    return Claim::failed;
}

bool SingleInstance::Listen(std::function<void()> onRaise, std::string& error) {
    sockaddr_un address;
    if (m_lockFd < 0 || !FillAddress(m_socketPath, address)) {
        error = "no socket can be named " + m_socketPath;
        return false;
    }
    // Whatever is there was left by a player that ended without removing
    // it: we hold the lock.
    unlink(m_socketPath.c_str());
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const mode_t oldMask = umask(077);
    const bool bound = m_listenFd >= 0 && bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(oldMask);
    if (!bound || chmod(m_socketPath.c_str(), 0600) != 0 || listen(m_listenFd, 4) != 0) {
        error = "cannot listen on " + m_socketPath + ": " + std::strerror(errno);
        if (m_listenFd >= 0) close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        error = std::string("cannot make the listener's wake-up: ") + std::strerror(errno);
        return false;
    }
    m_onRaise = std::move(onRaise);
    m_listener = std::thread([this] { Serve(); });
    return true;
}

void SingleInstance::Serve() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        close(client);
    }
}

void SingleInstance::Answer(int client) {
    // Only the user who runs the player may raise it (the folder already
    // keeps others out; this holds should it not).
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) return;
    if (ReadWord(client, kPeerWaitMs) != kRaise) return;
    if (m_onRaise) m_onRaise();
    WriteAll(client, kDone);
}

bool SingleInstance::AskToRaise(int timeoutMs) {
    sockaddr_un address;
    if (!FillAddress(m_socketPath, address)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            WriteAll(fd, kRaise);
            const bool answered = ReadWord(fd, timeoutMs) == kDone;
            close(fd);
            return answered;
        }
        close(fd);
        // The player holding the lock may not listen yet: it is starting.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

}  // namespace platform
