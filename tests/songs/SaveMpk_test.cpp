// Saving the loaded song as a package: the save dialog's request, what is
// written, and what the user is told when nothing can be written.
#include "songs/SaveMpk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "songs/MpkPackage.h"
#include "songs_fixture.h"

using namespace songs_test;
namespace hl = platform::headless;

namespace {

class SaveMpkTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        hl::Reset();
        lyrics = std::make_unique<CGasLyrics>();
        const char* lines[] = {"#0427", "봄날", "가수", "", "", "", "", "", "", "봄(날)은 간다", "연분홍 치마가"};
        for (const char* line : lines) std::strcpy(lyrics->m_lines[lyrics->m_lineCount++], line);
        const int32_t timing[] = {1000, 1500, int32_t(0x80000000u | 300), 2400, 9999, 5000};
        for (int32_t t : timing) lyrics->m_timing[lyrics->m_timingCount++] = t;
        lyrics->m_timeOffset = -120;
        lyrics->m_timeScale = 1.25;
        dirs.m_mpkDirs[0] = ".\\mpk\\";
        dirs.m_mpkDirCount = 1;
        // The 70000-byte MP3 has to stay larger than the 20000-byte size limit that
        // AFailedSaveLeavesTheExistingPackageIntact sets, so that its save fails part way through
        // the copy.
        mp3 = Pattern(70000, 9);
        WriteBytes("song.mp3", mp3);
    }

    // Keeps only message boxes from the recorded modals, so the counts below ignore file dialogs.
    std::vector<hl::ModalRecord> Boxes() const {
        std::vector<hl::ModalRecord> out;
        for (const auto& m : hl::Modals())
            if (m.kind == "messagebox") out.push_back(m);
        return out;
    }

    std::unique_ptr<CGasLyrics> lyrics;
    CMpkDirs dirs;
    std::string mp3;
};

TEST_F(SaveMpkTest, NoSongOrAVanishedMp3IsToldAndNoDialogOpens) {
    struct Case {
        const char* mp3Path;
        const char* says;
    } cases[] = {{"", "저장할 노래가 없습니다."}, {"gone.mp3", "MP3화일을 열 수 없어"}, {"mpk", "MP3화일을 열 수 없어"}};
    fs::create_directories("mpk");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        hl::ScriptFileDialog(true, "out.mpk");
        // A scripted dialog answer is queued, so if SaveMpk opened the dialog anyway, out.mpk
        // would appear and the checks below would catch it.
        EXPECT_FALSE(songs::SaveMpk(cases[i].mp3Path, *lyrics, dirs));
        ASSERT_EQ(Boxes().size(), 1u);
        // rfind with position 0 is a prefix test, so only the start of each message is checked and
        // the rest may hold the path.
        EXPECT_EQ(Boxes()[0].text.rfind(cases[i].says, 0), 0u) << Boxes()[0].text;
        EXPECT_TRUE(hl::FileRequests().empty());
        EXPECT_FALSE(fs::exists("out.mpk"));
    }
}

TEST_F(SaveMpkTest, TheSaveDialogAsksForAnMpkNameInTheFirstSongDirectory) {
    hl::ScriptFileDialog(false);
    EXPECT_FALSE(songs::SaveMpk("song.mp3", *lyrics, dirs));
    ASSERT_EQ(hl::FileRequests().size(), 1u);
    const auto& r = hl::FileRequests()[0];
    EXPECT_FALSE(r.open);
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_FALSE(r.mustExist);
    EXPECT_EQ(r.title, "MPK 화일 저장");
    EXPECT_EQ(r.defaultExt, "mpk");
    EXPECT_EQ(r.initialName, "*.mpk");
    // The first entry of dirs, set in SetUp, is what becomes the dialog's starting folder.
    EXPECT_EQ(r.initialDir, ".\\mpk\\");
    EXPECT_EQ(r.owner, nullptr);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].text, "mpk 화일 (*.mpk)");
    EXPECT_EQ(r.filters[0].patterns, std::vector<std::string>{"*.mpk"});
    EXPECT_EQ(r.filters[1].text, "All Files (*.*)");
    // Cancelled: nothing written, nothing said.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(PartFiles(m_dir).empty());

    hl::Reset();
    // With no song directories configured, the dialog starts in no folder at all.
    CMpkDirs empty;
    hl::ScriptFileDialog(false);
    songs::SaveMpk("song.mp3", *lyrics, empty);
    ASSERT_EQ(hl::FileRequests().size(), 1u);
    EXPECT_EQ(hl::FileRequests()[0].initialDir, "");
}

