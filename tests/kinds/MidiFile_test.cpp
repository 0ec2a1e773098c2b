// MIDI files written byte by byte: tracks merged in time order, the tempo
// map, running status, SMPTE time, refused and damaged files; and the
// third-party suite's files against the times in its SOURCES.md.
#include "kinds/MidiFile.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::MidiSong;

namespace {

// Read hands the string's bytes to ReadMidi and records a test failure carrying the reader's error
// when it refuses them. The song is returned either way, so later checks still run on whatever was
// filled in.
MidiSong Read(const std::string& bytes) {
    MidiSong song;
    std::string error;
    EXPECT_TRUE(kinds::ReadMidi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error)) << error;
    return song;
}

// ReadError returns the empty string when ReadMidi accepts the bytes and the reader's error text
// otherwise, so callers can match a fragment of the message with find.
std::string ReadError(const std::string& bytes) {
    MidiSong song;
    std::string error;
    return kinds::ReadMidi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error) ? "" : error;
}

// Events as "time_us:track:status data1 data2", for comparing lists.
std::vector<std::string> Dump(const MidiSong& song) {
    std::vector<std::string> out;
    char buf[64];
    for (const kinds::MidiEvent& e : song.events) {
        // The status is printed as two hex digits and the data bytes in decimal. A note on in
        // track 1 at time 0 thus reads "0:1:90 60 100", which makes a channel's status easy to
        // read in a failed comparison.
        std::snprintf(buf, sizeof buf, "%lld:%d:%02X %d %d", static_cast<long long>(e.timeUs), e.track, e.status, e.data1, e.data2);
        out.push_back(buf);
    }
    return out;
}

}  // namespace

// The conductor is track 0, a is track 1 and b is track 2.
TEST(MidiFile, TracksMergeInTimeOrderKeepingTrackAndFileOrderWithinATick) {
    Track conductor, a, b;
    conductor.Name("tempo").Tempo(0, 500000);
    a.Note(0, 96, 0, 60).Add(96, {char(0xB0), 7, 100}).Note(192, 96, 0, 62);
    b.Add(96, {char(0xC1), 5}).Note(96, 48, 1, 40).Add(300, {char(0xE1), 0, 64});
    // At tick 96 both a and b have events. The expected list puts a's note off and controller
    // first, then b's program change and note on in the order b wrote them. Times follow from
    // 500000 us a quarter at 96 ticks: tick 144 gives 750000 and tick 300 gives 300 x 500000 / 96
    // = 1562500. The tempo meta event does not appear in the dump.
    const MidiSong song = Read(Smf(1, 96, {conductor, a, b}));
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.tracks, 3);
    EXPECT_EQ(song.ticksPerQuarter, 96);
    // 96 ticks a quarter at 120 bpm: 5208.33 us a tick.
    EXPECT_EQ(Dump(song), (std::vector<std::string>{
                              "0:1:90 60 100", "500000:1:80 60 0", "500000:1:B0 7 100", "500000:2:C1 5 0",
                              "500000:2:91 40 100", "750000:2:81 40 0", "1000000:1:90 62 100", "1500000:1:80 62 0",
                              "1562500:2:E1 0 64"}));
    // There is one name per track, and an unnamed track gives an empty string.
    EXPECT_EQ(song.trackNames, (std::vector<std::string>{"tempo", "", ""}));
    // With no gap after the last event, the length and the last event's time are the same 1562500
    // us.
    EXPECT_EQ(song.lengthUs, 1562500);
    EXPECT_EQ(song.lastEventUs, 1562500);
    EXPECT_TRUE(song.warnings.empty());
}

