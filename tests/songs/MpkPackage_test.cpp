/*
 * Checks the packages of lyrics and MP3. SplitMpk puts the MP3 part in "temp\0001.chk" and the
 * lyrics part in "temp\0002.chk", creating temp if needed. SplitMpkParts writes to named outputs
 * and reports a status with the bytes written to each. PackMpk packs from a lyrics buffer and
 * PackMpkFile from a lyrics file, and both must give the same bytes, which split back into the
 * parts. Short packages leave outputs holding only the bytes there are. Failed splits and packs
 * keep what was already at the outputs or target, with no part file left beside them.
 */
#include "songs/MpkPackage.h"

#include <gtest/gtest.h>

#include <string>

#include "songs_fixture.h"

using namespace songs_test;

namespace {

// l1 is the lyrics length and l2 the MP3 length, as written in the header.
struct SplitCase {
    uint32_t l1, l2;
    size_t extra;  // bytes after both parts, to be ignored
};

// The lengths fall on either side of 256 and 512, include empty parts, and sometimes have trailing
// bytes. In the trailing-byte cases the split must not copy those bytes into the MP3.
const SplitCase kWholeCases[] = {
    {0, 0, 0}, {0, 300, 0}, {300, 0, 0}, {255, 255, 0}, {256, 256, 0}, {257, 257, 0},
    {255, 512, 0}, {1, 1000, 17}, {4096, 77777, 3},
};

}  // namespace

using MpkSplit = ScratchDir;

// The stale temp files are 100000 bytes, longer than any part here. Any tail left over from an
// earlier split would therefore show in the comparison.
TEST_F(MpkSplit, WholePackagesGiveTheirPartsExactly) {
    for (size_t i = 0; i < std::size(kWholeCases); ++i) {
        const SplitCase& c = kWholeCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": L1 " << c.l1 << " L2 " << c.l2);
        const std::string gas = Pattern(c.l1, 3), mp3 = Pattern(c.l2, 4);
        WriteBytes("song.mpk", Package(c.l1, c.l2, gas + mp3 + Pattern(c.extra, 5)));
        // Stale contents from an earlier split must not survive.
        WriteBytes("temp/0001.chk", Pattern(100000, 6));
        WriteBytes("temp/0002.chk", Pattern(100000, 7));
        CString mp3Path, gasPath;
        ASSERT_TRUE(SplitMpk("song.mpk", mp3Path, gasPath));
        // The returned paths use backslashes, while the test reads the same files with forward
        // slashes.
        EXPECT_STREQ(mp3Path, "temp\\0001.chk");
        EXPECT_STREQ(gasPath, "temp\\0002.chk");
        EXPECT_EQ(ReadBytes("temp/0001.chk"), mp3);
        EXPECT_EQ(ReadBytes("temp/0002.chk"), gas);
    }
}

TEST_F(MpkSplit, CreatesTheTempFolder) {
    ASSERT_FALSE(fs::exists("temp"));
    // The lyrics are "ab" and the MP3 is "cde", so the outputs come out in the opposite order to
    // the package.
    WriteBytes("song.mpk", Package(2, 3, "ab" "cde"));
    CString mp3Path, gasPath;
    ASSERT_TRUE(SplitMpk("song.mpk", mp3Path, gasPath));
    EXPECT_EQ(ReadBytes("temp/0001.chk"), "cde");
    EXPECT_EQ(ReadBytes("temp/0002.chk"), "ab");
}

