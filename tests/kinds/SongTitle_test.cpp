// Title and artist from tags, KAR lines or MP3+G file names.
#include "kinds/SongTitle.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::SongTitle;

// The cases expect the following. A leading catalogue code or track number such as "SC8123-05 - ",
// "01 - " or "01. " is dropped. The first spaced dash splits artist from title, and later dashes
// stay in the title. Underscores read as spaces, and an unspaced hyphen stays inside a name. A
// plain number such as "ZZ_0001" yields neither field.
TEST(SongTitle, FromFileNames) {
    struct Case {
        std::string name, title, artist;
    } cases[] = {
        {"Queen - Bohemian Rhapsody.cdg", "Bohemian Rhapsody", "Queen"},
        {"/songs/mp3g/Queen - Bohemian Rhapsody.zip", "Bohemian Rhapsody", "Queen"},
        {"SC8123-05 - Queen - Bohemian Rhapsody.mp3", "Bohemian Rhapsody", "Queen"},
        {"SF001-01 - Abba - Waterloo", "Waterloo", "Abba"},
        {"01 - Abba - Waterloo.kar", "Waterloo", "Abba"},
        {"01. Abba - Waterloo.kar", "Waterloo", "Abba"},
        {"2Pac - Changes.mid", "Changes", "2Pac"},
        {"Blink-182 - All the Small Things.cdg", "All the Small Things", "Blink-182"},
        {"AC-DC - Back In Black - Live.cdg", "Back In Black - Live", "AC-DC"},
        {"Simon_&_Garfunkel_-_The_Boxer.cdg", "The Boxer", "Simon & Garfunkel"},
        {"Yesterday.kar", "Yesterday", ""},
        {"07 Yesterday.kar", "Yesterday", ""},
        {"  Spaced   -  Out  .mid", "Out", "Spaced"},
        {"Twinkle.Twinkle.kar", "Twinkle.Twinkle", ""},
        {"Song.name.with.dots.cdg", "Song.name.with.dots", ""},
        {U(u8"아이유 - 좋은 날.cdg"), U(u8"좋은 날"), U(u8"아이유")},
        {"ZZ_0001.cdg", "", ""},
        {"ZZ_1234", "", ""},
        {"", "", ""},
        {" - .cdg", "", ""},
    };
    for (const Case& c : cases) {
        // TitleFromFileName also takes a full path, as the "/songs/mp3g/..." case shows.
        const SongTitle t = kinds::TitleFromFileName(c.name);
        EXPECT_EQ(t.title, c.title) << c.name;
        EXPECT_EQ(t.artist, c.artist) << c.name;
    }
}

// A non-blank KAR title wins together with its KAR artist, even an empty one. A blank or all-space
// KAR title falls back wholly to the file name and drops the KAR artist. KAR values are trimmed.
TEST(SongTitle, KarLinesWinOverTheFileName) {
    struct Case {
        std::string karTitle, karArtist, file, title, artist;
    } cases[] = {
        {"Negra Sombra", "Music: Xoan Montes", "x - y.kar", "Negra Sombra", "Music: Xoan Montes"},
        {"Negra Sombra", "", "Someone - Something.kar", "Negra Sombra", ""},
        {"", "", "Someone - Something.kar", "Something", "Someone"},
        {"  ", "Artist only", "Someone - Something.kar", "Something", "Someone"},
        {" Padded ", " Name ", "", "Padded", "Name"},
    };
    for (const Case& c : cases) {
        const SongTitle t = kinds::ChooseSongTitle(c.karTitle, c.karArtist, c.file);
        EXPECT_EQ(t.title, c.title) << c.file;
        EXPECT_EQ(t.artist, c.artist) << c.file;
    }
}

// Bytes as a container that took them for Latin-1 hands them on: each byte
// one character below U+0100, in UTF-8.
static std::string AsLatin1(const std::string& bytes) {
    std::string out;
    // Each byte below 0x80 is copied as it is. A higher byte becomes two UTF-8 bytes, 0xC0 | (c >>
    // 6) and 0x80 | (c & 0x3F). For example, 0xE9 becomes C3 A9.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(SongTitle, TagsAreTakenAndLegacyCodePagesInLatin1TagsRepaired) {
    struct Case {
        std::string tagTitle, tagArtist, title, artist;
    } cases[] = {
        {"Bohemian Rhapsody", " Queen ", "Bohemian Rhapsody", "Queen"},
        {U(u8"아리랑"), U(u8"민요"), U(u8"아리랑"), U(u8"민요")},
        // CP949 and Shift-JIS bytes in tags marked Latin-1.
        {AsLatin1("\xbe\xc6\xb8\xae\xb6\xfb"), AsLatin1("\xb9\xce\xbf\xe4"), U(u8"아리랑"), U(u8"민요")},
        {AsLatin1("\x82\xb3\x82\xad\x82\xe7"), "", U(u8"さくら"), ""},
        // UTF-8 read as Latin-1 once too often.
        {AsLatin1(U(u8"좋은 날")), "IU", U(u8"좋은 날"), "IU"},
        // Real Latin-1 stays.
        {U(u8"Déjà Vu"), U(u8"Beyoncé"), U(u8"Déjà Vu"), U(u8"Beyoncé")},
        {U(u8"Ñandú"), "", U(u8"Ñandú"), ""},
        // An artist alone names no song.
        {"", "Queen", "", ""},
        {"  ", "Queen", "", ""},
    };
    for (const Case& c : cases) {
        // The cases expect tags to be trimmed, double-read UTF-8 to be undone, and genuine
        // accented Latin text to be left alone. A blank title empties both fields, even when an
        // artist is present.
        const SongTitle t = kinds::TitleFromTags(c.tagTitle, c.tagArtist);
        EXPECT_EQ(t.title, c.title) << c.tagTitle;
        EXPECT_EQ(t.artist, c.artist) << c.tagTitle;
    }
}
