#include "platform/userfolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef SOBREL_DATA_FROM_BIN
#define SOBREL_DATA_FROM_BIN "../share/sobrelmp3"
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// UTF-8 spellings of names the program writes in CP949.
constexpr const char* kSkinProbe = "data/\xEB\xB3\xB4\xEB\x93\x9C.bmp";  // data\보드.bmp
constexpr const char* kHelpText = "mp3\xEC\x97\xB0\xEC\xA3\xBC\xEA\xB8\xB0\xEC\x82\xAC\xEC\x9A\xA9\xEB\xB2\x95.txt";
constexpr const char* kAppFolder = "sobrelmp3";
constexpr const char* kLockName = ".lock";
// A run's folder without a lock is being made right now, unless it is older.
constexpr time_t kUnlockedGraceSeconds = 60;

UserFolders gFolders;
int gLockFd = -1;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// XDG variables count only when they hold an absolute path.
std::string XdgDir(const char* variable, const char* homeRelative) {
    std::string v = Env(variable);
    if (!v.empty() && v[0] == '/') return v;
    std::string home = Env("HOME");
    if (home.empty() || home[0] != '/') {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty()) return "";
    return home + "/" + homeRelative;
}

bool IsDir(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameAscii(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Creates path and its parents; with privateMode the last one must end up
// a real folder of ours that nobody else can read.
bool MakeFolder(const std::string& path, bool privateMode, std::string& error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot create the folder " + path + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    if (privateMode) {
        if (st.st_uid != getuid()) {
            error = "the folder " + path + " belongs to another user";
            return false;
        }
        if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
            error = "cannot make the folder " + path + " private";
            return false;
        }
    }
    return true;
}

// The runtime folder is the user's own and emptied at logout; it must be a
// private folder of ours to be trusted. Else the cache folder.
std::string RuntimeBase() {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    struct stat st;
    if (!runtime.empty() && runtime[0] == '/' && stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == getuid() && (st.st_mode & 077) == 0 && access(runtime.c_str(), W_OK) == 0)
        return runtime + "/" + kAppFolder;
    const std::string cache = XdgDir("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? std::string() : cache + "/" + kAppFolder + "/temp";
}

}  // namespace

std::string ProgramFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string FindDataFolder() {
    const std::string fromEnv = Env(kDataDirVariable);
    if (!fromEnv.empty()) return fromEnv;
    const std::string bin = ProgramFolder();
    if (bin.empty()) return "";
    const std::string beside = bin + "/" + SOBREL_DATA_FROM_BIN;
    if (!IsDir(beside)) return "";
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(beside, ec);
    return ec ? beside : canonical.string();
}

std::string FindFontsConfig() {
    const std::string data = FindDataFolder();
    if (!data.empty() && IsFile(data + "/fonts.conf")) return data + "/fonts.conf";
    // Programs of the build tree sit at different depths below its top
    // (tools/mpktool/, tests/songs/, bench/), and no path of the tree is
    // built into them, so that an installed program holds none.
    std::string folder = ProgramFolder();
    for (int level = 0; level <= kFontsConfigLevels && !folder.empty(); ++level) {
        if (IsFile(folder + "/fonts.conf")) return folder + "/fonts.conf";
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        folder.erase(slash);
    }
    return "";
}

UserFolders PlanFolders() {
    UserFolders f;
    const std::string data = FindDataFolder();
    const bool forced = !Env(kDataDirVariable).empty();
    // Started inside the installed data folder itself, the program still
    // must not write there.
    std::error_code ec;
    const bool inData = !data.empty() && fs::equivalent(fs::current_path(ec), data, ec);
    if (data.empty() || (!forced && !inData && IsFile(kSkinProbe))) return f;
    f.layout = Layout::installed;
    f.data = data;
    const std::string config = XdgDir("XDG_CONFIG_HOME", ".config");
    const std::string share = XdgDir("XDG_DATA_HOME", ".local/share");
    if (!config.empty()) f.config = config + "/" + kAppFolder;
    if (!share.empty()) f.songs = share + "/" + kAppFolder + "/mpk";
    f.tempBase = RuntimeBase();
    return f;
}

