// MIDI karaoke lyrics: KAR files written in the test (headers, marks, tempo
// changes, encodings), the GAS song the builder makes of them, and the
// third-party suite's files against what its SOURCES.md says they hold.
#include <iconv.h>

#include <cstring>
#include <set>

#include "kinds/KarLyrics.h"
#include "kinds_fixture.h"
#include "platform/codepage.h"
#include "songs/GasBuild.h"
#include "songs/TextCp949.h"

using namespace kinds_test;
using kinds::KarLyrics;
using kinds::MidiSong;
using kinds::TextEncoding;

namespace {

// Parses the bytes with ReadMidi and records a failure as a non-fatal expectation carrying the
// reader's error text, so the song is returned, possibly partly filled, either way.
MidiSong Read(const std::string& bytes) {
    MidiSong song;
    std::string error;
    EXPECT_TRUE(kinds::ReadMidi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error)) << error;
    return song;
}

// Converts UTF-8 text into the encoding named by `to` with iconv, into a buffer of four bytes per
// input byte plus 16, then trims it to what was written. For example, a 3-byte input gets a
// 28-byte buffer, and if iconv writes 2 bytes, oLeft is 26 and the result is 2 bytes long.
std::string Encode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 4 + 16, '\0');
    // iconv takes its input as char**, so the const is cast away; iconv only advances `in` and
    // lowers inLeft, it does not write through it.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), size_t(-1)) << to;
    iconv_close(cd);
    // oLeft is the unused tail of the buffer after iconv, so subtracting it leaves exactly the
    // converted bytes.
    out.resize(out.size() - oLeft);
    return out;
}

// Each line's syllables joined, a space where a word ends.
std::vector<std::string> LineTexts(const KarLyrics& k) {
    std::vector<std::string> out;
    for (const kinds::KarLine& line : k.lines) {
        std::string t;
        // A space goes in only when the syllable marks a word start and something is already on
        // the line, so a line never begins with a space. For example, "Hel", "lo" (no mark) and
        // "dar" (marked) give "Hello dar".
        for (const kinds::KarSyllable& s : line.syllables) t += (s.spaceBefore && !t.empty() ? " " : "") + s.text;
        out.push_back(t);
    }
    return out;
}

// The pointers point into k.lines, so they stay valid only while k lives and its lines are not
// changed.
std::vector<const kinds::KarSyllable*> Syllables(const KarLyrics& k) {
    std::vector<const kinds::KarSyllable*> out;
    for (const kinds::KarLine& line : k.lines)
        for (const kinds::KarSyllable& s : line.syllables) out.push_back(&s);
    return out;
}

// Rounds microseconds to the nearest millisecond, halves up for non-negative input: 708333 gives
// 708, 4166666 gives 4167 and 500 gives 1.
int64_t Ms(int64_t us) { return (us + 500) / 1000; }

// A GAS 1.1 file as the builder writes it: its lines (CP949) and timing.
struct Gas {
    std::vector<std::string> lines;
    std::vector<uint32_t> timing;
    // Reads the fixed layout: an 8-byte "GAS 1.1" magic with its NUL, the line count at byte 20,
    // the timing size in bytes at byte 24, then NUL-terminated lines from byte 28, with the 32-bit
    // timing words right after the last line's NUL.
    explicit Gas(const std::string& bytes) {
        // memcpy reads the word in host byte order at any offset, without needing alignment.
        auto get32 = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        EXPECT_EQ(bytes.compare(0, 8, std::string("GAS 1.1\0", 8)), 0);
        const uint32_t count = get32(20), timingBytes = get32(24);
        size_t p = 28;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t end = bytes.find('\0', p);
            lines.push_back(bytes.substr(p, end - p));
            p = end + 1;
        }
        // A timing size that is not a multiple of 4 loses its remainder here.
        for (uint32_t i = 0; i < timingBytes / 4; ++i) timing.push_back(get32(p + 4 * i));
    }
};

// Bit 31 flags a timing entry as a rest and the low bits hold milliseconds, as in kRest | 500
// below.
constexpr uint32_t kRest = 0x80000000u;

