// Title and artist from KAR lines or from MP3+G file names.
#include "kinds/SongTitle.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::SongTitle;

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
        const SongTitle t = kinds::TitleFromFileName(c.name);
        EXPECT_EQ(t.title, c.title) << c.name;
        EXPECT_EQ(t.artist, c.artist) << c.name;
    }
}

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
