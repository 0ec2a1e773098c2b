// Importing UltraStar and LRC songs: reading the sources, the GAS the
// console will show (wrapping, page marks, timing), the packages and their
// numbers, and failures that leave nothing behind.
// tests/data/songs holds two tones of 2 s made with ffmpeg's sine source:
// tone.ogg (Vorbis, 44.1 kHz mono) and tone.mp3 (22.05 kHz mono, 16 kbit/s).
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "lyrics/GasLyrics.h"
#include "platform/codepage.h"
#include "songs/AudioToMp3.h"
#include "songs/GasBuild.h"
#include "songs/Import.h"
#include "songs/Lrc.h"
#include "songs/MpkPackage.h"
#include "songs/UltraStar.h"
#include "songs_fixture.h"

namespace {

using namespace songs;
using namespace songs_test;

std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

const fs::path kData = fs::path(SOBREL_TEST_DATA) / "songs";
// The third-party suites beside the source tree, where the suites test finds them.
const fs::path kSuites = fs::path(SOBREL_TESTSUITES) / "lyrics";

// A GAS file as the console reads it.
struct Loaded {
    platform::Surface window{640, 600};
    SurfaceLyricsOwner owner{&window};
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();

    explicit Loaded(const std::string& gas) {
        lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr);
        const fs::path path = fs::temp_directory_path() / ("sobrel_import_" + std::to_string(getpid()) + ".gas");
        WriteBytes(path, gas);
        EXPECT_EQ(lyrics->Load(platform::Utf8ToCp949(path.string()).c_str()), 1);
        fs::remove(path);
    }
    std::vector<std::string> Lyric() const {
        std::vector<std::string> out;
        for (int i = CGasLyrics::FIRST_LYRIC_LINE; i < lyrics->m_lineCount; ++i) out.push_back(lyrics->m_lines[i]);
        return out;
    }
    // (time, rest) of every timing entry.
    std::vector<std::pair<int, bool>> Timing() const {
        std::vector<std::pair<int, bool>> out;
        for (int i = 0; i < lyrics->m_timingCount; ++i)
            out.push_back({lyrics->m_timing[i] & 0x7FFFFFFF, (uint32_t(lyrics->m_timing[i]) & CGasLyrics::REST_FLAG) != 0});
        return out;
    }
};

// What every imported GAS must be for the console: each syllable inside the
// area, one entry per syllable, times that never go backwards.
void ExpectPlayable(const Loaded& g) {
    int syllables = 0;
    for (int i = CGasLyrics::FIRST_LYRIC_LINE; i < g.lyrics->m_lineCount; ++i) {
        EXPECT_LE(std::strlen(g.lyrics->m_lines[i]), 63u);
        for (const SyllableEntry* e = g.lyrics->m_syllables[i]; !CGasLyrics::IsTerminator(*e); ++e) {
            if (CGasLyrics::IsPageMark(*e)) continue;
            ++syllables;
            EXPECT_GE(e->x, 1) << g.lyrics->m_lines[i];
            EXPECT_LE(e->x + e->width, CGasLyrics::AREA_WIDTH) << g.lyrics->m_lines[i];
        }
    }
    int entries = 0, last = -1;
    for (auto [t, rest] : g.Timing()) {
        EXPECT_GT(t, last);
        last = t;
        entries += rest ? 0 : 1;
    }
    EXPECT_EQ(entries, syllables);
}

ImportedSong Ultra(const std::string& text) {
    ImportedSong song;
    std::string error;
    EXPECT_TRUE(ParseUltraStar(text, song, error)) << error;
    return song;
}

std::vector<int64_t> Starts(const ImportedSong& song) {
    std::vector<int64_t> out;
    for (const SourceLine& l : song.lines)
        for (const SungPiece& p : l.pieces) out.push_back(p.startMs);
    return out;
}

TEST(UltraStar, BeatTimes) {
    struct Case {
        const char* header;
        const char* notes;
        std::vector<int64_t> starts;
        int64_t lastEnd;
    } cases[] = {
        // 120 BPM: a beat is 60000 / 480 = 125 ms.
        {"#BPM:120\n#GAP:1000\n", ": 0 2 1 a\n: 4 2 1 b\n", {1000, 1500}, 1750},
        {"#BPM:120,5\n#GAP:10,5\n", ": 8 1 1 a\n", {int64_t(std::llround(10.5 + 8 * 60000 / 482.0))}, std::llround(10.5 + 9 * 60000 / 482.0)},
        {"#BPM:300\n#GAP:0\n#RELATIVE:YES\n", ": 0 2 1 a\n- 4 10\n: 0 2 1 b\n- 4\n: 1 1 1 c\n", {0, 500, 750}, 800},
        {"#BPM:300\n#GAP:0\n#RELATIVE:NO\n", ": 0 2 1 a\n- 4 10\n: 10 2 1 b\n", {0, 500}, 600},
    };
    for (const Case& c : cases) {
        const ImportedSong song = Ultra(std::string("#TITLE:t\n#ARTIST:a\n#MP3:x.mp3\n") + c.header + c.notes + "E\n");
        EXPECT_EQ(Starts(song), c.starts) << c.header << c.notes;
        EXPECT_EQ(song.lines.back().pieces.back().endMs, c.lastEnd) << c.header;
    }
}