// A Soft Karaoke file: headers in one track, words in another, the melody
// in a third, at 120 bpm with 480 ticks a quarter (a tick is 1/960 s).
std::string SoftKaraoke() {
    // The conductor's tempo of 500000 µs a quarter is 120 bpm. Its plain text sits outside the
    // words track and must not become a lyric.
    Track conductor, headers, words, melody;
    conductor.Tempo(0, 500000).Text(0, "Sequenced with care");
    // The headers carry '@K' kind, '@V' version and '@L' language. The three '@T' texts below
    // become titleLines, with the first two giving title and artist, and each '@I' gives one info
    // entry with its CRLF dropped.
    headers.Name("Soft karaoke").Text(0, "@KMIDI KARAOKE FILE").Text(0, "@V0100").Text(0, "@LENG");
    headers.Text(0, "@TSong Title").Text(0, "@TSome Artist").Text(0, "@TSequenced by Nobody").Text(0, "@IFirst info\r\n");
    headers.Text(0, "@ISecond info");
    words.Name("Words");
    // In the words, '\' starts a new page, '/' starts a new line and a trailing space ends a word.
    // " thanks\r" is the one that begins with a space and ends with a carriage return.
    const std::pair<int, const char*> text[] = {{480, "\\Hel"},   {720, "lo "},  {960, "dar"},   {1200, "ling"},
                                                {1440, "/How "},  {1680, "are "}, {1920, "you"},  {2400, "\\Fine"},
                                                {2880, " thanks\r"}, {3360, "bye"}};
    // Each syllable gets a 200-tick melody note on channel 0, starting on its own tick.
    for (auto [tick, s] : text) {
        words.Text(uint64_t(tick), s);
        melody.Note(uint64_t(tick), 200, 0, 60);
    }
    // "bye" at 3360 has its first note end at 3560. This second note runs 3600 to 4000, so the
    // syllable's end comes from 4000.
    melody.Note(3600, 400, 0, 62);  // "bye" held over two notes
    // Channel 1 plays a note every 120 ticks, far more often than the syllables, as a channel that
    // must not be picked as the melody.
    for (int t = 0; t < 4000; t += 120) melody.Note(uint64_t(t), 100, 1, 40);  // accompaniment
    return Smf(1, 480, {conductor, headers, words, melody});
}

}  // namespace

TEST(KarLyrics, SoftKaraokeTextEventsWithHeadersAndMarks) {
    // The second argument is false here, yet the text events still become lyrics. Compare the
    // headerless file below, which yields no lines with false.
    const KarLyrics k = kinds::ReadKarLyrics(Read(SoftKaraoke()), false);
    EXPECT_EQ(k.title, "Song Title");
    EXPECT_EQ(k.artist, "Some Artist");
    EXPECT_EQ(k.titleLines.size(), 3u);
    EXPECT_EQ(k.info, (std::vector<std::string>{"First info", "Second info"}));
    EXPECT_EQ(k.kind, "MIDI KARAOKE FILE");
    EXPECT_EQ(k.version, "0100");
    EXPECT_EQ(k.language, "ENG");
    EXPECT_EQ(k.encoding, TextEncoding::ascii);
    // The track index counts conductor 0 and headers 1, so the words are 2. 0x01 is the MIDI text
    // meta event type.
    EXPECT_EQ(k.track, 2);
    EXPECT_EQ(k.eventType, 0x01);
    EXPECT_EQ(k.melodyChannel, 0);
    EXPECT_EQ(LineTexts(k), (std::vector<std::string>{"Hello darling", "How are you", "Fine thanks", "bye"}));
    ASSERT_EQ(k.lines.size(), 4u);
    EXPECT_TRUE(k.lines[0].newPage);
    EXPECT_FALSE(k.lines[1].newPage);
    EXPECT_TRUE(k.lines[2].newPage);
    EXPECT_FALSE(k.lines[3].newPage);
    const auto s = Syllables(k);
    ASSERT_EQ(s.size(), 10u);
    EXPECT_FALSE(s[1]->spaceBefore);  // "lo" belongs to "Hel"
    EXPECT_TRUE(s[2]->spaceBefore);   // after "lo "
    // Each syllable lasts as long as its melody note (200 ticks), "bye" over
    // its two notes.
    EXPECT_EQ(s[0]->startUs, 500000);
    // Tick 480 at 500000 µs a quarter and 480 ticks a quarter is 500000 µs. The 200-tick note adds
    // 200·500000/480 = 208333.3 µs, truncated, for an end of 708333.
    EXPECT_EQ(s[0]->endUs, 708333);
    EXPECT_EQ(s[8]->startUs, 3000000);
    EXPECT_EQ(s[8]->endUs, 3208333);
    EXPECT_EQ(s[9]->startUs, 3500000);
    // The second note's end at tick 4000 is 4000·500000/480 = 4166666.7 µs, truncated to 4166666.
    EXPECT_EQ(s[9]->endUs, 4166666);
}