std::string ConfigFolder() {
    std::error_code ec;
    const fs::path file = fs::absolute(ConfigFile(kSettingsFileName), ec);
    if (ec) return "";
    const fs::path folder = fs::weakly_canonical(file.parent_path(), ec);
    return ec ? file.parent_path().string() : folder.string();
}

std::string PrivateRuntimeFolder(std::string& error) {
    const std::string base = RuntimeBase();
    if (base.empty()) {
        error = "cannot tell where this user's runtime files go: HOME is not set";
        return "";
    }
    return MakeFolder(base, true, error) ? base : std::string();
}

bool SetUpUserFolders(std::string& error) {
    UserFolders f = PlanFolders();
    if (f.layout == Layout::workingFolder) {
        gFolders = f;
        return true;
    }
    if (f.config.empty() || f.songs.empty() || f.tempBase.empty()) {
        error = "cannot tell where this user's files go: HOME is not set";
        return false;
    }
    if (!MakeFolder(f.config, false, error) || !MakeFolder(f.songs, false, error) ||
        !MakeFolder(f.tempBase, true, error))
        return false;
    SweepPrivateTemps(f.tempBase);
    f.temp = MakePrivateTemp(f.tempBase);
    if (f.temp.empty()) {
        error = "cannot create a temporary folder in " + f.tempBase;
        return false;
    }
    gFolders = f;
    return true;
}

void TearDownUserFolders() {
    if (!gFolders.temp.empty()) {
        std::error_code ec;
        fs::remove_all(gFolders.temp, ec);
    }
    ReleasePrivateTemp();
    gFolders.temp.clear();
}

const UserFolders& CurrentFolders() { return gFolders; }

void UseFolders(const UserFolders& folders) { gFolders = folders; }

std::string MapRelativePath(const std::string& path) {
    if (gFolders.layout != Layout::installed || path.empty() || path[0] == '/') return path;
    // ".\mpk\" and "mpk\" are the same place.
    size_t at = 0;
    while (path.compare(at, 2, "./") == 0) at += 2;
    const std::string rest = path.substr(at);
    const size_t slash = rest.find('/');
    const std::string first = rest.substr(0, slash);
    const std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (SameAscii(first, "data") || SameAscii(first, "video") || SameAscii(first, "mpk") || first == kHelpText)
        return gFolders.data + "/" + first + tail;
    if (SameAscii(first, "temp") && !gFolders.temp.empty()) return gFolders.temp + tail;
    // The list and the replacement files it is written through (which are
    // named after their folder, here the top) live together, so that the
    // replacement can take the list's name.
    const bool replacement = first.compare(0, 8, ".sobrel-") == 0 && first.size() > 13 &&
                             first.compare(first.size() - 5, 5, ".part") == 0;
    if (tail.empty() && (SameAscii(first, "mpklist.txt") || replacement)) return gFolders.config + "/" + first;
    return path;
}

std::string ConfigFile(const char* name) {
    const std::string n = name ? name : "";
    if (gFolders.layout != Layout::installed || gFolders.config.empty()) return n;
    return gFolders.config + "/" + n;
}

std::string MakePrivateTemp(const std::string& base) {
    std::string dir = base + "/run-XXXXXX";
    if (!mkdtemp(&dir[0])) return "";
    const std::string lock = dir + "/" + kLockName;
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) close(fd);
        rmdir(dir.c_str());
        return "";
    }
    ReleasePrivateTemp();
    gLockFd = fd;
    return dir;
}

void SweepPrivateTemps(const std::string& base) {
    DIR* d = opendir(base.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, "run-", 4) != 0) continue;
        const std::string dir = base + "/" + e->d_name;
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const int fd = open((dir + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        bool stale;
        if (fd >= 0) {
            // A running player holds its lock; one that ended, however it
            // ended, holds nothing.
            stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
            close(fd);
        } else {
            stale = time(nullptr) - st.st_mtime > kUnlockedGraceSeconds;
        }
        if (stale) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    closedir(d);
}

void ReleasePrivateTemp() {
    if (gLockFd >= 0) close(gLockFd);
    gLockFd = -1;
}

}  // namespace platform
