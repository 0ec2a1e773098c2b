// Reading, writing and laying out GAS files.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

// Copies line i out of the fixed character table; the std::string stops at the first zero byte, so
// any padding after a line's end does not count in comparisons.
std::string LineText(const CGasLyrics& l, int i) { return l.m_lines[i]; }

// Entries before the terminator, as "start:length[:h]" or "@".
std::string Entries(const CGasLyrics& l, int line) {
    std::string out;
    for (int k = 0; k < CGasLyrics::MAX_SYLLABLES; ++k) {
        const SyllableEntry& e = l.m_syllables[line][k];
        // Only entries before the first terminator are listed. The MAX_SYLLABLES bound still ends
        // the loop if a row holds no terminator.
        if (CGasLyrics::IsTerminator(e)) break;
        if (!out.empty()) out += ' ';
        // A page mark prints only "@" and skips its start and length.
        if (CGasLyrics::IsPageMark(e)) {
            out += '@';
            continue;
        }
        out += std::to_string(e.start) + ":" + std::to_string(e.length) + (e.highlight ? ":h" : "");
    }
    return out;
}

}  // namespace

TEST(GasFile, Version10TrimsHeaderStaysAndEmptyLyricLinesGo) {
    Window w;
    // Song puts nine header lines before the lyrics, so lyric line k lands at index 9 + k. The
    // lines[4] write changes one of those header lines.
    auto lines = Song({"  가나  ", "   ", "다라", "마"});
    lines[4] = "   ";  // a header line of spaces keeps its place
    ASSERT_EQ(w.Load(Gas10(lines, {REST | 100, 200, 300}, /*lastCrLf=*/false)), 1);
    const CGasLyrics& l = *w.lyrics;
    // There are 9 header lines plus 3 kept lyric lines. The all-space lyric line is dropped, but
    // the all-space header line at index 4 stays as an empty string.
    EXPECT_EQ(l.m_lineCount, 12);
    EXPECT_EQ(LineText(l, 0), "#0123");
    EXPECT_EQ(LineText(l, 4), "");
    EXPECT_EQ(LineText(l, 9), "가나");
    EXPECT_EQ(LineText(l, 10), "다라");
    EXPECT_EQ(LineText(l, 11), "마");  // the last line without CR LF
    EXPECT_EQ(l.m_timingCount, 3);
    EXPECT_EQ(uint32_t(l.m_timing[0]), REST | 100);
    // In version 1.0 the offset and scale are fixed. The first entry gives (100 + 700) × 0.996 =
    // 796.8, which the event time holds as 796.
    EXPECT_EQ(l.m_timeOffset, 700);
    EXPECT_DOUBLE_EQ(l.m_timeScale, 0.996);
    EXPECT_EQ(l.m_eventTime, 796);
    // The first entry carries REST, so the timeline starts in a rest.
    EXPECT_EQ(l.m_bRest, 1);
}

TEST(GasFile, Version11KeepsLinesAsStored) {
    Window w;
    ASSERT_EQ(w.Load(Gas11(Song({"  가나  ", ""}), {5, REST | 6}, -30, 1.5)), 1);
    const CGasLyrics& l = *w.lyrics;
    // 9 header lines plus both lyric lines; version 1.1 keeps even the empty one.
    EXPECT_EQ(l.m_lineCount, 11);
    EXPECT_EQ(LineText(l, 9), "  가나  ");
    EXPECT_EQ(LineText(l, 10), "");
    EXPECT_EQ(l.m_timeOffset, -30);
    EXPECT_DOUBLE_EQ(l.m_timeScale, 1.5);
    EXPECT_EQ(l.m_timingCount, 2);
    EXPECT_EQ(uint32_t(l.m_timing[1]), REST | 6);
    // The four spaces count in the centring: the first character starts
    // two space widths right of where the trimmed line would.
    const int space = w.Measure(" "), ga = w.Measure("가"), na = w.Measure("나");
    EXPECT_EQ(l.m_syllables[9][0].x, (427 - 4 * space - ga - na) / 2 + 2 * space);
}