namespace {

struct ShortCase {
    const char* name;
    std::string bytes;
    std::string gas, mp3;  // what the outputs must hold: the bytes there are, no more
};

// These are a 600-byte lyrics part and a 900-byte MP3 part, cut in different places by the cases
// below.
const std::string kG = Pattern(600, 8), kM = Pattern(900, 9);

// Every output holds what the file really has, however large the header's lengths are. With a
// lyrics length of 0xFFFFFFF0 and only 600 bytes present, the lyrics get those 600 bytes and the
// MP3 gets none. With an MP3 length of 0xFFFFFFFF, both parts are whole.
const ShortCase kShortCases[] = {
    {"empty file", "", "", ""},
    {"header cut", Le32(600).substr(0, 3), "", ""},
    {"header only", Package(600, 900, ""), "", ""},
    {"lyrics cut inside a block", Package(600, 900, kG.substr(0, 300)), kG.substr(0, 300), ""},
    {"lyrics cut at a block edge", Package(600, 900, kG.substr(0, 512)), kG.substr(0, 512), ""},
    {"MP3 short by one byte", Package(600, 900, kG + kM.substr(0, 899)), kG, kM.substr(0, 899)},
    {"MP3 length far beyond the file", Package(600, 0xFFFFFFFFu, kG + kM), kG, kM},
    {"lyrics length far beyond the file", Package(0xFFFFFFF0u, 900, kG), kG, ""},
};

}  // namespace

// The 5000-byte stale files are longer than any expected output, so they must be cut down to
// exactly the bytes the package has. The paths, set to "old", must come back empty.
TEST_F(MpkSplit, ShortPackagesFailAndHoldOnlyTheirBytes) {
    for (size_t i = 0; i < std::size(kShortCases); ++i) {
        const ShortCase& c = kShortCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        WriteBytes("song.mpk", c.bytes);
        WriteBytes("temp/0001.chk", Pattern(5000, 6));
        WriteBytes("temp/0002.chk", Pattern(5000, 7));
        CString mp3Path("old"), gasPath("old");
        EXPECT_FALSE(SplitMpk("song.mpk", mp3Path, gasPath));
        EXPECT_TRUE(mp3Path.IsEmpty());
        EXPECT_TRUE(gasPath.IsEmpty());
        EXPECT_EQ(ReadBytes("temp/0001.chk"), c.mp3);
        EXPECT_EQ(ReadBytes("temp/0002.chk"), c.gas);

        const MpkSplitResult r = SplitMpkParts("song.mpk", "a.mp3", "a.gas");
        EXPECT_EQ(r.status, MpkStatus::shortPackage);
        // SplitMpkParts reports the same truncated counts that the temp files hold.
        EXPECT_EQ(r.lyricsWritten, c.gas.size());
        EXPECT_EQ(r.mp3Written, c.mp3.size());
    }
}

// Unlike a short package, a package that cannot be opened never touches the temp files, so
// "playing" survives. A folder named like a package fails the same way as a missing file.
TEST_F(MpkSplit, MissingPackageLeavesTheTempFilesAlone) {
    WriteBytes("temp/0001.chk", "playing");
    CString mp3Path("x"), gasPath("y");
    EXPECT_FALSE(SplitMpk("nothere.mpk", mp3Path, gasPath));
    EXPECT_TRUE(mp3Path.IsEmpty());
    EXPECT_TRUE(gasPath.IsEmpty());
    EXPECT_EQ(ReadBytes("temp/0001.chk"), "playing");
    EXPECT_EQ(SplitMpkParts("nothere.mpk", "a", "b").status, MpkStatus::openPackage);
    fs::create_directory("folder.mpk");
    EXPECT_EQ(SplitMpkParts("folder.mpk", "a", "b").status, MpkStatus::openPackage);
}

// When temp is a plain file, the split fails and leaves that file as it was.
TEST_F(MpkSplit, TempThatIsNoFolderFails) {
    WriteBytes("temp", "a file");
    WriteBytes("song.mpk", Package(1, 1, "ab"));
    CString mp3Path, gasPath;
    EXPECT_FALSE(SplitMpk("song.mpk", mp3Path, gasPath));
    EXPECT_EQ(ReadBytes("temp"), "a file");
}