TEST(MidiFile, TempoChangesInAnyTrackMakeOneMap) {
    Track conductor, melody, other;
    // The tempo map is built as follows. At tick 0 a quarter lasts 1000000 us, so tick 960 (two
    // quarters at 480) falls at 2 s. After that a quarter lasts 250000 us, so tick 1440 falls at 2
    // s + 0.25 s = 2.25 s.
    conductor.Bpm(0, 60).Tempo(960, 250000);  // 1 s a quarter, then 0.25 s
    other.Tempo(1440, 1000000);               // a change in another track
    melody.Note(0, 480, 0, 60).Note(1200, 240, 0, 62).Note(1680, 480, 0, 64).Text(2160, "end");
    const MidiSong song = Read(Smf(1, 480, {conductor, melody, other}));
    ASSERT_EQ(song.tempoMap.size(), 3u);
    EXPECT_EQ(song.tempoMap[1].tick, 960u);
    EXPECT_EQ(song.tempoMap[1].timeUs, 2000000);
    EXPECT_EQ(song.tempoMap[2].timeUs, 2250000);
    // The count takes in the tempo events of every track, two from the conductor and one from
    // other.
    EXPECT_EQ(song.tempoEvents, 3);
    std::vector<int64_t> times;
    for (const auto& e : song.events) times.push_back(e.timeUs);
    // 0; 480 = 1 s; 1200 = 2 s + 240 x 0.25 / 480 s; 1440 = 2.25 s; 1680 = 2.25 + 0.5 s; 2160 = 3.75 s.
    EXPECT_EQ(times, (std::vector<int64_t>{0, 1000000, 2125000, 2250000, 2750000, 3750000}));
    // The text at tick 2160 is kept in texts, not events, so events has six entries: three notes,
    // each on and off.
    EXPECT_EQ(song.texts.at(0).timeUs, 3750000);
    // Past the last map entry, TickToUs goes on at that entry's tempo, here 1000000 us a quarter
    // counted from tick 1440 at 2.25 s.
    EXPECT_EQ(song.TickToUs(100000), 2250000 + int64_t(100000 - 1440) * 1000000 / 480);
}

TEST(MidiFile, WithoutTempoEventsPlaysAt120Bpm) {
    Track t;
    t.Note(0, 100, 0, 60).Note(384, 10, 0, 60);
    const MidiSong song = Read(Smf(0, 192, {t}));
    ASSERT_EQ(song.tempoMap.size(), 1u);
    EXPECT_EQ(song.tempoMap[0].usPerQuarter, 500000u);
    // events[2] is the second note on, at tick 384. That is two quarters at 192 ticks each, and at
    // the default 500000 us a quarter it falls at 1000000 us.
    EXPECT_EQ(song.events[2].timeUs, 1000000);
}

TEST(MidiFile, RunningStatusSysexAndOneByteMessages) {
    // Running status through a meta event and a system exclusive message
    // (lenient, as players are), one-byte messages under running status.
    std::string body;
    body += Vlq(0) + "\x90\x3C\x64";
    body += Vlq(10) + std::string("\x3E\x64", 2);  // running note on
    body += Vlq(0) + std::string("\xFF\x01\x03" "abc", 6);
    body += Vlq(5) + std::string("\x3C\x00", 2);  // running, after a meta event
    body += Vlq(0) + std::string("\xF0\x05\x7E\x7F\x09\x01\xF7", 7);
    body += Vlq(0) + std::string("\x3E\x00", 2);  // running, after sysex
    // A program change takes a single data byte, so the lone 0x06 under running status is a second
    // program change, and data2 stays 0.
    body += Vlq(1) + std::string("\xC2\x05", 2) + Vlq(1) + std::string("\x06", 1);  // program change twice
    body += Vlq(1) + std::string("\xD3\x40", 2) + Vlq(0) + std::string("\x41", 1);  // channel pressure twice
    // The deltas add up to 0+10+0+5+0+0+1+1+1+0+2 = 20, the tick that sysex[1] must report.
    body += Vlq(2) + std::string("\xF7\x02\xF3\x01", 4);                           // an escape
    body += Vlq(0) + std::string("\xFF\x2F\x00", 3);
    // The header gives a length of 6, format 0, one track and 96 ticks a quarter. The track length
    // is taken from body, so the chunk ends exactly at the end of the file.
    const std::string file = "MThd" + Be32(6) + Be16(0) + Be16(1) + Be16(96) + "MTrk" + Be32(uint32_t(body.size())) + body;
    const MidiSong song = Read(file);
    std::vector<std::string> events;
    for (const auto& e : song.events)
        events.push_back(std::to_string(e.tick) + ":" + std::to_string(e.status) + "," + std::to_string(e.data1) + "," + std::to_string(e.data2));
    EXPECT_EQ(events, (std::vector<std::string>{"0:144,60,100", "10:144,62,100", "15:144,60,0", "15:144,62,0", "16:194,5,0",
                                                "17:194,6,0", "18:211,64,0", "18:211,65,0"}));
    ASSERT_EQ(song.sysex.size(), 2u);
    // The stored bytes start after the length byte and keep the closing F7.
    EXPECT_EQ(song.sysex[0].bytes, std::string("\x7E\x7F\x09\x01\xF7", 5));
    EXPECT_FALSE(song.sysex[0].escape);
    EXPECT_TRUE(song.sysex[1].escape);
    EXPECT_EQ(song.sysex[1].tick, 20u);
    EXPECT_TRUE(song.events[2].IsNoteOff());
    EXPECT_TRUE(song.events[0].IsNoteOn());
    EXPECT_TRUE(song.warnings.empty());
}

