// Damaged packages told from sound ones before they reach the player: the
// reason for each kind of damage, and the song book listing them.
#include <gtest/gtest.h>

#include <string>

#include "songs/MpkCheck.h"
#include "songs/SongBook.h"
#include "songs_fixture.h"

namespace {

using namespace songs;
using namespace songs_test;

std::string Le32(uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xFF);
    return s;
}

// A GAS 1.1 file with the nine header lines: title on line 2.
std::string Gas(const std::string& title) {
    // Builds the 28 fixed bytes before the lines: the eight-byte "GAS 1.1" mark with its NUL, a
    // zero word, the scale, then 9 and 0. The double is copied in the machine's own byte order,
    // not through Le32. For "Song" the nine lines add 19 bytes, so Gas("Song") is 47 bytes.
    std::string g("GAS 1.1\0", 8);
    g += Le32(0);
    const double scale = 1.0;
    g.append(reinterpret_cast<const char*>(&scale), 8);
    g += Le32(9) + Le32(0);
    // Each line gets its own NUL, so an empty line still adds one byte. The title is the third
    // string.
    for (const std::string& l : {std::string("#0000"), std::string(), title, std::string(), std::string(),
                                 std::string("A"), std::string(), std::string(), std::string()})
        g += l + '\0';
    return g;
}

// Gives the eight-byte header, with the lyrics length first and the MP3 length second, then both
// bodies in that same order. Nothing is padded between the parts.
std::string Package(const std::string& gas, const std::string& mp3) {
    return Le32(uint32_t(gas.size())) + Le32(uint32_t(mp3.size())) + gas + mp3;
}

class MpkCheckTest : public ScratchDir {};

TEST_F(MpkCheckTest, EachDamageHasItsReason) {
    // Here whole is 8 + 47 + 400 = 455 bytes. Cutting at 5 leaves a partial header, cutting at 30
    // lands inside the lyrics (bytes 8 to 54), and exactly 8 bytes is a full header whose parts
    // are missing. That is why that case is cutShort, not headerCut.
    const std::string whole = Package(Gas("Song"), std::string(400, '\xFF'));
    const struct {
        const char* name;
        std::string bytes;
        MpkDamage damage;
    } cases[] = {
        {"whole", whole, MpkDamage::none},
        {"trailing bytes", whole + "junk", MpkDamage::none},
        {"no lyrics part", Package("", "mp3"), MpkDamage::none},
        {"lyrics that are no GAS file", Package("not lyrics", "mp3"), MpkDamage::none},  // plays without lyrics
        {"empty", "", MpkDamage::empty},
        {"cut in its header", whole.substr(0, 5), MpkDamage::headerCut},
        {"cut in its lyrics", whole.substr(0, 30), MpkDamage::cutShort},
        {"cut in its music", whole.substr(0, whole.size() - 1), MpkDamage::cutShort},
        {"just the header", whole.substr(0, 8), MpkDamage::cutShort},
        {"an MP3 file named .mpk", "ID3\x04\x00\x00\x00\x00\x00\x21" + std::string(100, '\x55'), MpkDamage::notPackage},
        {"no music part", Package(Gas("Song"), ""), MpkDamage::noMusic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_dir / "ZZ_0001.mpk", c.bytes);
        const MpkCheckResult r = CheckMpk("ZZ_0001.mpk");
        EXPECT_EQ(r.damage, c.damage);
        // The reported size is the real file length in every case, damaged or not.
        EXPECT_EQ(r.size, c.bytes.size());
        // Both the English and the Korean reason are empty exactly when there is no damage, and
        // they are never empty otherwise.
        EXPECT_EQ(std::string(MpkDamageText(r.damage)).empty(), c.damage == MpkDamage::none);
        EXPECT_EQ(std::string(MpkDamageKorean(r.damage)).empty(), c.damage == MpkDamage::none);
    }
    // The declared size comes from the header alone: 8 + 47 + 400 = 455, even though only 100
    // bytes are on disk.
    WriteBytes(m_dir / "ZZ_0001.mpk", whole.substr(0, 100));
    EXPECT_EQ(CheckMpk("ZZ_0001.mpk").declared, whole.size());
    EXPECT_EQ(CheckMpk("missing.mpk").damage, MpkDamage::unreadable);
    // A folder with a package's name is unreadable, just like a missing file.
    fs::create_directories(m_dir / "ZZ_0002.mpk");
    EXPECT_EQ(CheckMpk("ZZ_0002.mpk").damage, MpkDamage::unreadable);
}

TEST_F(MpkCheckTest, TheSongBookListsDamagedPackagesWithTheReason) {
    const std::string whole = Package(Gas("Song"), std::string(400, '\xFF'));
    WriteBytes(m_dir / "ZZ_0001.mpk", whole);
    WriteBytes(m_dir / "ZZ_0002.mpk", "");
    // The file is 355 bytes and the lyrics end at byte 55, so the title can still be read from a
    // package cut in its music.
    WriteBytes(m_dir / "ZZ_0003.mpk", whole.substr(0, whole.size() - 100));  // its lyrics are whole
    WriteBytes(m_dir / "ZZ_0004.mpk", Package(Gas("Quiet"), ""));
    const std::vector<SongBookEntry> book = ListSongs({Cp949Dir()});
    ASSERT_EQ(book.size(), 4u);
    EXPECT_EQ(book[0].damage, MpkDamage::none);
    EXPECT_TRUE(book[0].problem.empty());
    const struct {
        MpkDamage damage;
        const char* title;
    } expected[] = {{MpkDamage::empty, ""}, {MpkDamage::cutShort, "Song"}, {MpkDamage::noMusic, "Quiet"}};
    // The loop expects the book to list the packages in the order of their numbers, so book[1] to
    // book[3] are 0002 to 0004.
    for (int i = 0; i < 3; ++i) {
        const SongBookEntry& e = book[size_t(i + 1)];
        SCOPED_TRACE(e.digits);
        EXPECT_EQ(e.damage, expected[i].damage);
        EXPECT_EQ(e.problem, std::string("damaged: ") + MpkDamageText(expected[i].damage));
        EXPECT_EQ(e.title, expected[i].title);  // a cut package keeps its name where its lyrics are there
    }
    const std::string csv = SongBookCsv(book);
    // The empty package keeps its digits, but its title and the next fields are empty in the CSV.
    EXPECT_NE(csv.find("0002,,,"), std::string::npos);
    EXPECT_NE(csv.find("damaged: the package is empty"), std::string::npos);
    EXPECT_NE(SongBookHtml(book).find("damaged: the package is shorter than its lengths declare"), std::string::npos);
}

}  // namespace
