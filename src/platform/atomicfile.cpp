#include "platform/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace platform {
namespace {

// The part of path up to and including its last separator ('\\' or '/';
// neither occurs as a CP949 trail byte).
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The name of the part file of a process: hidden, and naming the process so
// that a file left by a crash can be told from a live one's.
constexpr const char kPartPrefix[] = ".sobrel-";
constexpr const char kPartSuffix[] = ".part";

// The process id in a part file's name ".sobrel-PID-N.part"; 0 when the
// name is not one.
long PartOwner(const char* name) {
    const size_t prefix = sizeof kPartPrefix - 1, suffix = sizeof kPartSuffix - 1;
    const size_t n = std::strlen(name);
    if (n <= prefix + suffix || std::strncmp(name, kPartPrefix, prefix) != 0 ||
        std::strcmp(name + n - suffix, kPartSuffix) != 0)
        return 0;
    const std::string middle(name + prefix, n - prefix - suffix);
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
    const long pid = std::strtol(middle.c_str(), nullptr, 10);
    return pid > 0 ? pid : 0;
}

// Syncs the folder, so that a name made or changed in it is on the disk.
// The file is in place either way, so a folder that cannot be synced fails
// nothing.
void SyncFolder(const std::string& nativeFile) {
    const std::string folder = FolderOf(nativeFile);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Tries the names name(0), name(1), ... until one can be created anew. "x"
// refuses a name that is already taken, so a stray file of ours or of
// anybody else is never overwritten. A short name of its own: the target's
// may already be as long as a file name can be.
template <typename Name, typename Open>
FILE* CreateBeside(const std::string& folder, Name&& name, Open&& open) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[64];
        std::snprintf(leaf, sizeof leaf, "%s%d-%d%s", kPartPrefix, int(getpid()), attempt, kPartSuffix);
        name = folder + leaf;
        errno = 0;
        if (FILE* file = open(name)) return file;
        if (errno != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

// The one way a replacement ends, whichever way it was opened. exclusive:
// the target's name is claimed only when nobody has it.
Commit Finish(FILE* file, const std::string& nativeTemp, const std::string& nativeTarget, bool ok, bool exclusive = false) {
    int error = ok ? 0 : (errno ? errno : EIO);
    // The data must be on the disk before the name points at it, or a crash
    // right after the rename could leave an empty file under the old name.
    if (!error && std::fflush(file) != 0) error = errno;
    // A file the user keeps private stays private: the new one takes the old
    // one's permissions rather than the defaults of a new file.
    struct stat old;
    if (!error && !nativeTarget.empty() && ::stat(nativeTarget.c_str(), &old) == 0)
        ::fchmod(fileno(file), old.st_mode & 07777);
    if (!error && ::fsync(fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && !error) error = errno;
    if (error) {
        ::unlink(nativeTemp.c_str());
        errno = error;
        return Commit::writeFailed;
    }
    if (nativeTarget.empty()) {
        ::unlink(nativeTemp.c_str());
        errno = EINVAL;
        return Commit::renameFailed;
    }
    if (exclusive) {
        // A hard link is made only under a free name. A file system without
        // hard links gets a rename after a look, which the caller's own
        // lock (if any) makes safe.
        bool claimed = ::link(nativeTemp.c_str(), nativeTarget.c_str()) == 0;
        if (!claimed && errno != EEXIST && errno != ENOENT && errno != EACCES && errno != EROFS && errno != ENOSPC) {
            struct stat st;
            if (::lstat(nativeTarget.c_str(), &st) == 0) errno = EEXIST;
            else claimed = std::rename(nativeTemp.c_str(), nativeTarget.c_str()) == 0;
        }
        error = claimed ? 0 : errno;
        ::unlink(nativeTemp.c_str());
        if (!claimed) {
            errno = error;
            return Commit::renameFailed;
        }
    } else if (std::rename(nativeTemp.c_str(), nativeTarget.c_str()) != 0) {
        error = errno;
        ::unlink(nativeTemp.c_str());
        errno = error;
        return Commit::renameFailed;
    }
    // The rename itself is on the disk only once the folder is.
    SyncFolder(nativeTarget);
    return Commit::done;
}

}  // namespace

FILE* OpenReplacement(const char* target, CString& tempPath) {
    std::string name;
    FILE* file = CreateBeside(FolderOf(target), name, [](const std::string& cp949) { return OpenFile(cp949.c_str(), "wbxe"); });
    if (file) tempPath = name.c_str();
    return file;
}

Commit CommitReplacement(FILE* file, const CString& tempPath, const char* target, bool ok) {
    const int entry = errno;
    const std::string nativeTemp = NativePath(tempPath), nativeTarget = NativePath(target);
    errno = entry;
    return Finish(file, nativeTemp, nativeTarget, ok);
}

Commit CommitNew(FILE* file, const CString& tempPath, const char* target, bool ok) {
    const int entry = errno;
    const std::string nativeTemp = NativePath(tempPath), nativeTarget = NativePath(target);
    errno = entry;
    return Finish(file, nativeTemp, nativeTarget, ok, true);
}

int SweepStaleReplacements(const char* folder) {
    const std::string native = NativePath(folder);
    DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = PartOwner(entry->d_name);
        // kill(pid, 0) fails with ESRCH only when no such process runs; a
        // process of another user answers EPERM and counts as running.
        if (!pid || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = (native.empty() || native.back() == '/' ? native : native + "/") + entry->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::string& nativePath, const std::string& contents) {
    std::string temp;
    FILE* file = CreateBeside(FolderOf(nativePath), temp, [](const std::string& native) { return std::fopen(native.c_str(), "wbxe"); });
    if (!file) return false;
    const bool written = contents.empty() || std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    return Finish(file, temp, nativePath, written) == Commit::done;
}

}  // namespace platform