TEST(GasFile, FailuresAndWhatTheyLeave) {
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file at all
        bool keepsPrevious;
    };
    // keepsPrevious tells whether Load fails before touching the loaded song (true) or after
    // clearing it (false).
    const Case cases[] = {
        {"missing file", "", true},
        {"shorter than the magic", std::string("GAS 1.", 6), true},
        {"unknown version", Gas10(Song({"가"}), {}).replace(6, 1, "2"), true},
        {"magic without its zero", Gas10(Song({"가"}), {}).replace(7, 1, "X"), true},
        {"1.0 timing length not a multiple of 4", [] {
             std::string b = Gas10(Song({"가"}), {1, 2});
             // Changes one header byte so that the stored timing length is 6, as the case name
             // describes.
             b[10] = 6;
             return b;
         }(), false},
        {"1.0 header cut short", std::string("GAS 1.0\0\x05", 9), false},
        {"1.1 header cut short", std::string("GAS 1.1\0\0\0\0\0", 12), false},
        {"1.1 negative line count", [] {
             std::string b = Gas11(Song({"가"}), {});
             int32_t n = -1;
             // Writes -1 in host byte order over the 1.1 line count; memcpy places the raw four
             // bytes at any offset.
             std::memcpy(&b[20], &n, 4);
             return b;
         }(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].name);
        Window w;
        // A valid song is loaded first so each failure shows what it leaves behind: 10 lines,
        // meaning 9 header lines plus one.
        ASSERT_EQ(w.Load(Gas10(Song({"전에 있던 줄"}), {1}), "before.gas"), 1);
        // An empty byte string stands for a path that is never written.
        std::string path = cases[i].bytes.empty() ? TempPath("nothing-here.gas") : WriteFile("bad.gas", cases[i].bytes);
        EXPECT_EQ(w.lyrics->Load(path.c_str()), 0);
        if (cases[i].keepsPrevious) {
            EXPECT_EQ(w.lyrics->m_lineCount, 10);
            EXPECT_EQ(LineText(*w.lyrics, 9), "전에 있던 줄");
        } else {
            EXPECT_EQ(w.lyrics->m_lineCount, 0);
            EXPECT_EQ(w.lyrics->m_timingCount, 0);
        }
    }
}

TEST(GasFile, EmptyBlocks) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가"}), {})), 1);  // B = 0
    EXPECT_EQ(w.lyrics->m_timingCount, 0);
    ASSERT_EQ(w.Load(Gas10({}, {})), 1);  // A = 0: one empty line 0
    // Even with no lines at all, the count is 1.
    EXPECT_EQ(w.lyrics->m_lineCount, 1);
    EXPECT_EQ(LineText(*w.lyrics, 0), "");
}

TEST(GasFile, HeaderLineZeroCarriesTheSongNumber) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가"}), {})), 1);
    const char* hash = std::strchr(w.lyrics->m_lines[0], '#');
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(std::string(hash + 1, 4), "0123");
}

TEST(GasFile, LayoutOfMarkup) {
    struct Case {
        const char* line;
        const char* entries;
    };
    const Case cases[] = {
        {"가나 AB(다)", "0:2 2:2 5:2 8:2:h"},
        {"A_B", "0:1 2:1"},
        {"AB", "0:2"},
        {"@", "@"},
        {"가나@다", "0:2 2:2 @ 5:2"},
        {"abc가def", "0:8"},  // a run takes two-byte characters up to its end
        {"x y", "0:1 2:1"},
        {"()", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << cases[i].line);
        Window w;
        ASSERT_EQ(w.Load(Gas11(Song({cases[i].line}), {})), 1);
        EXPECT_EQ(Entries(*w.lyrics, 9), cases[i].entries);
    }
}

TEST(GasFile, LayoutPositionsFollowTheMeasuredWidths) {
    Window w;
    ASSERT_EQ(w.Load(Gas11(Song({"가나 AB(다)"}), {})), 1);
    const SyllableEntry* e = w.lyrics->m_syllables[9];
    const int ga = w.Measure("가"), na = w.Measure("나"), ab = w.Measure("AB"), da = w.Measure("다"),
              sp = w.Measure(" ");
    // The parentheses are not measured, so the line's width is the sum of the syllables and the
    // one space, centred by integer division.
    const int x0 = (427 - (ga + na + sp + ab + da)) / 2;
    EXPECT_EQ(e[0].x, x0);
    EXPECT_EQ(e[1].x, x0 + ga);
    EXPECT_EQ(e[2].x, x0 + ga + na + sp);
    EXPECT_EQ(e[3].x, x0 + ga + na + sp + ab);  // the parentheses take no room
    EXPECT_EQ(e[3].width, da);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e[k].y, 0) << k;
}