TEST(KarLyrics, WithoutAMelodySyllablesLastToTheNextButPausesStay) {
    Track t;
    // With no tempo event, MIDI's default of 120 bpm holds, so 96 ticks are 0.5 s and the 1920
    // ticks from 480 to 2400 are 10 s.
    const int ticks[] = {0, 96, 192, 288, 384, 480, 2400, 2496};  // a pause of 10 s after the sixth
    for (int tick : ticks) t.Lyric(uint64_t(tick), "la ");
    const KarLyrics k = kinds::ReadKarLyrics(Read(Smf(0, 96, {t})), false);
    // With no notes at all, no channel can be matched, so the result is -1.
    EXPECT_EQ(k.melodyChannel, -1);
    const auto s = Syllables(k);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0]->endUs, s[1]->startUs);
    // Twice the usual 0.5 s between syllables, not the 10 s to the next.
    EXPECT_EQ(s[5]->endUs - s[5]->startUs, 1000000);
}

TEST(KarLyrics, LyricEventsWinOverSequencerTexts) {
    Track t;
    // Plain texts and one later "Verse 1" text share the track with the lyric events, and none of
    // them may appear in the lines.
    t.Text(0, "Hello karaoke").Text(0, "Generated by a sequencer").Text(480, "Verse 1");
    const char* words[] = {"He", "llo ", "\\Ka", "ra", "o", "ke"};
    for (int i = 0; i < 6; ++i) t.Lyric(uint64_t(i * 96), words[i]);
    // The file is passed as KAR, yet meta type 0x05 lyric events are chosen over the text events.
    // "\Ka" splits them into two lines.
    KarLyrics k = kinds::ReadKarLyrics(Read(Smf(0, 96, {t})), true);
    EXPECT_EQ(k.eventType, 0x05);
    EXPECT_EQ(LineTexts(k), (std::vector<std::string>{"Hello", "Karaoke"}));
    // Text lyrics with KAR headers beside one stray lyric event: the text.
    Track kar;
    kar.Text(0, "@TTitle");
    // Twelve text lyrics, with a '/' on every fourth (i = 0, 4, 8), give three lines. The one
    // lyric event at tick 5 is outnumbered.
    for (int i = 0; i < 12; ++i) kar.Text(uint64_t(96 * (i + 1)), i % 4 == 0 ? "/la " : "la ");
    kar.Lyric(5, "x");
    k = kinds::ReadKarLyrics(Read(Smf(0, 96, {kar})), false);
    EXPECT_EQ(k.eventType, 0x01);
    EXPECT_EQ(k.lines.size(), 3u);
}

TEST(KarLyrics, TextEventsAreLyricsOnlyInKarFiles) {
    Track t;
    // Eight plain texts with no '@' headers at all.
    for (int i = 0; i < 8; ++i) t.Text(uint64_t(96 * i), "la");
    const MidiSong song = Read(Smf(0, 96, {t}));
    EXPECT_TRUE(kinds::ReadKarLyrics(song, false).lines.empty());
    // Passing true alone makes the texts count, as one line because none has a '/' or '\' mark.
    EXPECT_EQ(kinds::ReadKarLyrics(song, true).lines.size(), 1u);
}