TEST(UltraStar, RejectsWhatIsNoSong) {
    const char* cases[] = {
        "#TITLE:t\n#MP3:x.mp3\n#BPM:0\n: 0 1 1 a\nE\n",        // BPM 0
        "#TITLE:t\n#MP3:x.mp3\n: 0 1 1 a\nE\n",                 // no BPM
        "#TITLE:t\n#MP3:x.mp3\n#BPM:100\nE\n",                  // no notes
        "#TITLE:t\n#MP3:x.mp3\n#BPM:100\n: 0 4 1 a\n: 4 2",     // cut short in a note
        "#TITLE:t\n#MP3:x.mp3\n#BPM:abc\n: 0 4 1 a\n",          // not a number
        // Numbers no song has: the beat arithmetic would overflow.
        "#TITLE:t\n#MP3:x.mp3\n#BPM:300\n: 20 4777777777777777777777 5 a\nE\n",
        "#TITLE:t\n#MP3:x.mp3\n#BPM:300\n: -9223372036854775808 4 5 a\nE\n",
        "#TITLE:t\n#MP3:x.mp3\n#BPM:300\n#RELATIVE:YES\n: 0 1 1 a\n- 4 9999999999\n: 0 1 1 b\nE\n",
        "#TITLE:t\n#MP3:x.mp3\n#BPM:100\n: 0 1 1 a\n- x\n: 2 1 1 b\nE\n",  // a line break that is no beat
    };
    for (const char* text : cases) {
        ImportedSong song;
        std::string error;
        EXPECT_FALSE(ParseUltraStar(text, song, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// UTF-16 bytes of text, with its byte order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST(UltraStar, Encodings) {
    const std::string notes = "#BPM:100\n: 0 4 1 x\nE\n";
    struct Case {
        std::string bytes;
        std::string title;  // UTF-8
        const char* warning = nullptr;
    } cases[] = {
        {"#TITLE:Caf\xE9\n" + notes, U(u8"Café")},                                  // no tag, not UTF-8: CP1252
        {"\xEF\xBB\xBF#TITLE:" + U(u8"Café") + "\n" + notes, U(u8"Café")},         // UTF-8 with BOM
        {"#TITLE:" + U(u8"사랑") + "\n" + notes, U(u8"사랑")},                       // UTF-8 without BOM
        {"#ENCODING:CP949\n#TITLE:\xBB\xE7\xB6\xFB\n" + notes, U(u8"사랑")},        // named
        {"#ENCODING:CP1250\n#TITLE:\x9A\n" + notes, U(u8"š")},
        // Any name iconv knows; Norwegian letters of code page 865.
        {"#ENCODING:CP865\n#TITLE:bl\x86" "b\x91r \x9B\n" + notes, U(u8"blåbær ø")},
        {"#ENCODING:KOI8-R\n#TITLE:\xEB\xCF\xD4\n" + notes, U(u8"Кот")},
        // A name nobody knows: guessed, and said so.
        {"#ENCODING:NoSuchCode\n#TITLE:Caf\xE9\n" + notes, U(u8"Café"), "unknown #ENCODING NoSuchCode"},
        // UTF-16 with its byte order mark, either order, line ends CR LF.
        {Utf16(u"#TITLE:사랑\r\n#BPM:100\r\n: 0 4 1 x\r\nE\r\n", false), U(u8"사랑")},
        {Utf16(u"#TITLE:사랑\r\n#BPM:100\r\n: 0 4 1 x\r\nE\r\n", true), U(u8"사랑")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ImportedSong song = Ultra(c.bytes);
        EXPECT_EQ(song.title, c.title);
        if (c.warning) {
            ASSERT_EQ(song.warnings.size(), 1u);
            EXPECT_EQ(song.warnings[0].find(c.warning), 0u) << song.warnings[0];
        } else {
            EXPECT_TRUE(song.warnings.empty());
        }
        ASSERT_EQ(song.lines.size(), 1u);
        EXPECT_EQ(song.lines[0].pieces[0].text, "x");
    }
}

// A line break without its beat ends the line where the note before it
// ends, with a warning; in relative mode the next notes count from there.
TEST(UltraStar, BareLineBreakEndsTheLineWithAWarning) {
    struct Case {
        const char* header;
        std::vector<int64_t> starts;
    } cases[] = {
        // 150 BPM: a beat is 100 ms.
        {"#BPM:150\n", {0, 400}},
        {"#BPM:150\n#RELATIVE:YES\n", {0, 600}},  // the break at beat 2, the note 4 beats on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const ImportedSong song = Ultra(std::string(c.header) + ": 0 2 1 a\n-\n: 4 2 1 b\n-  \n: 6 2 1 c\nE\n");
        ASSERT_EQ(song.lines.size(), 3u);
        EXPECT_EQ(song.lines[1].pieces[0].startMs, c.starts[1]);
        ASSERT_EQ(song.warnings.size(), 1u);
        EXPECT_NE(song.warnings[0].find("line breaks without their beat"), std::string::npos) << song.warnings[0];
        EXPECT_NE(song.warnings[0].find(": 2 (the first is line "), std::string::npos) << song.warnings[0];
    }
}

TEST(UltraStar, DuetTakesTheFirstSinger) {
    const ImportedSong song =
        Ultra("#BPM:100\nP1\n: 0 2 1 one\n- 4\nP2\n: 6 2 1 two\nP1\n: 10 2 1 three\nE\n");
    ASSERT_EQ(song.lines.size(), 2u);
    EXPECT_EQ(song.lines[1].pieces[0].text, "three");
    EXPECT_EQ(song.warnings.size(), 1u);
}

TEST(GasBuild, GapsBecomeRestsAndGoldenNotesAreHighlighted) {
    // 150 BPM: a beat is 100 ms.
    const ImportedSong song = Ultra(
        "#TITLE:t\n#ARTIST:a\n#BPM:150\n#GAP:500\n"
        ": 0 2 1 Hel\n: 2 2 1 lo \n* 5 2 1 world\n- 8\n: 20 2 1 " + U(u8"사랑") + "\nE\n");
    const GasBuildResult gas = BuildGas(song, "0042");
    ASSERT_TRUE(gas.ok) << gas.error;
    Loaded g(gas.gas);
    EXPECT_STREQ(g.lyrics->m_lines[0], "#0042");
    EXPECT_STREQ(g.lyrics->m_lines[2], "t");
    EXPECT_STREQ(g.lyrics->m_lines[5], "a");
    EXPECT_EQ(g.Lyric(), (std::vector<std::string>{"Hel_lo (world)", platform::Utf8ToCp949(U(u8"사랑"))}));
    // Intro rest, Hel, lo, rest to world, world, rest to the next line, and
    // the note of two Hangul syllables shared out as two.
    const std::vector<std::pair<int, bool>> timing = {{500, true}, {700, false}, {900, false}, {1000, true},
                                                      {1200, false}, {2500, true}, {2600, false}, {2700, false}};
    EXPECT_EQ(g.Timing(), timing);
    EXPECT_EQ(g.lyrics->m_syllables[9][2].highlight, 1);
    EXPECT_EQ(g.lyrics->m_syllables[9][1].highlight, 0);
    EXPECT_EQ(gas.syllables, 5);
    ExpectPlayable(g);
}

TEST(GasBuild, LongLinesWrapAndLongPausesTurnThePage) {
    ImportedSong song;
    song.title = "t";
    SourceLine line;
    // Forty Hangul syllables in words of four, 100 ms each.
    for (int i = 0; i < 40; ++i)
        line.pieces.push_back({U(u8"가"), 1000 + 100 * i, 1100 + 100 * i, false, i % 4 == 0 && i > 0});
    song.lines.push_back(line);
    // Then a pause of 10 s, and a line of one long English word run together.
    SourceLine after;
    after.pieces.push_back({"Supercalifragilisticexpialidocious-and-then-some-more", 15000, 16000, false, false});
    after.pieces.push_back({"end", 16000, 17000, false, true});
    song.lines.push_back(after);
    const GasBuildResult gas = BuildGas(song, "0001");
    ASSERT_TRUE(gas.ok) << gas.error;
    Loaded g(gas.gas);
    ExpectPlayable(g);
    const std::vector<std::string> lines = g.Lyric();
    ASSERT_GE(lines.size(), 4u);
    // The Hangul line is broken at spaces into lines that fit; the last of
    // them ends the page before the pause.
    int hangulLines = 0;
    for (const std::string& l : lines)
        if (static_cast<unsigned char>(l[0]) >= 0x80) {
            ++hangulLines;
            // Broken at spaces: every word keeps its four syllables.
            std::string words = l.back() == '@' ? l.substr(0, l.size() - 1) : l;
            for (size_t at = 0; at <= words.size();) {
                size_t end = words.find(' ', at);
                if (end == std::string::npos) end = words.size();
                EXPECT_EQ(end - at, 8u) << l;
                at = end + 1;
            }
        }
    EXPECT_GE(hangulLines, 2);
    EXPECT_EQ(lines[hangulLines - 1].back(), '@');
    for (int i = 0; i + 1 < hangulLines; ++i) EXPECT_NE(lines[i].back(), '@');
    EXPECT_FALSE(gas.warnings.empty());  // the run too wide for the area
}

TEST(GasBuild, TimesNeverGoBackwards) {
    const ImportedSong song = Ultra(
        "#TITLE:t\n#BPM:150\n#GAP:100\n"
        ": -5 2 1 neg\n: 0 6 1 long\n: 3 2 1 over\n: 1 1 1 back\n: 9 0 1 zero\nE\n");
    const GasBuildResult gas = BuildGas(song, "0001");
    ASSERT_TRUE(gas.ok) << gas.error;
    Loaded g(gas.gas);
    ExpectPlayable(g);
    EXPECT_GE(gas.warnings.size(), 3u);
}

// Times past the 31 bits a GAS file holds are refused, never wrapped round
// to the start of the song: a crawling tempo or a far gap, and an LRC
// offset no song has.
TEST(GasBuild, TimesPastWhatTheFileHoldsAreRefused) {
    for (const char* header : {"#BPM:0.00001\n#GAP:0\n", "#BPM:300\n#GAP:1e300\n", "#BPM:300\n#GAP:3000000000\n"}) {
        const ImportedSong song = Ultra(std::string("#TITLE:t\n#MP3:x.mp3\n") + header + ": 0 1 1 a\n: 4 1 1 b\nE\n");
        const GasBuildResult gas = BuildGas(song, "0001");
        EXPECT_FALSE(gas.ok) << header;
        EXPECT_FALSE(gas.error.empty()) << header;
    }
    ImportedSong song;
    std::string error;
    EXPECT_FALSE(ParseLrc("[offset:-99999999999999999]\n[00:01.00]a\n", 9000, song, error));
    EXPECT_NE(error.find("[offset:]"), std::string::npos) << error;
}

TEST(GasBuild, TextOutsideCodePage949) {
    ImportedSong song;
    song.title = U(u8"Café 😀");
    song.lines.push_back({{{U(u8"né"), 0, 100, false, false}, {U(u8"😀x"), 100, 200, false, true},
                           {U(u8"(a)_b@"), 200, 300, false, true}}});
    const GasBuildResult gas = BuildGas(song, "0001");
    ASSERT_TRUE(gas.ok) << gas.error;
    Loaded g(gas.gas);
    EXPECT_EQ(g.Lyric(), std::vector<std::string>{"ne x [a]-ba"});
    EXPECT_STREQ(g.lyrics->m_lines[2], "Cafe");
    std::string all;
    for (const std::string& w : gas.warnings) all += w + "\n";
    EXPECT_NE(all.find("U+00E9 -> e"), std::string::npos) << all;
    EXPECT_NE(all.find("U+1F600 -> space"), std::string::npos) << all;
}

// A title too wide for one line of the title page is broken at a space, so
// that the two lines read as the title; no word is split, whatever its letters.
TEST(GasBuild, LongTitlesBreakBetweenWords) {
    for (const char8_t* title : {u8"det finnes ikke darlig vær, bare darlige klær",
                                 u8"가나다라마바 사아자차카 타파하가나다 라마바사"}) {
        ImportedSong song;
        song.title = U(title);
        song.lines.push_back({{{"la", 0, 100, false, false}}});
        const GasBuildResult gas = BuildGas(song, "0001");
        ASSERT_TRUE(gas.ok) << gas.error;
        Loaded g(gas.gas);
        const std::string first = g.lyrics->m_lines[2], second = g.lyrics->m_lines[3];
        EXPECT_FALSE(second.empty()) << "the title fits one line; make it longer";
        EXPECT_EQ(first + " " + second, platform::Utf8ToCp949(U(title)));
    }
}

TEST(Lrc, LineTimes) {
    const std::string text = U(u8"[ti:제목]\n[ar:가수]\n[offset:+500]\n[00:01.50]사랑 hello\n[00:03.50][00:07.5]again\n[00:05.00]\n");
    ImportedSong song;
    std::string error;
    ASSERT_TRUE(ParseLrc(text, 9000, song, error)) << error;
    EXPECT_EQ(song.title, U(u8"제목"));
    EXPECT_EQ(song.artist, U(u8"가수"));
    ASSERT_EQ(song.lines.size(), 3u);
    // 1000..3000 shared by 사, 랑, hello; the empty line at 4500 is a rest;
    // the last line lasts to the end of the audio, at most 5 s.
    const auto& a = song.lines[0].pieces;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].startMs, 1000);
    EXPECT_EQ(a[1].startMs, 1666);
    EXPECT_EQ(a[2].startMs, 2333);
    EXPECT_EQ(a[2].endMs, 3000);
    EXPECT_TRUE(a[2].spaceBefore);
    EXPECT_FALSE(a[1].spaceBefore);
    EXPECT_EQ(song.lines[1].pieces[0].startMs, 3000);
    EXPECT_EQ(song.lines[1].pieces[0].endMs, 4500);
    EXPECT_EQ(song.lines[2].pieces[0].startMs, 7000);
    EXPECT_EQ(song.lines[2].pieces[0].endMs, 9000);
}

TEST(Lrc, EnhancedWordTimes) {
    const std::string text = "[00:02.000] <00:02.500> spark <00:03.000> light <00:03.750>\n[00:04.00]<00:04.25>flow\n";
    ImportedSong song;
    std::string error;
    ASSERT_TRUE(ParseLrc(text, -1, song, error)) << error;
    ASSERT_EQ(song.lines.size(), 2u);
    const auto& w = song.lines[0].pieces;
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].text, "spark");
    EXPECT_EQ(w[0].startMs, 2500);
    EXPECT_EQ(w[0].endMs, 3000);
    EXPECT_EQ(w[1].endMs, 3750);
    EXPECT_TRUE(w[1].spaceBefore);
    EXPECT_EQ(song.lines[1].pieces[0].endMs, 4000 + kLrcLastLineMs);
}

