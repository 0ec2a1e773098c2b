// Picking the melody channel of a MIDI karaoke song from its lyrics' times.
#include "kinds/MelodyChannel.h"
#include "kinds_fixture.h"

using namespace kinds_test;

namespace {

kinds::MidiSong Read(const std::string& bytes) {
    kinds::MidiSong song;
    std::string error;
    EXPECT_TRUE(kinds::ReadMidi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error)) << error;
    return song;
}

// Syllables on a tune of quarters and eighths (480 ticks a quarter at 120
// bpm: 1 ms is 0.96 ticks).
const std::vector<int> kSyllables = {0, 480, 720, 960, 1920, 2400, 2640, 2880, 3840, 4320, 4800, 5280};

// A band: the tune (with two notes more under held syllables) on
// `melodyChannel`, chords on every eighth, a bass on every beat, drums on
// every eighth; each channel on its own track.
std::string Band(int melodyChannel) {
    Track melody, chords, bass, drums;
    for (size_t i = 0; i < kSyllables.size(); ++i) {
        const int next = i + 1 < kSyllables.size() ? kSyllables[i + 1] : kSyllables[i] + 480;
        melody.Note(uint64_t(kSyllables[i]), uint64_t(next - kSyllables[i] - 10), melodyChannel, 60 + int(i % 5));
    }
    melody.Note(1440, 200, melodyChannel, 64).Note(3360, 200, melodyChannel, 65);
    for (int t = 0; t < 5760; t += 240) {
        for (int key : {48, 52, 55}) chords.Note(uint64_t(t), 200, 1, key);
        drums.Note(uint64_t(t), 50, 9, 42);
    }
    for (int t = 0; t < 5760; t += 480) bass.Note(uint64_t(t), 400, 2, 36);
    return Smf(1, 480, {melody, chords, bass, drums});
}

std::vector<int64_t> Times(int64_t shiftUs = 0) {
    std::vector<int64_t> out;
    for (int tick : kSyllables) out.push_back(int64_t(tick) * 500000 / 480 + shiftUs);
    return out;
}

}  // namespace

TEST(MelodyChannel, IsTheChannelPlayingTheTuneNotTheOnesPlayingEveryBeat) {
    for (int channel : {0, 3, 15}) EXPECT_EQ(kinds::PickMelodyChannel(Read(Band(channel)), Times()), channel);
    // Lyrics written a little before or after their notes.
    EXPECT_EQ(kinds::PickMelodyChannel(Read(Band(4)), Times(-30000)), 4);
    EXPECT_EQ(kinds::PickMelodyChannel(Read(Band(4)), Times(35000)), 4);
    // Too far from any note.
    EXPECT_EQ(kinds::PickMelodyChannel(Read(Band(4)), Times(60000)), -1);
    EXPECT_EQ(kinds::PickMelodyChannel(Read(Band(4)), {}), -1);
}

TEST(MelodyChannel, DrumsAreNeverTheMelody) {
    Track drums;
    for (int tick : kSyllables) drums.Note(uint64_t(tick), 100, 9, 38);
    EXPECT_EQ(kinds::PickMelodyChannel(Read(Smf(0, 480, {drums})), Times()), -1);
}

TEST(MelodyChannel, NotesEndAtTheirOwnNoteOff) {
    Track t;
    // Two overlapping notes of one key end first in, first out; one never
    // ended lasts to the end of the song; another channel is not counted.
    t.Add(0, {char(0x90), 60, 100}).Add(96, {char(0x90), 60, 90}).Add(192, {char(0x80), 60, 0});
    t.Add(288, {char(0x90), 60, 0}).Add(300, {char(0x90), 62, 80}).Add(300, {char(0x91), 64, 80});
    t.Add(480, {char(0x81), 64, 0}).Meta(960, 0x01, "end");
    const auto notes = kinds::ChannelNotes(Read(Smf(0, 96, {t})), 0);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].startUs, 0);
    EXPECT_EQ(notes[0].endUs, 1000000);
    EXPECT_EQ(notes[0].velocity, 100);
    EXPECT_EQ(notes[1].startUs, 500000);
    EXPECT_EQ(notes[1].endUs, 1500000);
    EXPECT_EQ(notes[2].key, 62);
    EXPECT_EQ(notes[2].endUs, 5000000);
}
