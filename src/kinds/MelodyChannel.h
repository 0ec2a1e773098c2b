// The melody of a MIDI karaoke song: the channel whose notes begin where the
// syllables of its lyrics begin, and that channel's notes.
#pragma once

#include <cstdint>
#include <vector>

#include "kinds/MidiFile.h"

namespace kinds {

// How far a note may start from its syllable and still be its note: lyric
// events are usually written on the note's own tick, sometimes a little
// before it.
constexpr int64_t kMelodyToleranceUs = 40000;

// Of the channels other than the drums (channel 10, index 9), the one whose
// note starts and syllable starts agree best: the harmonic mean of the
// share of syllables that land on one of its notes and the share of its
// notes that land on a syllable, so that a channel playing on every beat
// loses to the one that plays the tune. -1 when no channel has notes under
// at least a quarter of the syllables.
int PickMelodyChannel(const MidiSong& song, const std::vector<int64_t>& syllableStartsUs);

struct MidiNote {
    int64_t startUs = 0;
    int64_t endUs = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

// The notes of one channel in order of their starts. A note ends at the
// first note-off of its key after it; one left sounding ends at the song's
// end.
std::vector<MidiNote> ChannelNotes(const MidiSong& song, int channel);

}  // namespace kinds