TEST(GasFile, HighlightRunsAcrossLines) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가(나", "다", "라)마"}), {})), 1);
    EXPECT_EQ(Entries(*w.lyrics, 9), "0:2 3:2:h");
    EXPECT_EQ(Entries(*w.lyrics, 10), "0:2:h");
    EXPECT_EQ(Entries(*w.lyrics, 11), "0:2:h 3:2");
    // Every load starts without highlight.
    ASSERT_EQ(w.Load(Gas10(Song({"가"}), {})), 1);
    EXPECT_EQ(Entries(*w.lyrics, 9), "0:2");
}

TEST(GasFile, WideLineCentresWithNegativeOffset) {
    Window w;
    const std::string line = "WWWWWWWWWW_WWWWWWWWWW_WWWWWWWWWW";
    ASSERT_EQ(w.Load(Gas11(Song({line}), {})), 1);
    const int part = w.Measure("WWWWWWWWWW");
    ASSERT_GT(3 * part, 427);
    const SyllableEntry* e = w.lyrics->m_syllables[9];
    // C++ integer division truncates toward zero, so an odd negative difference rounds up. For
    // example, -101 / 2 gives -50.
    EXPECT_EQ(e[0].x, (427 - 3 * part) / 2);  // truncated toward zero
    EXPECT_LT(e[0].x, 0);
    EXPECT_EQ(e[2].x, e[0].x + 2 * part);
}

TEST(GasFile, SaveAfterVersion10ReloadsTheSame) {
    Window a, b;
    const auto lines = Song({"  가나 AB  ", "(다라", "마)@바"});
    ASSERT_EQ(a.Load(Gas10(lines, {REST | 10, 20, 30, REST | 40})), 1);
    const std::string out = TempPath("converted.gas");
    ASSERT_TRUE(a.lyrics->SaveGas11(out.c_str()));
    size_t textBytes = 0;
    // The +1 counts each line's terminating zero, which SaveGas11 writes after the text.
    for (int i = 0; i < a.lyrics->m_lineCount; ++i) textBytes += std::strlen(a.lyrics->m_lines[i]) + 1;
    // The file is 28 bytes of header, the text block, and 4 bytes for each of the 4 timing
    // entries.
    EXPECT_EQ(std::filesystem::file_size(out), 28 + textBytes + 4 * 4);

    ASSERT_EQ(b.lyrics->Load(out.c_str()), 1);
    const CGasLyrics &x = *a.lyrics, &y = *b.lyrics;
    // The fixed 1.0 offset and scale are written into the 1.1 header and read back unchanged.
    EXPECT_EQ(y.m_timeOffset, 700);
    EXPECT_DOUBLE_EQ(y.m_timeScale, 0.996);
    ASSERT_EQ(y.m_lineCount, x.m_lineCount);
    ASSERT_EQ(y.m_timingCount, x.m_timingCount);
    // Whole tables are compared, padding included, so a reload must leave the same bytes past each
    // line's end.
    EXPECT_EQ(std::memcmp(x.m_lines, y.m_lines, sizeof x.m_lines), 0);
    EXPECT_EQ(std::memcmp(x.m_timing, y.m_timing, sizeof x.m_timing), 0);
    EXPECT_EQ(std::memcmp(x.m_syllables, y.m_syllables, sizeof x.m_syllables), 0);
}

TEST(GasFile, SaveReportsAFileItCannotCreate) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가"}), {})), 1);
    // SaveGas11 returns false because the folder does not exist.
    EXPECT_FALSE(w.lyrics->SaveGas11(TempPath("no/such/folder/out.gas").c_str()));
}

