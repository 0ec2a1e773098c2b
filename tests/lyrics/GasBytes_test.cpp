// GAS files as bytes (GasFile): what reading keeps of each version and of
// damaged files, and the GAS 1.1 bytes written back, which must be what the
// lyrics object's own save writes.
#include <iterator>
#include <string>
#include <vector>

#include "lyrics/GasFile.h"
#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

using Error = GasFile::Error;

// Returns n copies of s joined together; an n of 0 gives an empty string.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    while (n--) out += s;
    return out;
}

std::vector<std::string> Lines(size_t n, const std::string& line) { return std::vector<std::string>(n, line); }

TEST(GasBytes, ReadingKeepsWhatTheLyricsObjectKeeps) {
    const std::string hangul70 = "a" + Repeat("\xB0\xA1", 35);  // 71 bytes: the cut falls inside a character
    // A 1.0 file whose lyric lines have spaces around them, including one line of spaces only,
    // with two timing entries.
    const std::string gas10 = Gas10(Song({"  one  ", "   ", "two"}), {1000, REST | 2000});
    // Each case holds one file, the error Parse must return, and what Parse must keep of the file.
    struct Case {
        const char* what;
        std::string bytes;
        Error error;
        std::vector<std::string> lines;  // empty: not compared
        size_t lineCount, timingCount;
        bool cutShort;
    } cases[] = {
        {"1.0: trimmed, an empty lyric line dropped", gas10, Error::none,
         {"#0123", "", "제목", "", "", "작사 가", "작곡 나", "노래 다", "", "one", "two"}, 11, 2, false},
        {"1.0: an empty text block is one empty line", Gas10({}, {5}), Error::none, {""}, 1, 1, false},
        {"1.0: a CR takes the next byte for its LF", std::string("GAS 1.0\0\x07\0\0\0" "ab\rxcd\0", 19), Error::none,
         {"ab", "cd"}, 2, 0, false},
        {"1.0: cut in its text", gas10.substr(0, 40), Error::none, {"#0123", "", "제목", "", "", "작사 가"}, 6, 0, true},
        {"1.0: a timing length not a multiple of 4", std::string("GAS 1.0\0\0\0\6\0", 12), Error::badTimingLength, {}, 0, 0, false},
        {"1.0: header cut short", std::string("GAS 1.0\0\1", 9), Error::cutHeader, {}, 0, 0, false},
        {"1.1: lines as stored", Gas11({"  a  ", "", "b"}, {1, 2, 3}), Error::none, {"  a  ", "", "b"}, 3, 3, false},
        {"1.1: a long line cut before a character that would not fit", Gas11({hangul70}, {}), Error::none,
         {"a" + Repeat("\xB0\xA1", 31)}, 1, 0, false},
        {"1.1: more lines than the table, read through", Gas11(Lines(600, "x"), {7, 8}), Error::none, {}, 512, 2, false},
        {"1.1: more timing entries than the table", Gas11({"x"}, std::vector<uint32_t>(5000, 9)), Error::none, {}, 1, 4096, false},
        {"1.1: cut inside a line: no timing", Gas11({"abc", "def"}, {1}).substr(0, 28 + 6), Error::none, {"abc", "de"}, 2, 0, true},
        {"1.1: a negative line count", Gas11({}, {}).replace(20, 4, "\xFF\xFF\xFF\xFF"), Error::negativeLineCount, {}, 0, 0, false},
        {"1.1: header cut short", Gas11({}, {}).substr(0, 27), Error::cutHeader, {}, 0, 0, false},
        {"not GAS", std::string("GAS 1.2\0 and more", 17), Error::notGas, {}, 0, 0, false},
        {"shorter than a magic", "GAS 1", Error::notGas, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GasFile file;
        // Uses ASSERT, so a wrong error ends the case before its fields are compared.
        ASSERT_EQ(GasFile::Parse(c.bytes, file), c.error);
        // Cases with hundreds of lines give only counts.
        if (!c.lines.empty()) {
            EXPECT_EQ(file.lines, c.lines);
        }
        EXPECT_EQ(file.lines.size(), c.lineCount);
        EXPECT_EQ(file.timing.size(), c.timingCount);
        EXPECT_EQ(file.cutShort, c.cutShort);
        // Holds for every case, including the 71-byte line, which is kept as 63 bytes: it is cut
        // before a two-byte character rather than inside it.
        for (const std::string& line : file.lines) EXPECT_LE(line.size(), size_t(GasFile::MAX_LINE_BYTES));

        // The lyrics object loads the same, and a damaged header after the
        // magic leaves it empty while what is no GAS file leaves it as it was.
        Window w;
        // A one-line file is loaded first, so a refusal that keeps the old lines can be told apart
        // from one that empties them.
        ASSERT_EQ(w.lyrics->Load(WriteFile("before.gas", Gas11({"kept"}, {}, 0, 1.0)).c_str()), 1);
        EXPECT_EQ(w.lyrics->Load(WriteFile("case.gas", c.bytes).c_str()), c.error == Error::none ? 1 : 0);
        // A file that is not GAS at all leaves the one line loaded before; a damaged file leaves
        // 0, which is its lineCount.
        EXPECT_EQ(w.lyrics->m_lineCount, c.error == Error::notGas ? 1 : int(c.lineCount));
        if (c.error == Error::none) {
            EXPECT_EQ(w.lyrics->GetFile().lines, file.lines);
        }
    }
}

// What the lyrics object saves after any load is the bytes of the file
// written back; the bytes read again give the same file.
TEST(GasBytes, WrittenBackAsTheLyricsObjectSavesThem) {
    // A 1.0 file, a 1.1 file with time offset -250 and scale 1.25, and a file with more lines and
    // timing entries than the tables hold.
    const std::vector<std::string> files = {
        Gas10(Song({"(가나)", "다 라@"}), {REST | 500, 1000, 1500}),
        Gas11(Song({"  a  b "}), {1, REST | 2}, -250, 1.25),
        Gas11(Lines(600, "\xB0\xA1 x"), std::vector<uint32_t>(5000, 3)),
    };
    for (const std::string& bytes : files) {
        GasFile file;
        ASSERT_EQ(GasFile::Parse(bytes, file), Error::none);
        Window w;
        ASSERT_EQ(w.lyrics->Load(WriteFile("in.gas", bytes).c_str()), 1);
        const std::string saved = TempPath("saved.gas");
        ASSERT_TRUE(w.lyrics->SaveGas11(saved.c_str()));
        std::ifstream in(saved, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The lyrics object's save and Serialize must give the same bytes.
        EXPECT_EQ(file.Serialize(), written);

        GasFile again;
        ASSERT_EQ(GasFile::Parse(written, again), Error::none);
        // Whatever version was read, the bytes are written back as 1.1.
        EXPECT_EQ(again.version, GasFile::Version::v11);
        EXPECT_EQ(again.lines, file.lines);
        EXPECT_EQ(again.timing, file.timing);
        EXPECT_EQ(again.timeOffset, file.timeOffset);
        EXPECT_EQ(again.timeScale, file.timeScale);
        EXPECT_FALSE(again.cutShort);
        // The size the file declares never goes past the bytes actually written.
        EXPECT_LE(again.DeclaredSize(), written.size());
    }
}

}  // namespace
