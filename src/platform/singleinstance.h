// One player per user and configuration folder. Two players on one
// configuration would both write its settings (the queue among them), and
// the last writer would win; a second start instead brings the running
// player's window to the front and ends.
//
// The first player holds a lock (flock) on "player-<id>.lock" in the user's
// private runtime folder, <id> naming the configuration folder, and listens
// on the socket "player-<id>.sock" beside it; both go when it ends. A
// second start finds the lock taken, connects, says "raise" and ends. A
// player that crashed holds no lock (the system drops it with the process),
// and its socket is replaced by the next one to take the lock. Another
// configuration folder (XDG_CONFIG_HOME, or another working folder) is
// another player.
//
// The socket is the owner's only (a private folder, mode 0600, and the
// peer's user checked); a connection that does not say exactly "raise" is
// closed without effect. The listener runs on a thread of its own and never
// touches windows: it calls back, and the callback posts a message.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class SingleInstance {
public:
    enum class Claim { first, running, failed };

    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // Stops listening, removes the socket and lets the lock go.
    ~SingleInstance();

    // Takes the lock of configFolder (an absolute path) in runtimeFolder
    // (a private folder of the user's). running: another player holds it.
    // failed: no lock could be made (error says why); the caller may then
    // run unguarded.
    Claim Acquire(const std::string& runtimeFolder, const std::string& configFolder, std::string& error);

    // After `first`: answers a second start's "raise" by calling onRaise on
    // the listener's thread. false (with error) when it cannot listen.
    bool Listen(std::function<void()> onRaise, std::string& error);

    // After `running`: asks the player that holds the lock to come to the
    // front, trying for up to timeoutMs while it may still be starting.
    // true once it answered.
    bool AskToRaise(int timeoutMs);

    const std::string& SocketPath() const { return m_socketPath; }
    const std::string& LockPath() const { return m_lockPath; }

    // The word a second start says, and the answer it waits for.
    static constexpr const char* kRaise = "raise\n";
    static constexpr const char* kDone = "ok\n";

private:
    void Serve();
    void Answer(int client);

    std::string m_lockPath, m_socketPath;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_stopFd = -1;  // an eventfd that ends the listener's wait
    std::thread m_listener;
    std::function<void()> m_onRaise;
};

}  // namespace platform
