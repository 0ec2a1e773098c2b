// Starting programs the way the desktop's CreateProcess does: the command
// line is split by the Windows rules and the program is started directly,
// never through a shell. "notepad" stands for the desktop's text editor.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/codepage.h"
#include "platform/winuser.h"

extern char** environ;

namespace platform {

// The program name runs to the closing quote (when it starts with one) or
// the first blank; the arguments follow the C runtime's rules: 2n
// backslashes before a quote give n and the quote delimits, 2n+1 give n and
// a literal quote, other backslashes are literal.
std::vector<std::string> SplitCommandLine(const char* line) {
    std::vector<std::string> args;
    const char* p = line ? line : "";
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return args;
    std::string program;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') program += *p++;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') program += *p++;
    }
    args.push_back(program);
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {  // "" inside quotes is a quote
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Finds a program on PATH (or as given when it has a slash); the Windows
// ".exe" is optional.
std::string FindProgram(std::string name) {
    std::vector<std::string> names{name};
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
        names.push_back(name.substr(0, name.size() - 4));
    for (const auto& n : names) {
        if (n.find('/') != std::string::npos) {
            if (IsExecutableFile(n)) return n;
            continue;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        for (;;) {
            size_t colon = dirs.find(':', start);
            std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            std::string candidate = (dir.empty() ? "." : dir) + "/" + n;
            if (IsExecutableFile(candidate)) return candidate;
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return {};
}

bool IsNotepad(const std::string& program) {
    size_t slash = program.find_last_of("\\/");
    std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
    return strcasecmp(base.c_str(), "notepad.exe") == 0 || strcasecmp(base.c_str(), "notepad") == 0;
}

}  // namespace
}  // namespace platform

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void*, void*, BOOL, DWORD, LPVOID, LPCSTR currentDirectory,
                    STARTUPINFOA*, PROCESS_INFORMATION* info) {
    std::vector<std::string> args = platform::SplitCommandLine(commandLine);
    if (applicationName && *applicationName) {
        if (args.empty()) args.push_back(applicationName);
        else args[0] = applicationName;
    }
    if (args.empty() || args[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string dir;
    if (currentDirectory) {
        dir = platform::NativePath(currentDirectory);
        if (!platform::IsDirectory(dir)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    std::vector<std::string> native;
    if (platform::IsNotepad(args[0])) {
        // The text editor of the desktop opens the file; a file that is not
        // there is reported here, as the editor would only complain later.
        std::string opener = platform::FindProgram("xdg-open");
        if (opener.empty() || args.size() < 2) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        std::string file = platform::NativePath(args[1].c_str());
        std::string checked = (!dir.empty() && file[0] != '/') ? dir + "/" + file : file;
        struct stat st;
        if (stat(checked.c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        native = {opener, file};
    } else {
        std::string program = platform::FindProgram(platform::NativePath(args[0].c_str()));
        if (program.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        native.push_back(program);
        for (size_t i = 1; i < args.size(); ++i) native.push_back(platform::Cp949ToUtf8(args[i]));
    }
    std::vector<char*> argv;
    for (auto& a : native) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Detached: its own session, no console of ours.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int err = posix_spawn(&pid, native[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : err == EACCES ? ERROR_ACCESS_DENIED : 31);
        return FALSE;
    }
    // Nobody waits for the child; reap it so that it leaves no zombie.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    if (info) {
        info->hProcess = reinterpret_cast<HANDLE>(intptr_t(pid));
        info->hThread = reinterpret_cast<HANDLE>(intptr_t(pid));
        info->dwProcessId = DWORD(pid);
        info->dwThreadId = DWORD(pid);
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) { return handle != nullptr; }
