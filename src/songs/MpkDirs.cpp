/*
 * Fills the directory table from the list file and finds a song by number in it. The list is read
 * through a callback that keeps the first MAX_MPK_DIRS entries. A number becomes a file name from
 * its slots 1 to 4, and each lookup walks the table in order with the directory string put
 * directly before the name, so every entry must end in a separator. FindSongFiles prefers a
 * package in any directory over a loose MP3 and splits the package into temporary files.
 * FindSongPackage repeats only the package half of that search.
 */
#include "songs/MpkDirs.h"

#include "songs/FileUtil.h"
#include "songs/MpkPackage.h"

namespace {

// context is the CMpkDirs that LoadMpkDirs passes, and entries arrive in list order.
void StoreEntry(void* context, const CString& entry) {
    CMpkDirs* dirs = static_cast<CMpkDirs*>(context);
    // A list edited by hand may hold more than the table; the first ones win,
    // as they are the ones looked at first.
    if (dirs->m_mpkDirCount < MAX_MPK_DIRS) dirs->m_mpkDirs[dirs->m_mpkDirCount++] = entry;
}

CString SongFileName(const SongNumber& n, const char* extension) {
    CString name;
    // Slots 1, 0, 2 and 3 with "mpk" give "ZZ_1023.mpk"; a slot above 9 prints more than one
    // digit.
    name.Format("ZZ_%d%d%d%d.%s", n[1], n[2], n[3], n[4], extension);
    return name;
}

}  // namespace

void CMpkDirs::LoadMpkDirs() { LoadMpkDirs(MPK_LIST_FILE); }

void CMpkDirs::LoadMpkDirs(const char* listPath) {
    // The count is reset so the table refills from slot 0; a missing list file leaves
    // MPK_DEFAULT_DIR as the only entry.
    m_mpkDirCount = 0;
    ReadMpkList(listPath, StoreEntry, this);
}

CString CMpkDirs::PackageName(const SongNumber& number) { return SongFileName(number, "mpk"); }

CString CMpkDirs::Mp3Name(const SongNumber& number) { return SongFileName(number, "mp3"); }

int32_t CMpkDirs::FindSongDir(const SongNumber& number) const {
    const CString package = PackageName(number);
    const CString mp3 = Mp3Name(number);
    // Here package and MP3 are tried together in each directory, so an MP3 in directory 1 gives 1
    // even when FindSongFiles would take a package from directory 2.
    for (int i = 0; i < m_mpkDirCount; ++i) {
        if (songs::FileExists(m_mpkDirs[i] + package)) return i + 1;
        if (songs::FileExists(m_mpkDirs[i] + mp3)) return i + 1;
    }
    return 0;
}

CString CMpkDirs::FindSongPackage(const SongNumber& number) const {
    const CString package = PackageName(number);
    for (int i = 0; i < m_mpkDirCount; ++i)
        if (songs::FileExists(m_mpkDirs[i] + package)) return m_mpkDirs[i] + package;
    return CString();
}

BOOL CMpkDirs::FindSongFiles(const SongNumber& number, CString& mp3Path, CString& gasPath) const {
    const CString package = PackageName(number);
    for (int i = 0; i < m_mpkDirCount; ++i) {
        const CString path = m_mpkDirs[i] + package;
        if (!songs::FileExists(path)) continue;
        CString mp3, gas;
        // A package that fails to split ends the search, and no later directory or loose MP3 is
        // tried; the caller's strings stay as they were because the split writes into locals.
        if (!SplitMpk(path, mp3, gas)) return FALSE;
        mp3Path = mp3;
        gasPath = gas;
        return TRUE;
    }
    const CString mp3 = Mp3Name(number);
    for (int i = 0; i < m_mpkDirCount; ++i) {
        const CString path = m_mpkDirs[i] + mp3;
        if (!songs::FileExists(path)) continue;
        mp3Path = path;
        // "C:\songs\ZZ_1234.mp3" gives "C:\songs\ZZ_1234.gas"; whether that lyrics file exists is
        // not checked.
        gasPath = path.Left(path.GetLength() - 3) + "gas";
        return TRUE;
    }
    return FALSE;
}