TEST(MidiFile, SmpteDivisionsGiveFixedTicks) {
    struct Case {
        int fps, ticks;
        uint64_t tick;
        int64_t us;
    } cases[] = {{24, 40, 960, 1000000}, {25, 40, 1000, 1000000}, {30, 80, 2400, 1000000}, {29, 100, 3000, 1001000}};
    for (const Case& c : cases) {
        Track t;
        t.Tempo(0, 250000).Note(c.tick, 1, 0, 60);  // the tempo does not count
        // The high byte holds the negated frame rate and the low byte the ticks a frame. For 24
        // fps and 40 ticks, uint8_t(-24) is 0xE8, so the division is 0xE828. 24 x 40 = 960 ticks
        // then make 1 s.
        const uint16_t division = uint16_t((uint8_t(-c.fps) << 8) | c.ticks);
        const MidiSong song = Read(Smf(0, division, {t}));
        EXPECT_EQ(song.framesPerSecond, c.fps);
        EXPECT_EQ(song.ticksPerFrame, c.ticks);
        EXPECT_EQ(song.ticksPerQuarter, 0);
        ASSERT_FALSE(song.events.empty());
        // In the 29 case, 3000 ticks are 30 frames of 100 ticks, and the expected 1001000 us puts
        // them at 30000/1001 frames a second.
        EXPECT_EQ(song.events[0].timeUs, c.us) << c.fps;
    }
}

TEST(MidiFile, RiffWrappedFileIsRead) {
    Track t;
    t.Note(0, 96, 0, 60);
    const std::string smf = Smf(0, 96, {t});
    // The RIFF size counts "RMID" (4 bytes), the INFO chunk header and body (8 + 6), and the data
    // chunk header and body (8 + smf.size()).
    const std::string riff = "RIFF" + Le32(uint32_t(4 + 8 + 6 + 8 + smf.size())) + "RMID" + "INFO" + Le32(6) + "abcdef" +
                             "data" + Le32(uint32_t(smf.size())) + smf;
    EXPECT_EQ(Read(riff).events.size(), 2u);
    EXPECT_EQ(ReadError("RIFF" + Le32(12) + "RMID" + "INFO" + Le32(0)), "a RIFF file without MIDI data");
    // A last chunk of odd length without its pad byte, and one longer than the file.
    EXPECT_EQ(ReadError("RIFF" + Le32(100) + "RMID" + "INFO" + Le32(3) + "abc"), "a RIFF file without MIDI data");
    EXPECT_EQ(ReadError("RIFF" + Le32(100) + "RMID" + "INFO" + Le32(1000) + "abc"), "a RIFF file without MIDI data");
}

TEST(MidiFile, RefusesWhatItCannotPlay) {
    Track t;
    t.Note(0, 96, 0, 60);
    const std::string track = t.Chunk();
    auto header = [](int format, int tracks, uint16_t division) {
        // header writes a 14-byte MThd with the announced length 6 and whatever format, track
        // count and division a case needs.
        return "MThd" + Be32(6) + Be16(uint16_t(format)) + Be16(uint16_t(tracks)) + Be16(division);
    };
    struct Case {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"", "not a MIDI file"},
        {"MThd", "not a MIDI file"},
        {"MT0d" + Be32(6) + Be16(0) + Be16(1) + Be16(96) + track, "not a MIDI file"},
        {"MThd" + Be32(5) + Be16(0) + Be16(1) + Be16(96) + track, "not a MIDI file"},
        {header(2, 1, 96) + track, "format 2"},
        {header(7, 1, 96) + track, "unknown format 7"},
        {header(0, 1, 0) + track, "time division of 0"},
        {header(0, 1, 0xE500 | 40) + track, "unknown SMPTE"},  // 27 frames a second
        {header(0, 1, 0xE700) + track, "unknown SMPTE"},       // no ticks a frame
        {header(0, 1, 96), "without tracks"},
        {header(0, 1, 96) + "mTrk" + track.substr(4), "without tracks"},
    };
    // A case passes when its fragment appears anywhere in the error. On failure both the actual
    // error and the wanted fragment are printed.
    for (const Case& c : cases) EXPECT_NE(ReadError(c.bytes).find(c.error), std::string::npos) << ReadError(c.bytes) << " / " << c.error;
}

