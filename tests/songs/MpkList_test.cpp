/*
 * Checks how ReadMpkList turns the bytes of a folder list into entries, handing each entry to a
 * callback with a caller's context. Entries end only at CR LF. A CR with any other byte drops
 * both, 0xFF at the start of an entry ends the list, entries of 255 bytes or more are skipped
 * whole, and a zero byte ends an entry's text. A list that cannot be opened reports FALSE and
 * gives the single default entry ".\mpk\". CMpkDirs keeps at most twenty entries and starts from
 * zero on each load. WriteMpkList writes each entry with CR LF, and a failed write leaves the
 * earlier list untouched, with no part file beside it.
 */
#include "songs/MpkList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs/MpkDirs.h"
#include "songs_fixture.h"

using namespace std::string_literals;
using namespace songs_test;

namespace {

// Callback for ReadMpkList. The context must point to a std::vector<std::string>, and each call
// appends one entry.
void Collect(void* context, const CString& entry) { static_cast<std::vector<std::string>*>(context)->push_back(entry.str()); }

// The entries are returned whatever ReadMpkList reports. The opened flag is filled in only when
// the caller asks for it.
std::vector<std::string> ReadList(const char* path, BOOL* opened = nullptr) {
    std::vector<std::string> entries;
    BOOL result = ReadMpkList(path, Collect, &entries);
    if (opened) *opened = result;
    return entries;
}

struct ListCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> entries;
};

// These lengths sit on the two sides of the longest entry the reader keeps: 254 bytes are kept,
// 255 are skipped.
const std::string k254(254, 'a');
const std::string k255(255, 'b');

// Each case pairs raw file bytes with the entries the reader must give, in order. For example,
// "ab\r\r\n\r\n" gives "ab\n": the first CR and the CR after it drop as a pair, and the following
// LF becomes part of the entry.
const ListCase kListCases[] = {
    {"two entries", "C:\\Songs\\\r\n.\\mpk\\\r\n", {"C:\\Songs\\", ".\\mpk\\"}},
    {"last entry without CR LF is dropped", "C:\\A\\\r\nC:\\B\\", {"C:\\A\\"}},
    {"LF-only file has no entries", "C:\\A\\\nC:\\B\\\n", {}},
    {"lone LF joins the entry", "C:\\A\\\nC:\\B\\\r\n", {"C:\\A\\\nC:\\B\\"}},
    {"empty lines give nothing", "\r\n\r\nC:\\A\\\r\n\r\n\r\n", {"C:\\A\\"}},
    {"CR and another byte are both dropped", "C:\\A\rX\\\r\n", {"C:\\A\\"}},
    {"CR CR LF keeps the LF", "ab\r\r\n\r\n", {"ab\n"}},
    {"CR at the end of the file", "ab\r", {}},
    {"0xFF ends the list", "C:\\A\\\r\n\xFF" "C:\\B\\\r\n"s, {"C:\\A\\"}},
    {"0xFF inside an entry drops it", "ab\xFF\r\n", {}},
    {"0xFF after CR is dropped, not an end", "a\r\xFF" "b\r\n", {"ab"}},
    {"trailing spaces are kept", "C:\\Songs \r\n", {"C:\\Songs "}},
    {"missing trailing backslash is kept as is", "C:\\Songs\r\n", {"C:\\Songs"}},
    {"drive root", "D:\\\r\n", {"D:\\"}},
    {"two-byte text", "D:\\노래\\\r\n", {"D:\\노래\\"}},
    {"254-byte entry is kept", k254 + "\r\n", {k254}},
    {"255-byte entry is skipped whole", k255 + "\r\nnext\r\n", {"next"}},
    {"overlong entry does not spill into the next", k255 + k255 + "\r\nx\r\n", {"x"}},
    {"zero byte ends the entry's text", "ab\0cd\r\n"s, {"ab"}},
    {"entry of zero bytes only gives nothing", "\0\0\r\nx\r\n"s, {"x"}},
    {"empty file", "", {}},
};

}  // namespace

using MpkListRead = ScratchDir;

// The list is rewritten for every case. The read must report it opened even when it yields no
// entries, as with the empty file.
TEST_F(MpkListRead, ByteCases) {
    for (size_t i = 0; i < std::size(kListCases); ++i) {
        const ListCase& c = kListCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        WriteBytes("mpklist.txt", c.bytes);
        BOOL opened = FALSE;
        EXPECT_EQ(ReadList("mpklist.txt", &opened), c.entries);
        EXPECT_TRUE(opened);
    }
}

