#include "songs/MpkList.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/userfolders.h"
#include "songs/FileUtil.h"

BOOL ReadMpkList(const char* path, MpkEntrySink sink, void* context) {
    FILE* file = platform::OpenFile(path, "rb");
    // stdio opens a folder for reading too, and it reads as no entries.
    struct stat st;
    if (file && (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (!file) {
        sink(context, CString(MPK_DEFAULT_DIR));
        return FALSE;
    }
    // One byte more than the longest entry keeps the terminating zero; bytes
    // past it only mark the entry as too long.
    char line[MAX_MPK_DIR_BYTES + 1];
    std::memset(line, 0, sizeof line);
    int length = 0;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF || c == 0xFF) break;
        if (c == '\r') {
            if (std::fgetc(file) != '\n') continue;
            // Entries are taken as zero-terminated strings; one that is empty
            // that way would stand for the working directory unasked.
            if (length > 0 && length <= MAX_MPK_DIR_BYTES && line[0] != '\0') sink(context, CString(line));
            std::memset(line, 0, sizeof line);
            length = 0;
            continue;
        }
        if (length < MAX_MPK_DIR_BYTES) line[length] = char(c);
        if (length <= MAX_MPK_DIR_BYTES) ++length;
    }
    std::fclose(file);
    return TRUE;
}

BOOL WriteMpkList(const char* path, const CString* entries, int count) {
    CString tempPath;
    FILE* file = platform::OpenReplacement(path, tempPath);
    if (!file) return FALSE;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        const size_t n = size_t(entries[i].GetLength());
        ok = std::fwrite(static_cast<const char*>(entries[i]), 1, n, file) == n && std::fwrite("\r\n", 1, 2, file) == 2;
    }
    return platform::CommitReplacement(file, tempPath, path, ok) == platform::Commit::done ? TRUE : FALSE;
}

std::vector<CString> DefaultMpkDirs() {
    std::vector<CString> entries{CString(MPK_DEFAULT_DIR)};
    const platform::UserFolders& f = platform::CurrentFolders();
    if (f.layout != platform::Layout::installed || f.songs.empty()) return entries;
    const std::string songs = platform::Utf8ToCp949(f.songs + "/");
    if (platform::Cp949ToUtf8(songs) == f.songs + "/") entries.emplace_back(songs.c_str());
    return entries;
}
