// The melody an imported UltraStar song keeps for scoring: read from the
// notes, written after the package's two parts, read back, and ignored by
// everything that reads packages as they always were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs/Import.h"
#include "songs/Melody.h"
#include "songs/MpkCheck.h"
#include "songs/MpkPackage.h"
#include "songs/SongBook.h"
#include "songs/UltraStar.h"
#include "songs_fixture.h"

namespace songs {
inline bool operator==(const MelodyNote& a, const MelodyNote& b) {
    return a.startMs == b.startMs && a.endMs == b.endMs && a.midi == b.midi;
}
inline std::ostream& operator<<(std::ostream& out, const MelodyNote& n) {
    return out << "{" << n.startMs << ", " << n.endMs << ", " << n.midi << "}";
}
}  // namespace songs

namespace {

using namespace songs;
using namespace songs_test;

const fs::path kData = fs::path(SOBREL_TEST_DATA) / "songs";

// BPM 150: a beat is 100 ms; GAP 1000.
TEST(UltraStarMelody, SungNotesKeepTheirPitchesFreestyleAndRapHaveNone) {
    const std::string text =
        "#TITLE:t\n#BPM:150\n#GAP:1000\n"
        ": 0 2 0 la\n"     // the middle C
        "* 2 2 7 la\n"     // golden, a fifth up
        ": 4 2 5 ~\n"      // the syllable held on to another pitch
        "F 6 2 3 hey\n"    // freestyle: spoken
        "R 8 2 3 yo\n"     // rap: spoken
        "G 10 2 3 yo\n"    // golden rap
        "- 12\n"
        ": 13 3 -12 low\n" // an octave below the middle C
        ": 16 1 90 out\n"  // beyond MIDI's notes: left out
        "E\n";
    ImportedSong song;
    std::string error;
    ASSERT_TRUE(ParseUltraStar(text, song, error)) << error;
    const std::vector<MelodyNote> want = {{1000, 1200, 60}, {1200, 1400, 67}, {1400, 1600, 65}, {2300, 2600, 48}};
    EXPECT_EQ(song.melody, want);
}

TEST(UltraStarMelody, ADuetKeepsTheFirstSingersNotesInOrderOfStart) {
    const std::string text =
        "#TITLE:t\n#BPM:150\n#GAP:0\n"
        "P1\n: 10 2 2 a\n- 12\n: 20 2 4 b\n"
        "P2\n: 0 2 9 c\n: 14 2 9 d\n"
        "P3\n: 5 2 7 both\n"
        "E\n";
    ImportedSong song;
    std::string error;
    ASSERT_TRUE(ParseUltraStar(text, song, error)) << error;
    const std::vector<MelodyNote> want = {{500, 700, 67}, {1000, 1200, 62}, {2000, 2200, 64}};
    EXPECT_EQ(song.melody, want);
}

TEST(MelodyExtras, WrittenNotesReadBack) {
    const std::vector<MelodyNote> notes = {{0, 250, 60}, {250, 500, 62}, {250, 900, 127}, {1000, 1001, 0}};
    const std::string extras = EncodeMelody(notes);
    EXPECT_EQ(extras.compare(0, 8, "SOBREL-X"), 0);
    std::vector<MelodyNote> back;
    std::string error;
    ASSERT_EQ(DecodeMelody(extras, back, error), MelodyState::ok) << error;
    EXPECT_EQ(back, notes);
    EXPECT_TRUE(EncodeMelody({}).empty());
}

// Chunks this reader does not know are passed over.
TEST(MelodyExtras, UnknownChunksArePassedOver) {
    const std::string note = EncodeMelody({{100, 200, 64}});
    const std::string extras = "SOBREL-X" + std::string("KIND") + Le32(3) + "cdg" + note.substr(8);
    std::vector<MelodyNote> back;
    std::string error;
    ASSERT_EQ(DecodeMelody(extras, back, error), MelodyState::ok) << error;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].midi, 64);
    EXPECT_EQ(DecodeMelody("SOBREL-XKIND" + Le32(3) + "cdg", back, error), MelodyState::none);
}

