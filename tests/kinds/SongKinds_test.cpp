// The song-kind table: which song a number is in a list of folders, what each
// kind opens (sound, pictures, lyrics), the failures it tells, and the song
// book listing every kind.
#include <unistd.h>

#include <set>

#include "audio/MidiInput.h"
#include "kinds/CdgPicture.h"
#include "kinds/SongKind.h"
#include "kinds_fixture.h"
#include "lyrics/GasFile.h"
#include "songs/SongBook.h"

namespace {

using namespace kinds_test;

const fs::path kAudio = fs::path(SOBREL_TEST_DATA) / "audio";

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A CD+G stream: a blue screen at once, then a yellow tile at packet 300 (1 s).
std::string CdgStream() {
    std::string s = CdgColours(false, {0x000, 0x00F, 0xFF0, 0xF00, 0, 0, 0, 0}) + CdgMemoryPreset(1) + CdgBorderPreset(3);
    while (s.size() < 300 * 24) s += CdgNothing();
    s += CdgTile(5, 10, 1, 2, std::vector<uint8_t>(12, 0x3F));
    while (s.size() < 600 * 24) s += CdgNothing();
    return s;
}

// A KAR song: "@T" title and artist, two lines of lyrics on channel 1's
// melody and a drum on channel 10.
std::string KarSong() {
    Track t0;
    t0.Tempo(0, 500000);
    Track words;
    words.Text(0, "@KMIDI KARAOKE FILE").Text(0, "@TSpring Song").Text(0, "@TThe Singers");
    const char* syllables[] = {"\\Hel", "lo ", "spring ", "/Sing ", "a", "long"};
    for (int i = 0; i < 6; ++i) words.Text(uint64_t(480 + 240 * i), syllables[i]);
    Track tune;
    for (int i = 0; i < 6; ++i) tune.Note(uint64_t(480 + 240 * i), 200, 0, 60 + i);
    tune.Note(0, 100, 9, 36);
    return Smf(1, 480, {t0, words, tune});
}

class SongKinds : public ::testing::Test {
protected:
    fs::path root, a, b;
    void SetUp() override {
        root = fs::temp_directory_path() / ("song_kinds_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        a = root / "a";
        b = root / "b";
        fs::create_directories(a);
        fs::create_directories(b);
    }
    void TearDown() override { fs::remove_all(root); }
    std::vector<std::string> Folders() const { return {a.string() + "/", b.string()}; }
    void Copy(const char* fixture, const fs::path& to) { fs::copy_file(kAudio / fixture, to); }

    // The kind found for a number ("" for the console's own lookup or none)
    // and its file name.
    std::string Found(int number, std::string* file = nullptr, std::string* audio = nullptr) {
        kinds::KindSong song;
        if (!kinds::FindKindSong(Folders(), number, song)) return "";
        // The table joins folders the console's way, with a backslash.
        auto relative = [&](std::string path) {
            std::replace(path.begin(), path.end(), '\\', '/');
            return fs::path(path).lexically_normal().lexically_relative(root).string();
        };
        if (file) *file = relative(song.path);
        if (audio) *audio = song.audio.empty() ? "" : relative(song.audio);
        return song.kind->id;
    }
};

TEST_F(SongKinds, EachKindIsFoundByItsNumber) {
    Write(a / "ZZ_0001.cdg", CdgStream());
    Copy("tone440_stereo_1s.ogg", a / "ZZ_0001.ogg");
    Write(a / "ZZ_0002.zip", Zip({{"Song/x.cdg", CdgStream()}, {"Song/x.mp3", Read(kAudio / "tone440_mono_1s.mp3")}}));
    Copy("video_tone_2s.mp4", a / "ZZ_0003.mp4");
    Write(a / "ZZ_0004.kar", KarSong());
    Write(b / "ZZ_0005.mid", KarSong());
    Write(a / "ZZ_0006.cdg", CdgStream());  // no audio beside it: no song
    const struct {
        int number;
        const char* kind;
        const char* file;
        const char* audio;
    } cases[] = {
        {1, "cdg", "a/ZZ_0001.cdg", "a/ZZ_0001.ogg"},
        {2, "cdg", "a/ZZ_0002.zip", ""},
        {3, "video", "a/ZZ_0003.mp4", ""},
        {4, "midi", "a/ZZ_0004.kar", ""},
        {5, "midi", "b/ZZ_0005.mid", ""},
        {6, "", "", ""},
        {7, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        std::string file, audio;
        EXPECT_EQ(Found(c.number, &file, &audio), c.kind);
        if (*c.kind) {
            EXPECT_EQ(file, c.file);
            EXPECT_EQ(audio, c.audio);
        }
    }
}

// The console's own songs keep their numbers: a package in any folder, an
// MP3 with its lyrics; an MP3 with a CD+G file and no lyrics is MP3+G; the
// other kinds go folder by folder.
TEST_F(SongKinds, PackagesAndMp3WithLyricsComeFirstThenFolderByFolder) {
    Write(b / "ZZ_0010.mpk", "package");
    Write(a / "ZZ_0010.kar", KarSong());
    Copy("tone440_mono_1s.mp3", a / "ZZ_0011.mp3");
    Write(a / "ZZ_0011.gas", "GAS 1.1");
    Write(a / "ZZ_0011.cdg", CdgStream());
    Copy("tone440_mono_1s.mp3", b / "ZZ_0012.mp3");
    Write(b / "ZZ_0012.cdg", CdgStream());
    Write(a / "ZZ_0012.kar", KarSong());
    Copy("video_tone_2s.mp4", b / "ZZ_0013.mp4");
    Write(a / "ZZ_0013.mid", KarSong());
    Copy("tone440_mono_1s.mp3", a / "ZZ_0014.mp3");  // an MP3 without lyrics stays the console's
    Copy("video_tone_2s.mp4", a / "ZZ_0014.mp4");
    std::string file, audio;
    EXPECT_EQ(Found(10), "");
    EXPECT_EQ(Found(11), "");
    EXPECT_EQ(Found(12, &file, &audio), "cdg");
    EXPECT_EQ(file, "b/ZZ_0012.cdg");
    EXPECT_EQ(audio, "b/ZZ_0012.mp3");
    EXPECT_EQ(Found(13, &file), "midi");
    EXPECT_EQ(file, "a/ZZ_0013.mid");
    EXPECT_EQ(Found(14), "");
}

TEST_F(SongKinds, CdgOpensItsPictureAndAudioLooseOrZipped) {
    Write(a / "ZZ_0001.cdg", CdgStream());
    Copy("tone440_mono_1s.mp3", a / "ZZ_0001.mp3");
    Write(a / "ZZ_0001.title", "Arirang\nFolk Singers\n");
    Write(a / "ZZ_0002.zip", Zip({{"x.cdg", CdgStream()}, {"x.ogg", Read(kAudio / "tone440_stereo_1s.ogg")}}));
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        kinds::KindSong song;
        ASSERT_TRUE(kinds::FindKindSong(Folders(), number, song));
        kinds::OpenedKindSong opened;
        kinds::KindFailure failure;
        ASSERT_TRUE(song.kind->open(song, {}, opened, failure)) << failure.detail;
        ASSERT_TRUE(opened.picture);
        EXPECT_TRUE(opened.picture->Crisp());
        EXPECT_FALSE(opened.timedLyrics);
        opened.picture->ShowAt(999);
        EXPECT_EQ(opened.picture->Surround(), 0xFF0000u);
        const auto* bits = static_cast<const uint8_t*>(opened.picture->Bits());
        ASSERT_TRUE(bits);
        // Tile row 5, column 10 covers x 60..65, y 60..71; DIB rows are bottom-up, blue first.
        auto at = [&](int x, int y) {
            const uint8_t* p = bits + size_t(215 - y) * 900 + size_t(x) * 3;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        EXPECT_EQ(at(62, 65), 0x0000FFu);  // the tile comes with packet 301, which ends at 1003.3 ms
        EXPECT_FALSE(opened.picture->ShowAt(1003));
        EXPECT_TRUE(opened.picture->ShowAt(1004));
        EXPECT_EQ(at(62, 65), 0xFFFF00u);
        EXPECT_TRUE(opened.picture->ShowAt(500));  // and goes on a seek back
        EXPECT_EQ(at(62, 65), 0x0000FFu);
        GasFile gas;
        ASSERT_EQ(GasFile::Parse(opened.gas, gas), GasFile::Error::none);
        EXPECT_EQ(gas.lines[0], "#000" + std::to_string(number));
        if (number == 1) {
            EXPECT_EQ(gas.lines[2], "Arirang");
            EXPECT_EQ(gas.lines[5], "Folk Singers");
            EXPECT_EQ(opened.sound.path, (a / "ZZ_0001.mp3").string());
            EXPECT_FALSE(opened.sound.reader);
        } else {
            EXPECT_EQ(opened.sound.path, "x.ogg");
            ASSERT_TRUE(opened.sound.reader);
            EXPECT_EQ(opened.sound.reader->Size(), int64_t(fs::file_size(kAudio / "tone440_stereo_1s.ogg")));
        }
    }
}

TEST_F(SongKinds, KarOpensItsEventsAndLyricsAsAGasSong) {
    Write(a / "ZZ_0004.kar", KarSong());
    kinds::KindSong song;
    ASSERT_TRUE(kinds::FindKindSong(Folders(), 4, song));
    kinds::OpenedKindSong opened;
    kinds::KindFailure failure;
    ASSERT_TRUE(song.kind->open(song, {}, opened, failure)) << failure.detail;
    EXPECT_FALSE(opened.picture);
    ASSERT_TRUE(opened.sound.midi);
    EXPECT_EQ(opened.sound.midi->events.size(), 14u);  // six notes and a drum, on and off
    EXPECT_TRUE(opened.timedLyrics);
    EXPECT_EQ(opened.title, "Spring Song");
    EXPECT_EQ(opened.artist, "The Singers");
    GasFile gas;
    ASSERT_EQ(GasFile::Parse(opened.gas, gas), GasFile::Error::none);
    ASSERT_GE(gas.lines.size(), size_t(GasFile::FIRST_LYRIC_LINE + 2));
    EXPECT_EQ(gas.lines[0], "#0004");
    EXPECT_EQ(gas.lines[2], "Spring Song");
    // Syllables of a word are joined by '_' in GAS lines.
    EXPECT_EQ(gas.lines[GasFile::FIRST_LYRIC_LINE].find("Hel_lo spring"), 0u) << gas.lines[GasFile::FIRST_LYRIC_LINE];
    EXPECT_EQ(gas.lines[GasFile::FIRST_LYRIC_LINE + 1].find("Sing a_long"), 0u) << gas.lines[GasFile::FIRST_LYRIC_LINE + 1];
}

// A damaged file of each kind, a video without sound and a MIDI song
// without a soundfont: each says why in Korean, with the reader's words.
TEST_F(SongKinds, DamagedSongsOfEachKindSayWhy) {
    Write(a / "ZZ_0001.cdg", "");
    Copy("tone440_mono_1s.mp3", a / "ZZ_0001.mp3");
    Write(a / "ZZ_0002.zip", Zip({{"../x.cdg", CdgStream()}, {"x.mp3", "mp3"}}));
    Write(a / "ZZ_0003.zip", Zip({{"x.cdg", CdgStream()}}));
    Write(a / "ZZ_0004.mp4", std::string(4096, 'x'));
    Copy("video_silent.mp4", a / "ZZ_0005.mp4");
    Write(a / "ZZ_0006.kar", "MThd nothing more");
    Write(a / "ZZ_0007.mid", KarSong());
    const struct {
        int number;
        const char* korean;
        const char* soundfont;
    } cases[] = {
        {1, "CD+G 화일이 비어 있습니다", ""},
        {2, "MP3+G 압축 화일을 쓸 수 없습니다", ""},
        {3, "MP3+G 압축 화일을 쓸 수 없습니다", ""},
        {4, "영상 화일이 망가졌거나 읽을 수 없는 형식입니다", ""},
        {5, "영상에 노래 소리가 없습니다", ""},
        {6, "MIDI 화일이 망가졌습니다", ""},
        {7, "MIDI 노래를 연주할 음색 화일(사운드폰트)이 없습니다. fluid-soundfont-gm 꾸러미를 설치하거나 설정에 "
            "soundfont = 경로를 적으십시오",
         "/nowhere/gm.sf2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        kinds::KindSong song;
        ASSERT_TRUE(kinds::FindKindSong(Folders(), c.number, song));
        kinds::KindOpenOptions options;
        options.soundfont = c.soundfont;
        kinds::OpenedKindSong opened;
        kinds::KindFailure failure;
        EXPECT_FALSE(song.kind->open(song, options, opened, failure));
        EXPECT_EQ(failure.korean, c.korean);
        EXPECT_FALSE(failure.detail.empty());
    }
}

TEST_F(SongKinds, BookListsEveryKindWithItsName) {
    Write(a / "ZZ_0001.cdg", CdgStream());
    Copy("tone440_mono_1s.mp3", a / "ZZ_0001.mp3");
    Write(a / "ZZ_0001.title", "Arirang\nFolk Singers\n");
    Copy("video_tone_2s.mp4", a / "ZZ_0002.mp4");
    Write(b / "ZZ_0002.kar", KarSong());
    Write(b / "ZZ_0003.kar", KarSong());
    Write(b / "ZZ_0003.title", "\xEB\xB4\x84\xEB\x85\xB8\xEB\x9E\x98\n");  // 봄노래, UTF-8
    Copy("tone440_mono_1s.mp3", b / "ZZ_0004.mp3");
    const auto book = songs::ListSongs(Folders(), true);
    std::vector<std::string> rows;
    for (const auto& e : book)
        rows.push_back(e.digits + " " + e.kind + " " + e.kindId + " " + e.file + " " + e.title + (e.hiddenBy.empty() ? "" : " hidden"));
    const std::vector<std::string> want = {
        "0001 MP3+G cdg ZZ_0001.cdg Arirang",
        "0002 영상 video ZZ_0002.mp4 ",
        "0002 MIDI midi ZZ_0002.kar  hidden",
        "0003 MIDI midi ZZ_0003.kar 봄노래",
        "0004 MP3  ZZ_0004.mp3 ",
    };
    EXPECT_EQ(rows, want);
    EXPECT_NE(songs::SongBookCsv(book).find("0001,Arirang,Folk Singers,"), std::string::npos);
    EXPECT_NE(songs::SongBookHtml(book).find("[MIDI]"), std::string::npos);
}

}  // namespace
