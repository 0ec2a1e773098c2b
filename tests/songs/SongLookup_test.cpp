/*
 * Tests how the song folder table turns a song number into files. Each table case builds its files
 * in a freshly emptied scratch folder, fills the CMpkDirs table directly, and checks both the
 * folder position from FindSongDir and the MP3 and lyrics paths from FindSongFiles. When a package
 * is found, it is expected to be split into temp\0001.chk and temp\0002.chk, and the two files are
 * compared byte for byte with the parts written. When a lookup fails, both output strings must
 * keep their earlier values. Separate tests cover the names built from a number, a truncated
 * package that must fail without falling back to an MP3, and a table loaded from mpklist.txt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs/MpkDirs.h"
#include "songs/MpkPackage.h"
#include "songs_fixture.h"

using namespace songs_test;

namespace {

const std::string kMp3 = Pattern(700, 1);
const std::string kGas = Pattern(300, 2);
// The header lengths 300 and 700 match the lyrics part and then the MP3 part of the body. The two
// parts use different seeds, so swapped or shifted parts show in the split files.
const std::string kPackage = Package(300, 700, kGas + kMp3);

// Paths are CP949, as every literal here. A table entry starting with '@'
// stands for the scratch folder's absolute path followed by the rest.
struct LookupCase {
    const char* name;
    std::vector<std::string> files;  // under the scratch folder; *.mpk get a package
    std::vector<std::string> dirs;   // the table, CP949
    SongNumber number;
    // Gives the 1-based position of the first folder that holds any file of the number, package or
    // MP3, and 0 when no folder does.
    int dir;                         // FindSongDir
    const char* mp3;                 // FindSongFiles' MP3 path; null: not found
    const char* gas;
};

const SongNumber k0001 = SongNumber::Of(0, 0, 0, 1);

const LookupCase kLookupCases[] = {
    {"empty table", {"d1/ZZ_0001.mpk"}, {}, k0001, 0, nullptr, nullptr},
    {"nothing there", {"d1/ZZ_0002.mp3"}, {".\\d1\\"}, k0001, 0, nullptr, nullptr},
    {"MP3 with its lyrics", {"d1/ZZ_0001.mp3", "d1/ZZ_0001.gas"}, {".\\d1\\"}, k0001, 1, ".\\d1\\ZZ_0001.mp3",
     ".\\d1\\ZZ_0001.gas"},
    {"MP3 without lyrics still resolves", {"d2/ZZ_0001.mp3"}, {".\\d1\\", ".\\d2\\"}, k0001, 2,
     ".\\d2\\ZZ_0001.mp3", ".\\d2\\ZZ_0001.gas"},
    {"package before MP3 in one folder", {"d1/ZZ_0001.mp3", "d1/ZZ_0001.mpk"}, {".\\d1\\"}, k0001, 1,
     "temp\\0001.chk", "temp\\0002.chk"},
    {"package in any folder before MP3 in an earlier one", {"d1/ZZ_0001.mp3", "d3/ZZ_0001.mpk"},
     {".\\d1\\", ".\\d2\\", ".\\d3\\"}, k0001, 1, "temp\\0001.chk", "temp\\0002.chk"},
    {"first of two MP3 folders", {"d2/ZZ_0001.mp3", "d3/ZZ_0001.mp3"}, {".\\d1\\", ".\\d2\\", ".\\d3\\"}, k0001,
     2, ".\\d2\\ZZ_0001.mp3", ".\\d2\\ZZ_0001.gas"},
    {"blank slots print as 10", {"d1/ZZ_104210.mp3"}, {".\\d1\\"},
     SongNumber{{BLANK_DIGIT, BLANK_DIGIT, 4, 2, BLANK_DIGIT}}, 1, ".\\d1\\ZZ_104210.mp3",
     ".\\d1\\ZZ_104210.gas"},
    {"all blank", {"d1/ZZ_0001.mp3"}, {".\\d1\\"}, SongNumber::Blank(), 0, nullptr, nullptr},
    {"entry without separator is glued to the name", {"d1ZZ_0001.mp3", "d1/ZZ_0001.mp3"}, {".\\d1"}, k0001, 1,
     ".\\d1ZZ_0001.mp3", ".\\d1ZZ_0001.gas"},
    {"missing folder is passed over", {"d2/ZZ_0427.mp3"}, {".\\gone\\", ".\\d2\\"}, SongNumber::Of(0, 4, 2, 7), 2,
     ".\\d2\\ZZ_0427.mp3", ".\\d2\\ZZ_0427.gas"},
    {"absolute folder", {"abs/ZZ_9999.mp3"}, {".\\d1\\", "@\\abs\\"}, SongNumber::Of(9, 9, 9, 9), 2,
     "@\\abs\\ZZ_9999.mp3", "@\\abs\\ZZ_9999.gas"},
    {"forward slashes", {"d1/sub/ZZ_0001.mp3"}, {"./d1/sub/"}, k0001, 1, "./d1/sub/ZZ_0001.mp3",
     "./d1/sub/ZZ_0001.gas"},
    {"two-byte folder name", {"노래/ZZ_0001.mp3"}, {".\\노래\\"}, k0001, 1, ".\\노래\\ZZ_0001.mp3",
     ".\\노래\\ZZ_0001.gas"},
    {"a folder named like a song is no song", {"d1/ZZ_0001.mpk/x", "d1/ZZ_0001.mp3/x"}, {".\\d1\\"}, k0001, 0,
     nullptr, nullptr},
};

// A leading '@' is replaced by the scratch folder's path. Any other string, the empty one
// included, is returned unchanged.
std::string Expand(const std::string& s, const std::string& dir) { return !s.empty() && s[0] == '@' ? dir + s.substr(1) : s; }

}  // namespace

class SongLookup : public ScratchDir {};

TEST_F(SongLookup, Cases) {
    for (size_t i = 0; i < std::size(kLookupCases); ++i) {
        const LookupCase& c = kLookupCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        // Each case starts from an empty scratch folder, so files and temp output from an earlier
        // case cannot satisfy a later lookup.
        fs::current_path(m_old);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
        for (const std::string& f : c.files) {
            // The '/' in a table path becomes the native separator. Only an .mpk extension gets
            // package bytes; .mp3, .gas and the "x" files under song-named folders all get MP3
            // bytes.
            const fs::path p = m_dir / platform::NativePath(f.c_str());
            WriteBytes(p, p.extension() == ".mpk" ? kPackage : kMp3);
        }
        CMpkDirs dirs;
        // The table is filled here directly, without LoadMpkDirs. The count grows as each entry is
        // stored.
        for (const std::string& d : c.dirs) dirs.m_mpkDirs[dirs.m_mpkDirCount++] = Expand(d, Cp949Dir());
        EXPECT_EQ(dirs.FindSongDir(c.number), c.dir);

        // Preset values, so a failed lookup can be shown to leave both outputs untouched.
        CString mp3("unchanged mp3"), gas("unchanged gas");
        const BOOL found = dirs.FindSongFiles(c.number, mp3, gas);
        EXPECT_EQ(found, c.mp3 != nullptr);
        if (c.mp3) {
            EXPECT_EQ(mp3.str(), Expand(c.mp3, Cp949Dir()));
            EXPECT_EQ(gas.str(), Expand(c.gas, Cp949Dir()));
        } else {
            EXPECT_STREQ(mp3, "unchanged mp3");
            EXPECT_STREQ(gas, "unchanged gas");
        }
        // Only cases that resolve to a package expect the temp paths, and only these have the
        // split parts checked.
        if (found && std::string(c.mp3) == "temp\\0001.chk") {
            EXPECT_EQ(ReadBytes("temp/0001.chk"), kMp3);
            EXPECT_EQ(ReadBytes("temp/0002.chk"), kGas);
        }
    }
}

TEST_F(SongLookup, FileNames) {
    EXPECT_STREQ(CMpkDirs::PackageName(SongNumber::Of(0, 4, 2, 7)), "ZZ_0427.mpk");
    EXPECT_STREQ(CMpkDirs::Mp3Name(SongNumber::Of(0, 4, 2, 7)), "ZZ_0427.mp3");
    EXPECT_STREQ(CMpkDirs::PackageName(SongNumber::Blank()), "ZZ_10101010.mpk");
}

// A package that cannot be split whole must not be handed on as a song, nor
// may the lookup fall back to an MP3 of the same number elsewhere.
TEST_F(SongLookup, TruncatedPackageIsAClearFailure) {
    // One byte short of the lengths the header declares.
    WriteBytes("d1/ZZ_0001.mpk", kPackage.substr(0, kPackage.size() - 1));
    WriteBytes("d2/ZZ_0001.mp3", kMp3);
    CMpkDirs dirs;
    dirs.m_mpkDirs[0] = ".\\d1\\";
    dirs.m_mpkDirs[1] = ".\\d2\\";
    dirs.m_mpkDirCount = 2;
    // The folder index still names d1, even though its package cannot be split.
    EXPECT_EQ(dirs.FindSongDir(k0001), 1);
    CString mp3, gas;
    EXPECT_FALSE(dirs.FindSongFiles(k0001, mp3, gas));
    EXPECT_TRUE(mp3.IsEmpty());
    EXPECT_TRUE(gas.IsEmpty());
}

TEST_F(SongLookup, TableFromTheListFile) {
    // Two CRLF-ended entries, one relative and one absolute. The package lies only under the
    // second, so the lookup gives 2.
    WriteBytes("mpklist.txt", ".\\d1\\\r\n" + Cp949Dir() + "\\d2\\\r\n");
    WriteBytes("d2/ZZ_1234.mpk", kPackage);
    CMpkDirs dirs;
    dirs.LoadMpkDirs();
    ASSERT_EQ(dirs.m_mpkDirCount, 2);
    EXPECT_EQ(dirs.FindSongDir(SongNumber::Of(1, 2, 3, 4)), 2);
}