// What the bytes after a package's parts may be, and what the reader makes
// of them: anything that is not our extras is no melody, and extras that do
// not hold together are damaged with a reason, never read past their end.
TEST(MelodyExtras, BytesThatAreNoMelody) {
    const std::string good = EncodeMelody({{0, 100, 60}, {100, 200, 62}});
    auto note = [](int32_t start, int32_t end, int32_t midi) { return Le32(start) + Le32(end) + Le32(midi); };
    auto chunk = [](const std::string& body) { return "SOBREL-XNOTE" + Le32(uint32_t(body.size())) + body; };
    const struct {
        const char* name;
        std::string extras;
        MelodyState state;
        const char* reason;  // a piece of the error
    } cases[] = {
        {"nothing", "", MelodyState::none, ""},
        {"junk", "ID3\x04junk after the MP3", MelodyState::none, ""},
        {"the mark alone", "SOBREL-X", MelodyState::none, ""},
        {"a mark cut short", "SOBREL", MelodyState::none, ""},
        {"a chunk head cut short", "SOBREL-XNOT", MelodyState::damaged, "head"},
        {"a chunk cut short", good.substr(0, good.size() - 1), MelodyState::damaged, "cut short"},
        {"a length past the end", "SOBREL-XNOTE" + Le32(0xFFFFFFF4u) + note(0, 1, 60), MelodyState::damaged, "cut short"},
        {"part of a note", chunk(note(0, 100, 60) + "xyz"), MelodyState::damaged, "whole number"},
        {"ends before it starts", chunk(note(0, 100, 60) + note(300, 300, 60)), MelodyState::damaged, "note 2"},
        {"before the song", chunk(note(-5, 100, 60)), MelodyState::damaged, "note 1"},
        {"no MIDI note", chunk(note(0, 100, 128)), MelodyState::damaged, "pitch"},
        {"out of order", chunk(note(500, 600, 60) + note(100, 200, 62)), MelodyState::damaged, "before the note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MelodyNote> notes = {{1, 2, 3}};
        std::string error;
        EXPECT_EQ(DecodeMelody(c.extras, notes, error), c.state);
        EXPECT_TRUE(notes.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

using MelodyPackage = ScratchDir;

// A package with a melody is, to every reader of packages, the package it
// would be without one: the same parts, not damaged, listed in the book.
TEST_F(MelodyPackage, OldReadersSeeThePackageAsBefore) {
    const std::string gas = ReadBytes(fs::path(SOBREL_TEST_DATA) / "lyrics" / "spring11.gas");
    const std::string mp3 = ReadBytes(kData / "tone.mp3");
    const std::vector<MelodyNote> notes = {{500, 900, 62}, {900, 1300, 64}};
    fs::create_directories("a");
    ASSERT_EQ(WriteMpk("a/ZZ_0001.mpk", gas, mp3, false, EncodeMelody(notes)), MpkStatus::ok);
    ASSERT_EQ(WriteMpk("a/ZZ_0002.mpk", gas, mp3), MpkStatus::ok);

    // The player's split gives the parts alone.
    ASSERT_EQ(SplitMpkParts("a/ZZ_0001.mpk", "one.mp3", "one.gas").status, MpkStatus::ok);
    EXPECT_EQ(ReadBytes("one.mp3"), mp3);
    EXPECT_EQ(ReadBytes("one.gas"), gas);
    EXPECT_EQ(CheckMpk("a/ZZ_0001.mpk").damage, MpkDamage::none);
    const std::vector<SongBookEntry> book = ListSongs({Cp949Dir() + "/a"});
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[0].title, book[1].title);
    EXPECT_EQ(book[0].problem, "");

    std::vector<MelodyNote> back;
    std::string error;
    EXPECT_EQ(ReadPackageMelody("a/ZZ_0001.mpk", back, error), MelodyState::ok) << error;
    EXPECT_EQ(back, notes);
    // A package of before has none, and nothing is wrong with it.
    EXPECT_EQ(ReadPackageMelody("a/ZZ_0002.mpk", back, error), MelodyState::none);
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(error, "");
    // Neither has a package cut short within its parts, or no package.
    WriteBytes("cut.mpk", ReadBytes("a/ZZ_0001.mpk").substr(0, 8 + gas.size() + 10));
    EXPECT_EQ(ReadPackageMelody("cut.mpk", back, error), MelodyState::none);
    EXPECT_EQ(ReadPackageMelody("missing.mpk", back, error), MelodyState::none);
}

// The importer keeps an UltraStar song's melody with its package, and only
// the melody: the MP3 part is still the audio byte for byte.
TEST_F(MelodyPackage, ImportKeepsTheNotesPitches) {
    fs::copy(kData / "tone.mp3", m_dir / "tone.mp3");
    WriteBytes("song.txt", "#TITLE:Song\n#MP3:tone.mp3\n#BPM:150\n#GAP:100\n: 0 2 2 la\n: 4 2 4 la\nE\n");
    WriteBytes("song.lrc", "[00:00.50]la la\n");
    ImportOptions o;
    o.folder = Cp949Dir() + "/out";
    const ImportResult r = ImportSource(Cp949Dir() + "/song.txt", o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.notes, 2);
    std::vector<MelodyNote> back;
    std::string error;
    ASSERT_EQ(ReadPackageMelody(r.package.c_str(), back, error), MelodyState::ok) << error;
    const std::vector<MelodyNote> want = {{100, 300, 62}, {500, 700, 64}};
    EXPECT_EQ(back, want);
    const std::string package = ReadBytes(platform::NativePath(r.package.c_str()));
    MpkHeader header;
    ASSERT_TRUE(ReadMpkHeader(package, header));
    EXPECT_EQ(package.substr(MpkHeader::SIZE + header.lyricsLength, header.mp3Length), ReadBytes("tone.mp3"));
    // The package is its two parts and nothing after them: the melody is
    // beside it, where other readers of packages never look.
    EXPECT_EQ(package.size(), header.PackageSize());
    EXPECT_TRUE(fs::exists(platform::NativePath(MelodyFileOf(r.package).c_str())));

    // LRC lyrics carry no pitches: no melody, no extras.
    o.audio = Cp949Dir() + "/tone.mp3";
    const ImportResult lrc = ImportSource(Cp949Dir() + "/song.lrc", o);
    ASSERT_TRUE(lrc.ok) << lrc.error;
    EXPECT_EQ(lrc.notes, 0);
    EXPECT_EQ(ReadPackageMelody(lrc.package.c_str(), back, error), MelodyState::none);
    ASSERT_TRUE(ReadMpkHeader(ReadBytes(platform::NativePath(lrc.package.c_str())), header));
    EXPECT_EQ(fs::file_size(platform::NativePath(lrc.package.c_str())), header.PackageSize());
    EXPECT_FALSE(fs::exists(platform::NativePath(MelodyFileOf(lrc.package).c_str())));
}

}  // namespace