// Damage after the header: the song keeps what comes before it.
TEST(MidiFile, DamagedTracksAreReadUpToTheDamage) {
    Track good;
    good.Note(0, 96, 0, 60).Note(96, 96, 0, 62);
    // The good track holds four events (two notes, on and off). Dropping the first 8 bytes removes
    // the chunk header, so the file lambda can write any length it likes.
    const std::string body = good.Chunk(false).substr(8);  // the events, without end of track
    // The length is a separate argument, so a case can announce a chunk length that disagrees with
    // the bytes that follow.
    auto file = [](const std::string& trackBody, uint32_t length, int tracks = 1) {
        return "MThd" + Be32(6) + Be16(0) + Be16(uint16_t(tracks)) + Be16(96) + "MTrk" + Be32(length) + trackBody;
    };
    struct Case {
        const char* name;
        std::string bytes;
        size_t events;
        const char* warning;
    } cases[] = {
        {"CutInsideAMessage", file(body.substr(0, body.size() - 1), uint32_t(body.size() - 1)), 3, "cut short inside a channel message"},
        {"CutInsideATime", file(body + "\x81", uint32_t(body.size() + 1)), 4, "cut short inside an event's time"},
        {"CutInsideAMeta", file(body + std::string("\x00\xFF\x05\x09" "ab", 6), uint32_t(body.size() + 6)), 4, "inside a meta event"},
        {"CutInsideSysex", file(body + std::string("\x00\xF0\x09\x01", 4), uint32_t(body.size() + 4)), 4, "system exclusive"},
        {"LengthPastTheEnd", file(body, 0x0100003B), 4, "runs past the end of the file"},
        {"DataWithoutStatus", file(std::string("\x00\x3C\x40", 3) + body, uint32_t(body.size() + 3)), 0, "without a status"},
        {"SystemCommonInAFile", file(body.substr(0, 8) + std::string("\x00\xF4\x01", 3) + body.substr(8), uint32_t(body.size() + 3)), 2, "0xF4"},
        {"StatusForData", file(std::string("\x00\x90\x3C\x90", 4) + body, uint32_t(body.size() + 4)), 0, "status byte for data"},
        {"FewerTracksThanAnnounced", file(body, uint32_t(body.size()), 3), 4, "announces 3 tracks, the file holds 1"},
        {"UnknownChunkSkipped", file(body, uint32_t(body.size())) + "XFIH" + Be32(2) + "zz", 4, "no tracks, skipped: 1"},
    };
    for (const Case& c : cases) {
        const MidiSong song = Read(c.bytes);
        EXPECT_EQ(song.events.size(), c.events) << c.name;
        bool warned = false;
        // Any one warning may carry the fragment, since a damaged file can give more than one.
        for (const std::string& w : song.warnings) warned = warned || w.find(c.warning) != std::string::npos;
        EXPECT_TRUE(warned) << c.name << ": " << (song.warnings.empty() ? "no warning" : song.warnings[0]);
    }
}

TEST(MidiFile, LengthRunsToTheLastEndOfTrack) {
    Track t;
    t.Note(0, 96, 0, 60).Meta(960, 0x7F, "x");
    std::string file = Smf(0, 96, {t});
    // End of track 96 ticks after the last event.
    file[file.size() - 4] = char(96);
    const MidiSong song = Read(file);
    EXPECT_EQ(song.lastEventUs, 5000000);
    EXPECT_EQ(song.lengthUs, 5500000);
}

