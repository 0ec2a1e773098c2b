// Every file the song library saves, saved where it cannot be: on a full
// disk and in a read-only folder. Each save says it failed, the file it
// would have replaced is byte for byte what it was, and no half-written
// file is left beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/String.h"
#include "songs/Import.h"
#include "songs/MpkList.h"
#include "songs/MpkPackage.h"
#include "songs_fixture.h"

namespace {

using namespace songs_test;

const fs::path kData = fs::path(SOBREL_TEST_DATA) / "songs";

class SaveFailures : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        fs::create_directories(m_dir / "dest");
        fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
        WriteBytes(m_dir / "song.txt", "#TITLE:Song\n#ARTIST:Singer\n#MP3:tone.mp3\n#BPM:150\n: 0 2 1 la\n: 4 2 1 la\nE\n");
        WriteBytes(m_dir / "lyrics.gas", Pattern(300, 3));
    }
    void TearDown() override {
        fs::permissions(m_dir / "dest", fs::perms::owner_all);
        ScratchDir::TearDown();
    }
    std::string P(const std::string& name) const { return platform::Utf8ToCp949((m_dir / name).string()); }

    struct Save {
        const char* what;
        const char* file;  // under dest/: the file the save replaces
        std::function<std::string()> run;  // "" when it worked, else its message
    };
    std::vector<Save> Saves() {
        return {
            {"song-folder list", "mpklist.txt",
             [this] {
                 const CString entries[] = {CString(std::string(300, 'n').c_str()) + "\\", ".\\mpk\\"};
                 return WriteMpkList(P("dest/mpklist.txt").c_str(), entries, 2) ? "" : "not saved";
             }},
            {"package", "ZZ_0001.mpk",
             [this] {
                 const MpkStatus s = PackMpkFile(P("dest/ZZ_0001.mpk").c_str(), P("tone.mp3").c_str(), P("lyrics.gas").c_str());
                 return s == MpkStatus::ok ? std::string() : std::string(MpkStatusText(s));
             }},
            {"imported song", "ZZ_0002.mpk",
             [this] {
                 songs::ImportOptions o;
                 o.folder = P("dest");
                 const songs::ImportResult r = songs::ImportSource(P("song.txt"), o);
                 return r.ok ? std::string() : r.error.empty() ? std::string("?") : r.error;
             }},
        };
    }
    std::vector<std::string> DestFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir / "dest")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void PutOldFiles() {
        WriteBytes(m_dir / "dest" / "mpklist.txt", "C:\\Old\\\r\n");
        WriteBytes(m_dir / "dest" / "ZZ_0001.mpk", Package(2, 2, "oldpkg"));
    }
    // Every save fails with a message and leaves dest/ as it was.
    void ExpectEverySaveRefused(const std::function<std::string(const Save&)>& attempt) {
        PutOldFiles();
        const std::vector<std::string> files = DestFiles();
        const std::string list = ReadBytes(m_dir / "dest" / "mpklist.txt");
        const std::string package = ReadBytes(m_dir / "dest" / "ZZ_0001.mpk");
        for (const Save& save : Saves()) {
            SCOPED_TRACE(save.what);
            EXPECT_NE(attempt(save), "");
            EXPECT_EQ(DestFiles(), files);
            EXPECT_EQ(ReadBytes(m_dir / "dest" / "mpklist.txt"), list);
            EXPECT_EQ(ReadBytes(m_dir / "dest" / "ZZ_0001.mpk"), package);
        }
    }
};

// The disk fills up part way through each file (a file size limit does it
// for root as well).
TEST_F(SaveFailures, FullDiskKeepsTheOldFiles) {
    ExpectEverySaveRefused([](const Save& save) {
        FileSizeLimit limit(200);
        return save.run();
    });
    // With room again each save works: the failures were the disk's.
    for (const Save& save : Saves()) EXPECT_EQ(save.run(), "") << save.what;
}

// A folder the user may not write to. Root writes anywhere, so there the
// check cannot be made and is skipped.
TEST_F(SaveFailures, ReadOnlyFolderKeepsTheOldFiles) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    PutOldFiles();
    fs::permissions(m_dir / "dest", fs::perms::owner_read | fs::perms::owner_exec);
    ExpectEverySaveRefused([](const Save& save) { return save.run(); });
}

}  // namespace
