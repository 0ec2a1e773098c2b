// The song book: which file the lookup would play for each number, titles
// and credits from the lyrics' header lines, reasons for lyrics that will not
// load, Korean dictionary order, and the CSV and HTML forms.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"
#include "songs/SongBook.h"
#include "songs_fixture.h"

namespace {

using namespace songs;
using namespace songs_test;

std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }
std::string C(const char8_t* s) { return platform::Utf8ToCp949(U(s)); }

void Put32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xFF);
}

std::string Gas11(const std::vector<std::string>& lines) {
    std::string g("GAS 1.1\0", 8);
    Put32(g, 0);
    const double scale = 1.0;
    g.append(reinterpret_cast<const char*>(&scale), 8);
    Put32(g, uint32_t(lines.size()));
    Put32(g, 0);
    for (const std::string& l : lines) g += l + '\0';
    return g;
}

std::string Header(const std::string& title, const std::string& credit) {
    return Gas11({"#0000", "", title, "", "", credit, "", "", ""});
}

std::string Package(const std::string& gas, const std::string& mp3 = "mp3") {
    std::string p;
    Put32(p, uint32_t(gas.size()));
    Put32(p, uint32_t(mp3.size()));
    return p + gas + mp3;
}

class SongBookTest : public ScratchDir {};

TEST_F(SongBookTest, ListsWhatTheLookupWouldPlay) {
    WriteBytes(m_dir / "a" / "ZZ_0001.mp3", "mp3");
    WriteBytes(m_dir / "a" / "ZZ_0001.gas", Header(C(u8"나비야"), "A"));
    WriteBytes(m_dir / "b" / "ZZ_0001.mpk", Package(Header(C(u8"가나다"), "B")));  // a package anywhere wins
    WriteBytes(m_dir / "a" / "ZZ_0002.mpk", Package(Header("Yesterday", "C")));
    WriteBytes(m_dir / "b" / "ZZ_0002.mpk", Package(Header("Other", "D")));       // the first folder wins
    WriteBytes(m_dir / "b" / "ZZ_0003.mp3", "mp3");                                 // no lyrics beside it
    WriteBytes(m_dir / "b" / "ZZ_0004.mpk", Package(Header("Cut", "E")).substr(0, 20));
    WriteBytes(m_dir / "b" / "ZZ_0005.mpk", Package("not lyrics"));
    WriteBytes(m_dir / "b" / "zz_0006.mpk", Package(Header("case", "F")));         // not a name the lookup opens
    WriteBytes(m_dir / "b" / "ZZ_0007.mpk", Package(Header(C(u8"가을"), C(u8"김"))));

    const std::vector<SongBookEntry> book = ListSongs({Cp949Dir() + "/a", Cp949Dir() + "/b/"});
    ASSERT_EQ(book.size(), 6u);
    EXPECT_EQ(book[0].digits, "0001");
    EXPECT_EQ(book[0].title, C(u8"가나다"));
    EXPECT_TRUE(book[0].package);
    EXPECT_EQ(book[1].artist, "C");
    EXPECT_EQ(book[2].file, "ZZ_0003.mp3");
    EXPECT_NE(book[2].problem.find("ZZ_0003.gas"), std::string::npos);
    EXPECT_FALSE(book[3].problem.empty());
    EXPECT_FALSE(book[4].problem.empty());
    EXPECT_TRUE(book[5].problem.empty());

    std::vector<SongBookEntry> sorted = book;
    SortByTitle(sorted);
    std::vector<std::string> titles;
    for (const SongBookEntry& e : sorted) titles.push_back(e.title);
    // Hangul in 가나다 order, then Latin letters; empty titles of broken lyrics first.
    EXPECT_EQ(std::vector<std::string>(titles.end() - 3, titles.end()),
              (std::vector<std::string>{C(u8"가나다"), C(u8"가을"), "Yesterday"}));

    const std::string csv = SongBookCsv(book);
    EXPECT_EQ(csv.rfind("number,title,artist,folder,file,kind,problem,hidden_by\r\n", 0), 0u);
    EXPECT_NE(csv.find("0007," + U(u8"가을") + "," + U(u8"김") + ","), std::string::npos);
    const std::string html = SongBookHtml(book);
    EXPECT_NE(html.find("size: A4"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing fetched from elsewhere
    EXPECT_NE(html.find(U(u8"가을")), std::string::npos);
}

// A song that the console never plays, because a song of the same number
// comes first in the lookup, is listed after it and marked with it.
TEST_F(SongBookTest, HiddenSongsAreListedWithTheSongThatHidesThem) {
    WriteBytes(m_dir / "a" / "ZZ_0001.mp3", "mp3");
    WriteBytes(m_dir / "a" / "ZZ_0001.gas", Header("Mp3 first folder", "A"));
    WriteBytes(m_dir / "b" / "ZZ_0001.mpk", Package(Header("Package", "B")));
    WriteBytes(m_dir / "c" / "ZZ_0001.mpk", Package(Header("Later package", "C")));
    WriteBytes(m_dir / "c" / "ZZ_0002.mpk", Package(Header("Alone", "D")));

    const std::string b = Cp949Dir() + "/b";
    // The first folder named again, by another spelling, adds nothing.
    const std::vector<std::string> folders = {Cp949Dir() + "/a", b, Cp949Dir() + "/c", Cp949Dir() + "/./a/"};
    // The finder reserves by number: it lists only the songs that play.
    EXPECT_EQ(ListSongs(folders).size(), 2u);
    const std::vector<SongBookEntry> book = ListSongs(folders, true);
    std::vector<std::string> got;
    for (const SongBookEntry& e : book) got.push_back(e.digits + " " + e.title + " / " + e.hiddenBy);
    EXPECT_EQ(got, (std::vector<std::string>{"0001 Package / ", "0001 Later package / " + b + "\\ZZ_0001.mpk",
                                             "0001 Mp3 first folder / " + b + "\\ZZ_0001.mpk", "0002 Alone / "}));

    const std::string csv = SongBookCsv(book);
    EXPECT_NE(csv.find(",mp3+gas,," + platform::NativePath((b + "\\ZZ_0001.mpk").c_str()) + "\r\n"), std::string::npos) << csv;
    const std::string html = SongBookHtml(book);
    EXPECT_NE(html.find(U(u8"가려짐")), std::string::npos);
    EXPECT_NE(html.find("<p>2" + U(u8"곡") + "</p>"), std::string::npos);  // the songs a number reaches
}

}  // namespace
