// MP3+G zip archives written byte by byte: entries read back from memory and
// from a file, and every kind of archive that is refused, with its reason.
#include <unistd.h>

#include "kinds/ZipArchive.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::FindZipSong;
using kinds::ZipArchive;
using kinds::ZipSong;

namespace {

// Keeps the stream's bytes unchanged in a string, so a ZipItem can carry it as its packed body; a
// data file that cannot be read gives an empty string, which Zip would then store rather than
// deflate.
std::string Packed(const char* name) {
    const std::vector<uint8_t> b = ReadAll(kData / name);
    return std::string(b.begin(), b.end());
}

// The payload of tests/data/kinds/payload-*.deflate, unpacked once.
std::string Payload() {
    const std::string packed = Packed("payload-dynamic.deflate");
    std::vector<uint8_t> out;
    // The return value is not looked at here; the first test's size check of 27594 bytes is what
    // keeps a wrong unpacking from going unseen.
    kinds::Inflate(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 1 << 20, out);
    return std::string(out.begin(), out.end());
}

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Uses EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
// void. A failed open still hands back the archive, and the error text is printed with the
// failure.
ZipArchive Open(const std::string& zip) {
    ZipArchive a;
    std::string error;
    EXPECT_TRUE(a.OpenMemory(Bytes(zip), error)) << error;
    return a;
}

// The reason an archive is refused at opening, or "" when it opens.
std::string OpenError(const std::string& zip) {
    ZipArchive a;
    std::string error;
    return a.OpenMemory(Bytes(zip), error) ? "" : error;
}

// The reason its first entry cannot be read, or "" when it can.
std::string ReadError(const std::string& zip) {
    ZipArchive a = Open(zip);
    std::vector<uint8_t> out;
    std::string error;
    if (a.Entries().empty()) return "no entries";
    return a.Read(0, out, error) ? "" : error;
}

// The bytes of thirty 24-byte packets, each 0x09, the same first byte CdgPacket gives every
// packet; stored, so entry 0 reads back byte for byte.
const std::string kCdg = std::string(24 * 30, '\x09');

// A typical MP3+G archive: the song, a note and a cover in a folder.
std::vector<ZipItem> Mp3g(const std::string& payload) {
    // The tests rely on this order by index: 0 stored, 1 deflated, 2 stored with a data
    // descriptor, 3 a folder entry, 4 deflated from the other stream with a descriptor. Both
    // streams must unpack to the same payload, because each entry's CRC and size are taken from
    // it.
    return {{"Queen - Bohemian Rhapsody.cdg", kCdg},
            {"Queen - Bohemian Rhapsody.mp3", payload, Packed("payload-dynamic.deflate")},
            {"readme.txt", "made by hand\n", "", true},
            {"art/", ""},
            {"art/cover.jpg", payload, Packed("payload-fixed.deflate"), true}};
}

}  // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesWithAndWithoutDataDescriptors) {
    const std::string payload = Payload();
    // Pins the unpacked payload, so a change to the stream or to Inflate shows up here first.
    ASSERT_EQ(payload.size(), 27594u);
    const std::string zip = Zip(Mp3g(payload));
    ZipArchive a = Open(zip);
    ASSERT_EQ(a.Entries().size(), 5u);
    // 8 is the zip deflate method, which Zip picks because this item has a packed stream.
    EXPECT_EQ(a.Entries()[1].method, 8);
    EXPECT_TRUE(a.Entries()[3].directory);
    std::vector<uint8_t> out;
    std::string error;
    // The folder entry reads as an empty string; the list follows the order of Mp3g.
    const std::vector<std::string> expected = {kCdg, payload, "made by hand\n", "", payload};
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(a.Read(i, out, error)) << i << ": " << error;
        EXPECT_TRUE(Text(out) == expected[i]) << i;
    }
    EXPECT_EQ(a.Find("readme.txt"), 2);
    // Lookup is by exact bytes: the same name in capitals is not found.
    EXPECT_EQ(a.Find("README.TXT"), -1);
    ZipSong song;
    ASSERT_TRUE(FindZipSong(a, song, error)) << error;
    EXPECT_EQ(song.cdg, 0);
    EXPECT_EQ(song.audio, 1);
    // The readme and the cover are listed as ignored, while the folder entry at index 3 is not
    // listed at all.
    EXPECT_EQ(song.ignored, (std::vector<int>{2, 4}));
}