// Word times in square brackets inside a line (as foobar2000 writes them)
// read like the enhanced <mm:ss.xx> form; seconds past 59 count on into the
// next minutes; brackets that hold no time stay text.
TEST(Lrc, WordTimesInBracketsAndSecondsPast59) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int64_t>> pieces;  // text and start of the first line's pieces
        int64_t firstEnd;
    } cases[] = {
        {"[00:05.000] hello [00:06.000] world\n[00:09.00]x\n", {{"hello", 5000}, {"world", 6000}}, 6000},
        {"[00:05.00]<00:05.50>a [00:06.00]b <00:07.00>\n", {{"a", 5500}, {"b", 6000}}, 6000},
        {"[02:83.375]late\n", {{"late", 203375}}, 208375},
        {"[00:01.00]<02:83.375>a <02:84.475>b\n", {{"a", 203375}, {"b", 204475}}, 204475},
        {"[00:01.00]see [chorus] <now>\n[00:04.00]x\n", {{"see", 1000}, {"[chorus]", 2000}, {"<now>", 3000}}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImportedSong song;
        std::string error;
        ASSERT_TRUE(ParseLrc(c.text, -1, song, error)) << error;
        std::vector<std::pair<std::string, int64_t>> pieces;
        for (const SungPiece& p : song.lines[0].pieces) pieces.push_back({p.text, p.startMs});
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(song.lines[0].pieces[0].endMs, c.firstEnd);
        EXPECT_TRUE(song.warnings.empty());
    }
}

