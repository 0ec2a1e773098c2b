// What an importer reads out of a lyrics source before it becomes GAS: the
// timed pieces of text as the source spells them, grouped into the source's
// lines. The GAS builder (GasBuild.h) lays them out for the lyric area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songs {

// One timed piece of text: an UltraStar note or an LRC word (or a whole LRC
// line, which the builder shares out among its syllables).
struct SungPiece {
    std::string text;        // UTF-8, without the spaces around it
    int64_t startMs = 0;     // player milliseconds
    int64_t endMs = 0;
    bool golden = false;     // drawn highlighted
    bool spaceBefore = false;  // a word ends before this piece
};

struct SourceLine {
    std::vector<SungPiece> pieces;
};

// One note of the melody the source sings (UltraStar's notes carry their
// pitch): what the singer's pitch is scored against.
struct MelodyNote {
    int32_t startMs = 0;  // player milliseconds
    int32_t endMs = 0;
    int32_t midi = 0;     // MIDI note number, 60 the middle C
};

struct ImportedSong {
    std::string title;   // UTF-8
    std::string artist;  // UTF-8
    std::string audio;   // the audio file as the source names it (UTF-8, may be relative)
    std::vector<SourceLine> lines;
    std::vector<MelodyNote> melody;  // in order of start; empty when the source has no pitches (LRC)
    std::vector<std::string> warnings;  // ASCII and CP949 text
};

}  // namespace songs