// A missing file and a folder with the list's name both count as not opened. Both give the default
// entry instead of nothing.
TEST_F(MpkListRead, AListThatCannotBeOpenedReadsAsTheDefaultEntry) {
    fs::create_directory("folder.txt");
    const char* paths[] = {"mpklist.txt", "folder.txt"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        BOOL opened = TRUE;
        EXPECT_EQ(ReadList(path, &opened), std::vector<std::string>{".\\mpk\\"});
        EXPECT_FALSE(opened);
    }
}

// The file holds 23 entries, and the table stops after dir0 to dir19.
TEST_F(MpkListRead, TableKeepsTheFirstTwentyEntries) {
    std::string bytes;
    for (int i = 0; i < 23; ++i) bytes += "dir" + std::to_string(i) + "\\\r\n";
    WriteBytes("mpklist.txt", bytes);
    CMpkDirs dirs;
    dirs.LoadMpkDirs();
    ASSERT_EQ(dirs.m_mpkDirCount, 20);
    EXPECT_STREQ(dirs.m_mpkDirs[0], "dir0\\");
    EXPECT_STREQ(dirs.m_mpkDirs[19], "dir19\\");
}

// The second load shows that the old count and entries are not carried over. Removing the file
// then falls back to the default entry.
TEST_F(MpkListRead, TableStartsAgainFromZeroOnEachRead) {
    WriteBytes("mpklist.txt", "a\\\r\nb\\\r\nc\\\r\n");
    CMpkDirs dirs;
    dirs.LoadMpkDirs();
    ASSERT_EQ(dirs.m_mpkDirCount, 3);
    WriteBytes("mpklist.txt", "z\\\r\n");
    dirs.LoadMpkDirs();
    ASSERT_EQ(dirs.m_mpkDirCount, 1);
    EXPECT_STREQ(dirs.m_mpkDirs[0], "z\\");
    fs::remove("mpklist.txt");
    dirs.LoadMpkDirs();
    ASSERT_EQ(dirs.m_mpkDirCount, 1);
    EXPECT_STREQ(dirs.m_mpkDirs[0], ".\\mpk\\");
}

using MpkListWrite = ScratchDir;

// Writing zero entries gives an empty file, not a missing one. No part file of the write is left
// in the folder.
TEST_F(MpkListWrite, WritesEachEntryWithCrLfAndNothingElse) {
    const CString entries[] = {"C:\\Songs\\", ".\\mpk\\", "D:\\"};
    ASSERT_TRUE(WriteMpkList("mpklist.txt", entries, 3));
    EXPECT_EQ(ReadBytes("mpklist.txt"), "C:\\Songs\\\r\n.\\mpk\\\r\nD:\\\r\n");
    ASSERT_TRUE(WriteMpkList("mpklist.txt", entries, 0));
    EXPECT_EQ(ReadBytes("mpklist.txt"), "");
    EXPECT_TRUE(PartFiles(m_dir).empty());
}

// The lists include a lone LF inside an entry, two-byte text, the longest entry the reader keeps
// and an empty list. Each must read back exactly as written.
TEST_F(MpkListWrite, RoundTrip) {
    const std::vector<std::string> lists[] = {
        {".\\mpk\\"},
        {"C:\\Songs\\Old\\", "D:\\", "E:\\노래 모음\\", "a\nb\\", std::string(254, 'x')},
        {},
    };
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(testing::Message() << "list " << i);
        std::vector<CString> entries(lists[i].begin(), lists[i].end());
        ASSERT_TRUE(WriteMpkList("mpklist.txt", entries.data(), int(entries.size())));
        EXPECT_EQ(ReadList("mpklist.txt"), lists[i]);
    }
}

// A path under a plain file and a path under missing folders must both report failure.
TEST_F(MpkListWrite, UnwritablePlaceReportsFailure) {
    WriteBytes("plain", "x");
    const CString entries[] = {".\\mpk\\"};
    EXPECT_FALSE(WriteMpkList("plain\\mpklist.txt", entries, 1));
    EXPECT_FALSE(WriteMpkList("no\\such\\folder\\mpklist.txt", entries, 1));
}

// Twenty entries of 200 bytes plus CR LF come to 4040 bytes, past the 1000-byte limit. The write
// fails part way, and the old list must survive byte for byte.
TEST_F(MpkListWrite, FailureMidWayKeepsThePreviousList) {
    WriteBytes("mpklist.txt", "C:\\Old\\\r\n");
    std::vector<CString> entries(20, CString(std::string(200, 'n')));
    {
        FileSizeLimit limit(1000);
        EXPECT_FALSE(WriteMpkList("mpklist.txt", entries.data(), 20));
    }
    EXPECT_EQ(ReadBytes("mpklist.txt"), "C:\\Old\\\r\n");
    EXPECT_TRUE(PartFiles(m_dir).empty());
}