// No line is dropped without a word: a time tag that cannot be read and a
// line of text without any time each leave the line out with a warning.
TEST(Lrc, LinesLeftOutAreCountedInWarnings) {
    const std::string text = "[ti:t]\n[00:01.00]one\n[01:2x]bad time\n{00:02.00}no tag\n[00:03.00]two\n[1:2.x]x\n\n";
    ImportedSong song;
    std::string error;
    ASSERT_TRUE(ParseLrc(text, 9000, song, error)) << error;
    ASSERT_EQ(song.lines.size(), 2u);
    EXPECT_EQ(song.lines[1].pieces[0].text, "two");
    EXPECT_EQ(song.warnings, (std::vector<std::string>{
                                 "lines whose time tag cannot be read, left out: 2 (the first is line 3)",
                                 "lines of text without a time tag, left out: 1 (the first is line 4)"}));
}

// Every LRC file of the suite is read; a file of more lines than a GAS file
// holds is refused by the builder with that reason, never cut or crashed on.
TEST(Lrc, SuiteFilesParse) {
    if (!fs::exists(kSuites)) GTEST_SKIP() << "no lyrics test suite at " << kSuites;
    int refused = 0;
    for (const auto& e : fs::recursive_directory_iterator(kSuites)) {
        if (e.path().extension() != ".lrc") continue;
        SCOPED_TRACE(e.path().string());
        ImportedSong song;
        std::string error;
        EXPECT_TRUE(ParseLrc(ReadBytes(e.path()), 60000, song, error)) << error;
        const GasBuildResult gas = BuildGas(song, "0001");
        if (!gas.ok) {
            EXPECT_NE(gas.error.find("a GAS file holds at most 503"), std::string::npos) << gas.error;
            ++refused;
            continue;
        }
        EXPECT_LE(song.lines.size(), 503u);
        Loaded g(gas.gas);
        ExpectPlayable(g);
    }
    EXPECT_EQ(refused, 1);  // example_credits_ex.lrc: 783 timed lines
}