// A disk that fills up while lyrics are saved over an older file: the save
// fails and the older file is as it was, with nothing half-written beside it.
TEST(GasFile, SaveOnAFullDiskKeepsTheOldFile) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나다라", "마바사"}), {10, 20, 30})), 1);
    const std::string old = "older lyrics file";
    const std::string out = WriteFile("kept.gas", old);
    // Counts the entries in the file's folder, so that a temporary file left beside the target
    // would show up.
    auto count = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path())) {
            (void)e;
            ++n;
        }
        return n;
    };
    const int before = count();
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // test process.
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    // 20 bytes is less than the 28-byte header alone, so the write fails before the header is
    // complete.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL saved = w.lyrics->SaveGas11(out.c_str());
    // The limit and handler are restored before any expectation, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved);
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), old);
    EXPECT_EQ(count(), before);
}

TEST(GasFile, NothingIsStoredBeyondTheTables) {
    Window w;
    // 1.0: a 70-byte line keeps 63 bytes and the rest of it is skipped, not
    // taken for the next line; a two-byte character is never cut in half.
    const std::string longAscii(70, 'a');
    std::string longKorean;
    // 35 × 2 = 70 bytes. Keeping 63 would cut the 32nd character in half, so 62 bytes remain.
    for (int i = 0; i < 35; ++i) longKorean += "가";
    ASSERT_EQ(w.Load(Gas10(Song({longAscii, longKorean, "끝"}), {})), 1);
    EXPECT_EQ(LineText(*w.lyrics, 9), std::string(63, 'a'));
    EXPECT_EQ(LineText(*w.lyrics, 10), longKorean.substr(0, 62));
    EXPECT_EQ(LineText(*w.lyrics, 11), "끝");
    EXPECT_EQ(w.lyrics->m_lineCount, 12);

    // 1.1: the same for lines; 600 lines keep 512 and the timing block after
    // them is still found; 5000 entries keep 4096.
    std::vector<std::string> many(600, "라");
    // Gas11 gets `many` directly without Song, so index 1 here is the long line itself, with no
    // header lines before it.
    many[1] = longAscii;
    std::vector<uint32_t> timing(5000);
    // Entry i holds i + 1, so entry 4095 holding 4096 shows that the first 4096 entries are kept
    // in order.
    for (size_t i = 0; i < timing.size(); ++i) timing[i] = uint32_t(i + 1);
    ASSERT_EQ(w.Load(Gas11(many, timing)), 1);
    EXPECT_EQ(w.lyrics->m_lineCount, 512);
    EXPECT_EQ(LineText(*w.lyrics, 1), std::string(63, 'a'));
    EXPECT_EQ(w.lyrics->m_timingCount, 4096);
    EXPECT_EQ(w.lyrics->m_timing[4095], 4096);

    // 1.0: more than 512 kept lines and more than 4096 entries.
    std::vector<std::string> lines10(520, "a");
    ASSERT_EQ(w.Load(Gas10(lines10, std::vector<uint32_t>(4200, 7))), 1);
    EXPECT_EQ(w.lyrics->m_lineCount, 512);
    EXPECT_EQ(w.lyrics->m_timingCount, 4096);
}

TEST(GasFile, ShortFileKeepsWhatWasRead) {
    Window w;
    std::string v10 = Gas10(Song({"가나", "다라"}), {1, 2, 3});
    // The last 16 bytes go: all three 4-byte timing entries and 4 bytes of the last line.
    v10.resize(v10.size() - 12 - 4);  // the timing block and part of the last line are gone
    ASSERT_EQ(w.Load(v10), 1);
    EXPECT_EQ(w.lyrics->m_lineCount, 11);
    EXPECT_EQ(LineText(*w.lyrics, 10), "다");
    EXPECT_EQ(w.lyrics->m_timingCount, 0);

    std::string v11 = Gas11(Song({"가나"}), {1, 2, 3});
    // Dropping 6 bytes leaves 1 whole entry of 3; the half entry is not counted.
    v11.resize(v11.size() - 6);  // one and a half entries missing
    ASSERT_EQ(w.Load(v11), 1);
    EXPECT_EQ(w.lyrics->m_lineCount, 10);
    EXPECT_EQ(w.lyrics->m_timingCount, 1);
}
