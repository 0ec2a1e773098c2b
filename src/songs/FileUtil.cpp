#include "songs/FileUtil.h"

#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/File.h"
#include "platform/codepage.h"

namespace songs {

FILE* OpenReplacement(const char* target, CString& tempPath) {
    // A short name of its own in the target's folder: the target's name may
    // already be as long as a file name can be. Neither separator occurs as
    // a CP949 trail byte.
    const char* base = target + std::strlen(target);
    while (base > target && base[-1] != '\\' && base[-1] != '/') --base;
    const CString folder(target, int(base - target));
    // "x" refuses a name that is already taken, so a stray file of ours or
    // of anybody else is never overwritten.
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString name;
        name.Format("%s.sobrel-%d-%d.part", static_cast<const char*>(folder), int(getpid()), attempt);
        errno = 0;
        FILE* file = platform::OpenFile(name, "wbx");
        if (file) {
            tempPath = name;
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

Commit CommitReplacement(FILE* file, const CString& tempPath, const char* target, bool ok) {
    // The data must be on the disk before the name points at it: after a
    // crash or a power cut the old file, or the whole new one, never an
    // empty one under the name.
    if (ok) ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    const std::string native = platform::NativePath(tempPath);
    if (!ok || !closed) {
        std::remove(native.c_str());
        return Commit::writeFailed;
    }
    if (std::rename(native.c_str(), platform::NativePath(target).c_str()) != 0) {
        std::remove(native.c_str());
        return Commit::renameFailed;
    }
    return Commit::done;
}

BOOL FileExists(const char* path) {
    CFile file;
    return file.Open(path, CFile::modeRead | CFile::typeBinary);
}

BOOL EnsureFolder(const char* path) {
    const std::filesystem::path native(platform::NativePath(path));
    std::error_code error;
    if (std::filesystem::is_directory(native, error)) return TRUE;
    std::filesystem::create_directories(native, error);
    return std::filesystem::is_directory(native, error) ? TRUE : FALSE;
}

}  // namespace songs