TEST(UltraStar, SuiteFilesMakePlayableLyrics) {
    if (!fs::exists(kSuites / "ultrastar-txt")) GTEST_SKIP() << "no lyrics test suite";
    for (const auto& e : fs::directory_iterator(kSuites / "ultrastar-txt")) {
        SCOPED_TRACE(e.path().string());
        const ImportedSong song = Ultra(ReadBytes(e.path()));
        const GasBuildResult gas = BuildGas(song, "0001");
        ASSERT_TRUE(gas.ok) << gas.error;
        Loaded g(gas.gas);
        ExpectPlayable(g);
    }
}

// Damaged sources (bytes changed, cut, repeated) are refused with a reason or
// give lyrics the console can play; never anything in between.
TEST(GasBuild, DamagedSourcesGiveAnErrorOrPlayableLyrics) {
    const std::string ultra = std::string("#TITLE:t\n#ARTIST:a\n#MP3:x.mp3\n#BPM:200\n#GAP:100\n") +
                              ": 0 2 1 Hel\n: 2 2 1 lo \n* 5 2 1 " + U(u8"사랑해") + "\n- 8\nF 9 3 1 ~\nR 13 1 1 x\nE\n";
    const std::string lrc = U(u8"[ti:a]\n[00:01.00]하나 <00:01.50>둘 <00:02.00>\n[00:03.00][00:05.00]셋 넷\n[00:04.00]\n");
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    const char pool[] = "0123456789 -:*#,.\n\r[]<>~()@_\xEA\xB0\x80";
    for (int round = 0; round < 300; ++round) {
        const bool isLrc = round % 2;
        std::string text = isLrc ? lrc : ultra;
        for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) {
            const size_t at = next() % (text.size() + 1);
            switch (next() % 4) {
            case 0: text.insert(at, 1, pool[next() % (sizeof pool - 1)]); break;
            case 1: if (at < text.size()) text[at] = pool[next() % (sizeof pool - 1)]; break;
            case 2: text.erase(at, next() % 6); break;
            default: text.insert(at, text.substr(at, next() % 12)); break;
            }
        }
        SCOPED_TRACE(text);
        ImportedSong song;
        std::string error;
        const bool parsed = isLrc ? ParseLrc(text, 8000, song, error) : ParseUltraStar(text, song, error);
        if (!parsed) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        const GasBuildResult gas = BuildGas(song, "0001");
        if (!gas.ok) {
            EXPECT_FALSE(gas.error.empty());
            continue;
        }
        Loaded g(gas.gas);
        ExpectPlayable(g);
    }
}