// The damaged files of the midifile library, and every MIDI file of the
// suite read with the last event at the time its SOURCES.md gives.
TEST(MidiSuite, DamagedFilesAreRefusedOrReadAsFarAsTheyGo) {
    const fs::path dir = kKaraokeSuite / "midifile";
    // These files live outside the tree, so the test is skipped rather than failed when they are
    // missing.
    if (!fs::exists(dir)) GTEST_SKIP() << dir << " is absent";
    struct Case {
        const char* file;
        bool read;
        const char* message;  // the error, or a warning
    } cases[] = {
        {"MIDIBadHeaderChunk.mid", false, "not a MIDI file"},
        {"MIDIBadHeaderTracksNum.mid", true, "announces 2 tracks, the file holds 1"},
        {"MIDIBadTrackHdr.mid", false, "without tracks"},
        {"MIDIBadTrackLength.mid", true, "runs past the end of the file"},
    };
    for (const Case& c : cases) {
        MidiSong song;
        std::string error;
        const bool read = kinds::ReadMidiFile((dir / c.file).c_str(), song, error);
        EXPECT_EQ(read, c.read) << c.file << ": " << error;
        // The error and the warnings are joined into one string, so a single substring check
        // covers both refused files and files read with a warning.
        std::string all = error;
        for (const std::string& w : song.warnings) all += "; " + w;
        EXPECT_NE(all.find(c.message), std::string::npos) << c.file << ": " << all;
        // A file read despite damage must still have yielded some events before the damage.
        if (read) {
            EXPECT_GT(song.events.size(), 0u) << c.file;
        }
    }
}

TEST(MidiSuite, LastEventsAndTempoMapsAsTheSuiteGivesThem) {
    if (!fs::exists(kKaraokeSuite)) GTEST_SKIP() << kKaraokeSuite << " is absent";
    struct Case {
        const char* file;
        int tracks;
        int tempoEvents;
        double lastEventS;  // to 10 ms
    } cases[] = {
        {"test-midi-files/test-karaoke-kar.mid", 3, 1, 10.60},
        {"midifile/MIDIOkFormat1-lyrics.mid", 1, 0, -1},
        {"midifile-ts/song.mid", 18, 2, -1},
        {"utaformatix3/standard.mid", 2, 1, 4.00},
        {"utaformatix3/generated-standard.mid", 2, 1, 4.00},
        {"dmidiplayer/Negra_Sombra.kar", 8, 6, 255.99},
        {"dmidiplayer/twinkle.kar", 6, 1, 49.94},
        {"dmidiplayer/Schubert_Standchen.mid", 4, 72, 214.67},
        {"dmidiplayer/lindaamiga.mid", 5, 42, 104.07},
        {"dmidiplayer/schubert_avemaria.mid", 5, 1, 368.57},
    };
    for (const Case& c : cases) {
        MidiSong song;
        std::string error;
        ASSERT_TRUE(kinds::ReadMidiFile((kKaraokeSuite / c.file).c_str(), song, error)) << c.file << ": " << error;
        EXPECT_EQ(song.tracks, c.tracks) << c.file;
        EXPECT_EQ(song.tempoEvents, c.tempoEvents) << c.file;
        // A negative lastEventS means the case checks only the counts and skips the time.
        if (c.lastEventS >= 0) {
            // The 0.0051 s tolerance lets a time stated to 10 ms match despite rounding.
            EXPECT_NEAR(song.lastEventUs / 1e6, c.lastEventS, 0.0051) << c.file;
        }
        // The message after << is evaluated only when the check fails, and that happens only when
        // warnings is non-empty, so warnings[0] exists whenever it is read.
        EXPECT_TRUE(song.warnings.empty()) << c.file << ": " << song.warnings[0];
    }
    // song.mid: 237 notes.
    MidiSong song;
    std::string error;
    ASSERT_TRUE(kinds::ReadMidiFile((kKaraokeSuite / "midifile-ts/song.mid").c_str(), song, error));
    // Only note on events are counted, so the note offs stored as 0x90 with velocity 0 are left
    // out because IsNoteOn rejects them.
    EXPECT_EQ(std::count_if(song.events.begin(), song.events.end(), [](const auto& e) { return e.IsNoteOn(); }), 237);
}