// A split that cannot finish (the disk fills part way through either part,
// or one output cannot be created) replaces neither output: what was there
// is kept byte for byte and nothing is left beside it.
TEST_F(MpkSplit, FailedSplitKeepsTheOldOutputs) {
    // The package holds 1000 lyrics bytes and 5000 MP3 bytes, cut from one 6000-byte pattern.
    WriteBytes("song.mpk", Package(1000, 5000, Pattern(6000, 1)));
    fs::create_directory("out");
    struct Case {
        const char* name;
        rlim_t limit;  // file size limit while splitting (of each file)
        const char* mp3;
        MpkStatus status;
    } cases[] = {
        {"disk full in the lyrics part", 500, "out/song.mp3", MpkStatus::writeFailed},
        {"disk full in the MP3 part", 3000, "out/song.mp3", MpkStatus::writeFailed},
        {"no folder for the MP3 part", RLIM_INFINITY, "no/such/song.mp3", MpkStatus::createOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("out/song.mp3", "old mp3");
        WriteBytes("out/song.gas", "old gas");
        MpkSplitResult r;
        {
            FileSizeLimit limit(c.limit);
            r = SplitMpkParts("song.mpk", c.mp3, "out/song.gas");
        }
        EXPECT_EQ(r.status, c.status);
        // Every failure carries a nonzero error code alongside its status.
        EXPECT_NE(r.error, 0);
        EXPECT_EQ(ReadBytes("out/song.mp3"), "old mp3");
        EXPECT_EQ(ReadBytes("out/song.gas"), "old gas");
        EXPECT_EQ(PartFiles(m_dir), std::vector<std::string>());
    }
    // The same split with room works.
    EXPECT_EQ(SplitMpkParts("song.mpk", "out/song.mp3", "out/song.gas").status, MpkStatus::ok);
    // The MP3 part is the pattern from byte 1000 on, after the lyrics part.
    EXPECT_EQ(ReadBytes("out/song.mp3"), Pattern(6000, 1).substr(1000));
}

using MpkPack = ScratchDir;

namespace {

struct PackCase {
    size_t gas, mp3;
};

// The sizes cover empty parts, lengths on either side of 256, and an MP3 just over 65536 bytes.
const PackCase kPackCases[] = {{28, 0}, {0, 10}, {255, 256}, {256, 257}, {1000, 65536 + 5}, {28 + 9 * 64, 300000}};

}  // namespace

TEST_F(MpkPack, PackThenSplitGivesBothPartsBack) {
    for (size_t i = 0; i < std::size(kPackCases); ++i) {
        const PackCase& c = kPackCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": lyrics " << c.gas << " MP3 " << c.mp3);
        const std::string gas = Pattern(c.gas, 11), mp3 = Pattern(c.mp3, 12);
        // Literals are CP949 here; the files get their native names.
        const char* mp3Path = "노래.mp3";
        const char* gasPath = "가사.gas";
        WriteBytes(platform::NativePath(mp3Path), mp3);
        WriteBytes(platform::NativePath(gasPath), gas);

        // Packing from the lyrics in memory and packing from the lyrics file must produce the same
        // bytes. Both are also compared with the header-and-bodies layout that Package builds.
        ASSERT_EQ(PackMpk("buf.mpk", mp3Path, gas.data(), gas.size()), MpkStatus::ok);
        EXPECT_EQ(ReadBytes("buf.mpk"), Package(uint32_t(c.gas), uint32_t(c.mp3), gas + mp3));
        ASSERT_EQ(PackMpkFile("file.mpk", mp3Path, gasPath), MpkStatus::ok);
        EXPECT_EQ(ReadBytes("file.mpk"), ReadBytes("buf.mpk"));

        CString mp3Out, gasOut;
        ASSERT_TRUE(SplitMpk("file.mpk", mp3Out, gasOut));
        EXPECT_EQ(ReadBytes("temp/0001.chk"), mp3);
        EXPECT_EQ(ReadBytes("temp/0002.chk"), gas);
        EXPECT_TRUE(PartFiles(m_dir).empty());
    }
}

