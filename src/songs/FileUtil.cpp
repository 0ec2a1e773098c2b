/*
 * Tests files by opening them and makes folders from CP949 paths made native.
 */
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

BOOL FileExists(const char* path) {
    CFile file;
    return file.Open(path, CFile::modeRead | CFile::typeBinary);
}

BOOL EnsureFolder(const char* path) {
    const std::filesystem::path native(platform::NativePath(path));
    std::error_code error;
    if (std::filesystem::is_directory(native, error)) return TRUE;
    // Errors land in error instead of throwing; success is judged by checking again, so a folder
    // made meanwhile counts.
    std::filesystem::create_directories(native, error);
    return std::filesystem::is_directory(native, error) ? TRUE : FALSE;
}

}  // namespace songs