TEST(KarLyrics, TimesThroughTempoChangesToTheMillisecond) {
    Track conductor, words;
    // At 480 ticks a quarter, 100 bpm is 0.6 s a quarter until tick 960 (1.2 s), 75 bpm is 0.8 s
    // until 1920 (2.8 s), 150 bpm is 0.4 s until 2400 (3.2 s), then 60 bpm is 1 s. The change at
    // 4000 comes after every syllable.
    conductor.Bpm(0, 100).Bpm(960, 75).Bpm(1920, 150).Bpm(2400, 60).Bpm(4000, 200);
    const int ticks[] = {0, 480, 960, 1440, 1920, 2160, 2400, 2880, 3001};
    for (int tick : ticks) words.Lyric(uint64_t(tick), "na ");
    const KarLyrics k = kinds::ReadKarLyrics(Read(Smf(1, 480, {conductor, words})), false);
    std::vector<int64_t> ms;
    for (const auto* s : Syllables(k)) ms.push_back(Ms(s->startUs));
    // 0.6 s a quarter, then 0.8, 0.4 and 1 s: tick 3001 is 4.2 s + 121/480 s.
    EXPECT_EQ(ms, (std::vector<int64_t>{0, 600, 1200, 2000, 2800, 3000, 3200, 4200, 4452}));
    // With no '/' or '\' marks all nine syllables share one line, and each piece keeps the
    // millisecond start computed above.
    const songs::ImportedSong imported = kinds::KarToImportedSong(k);
    ASSERT_EQ(imported.lines.size(), 1u);
    EXPECT_EQ(imported.lines[0].pieces[8].startMs, 4452);
    EXPECT_EQ(imported.lines[0].pieces[1].startMs, 600);
}

// Lyrics and title in each encoding, detected per file and brought to
// UTF-8; the GAS builder then takes them into code page 949.
struct EncodingCase {
    const char* name;
    const char* iconvName;  // the file's encoding
    // The encoding the reader must detect, which for EUC-KR input is cp949.
    TextEncoding expected;
    std::vector<std::string> syllables;  // UTF-8, a leading space ends a word
    // UTF-8, written into the file as an '@T' header in the case's encoding.
    std::string title;
};

class KarEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(KarEncoding, IsDetectedAndConverted) {
    const EncodingCase& c = GetParam();
    Track t;
    // The '@T' header is encoded like the lyrics, so the title also has to be detected and
    // converted back to UTF-8.
    t.Text(0, "@T" + Encode(c.title, c.iconvName));
    for (size_t i = 0; i < c.syllables.size(); ++i) t.Lyric(96 * (i + 1), Encode(c.syllables[i], c.iconvName));
    const KarLyrics k = kinds::ReadKarLyrics(Read(Smf(0, 96, {t})), false);
    EXPECT_EQ(k.encoding, c.expected) << kinds::TextEncodingName(k.encoding);
    EXPECT_EQ(k.title, c.title);
    const auto s = Syllables(k);
    ASSERT_EQ(s.size(), c.syllables.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const std::string& want = c.syllables[i];
        // A leading space in the case becomes spaceBefore and is stripped from the syllable's
        // text.
        EXPECT_EQ(s[i]->text, want[0] == ' ' ? want.substr(1) : want) << i;
        EXPECT_EQ(s[i]->spaceBefore, want[0] == ' ') << i;
    }
    // The builder writes what code page 949 has of them (Latin accents
    // become plain letters), with '_' between letters sung apart.
    const songs::GasBuildResult r = songs::BuildGas(kinds::KarToImportedSong(k), "0001");
    ASSERT_TRUE(r.ok) << r.error;
    // One set gathers every character Utf8ToCp949Text had to replace, from both the title and the
    // lyric line.
    std::set<std::string> replaced;
    EXPECT_EQ(r.title, songs::Utf8ToCp949Text(c.title, replaced));
    std::string sung;
    for (const std::string& piece : c.syllables) sung += piece;
    std::string line = Gas(r.gas).lines.at(9);
    line.erase(std::remove(line.begin(), line.end(), '_'), line.end());
    // The first syllable's leading space, if any, is dropped because a line never starts with one.
    EXPECT_EQ(line, songs::Utf8ToCp949Text(sung.substr(sung[0] == ' ' ? 1 : 0), replaced));
    // Only the CP1252 case has letters that code page 949 lacks (its accents), so only it may fill
    // the set.
    EXPECT_EQ(replaced.empty(), c.expected != TextEncoding::cp1252);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KarEncoding,
    ::testing::Values(
        EncodingCase{"Cp949", "CP949", TextEncoding::cp949,
                     {U(u8"아"), U(u8"리"), U(u8"랑"), U(u8" 아"), U(u8"리"), U(u8"랑"), U(u8" 아"), U(u8"라"), U(u8"리"), U(u8"요")},
                     U(u8"아리랑 (경기 민요)")},
        EncodingCase{"EucKr", "EUC-KR", TextEncoding::cp949,
                     {U(u8"사"), U(u8"랑"), U(u8"해"), U(u8"요"), U(u8" 노"), U(u8"래"), U(u8"방")}, U(u8"사랑의 노래")},
        EncodingCase{"Utf8", "UTF-8", TextEncoding::utf8,
                     {U(u8"학"), U(u8"교"), U(u8"종"), U(u8"이"), U(u8" 땡"), U(u8"땡"), U(u8"땡")}, U(u8"학교종")},
        EncodingCase{"ShiftJis", "SHIFT_JIS", TextEncoding::shiftJis,
                     {U(u8"さ"), U(u8"く"), U(u8"ら"), U(u8" さ"), U(u8"く"), U(u8"ら"), U(u8" や"), U(u8"よ"), U(u8"い"),
                      U(u8"の"), U(u8"空"), U(u8"は")},
                     U(u8"さくら")},
        EncodingCase{"Cp1252", "CP1252", TextEncoding::cp1252,
                     {"Ca", U(u8"fé"), U(u8" crè"), "me", U(u8" brû"), U(u8"lée")}, U(u8"Dîner à Noël")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KarLyrics, TheGasBuilderMakesAGasSongOfThem) {
    const KarLyrics k = kinds::ReadKarLyrics(Read(SoftKaraoke()), false);
    const songs::GasBuildResult r = songs::BuildGas(kinds::KarToImportedSong(k), "0042");
    ASSERT_TRUE(r.ok) << r.error;
    // Four lines and ten syllables, as read from the same file above.
    EXPECT_EQ(r.lines, 4);
    EXPECT_EQ(r.syllables, 10);
    const Gas gas(r.gas);
    // Nine header lines followed by the four lyric lines.
    ASSERT_EQ(gas.lines.size(), 13u);
    EXPECT_EQ(gas.lines[0], "#0042");
    EXPECT_EQ(gas.lines[2], "Song Title");
    EXPECT_EQ(gas.lines[5], "Some Artist");
    // Runs of letters sung apart are joined by '_' in GAS.
    EXPECT_EQ(std::vector<std::string>(gas.lines.begin() + 9, gas.lines.end()),
              (std::vector<std::string>{"Hel_lo dar_ling", "How are you", "Fine thanks", "bye"}));
    // A rest until the first syllable, then each syllable's end; a rest
    // before a syllable that starts after a pause.
    ASSERT_GE(gas.timing.size(), 3u);
    // The first syllable starts at 500000 µs, so a 500 ms rest comes first.
    EXPECT_EQ(gas.timing[0], kRest | 500);
    // "Hel" ends at 708333 µs, which rounds to 708.
    EXPECT_EQ(gas.timing[1], 708u);
    // "lo" starts at tick 720, which is 750 ms, after the 708 ms end, so that gap is written as a
    // rest.
    EXPECT_EQ(gas.timing[2], kRest | 750);
    // The last end, 4166666 µs, rounds to 4167.
    EXPECT_EQ(gas.timing.back(), 4167u);
}

// Every file of the suite with lyrics, as its SOURCES.md describes it.
struct SuiteCase {
    // Path under kKaraokeSuite.
    const char* file;
    std::string title;
    std::vector<std::string> firstLines;
    std::vector<std::pair<std::string, double>> times;  // a syllable's text and its start in seconds, in order
    std::string last;
    // Start of the last syllable in seconds, checked to within 5.1 ms.
    double lastS;
    int lines;  // -1: not given
    int pages;  // lines that start with '\'; -1: not given
};

class KarSuite : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(KarSuite, ReadsAsItsSourcesSay) {
    const SuiteCase& c = GetParam();
    const fs::path path = kKaraokeSuite / c.file;
    // Suite files are optional, so a missing file skips its case instead of failing it.
    if (!fs::exists(path)) GTEST_SKIP() << path << " is absent";
    MidiSong song;
    std::string error;
    ASSERT_TRUE(kinds::ReadMidiFile(path.c_str(), song, error)) << error;
    // Only a ".kar" name lets plain text events be read as lyrics.
    const KarLyrics k = kinds::ReadKarLyrics(song, std::string(c.file).ends_with(".kar"));
    EXPECT_EQ(k.title, c.title);
    const std::vector<std::string> lines = LineTexts(k);
    ASSERT_GE(lines.size(), c.firstLines.size());
    // Only the first lines named by the case are compared, so the song may have more.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(c.firstLines.size())), c.firstLines);
    if (c.lines >= 0) {
        EXPECT_EQ(int(lines.size()), c.lines);
    }
    if (c.pages >= 0) {
        // newPage is set for lines begun with '\', so their count is the case's pages.
        EXPECT_EQ(std::count_if(k.lines.begin(), k.lines.end(), [](const auto& l) { return l.newPage; }), c.pages);
    }
    const auto s = Syllables(k);
    size_t from = 0;
    // The times are matched in order, each search starting just after the previous match, so a
    // repeated syllable matches its next occurrence. Each is checked to within 1.1 ms.
    for (const auto& [text, seconds] : c.times) {
        while (from < s.size() && s[from]->text != text) ++from;
        ASSERT_LT(from, s.size()) << text;
        EXPECT_NEAR(s[from]->startUs / 1e6, seconds, 0.0011) << text;
        ++from;
    }
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back()->text, c.last);
    EXPECT_NEAR(s.back()->startUs / 1e6, c.lastS, 0.0051);
    // Every suite song must also build into a GAS file.
    const songs::GasBuildResult r = songs::BuildGas(kinds::KarToImportedSong(k), "0001");
    EXPECT_TRUE(r.ok) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, KarSuite,
    ::testing::Values(
        SuiteCase{"test-midi-files/test-karaoke-kar.mid",
                  "Mary Was A Little Lame",
                  {"Mary was a little lame,", "Little lame,", "Little lame,", "Mary was a little lame,", "A little lame was she!"},
                  {{"Ma", 0.0}, {"ry", 0.5}},
                  "she!", 9.333, 5, -1},
        SuiteCase{"midifile/MIDIOkFormat1-lyrics.mid",
                  "",
                  {"Hello", "Karaoke"},
                  {{"He", 0.0}, {"llo", 0.667}, {"Ka", 1.161}, {"ra", 1.495}, {"o", 1.828}, {"ke", 2.161}},
                  "ke", 2.161, 2, 1},
        SuiteCase{"utaformatix3/standard.mid", "", {U(u8"どれみふぁそらしど")},
                  {{U(u8"ど"), 0.0}, {U(u8"れ"), 0.5}, {U(u8"み"), 1.0}, {U(u8"ふぁ"), 1.5}, {U(u8"そ"), 2.0}}, U(u8"ど"), 3.5, 1, -1},
        SuiteCase{"utaformatix3/generated-standard.mid", "", {U(u8"どれみふぁそらしど")},
                  {{U(u8"ど"), 0.0}, {U(u8"れ"), 0.5}, {U(u8"し"), 3.0}}, U(u8"ど"), 3.5, 1, -1},
        SuiteCase{"dmidiplayer/Negra_Sombra.kar",
                  "Negra Sombra",
                  {"Cando penso que te fuches,", "negra sombra que me asombras,", U(u8"ó pé dos meus cabezales"),
                   U(u8"tornas facéndome mofa.")},
                  {{"Can", 41.072}},
                  "la", 224.67, 22, 5},
        SuiteCase{"dmidiplayer/twinkle.kar",
                  "Twinkle, Twinkle, Little Star",
                  {"Twinkle, Twinkle little star;", "How I wonder what you are.", "Up above the world so high,"},
                  {{"Twin", 1.920}, {"kle,", 2.400}},
                  "are.", 47.04, -1, 2},
        SuiteCase{"dmidiplayer/Schubert_Standchen.mid",
                  "",
                  {"Leise flehen meine Lieder", "Durch die Nacht zu dir", "In den stillen Hain hernieder"},
                  {{"Le", 10.703}},
                  "mich!", 192.91, -1, -1},
        SuiteCase{"dmidiplayer/lindaamiga.mid",
                  "",
                  {"Ay, linda amiga", "que no vuelvo a verte,", "cuerpo garrido"},
                  {{"Ay,", 0.0}, {"lin", 1.0}},
                  "te.", 100.07, -1, -1},
        SuiteCase{"dmidiplayer/schubert_avemaria.mid",
                  "",
                  {"Ave Maria! Jungfrau mild,", U(u8"Erhöre einer Jungfrau Flehen,"), "Aus diesem Felsen starr und wild"},
                  {{"A", 17.143}},
                  "a!", 334.29, -1, -1},
        SuiteCase{"dmidiplayer/mozart_konigdernacht.mid",
                  "",
                  {U(u8"Der Hölle Rache kocht in meinem Herzen,"), "Tod und Verzwieflung,",
                   "Tod und Verzweiflung flammet um mich her!"},
                  {{"Der", 2.785}},
                  "Schwur!", 162.86, -1, -1},
        SuiteCase{"dmidiplayer/haendel_hallelujah.mid",
                  "",
                  {"Hallelujah, Hallelujah,"},
                  {{"Hal", 6.605}, {"le", 7.430}},
                  "jah.", 207.52, -1, -1},
        SuiteCase{"dmidiplayer/mozart_aveverum.mid",
                  "",
                  {"Ave,", "Ave verum corpus, natum", "De Maria Virgine,"},
                  {{"A", 8.0}, {"ve,", 10.0}},
                  "me.", 168.0, -1, -1},
        SuiteCase{"dmidiplayer/mozart_diesirae.mid",
                  "",
                  {"Dies irae, dies illa,", "Solvet saeclum in favilla:", "Teste David cum Sibylla!"},
                  {{"Di", 0.0}, {"es", 0.774}},
                  "rus!", 99.10, -1, -1}),
    [](const auto& info) {
        // Test names allow only letters, digits and '_', so the file's stem has every other
        // character replaced: "test-karaoke-kar" becomes "test_karaoke_kar".
        std::string name = fs::path(info.param.file).stem().string();
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(KarSuiteMarkers, ShiftJisSectionMarkersAreNoLyrics) {
    const fs::path path = kKaraokeSuite / "midifile-ts" / "song.mid";
    if (!fs::exists(path)) GTEST_SKIP() << path << " is absent";
    MidiSong song;
    std::string error;
    ASSERT_TRUE(kinds::ReadMidiFile(path.c_str(), song, error)) << error;
    const KarLyrics k = kinds::ReadKarLyrics(song, false);
    // The song's text events are section markers, so neither lines nor a lyric track (-1) may come
    // of them.
    EXPECT_TRUE(k.lines.empty());
    EXPECT_EQ(k.track, -1);
    // Shown as text, its markers are Shift-JIS.
    std::string all;
    // Only type 0x01 text events are joined, so detection sees all the marker bytes at once.
    for (const auto& t : song.texts)
        if (t.type == 0x01) all += t.bytes;
    EXPECT_EQ(kinds::DetectTextEncoding(all), TextEncoding::shiftJis);
    EXPECT_NE(kinds::TextToUtf8(all, TextEncoding::shiftJis).find(U(u8"【サイト名】")), std::string::npos);
}