class Importing : public ScratchDir {
protected:
    std::string P(const std::string& name) const { return platform::Utf8ToCp949((m_dir / name).string()); }
    ImportResult Import(const std::string& name, int start = 1, const std::string& audio = "", bool again = false) {
        ImportOptions o;
        o.folder = P("out");
        o.start = start;
        o.audio = audio.empty() ? "" : P(audio);
        o.again = again;
        return ImportSource(P(name), o);
    }
    std::vector<std::string> Out() const {
        std::vector<std::string> names;
        if (fs::exists(m_dir / "out"))
            for (const auto& e : fs::directory_iterator(m_dir / "out")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

const char kSong[] = "#TITLE:Song\n#ARTIST:Singer\n#MP3:tone.mp3\n#BPM:150\n#GAP:100\n: 0 2 1 la\n: 4 2 1 la\nE\n";

TEST_F(Importing, NumbersAroundTakenOnes) {
    fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
    WriteBytes(m_dir / "song.txt", kSong);
    for (const char* taken : {"ZZ_0001.mpk", "zz_0002.MP3", "ZZ_0003.gas", "ZZ_0005.mpk", "ZZ_00x4.mpk"})
        WriteBytes(m_dir / "out" / taken, "x");
    const std::vector<std::pair<int, std::string>> cases = {{1, "0004"}, {4, "0006"}, {9998, "9998"}, {9998, "9999"}};
    for (const auto& [start, number] : cases) {
        const ImportResult r = Import("song.txt", start, "", true);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.number, number);
    }
    EXPECT_FALSE(Import("song.txt", 9998, "", true).ok);  // none left
    // The MP3 is carried byte for byte after the GAS (the melody follows it).
    const std::string package = ReadBytes(m_dir / "out" / "ZZ_0004.mpk");
    const std::string mp3 = ReadBytes(kData / "tone.mp3");
    MpkHeader header;
    ASSERT_TRUE(ReadMpkHeader(package, header));
    ASSERT_GE(package.size(), header.PackageSize());
    EXPECT_EQ(header.mp3Length, mp3.size());
    EXPECT_EQ(package.substr(MpkHeader::SIZE + header.lyricsLength, header.mp3Length), mp3);
}

TEST_F(Importing, FailuresLeaveNothingBehind) {
    fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
    WriteBytes(m_dir / "noaudio.txt", "#TITLE:x\n#MP3:missing.mp3\n#BPM:100\n: 0 1 1 a\nE\n");
    WriteBytes(m_dir / "cut.txt", "#TITLE:x\n#MP3:tone.mp3\n#BPM:100\n: 0 1 1 a\n: 4 1");
    WriteBytes(m_dir / "empty.txt", "#TITLE:x\n#MP3:tone.mp3\n#BPM:100\nE\n");
    WriteBytes(m_dir / "bpm0.txt", "#TITLE:x\n#MP3:tone.mp3\n#BPM:0\n: 0 1 1 a\nE\n");
    WriteBytes(m_dir / "notaudio.txt", "#TITLE:x\n#MP3:notaudio.txt\n#BPM:100\n: 0 1 1 a\nE\n");
    WriteBytes(m_dir / "alone.lrc", "[00:01.00]a\n");
    WriteBytes(m_dir / "song.doc", "x");
    for (const char* name : {"noaudio.txt", "cut.txt", "empty.txt", "bpm0.txt", "notaudio.txt", "alone.lrc", "song.doc", "none.txt"}) {
        const ImportResult r = Import(name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.error.empty()) << name;
    }
    EXPECT_TRUE(Out().empty());
}

TEST_F(Importing, LrcFindsItsAudioBeside) {
    fs::copy(kData / "tone.mp3", m_dir / "Song.MP3");
    WriteBytes(m_dir / "Song.lrc", U(u8"[ti:노래]\n[00:00.50]하나 둘\n[00:01.00]셋\n"));
    const ImportResult r = Import("Song.lrc");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.title, platform::Utf8ToCp949(U(u8"노래")));
    EXPECT_EQ(r.syllables, 4);  // 하, 나, 둘, 셋
    EXPECT_EQ(Out(), std::vector<std::string>{"ZZ_0001.mpk"});
}

// A source imported before is recognised by the digest its package keeps
// in a header line the console never shows, and skipped; --again makes a
// new copy, and other audio makes another song.
TEST_F(Importing, TheSameSourceIsImportedOnce) {
    fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
    fs::copy(kData / "tone.ogg", m_dir / "tone.ogg");
    WriteBytes(m_dir / "song.txt", kSong);
    const ImportResult first = Import("song.txt");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.skipped);

