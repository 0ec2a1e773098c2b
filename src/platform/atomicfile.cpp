#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Tries the names name(0), name(1), ... until one can be created anew. "x"
// refuses a name that is already taken, so a stray file of ours or of
// anybody else is never overwritten. A short name of its own: the target's
// may already be as long as a file name can be.
template <typename Name, typename Open>
FILE* CreateBeside(const std::string& folder, Name&& name, Open&& open) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[64];
        std::snprintf(leaf, sizeof leaf, ".sobrel-%d-%d.part", int(getpid()), attempt);
        name = folder + leaf;
        errno = 0;
        if (FILE* file = open(name)) return file;
        if (errno != EEXIST) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

// The one way a replacement ends, whichever way it was opened.
Commit Finish(FILE* file, const std::string& nativeTemp, const std::string& nativeTarget, bool ok) {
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
    if (nativeTarget.empty() || std::rename(nativeTemp.c_str(), nativeTarget.c_str()) != 0) {
        error = nativeTarget.empty() ? EINVAL : errno;
        ::unlink(nativeTemp.c_str());
        errno = error;
        return Commit::renameFailed;
    }
    // The rename itself is on the disk only once the folder is. The file is
    // in place either way, so a folder that cannot be synced fails nothing.
    const std::string folder = FolderOf(nativeTarget);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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

bool WriteFileAtomically(const std::string& nativePath, const std::string& contents) {
    std::string temp;
    FILE* file = CreateBeside(FolderOf(nativePath), temp, [](const std::string& native) { return std::fopen(native.c_str(), "wbxe"); });
    if (!file) return false;
    const bool written = contents.empty() || std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    return Finish(file, temp, nativePath, written) == Commit::done;
}

}  // namespace platform
