// A PulseAudio server of the test's own: null sinks, no hardware, its
// socket in a folder of this process. Tests stop it (SIGSTOP: it keeps its
// connections and answers nothing), end it and start it again. The address
// is empty where no pulseaudio could be started.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PrivateServer {
public:
    // modules: what the server loads besides its socket ("module-null-sink ...").
    PrivateServer(const std::string& name, std::vector<std::string> modules) : m_modules(std::move(modules)) {
        namespace fs = std::filesystem;
        m_dir = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        Start();
    }
    ~PrivateServer() {
        End();
        std::filesystem::remove_all(m_dir);
    }
    const std::string& Address() const { return m_address; }
    void Stop() { kill(m_pid, SIGSTOP); }
    void Continue() { kill(m_pid, SIGCONT); }
    // Gone, as a server that died: its clients lose their streams.
    void End() {
        if (m_pid) {
            kill(m_pid, SIGCONT);
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = 0;
    }
    // Started again on the same socket.
    void Start() {
        namespace fs = std::filesystem;
        const std::string socket = (m_dir / "native").string();
        fs::remove(socket);
        const std::string runtime = "PULSE_RUNTIME_PATH=" + m_dir.string(), state = "PULSE_STATE_PATH=" + m_dir.string();
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                         "--use-pid-file=no", "--log-target=stderr", "--log-level=0"};
        for (const std::string& m : m_modules) args.insert(args.end(), {"-L", m});
        args.insert(args.end(), {"-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {runtime, state};
        for (char** e = environ; *e; ++e) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = 0;
        for (int i = 0; m_pid && i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        m_address = fs::exists(socket) ? "unix:" + socket : "";
    }

private:
    std::vector<std::string> m_modules;
    std::filesystem::path m_dir;
    pid_t m_pid = 0;
    std::string m_address;
};
