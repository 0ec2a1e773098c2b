// The console's song directory table and the lookup of a song by number.
// The console derives from CMpkDirs, so these are its own members.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "platform/windef.h"
#include "songs/MpkList.h"
#include "songs/SongNumber.h"

class CMpkDirs {
public:
    CMpkDirs() : m_mpkDirCount(0) {}

    // Replaces the table by the entries of mpklist.txt in the working
    // directory, keeping the first MAX_MPK_DIRS. Slots at and beyond the new
    // count keep their old strings and are not used.
    void LoadMpkDirs();
    // The same from another list file (tests, tools).
    void LoadMpkDirs(const char* listPath);

    // 1-based index of the first directory holding the number's package or
    // MP3 file (the package is tried first in each directory); 0 if none.
    int32_t FindSongDir(const SongNumber& number) const;

    // Resolves the number to an MP3 path and a lyrics path. A package in any
    // directory wins over an MP3 file in any directory; it is split into the
    // temporary files first. Returns 1 when found. Returns 0 and leaves both
    // strings unchanged when nothing is found or the package found could not
    // be split whole.
    BOOL FindSongFiles(const SongNumber& number, CString& mp3Path, CString& gasPath) const;
    // The package FindSongFiles would split for the number, or an empty
    // string when it would take an MP3 file or find nothing.
    CString FindSongPackage(const SongNumber& number) const;

    // File names of a number: "ZZ_" and slots 1 to 4, each printed with %d.
    static CString PackageName(const SongNumber& number);
    static CString Mp3Name(const SongNumber& number);

    CString m_mpkDirs[MAX_MPK_DIRS];  // CP949 paths, each meant to end with '\'
    int32_t m_mpkDirCount;            // valid entries, 0 to MAX_MPK_DIRS
};