TEST_F(SaveMpkTest, PackThenSplitGivesTheMp3AndTheGas11BytesBack) {
    ASSERT_TRUE(lyrics->SaveGas11("expected.gas"));
    const std::string gas = ReadBytes("expected.gas");
    // The last term of the expected size is four bytes for each of the six timing values set in
    // SetUp.
    ASSERT_EQ(gas.size(), size_t(28 + 6 + 5 + 5 + 6 + 14 + 14 + 6 * 4));
    // The name is given without an extension; SaveMpk's default extension turns it into saved.mpk.
    hl::ScriptFileDialog(true, Cp949Dir() + "/saved");  // the default extension joins
    ASSERT_TRUE(songs::SaveMpk("song.mp3", *lyrics, dirs));
    EXPECT_TRUE(Boxes().empty());
    const std::string package = ReadBytes("saved.mpk");
    // The package opens with two little-endian 32-bit lengths, the GAS size first and then the MP3
    // size.
    EXPECT_EQ(package.substr(0, 8), Le32(uint32_t(gas.size())) + Le32(uint32_t(mp3.size())));
    CString mp3Path, gasPath;
    ASSERT_TRUE(SplitMpk("saved.mpk", mp3Path, gasPath));
    // SplitMpk writes the MP3 to temp/0001.chk and the GAS to temp/0002.chk, so both are compared
    // whole.
    EXPECT_EQ(ReadBytes("temp/0001.chk"), mp3);
    EXPECT_EQ(ReadBytes("temp/0002.chk"), gas);
    EXPECT_TRUE(PartFiles(m_dir).empty());
}

TEST_F(SaveMpkTest, APackageOfTheSplitSongCanReplaceItsOwnSource) {
    // Saving while a package plays: the MP3 is temp\0001.chk.
    hl::ScriptFileDialog(true, "first.mpk");
    ASSERT_TRUE(songs::SaveMpk("song.mp3", *lyrics, dirs));
    CString mp3Path, gasPath;
    ASSERT_TRUE(SplitMpk("first.mpk", mp3Path, gasPath));
    hl::ScriptFileDialog(true, "first.mpk");
    // The source MP3 is now the split file that the next SplitMpk overwrites; the final check
    // proves the package received all of it.
    ASSERT_TRUE(songs::SaveMpk(mp3Path, *lyrics, dirs));
    ASSERT_TRUE(SplitMpk("first.mpk", mp3Path, gasPath));
    EXPECT_EQ(ReadBytes("temp/0001.chk"), mp3);
}

TEST_F(SaveMpkTest, AFailedSaveLeavesTheExistingPackageIntact) {
    const std::string old = Package(3, 4, "abc" "defg");
    WriteBytes("old.mpk", old);
    hl::ScriptFileDialog(true, "old.mpk");
    {
        // The limit lives in this block so that it is lifted before the files are read back and
        // checked.
        FileSizeLimit limit(20000);  // the MP3 alone is 70000 bytes
        EXPECT_FALSE(songs::SaveMpk("song.mp3", *lyrics, dirs));
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "MPK화일을 저장하지 못했습니다.\nold.mpk");
    EXPECT_EQ(ReadBytes("old.mpk"), old);
    EXPECT_TRUE(PartFiles(m_dir).empty());
}

TEST_F(SaveMpkTest, AFolderThatCannotBeWrittenIsReported) {
    // The parent folders do not exist, so the write fails with no size limit needed, and the
    // message repeats the path as the dialog returned it.
    hl::ScriptFileDialog(true, "no/such/folder/x.mpk");
    EXPECT_FALSE(songs::SaveMpk("song.mp3", *lyrics, dirs));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "MPK화일을 저장하지 못했습니다.\nno/such/folder/x.mpk");
}

}  // namespace