    WriteBytes(m_dir / "copy" / "same.txt", kSong);  // the same bytes elsewhere
    fs::copy(kData / "tone.mp3", m_dir / "copy" / "tone.mp3");
    for (const char* name : {"song.txt", "copy/same.txt"}) {
        const ImportResult again = Import(name);
        ASSERT_TRUE(again.ok) << again.error;
        EXPECT_TRUE(again.skipped) << name;
        EXPECT_EQ(again.package, first.package);
        EXPECT_EQ(again.number, "0001");
    }
    EXPECT_EQ(Out(), (std::vector<std::string>{"ZZ_0001.melody", "ZZ_0001.mpk"}));

    const ImportResult forced = Import("song.txt", 1, "", true);
    ASSERT_TRUE(forced.ok) << forced.error;
    EXPECT_FALSE(forced.skipped);
    EXPECT_EQ(forced.number, "0002");
    const ImportResult otherAudio = Import("song.txt", 1, "tone.ogg");
    ASSERT_TRUE(otherAudio.ok) << otherAudio.error;
    EXPECT_FALSE(otherAudio.skipped);
    EXPECT_EQ(otherAudio.number, "0003");

    // The lyrics read as any other package's: the digest stands in header
    // line 8, which is never shown.
    const std::string package = ReadBytes(m_dir / "out" / "ZZ_0001.mpk");
    const uint32_t l1 = uint32_t(uint8_t(package[0])) | uint32_t(uint8_t(package[1])) << 8;
    Loaded g(package.substr(8, l1));
    EXPECT_STREQ(g.lyrics->m_lines[0], "#0001");
    EXPECT_STREQ(g.lyrics->m_lines[2], "Song");
    EXPECT_EQ(std::string(g.lyrics->m_lines[kSourceLine]).rfind(kSourceMark, 0), 0u);
    EXPECT_EQ(std::strlen(g.lyrics->m_lines[kSourceLine]), std::strlen(kSourceMark) + kSourceDigits);
    EXPECT_EQ(PackageSourceDigest(P("out/ZZ_0001.mpk")), std::string(g.lyrics->m_lines[kSourceLine]).substr(std::strlen(kSourceMark)));
    EXPECT_NE(PackageSourceDigest(P("out/ZZ_0001.mpk")), PackageSourceDigest(P("out/ZZ_0003.mpk")));
}