TEST(ZipArchive, ReadsFromAFileWithoutUnpackingIt) {
    const std::string payload = Payload();
    // The process id in the name keeps test runs started side by side from writing over each
    // other's file.
    const fs::path path = fs::temp_directory_path() / ("sobrel_zip_" + std::to_string(getpid()) + ".zip");
    {
        // The stream lives in its own block, so it is closed and its bytes flushed before OpenFile
        // reads them.
        std::ofstream f(path, std::ios::binary);
        const std::string zip = Zip(Mp3g(payload));
        f.write(zip.data(), std::streamsize(zip.size()));
    }
    ZipArchive a;
    std::string error;
    ASSERT_TRUE(a.OpenFile(path.c_str(), error)) << error;
    // The archive stays readable by its open handle, wherever the name goes.
    fs::remove(path);
    std::vector<uint8_t> out;
    // Entry 4 is the deflated one with a data descriptor, read after the file's name is gone.
    ASSERT_TRUE(a.Read(4, out, error)) << error;
    EXPECT_TRUE(Text(out) == payload);
    // A failed open does not keep the archive that was open before: its entries are dropped as
    // well.
    EXPECT_FALSE(a.OpenFile(path.c_str(), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_TRUE(a.Entries().empty());
}

TEST(ZipArchive, ArchiveBehindAProgramIsReadAsUsual) {
    // A self-extracting archive: the archive's offsets count from its own
    // start, not the file's.
    ZipArchive a = Open(Zip(Mp3g(Payload()), std::string(3000, 'P')));
    std::vector<uint8_t> out;
    std::string error;
    // Zip writes every offset less the 3000 bytes of prefix, so entry 0's header sits at file byte
    // 3000 while the directory says 0. Reading it back correctly shows that the reader makes up
    // that difference.
    ASSERT_TRUE(a.Read(0, out, error)) << error;
    EXPECT_TRUE(Text(out) == kCdg);
}

struct Refusal {
    const char* name;
    std::string zip;
    // Only a substring of the error is matched, so one case can pin a whole message while the next
    // checks just its key word.
    const char* reason;  // part of the error
};

class ZipRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ZipRefused, AtOpening) {
    const std::string error = OpenError(GetParam().zip);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

std::vector<Refusal> Refusals() {
    std::vector<Refusal> r;
    // Every archive has a proper song.cdg next to one entry with the name under test, so the name
    // alone decides the refusal.
    auto named = [](const std::string& name) { return Zip({{"song.cdg", kCdg}, {name, "x"}}); };
    r.push_back({"ParentFolder", named("../song.mp3"), "leads out of the archive's folder (..): \"../song.mp3\""});
    r.push_back({"ParentFolderInside", named("a/b/../../../song.mp3"), "(..)"});
    r.push_back({"ParentFolderAtEnd", named("a/.."), "(..)"});
    r.push_back({"AbsolutePath", named("/etc/cron.d/song.mp3"), "an absolute path"});
    r.push_back({"DriveLetter", named("C:song.mp3"), "drive letter"});
    r.push_back({"DriveLetterAndSlash", named("c:/song.mp3"), "drive letter"});
    r.push_back({"Backslash", named("music\\..\\..\\song.mp3"), "backslash"});
    r.push_back({"BackslashAlone", named("\\song.mp3"), "backslash"});
    // The length of 13 keeps the NUL and ".txt"; built from the literal alone, the string would
    // end at the NUL.
    r.push_back({"NulByte", named(std::string("song.mp3\0.txt", 13)), "NUL"});
    r.push_back({"NoName", named(""), "no name"});
    {
        // Declared sizes: 150 MB and 60 MB.
        ZipItem big{"song.mp3", "x"};
        big.declaredSize = 150u << 20;
        ZipItem more{"song.cdg", "x"};
        more.declaredSize = 60u << 20;
        // 150 MB + 60 MB = 210 MB. Each entry alone is under 200 MB, so the refusal comes from
        // their sum. The data is one byte each, so nothing that large is ever written.
        r.push_back({"MoreThan200MegabytesDeclared", Zip({big, more}), "unpacks to more than 200 MB"});
    }
    std::string zip64 = named("song.mp3");
    // Zip writes no archive comment, so the end record is the archive's last 22 bytes. Its two
    // entry counts sit 14 and 12 bytes from the end, and 0xFFFF in both is the zip format's sign
    // that the real counts live in a ZIP64 record.
    zip64[zip64.size() - 12] = zip64[zip64.size() - 11] = char(0xFF);  // entries: 0xFFFF
    zip64[zip64.size() - 14] = zip64[zip64.size() - 13] = char(0xFF);
    r.push_back({"Zip64", zip64, "ZIP64"});
    std::string split = named("song.mp3");
    // The end record's own disk number, 18 bytes from the end.
    split[split.size() - 18] = 1;  // this disk: 1
    r.push_back({"Split", split, "split over several files"});
    r.push_back({"NotAZip", std::string(500, 'x'), "not a zip archive"});
    // Two bytes, shorter than the 22-byte end record that every archive must hold.
    r.push_back({"TooShort", "PK", "not a zip archive"});
    std::string cut = named("song.mp3");
    // The 22-byte end record stays whole and still gives the old size and offset of the directory,
    // which now runs 10 bytes short of them.
    cut.erase(cut.size() - 40, 10);  // into the central directory
    r.push_back({"CentralDirectoryCut", cut, "damaged zip archive"});
    return r;
}

// Each instance is named by Refusal::name, so the names must stay unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Archives, ZipRefused, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipArchive, NamesThatOnlyLookUnusualAreSafe) {
    // None of these is refused. ".." only counts as a whole path part, and a colon only counts as
    // a drive letter after a letter, so "1:2.mp3" opens while "C:song.mp3" does not. No song is
    // needed to open, since none of these archives has a CD+G entry.
    for (const char* name : {"..song.mp3", "song...mp3", "a/./b.mp3", "노래/song.mp3", "C-side.mp3", "1:2.mp3"}) {
        EXPECT_EQ(OpenError(Zip({{name, "x"}})), "") << name;
    }
}

// Covers archives that open but whose first entry fails when it is read.
class ZipEntryRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ZipEntryRefused, AtReading) {
    const std::string error = ReadError(GetParam().zip);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

std::vector<Refusal> EntryRefusals() {
    const std::string payload = Payload();
    const std::string packed = Packed("payload-dynamic.deflate");
    std::vector<Refusal> r;
    ZipItem crc{"song.mp3", payload, packed};
    crc.badCrc = true;
    // badCrc flips the lowest bit of the CRC in both headers while the data stays right, so only
    // the check itself can catch it.
    r.push_back({"WrongCrc", Zip({crc}), "fails its CRC check (damaged): \"song.mp3\""});
    ZipItem storedCrc{"song.cdg", kCdg};
    storedCrc.badCrc = true;
    r.push_back({"WrongCrcStored", Zip({storedCrc}), "CRC"});
    std::string broken = packed;
    // Bytes 200 to 259 of the stream are flipped with 0x5A. The failure may come from the
    // unpacking or from the CRC, so only the entry's name is asked of the error.
    for (size_t i = 200; i < 260; ++i) broken[i] = char(broken[i] ^ 0x5A);
    r.push_back({"DamagedData", Zip({{"song.mp3", payload, broken}}), "\"song.mp3\""});
    // The first 4000 bytes of the stream, with 4000 written as the compressed size and the full
    // size declared, so the stream itself runs out.
    r.push_back({"CutData", Zip({{"song.mp3", payload, packed.substr(0, 4000)}}), "ends too soon"});
    // A kilobyte that unpacks to a megabyte, declared as a kilobyte.
    ZipItem bomb{"song.mp3", std::string(1 << 20, '\0'), Packed("zeros-1mb.deflate")};
    // The data is the full megabyte, so the CRC is right and only the declared size can give the
    // refusal.
    bomb.declaredSize = 1024;
    r.push_back({"UnpacksBeyondItsDeclaredSize", Zip({bomb}), "unpacks to more than its declared size"});
    ZipItem shortOne{"song.mp3", payload, packed};
    // Declares 27604 bytes for a stream that unpacks to 27594.
    shortOne.declaredSize = uint32_t(payload.size() + 10);
    r.push_back({"UnpacksShortOfItsDeclaredSize", Zip({shortOne}), "less than its declared size"});
    ZipItem storedSizes{"song.cdg", kCdg};
    // A stored entry with 720 bytes on disk against 10 declared; for a stored entry the two sizes
    // must be the same.
    storedSizes.declaredSize = 10;
    r.push_back({"StoredSizesDiffer", Zip({storedSizes}), "sizes differ"});
    ZipItem bzip2{"song.mp3", "x"};
    // Neither stored (0) nor deflate (8); the error names the method number.
    bzip2.method = 12;
    r.push_back({"Bzip2", Zip({bzip2}), "method 12"});
    ZipItem encrypted{"song.mp3", "x"};
    // Sets bit 0 of the general flags, in the local header and the central directory alike.
    encrypted.moreFlags = 1;
    r.push_back({"Encrypted", Zip({encrypted}), "encrypted"});
    ZipItem misplaced{"song.mp3", "x"};
    // The directory points 5 bytes into the local header, where no header signature starts.
    misplaced.offsetShift = 5;
    r.push_back({"NoLocalHeader", Zip({misplaced}), "no local header"});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Entries, ZipEntryRefused, ::testing::ValuesIn(EntryRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipArchive, OneSongOnly) {
    struct Case {
        std::vector<std::string> names;
        const char* reason;  // "" when the song is found
    } cases[] = {
        {{"a.cdg", "a.mp3"}, ""},
        {{"A.CDG", "sub/A.Ogg", "notes.txt", "cover.png"}, ""},
        {{"a.cdg", "a.flac"}, ""},
        {{"a.cdg", "b.wav"}, ""},  // one of each is one song, whatever their names
        {{"a.cdg", "a.m4a", "a.kar"}, ""},
        {{"a.cdg", "a.mp3", "b.cdg", "b.mp3"}, "more than one song: \"a.cdg\" and \"b.cdg\""},
        {{"a.cdg", "a.mp3", "a.ogg"}, "more than one song"},
        {{"a.cdg", "x/a.cdg", "a.mp3"}, "more than one song"},
        {{"a.mp3"}, "no CD+G file"},
        {{"a.cdg", "a.txt"}, "no audio file"},
        {{}, "no CD+G file"},
    };
    // The cases show the rules. Extensions match in any case and inside folders, and the CD+G and
    // audio names need not match. Two audio files or two CD+G files make two songs, and since
    // "a.mp3" with "a.ogg" counts as two, "a.kar" next to "a.m4a" is not taken as audio.
    for (const Case& c : cases) {
        std::vector<ZipItem> items;
        // Each name gets one byte of data; only the names matter here.
        for (const std::string& n : c.names) items.push_back({n, "x"});
        ZipArchive a = Open(Zip(items));
        ZipSong song;
        std::string error;
        const bool found = FindZipSong(a, song, error);
        // A case with an empty reason must find the song, and any other case must fail.
        EXPECT_EQ(found, c.reason[0] == '\0') << c.names.size() << " " << error;
        if (found) {
            // song.audio is an index into Entries(); the chosen entry must carry an audio name.
            EXPECT_TRUE(kinds::IsMp3gAudioName(a.Entries()[size_t(song.audio)].name));
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}