// The package being played from is "temp\0001.chk"; saving it again must
// read it whole before anything replaces it.
TEST_F(MpkPack, PackingTheSplitMp3IntoItsOwnPackage) {
    const std::string gas = Pattern(400, 1), mp3 = Pattern(3000, 2);
    WriteBytes("song.mpk", Package(400, 3000, gas + mp3));
    CString mp3Path, gasPath;
    // After the split, mp3Path names "temp\0001.chk". Packing from it over song.mpk must give back
    // the original package exactly.
    ASSERT_TRUE(SplitMpk("song.mpk", mp3Path, gasPath));
    ASSERT_EQ(PackMpkFile("song.mpk", mp3Path, gasPath), MpkStatus::ok);
    EXPECT_EQ(ReadBytes("song.mpk"), Package(400, 3000, gas + mp3));
}

// The finished package is written beside the target first; that file must
// not need a longer name than the target's own.
TEST_F(MpkPack, ATargetNameAsLongAsAFileNameMayBe) {
    // 251 'n' bytes plus ".mpk" make 255 bytes.
    const std::string name = std::string(251, 'n') + ".mpk";  // 255 bytes
    WriteBytes("mp3", Pattern(300, 1));
    WriteBytes("gas", Pattern(40, 2));
    ASSERT_EQ(PackMpkFile(name.c_str(), "mp3", "gas"), MpkStatus::ok);
    EXPECT_EQ(ReadBytes(name), Package(40, 300, Pattern(40, 2) + Pattern(300, 1)));
    EXPECT_TRUE(PartFiles(m_dir).empty());
}

TEST_F(MpkPack, FailuresLeaveAnExistingPackageIntact) {
    // The target starts as a 14-byte package in each case, and every failure must leave those
    // bytes as they were.
    const std::string old = Package(2, 2, "oldpkg");
    WriteBytes("mp3", Pattern(5000, 1));
    WriteBytes("gas", Pattern(100, 2));
    WriteBytes("plain", "x");
    fs::create_directory("folder");
    struct FailCase {
        const char* name;
        const char* target;
        const char* mp3;
        const char* gas;
        MpkStatus status;
        rlim_t limit;  // 0: none
    };
    const FailCase cases[] = {
        {"MP3 gone", "song.mpk", "gone.mp3", "gas", MpkStatus::openMp3, 0},
        {"MP3 is a folder", "song.mpk", "folder", "gas", MpkStatus::openMp3, 0},
        {"lyrics file gone", "song.mpk", "mp3", "gone.gas", MpkStatus::openLyrics, 0},
        {"target folder missing", "no\\such\\song.mpk", "mp3", "gas", MpkStatus::createOutput, 0},
        {"target under a file", "plain\\song.mpk", "mp3", "gas", MpkStatus::createOutput, 0},
        {"disk full part way", "song.mpk", "mp3", "gas", MpkStatus::writeFailed, 2000},
        {"target is a folder", "folder", "mp3", "gas", MpkStatus::replaceFailed, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FailCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        WriteBytes("song.mpk", old);
        MpkStatus status;
        // A limit of 0 means the case runs without any FileSizeLimit. Otherwise the limit lasts
        // only for this one pack.
        if (c.limit) {
            FileSizeLimit limit(c.limit);
            status = PackMpkFile(c.target, c.mp3, c.gas);
        } else {
            status = PackMpkFile(c.target, c.mp3, c.gas);
        }
        EXPECT_EQ(status, c.status) << MpkStatusText(status);
        EXPECT_EQ(ReadBytes("song.mpk"), old);
        // When the target is a folder, the pack fails to replace it and the folder is still there
        // afterwards.
        EXPECT_TRUE(fs::is_directory("folder"));
        EXPECT_TRUE(PartFiles(m_dir).empty());
    }
}