// Part files of imports that were killed are removed at the next import
// into the folder; those of processes that still run are left alone.
TEST_F(Importing, PartFilesOfDeadProcessesAreSwept) {
    fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
    WriteBytes(m_dir / "song.txt", kSong);
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);  // a process id that no longer runs
    const std::string dead = ".sobrel-" + std::to_string(child) + "-0.part";
    const std::string ours = ".sobrel-" + std::to_string(getpid()) + "-7.part";
    const std::vector<std::string> kept = {".sobrel-1-0.part", ours, ".sobrel-x-0.part", "ZZ_0005.mpk"};
    WriteBytes(m_dir / "out" / dead, std::string(1000, 'x'));
    for (const std::string& name : kept) WriteBytes(m_dir / "out" / name, "x");

    const ImportResult r = Import("song.txt");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(m_dir / "out" / dead));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(m_dir / "out" / name)) << name;
}

// Decoded length of an MP3 stream in samples (the decoder drops the
// encoder's delay and padding as its LAME header says), and where the sound
// starts.
void DecodeMp3(const std::string& mp3, long& samples, long& onset, long& rate) {
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // From a file, as the player reads it: the decoder then knows where the
    // stream ends and drops the encoder's padding there.
    const fs::path path = fs::temp_directory_path() / ("sobrel_import_" + std::to_string(getpid()) + ".mp3");
    WriteBytes(path, mp3);
    mpg123_open(mh, path.c_str());
    samples = 0;
    onset = -1;
    int channels = 1, enc = 0;
    unsigned char buf[8192];
    size_t done = 0;
    while (true) {
        // The last samples come with MPG123_DONE.
        const int rc = mpg123_read(mh, buf, sizeof buf, &done);
        if (rc == MPG123_NEW_FORMAT) mpg123_getformat(mh, &rate, &channels, &enc);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        for (size_t i = 0; i < done / 2; i += size_t(channels)) {
            if (onset < 0 && std::abs(s[i]) > 1000) onset = samples;
            ++samples;
        }
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    fs::remove(path);
}

TEST(Audio, OggBecomesMp3OfTheSameLengthWithoutDelay) {
    std::string mp3, error;
    ASSERT_TRUE(AudioAsMp3(platform::Utf8ToCp949((kData / "tone.ogg").string()).c_str(), mp3, error)) << error;
    long samples = 0, onset = -1, rate = 0;
    DecodeMp3(mp3, samples, onset, rate);
    EXPECT_EQ(rate, 44100);
    EXPECT_NEAR(samples, 2 * 44100, 1152);  // within one MP3 frame
    EXPECT_GE(onset, 0);
    EXPECT_LT(onset, 20);  // a 440 Hz tone passes 1000 within its first samples
    const AudioProbe probe = ProbeAudio(platform::Utf8ToCp949((kData / "tone.ogg").string()).c_str());
    EXPECT_TRUE(probe.ok);
    EXPECT_FALSE(probe.mpeg);
    EXPECT_NEAR(double(probe.durationMs), 2000.0, 30.0);
}

}  // namespace
