// The lyrics of a MIDI karaoke file, in the usual conventions of .kar files
// (Soft Karaoke) and of lyric events:
// - Which events: lyric events (meta 0x05) when the file has any; else text
//   events (0x01) when the file has KAR headers ("@K", "@T", ...) or the
//   caller knows it for a .kar file. Of those, the events of the one track
//   that holds most of them: other tracks' texts are notes of the sequencer
//   ("Hello karaoke", section markers), not words to sing.
// - Headers: events starting with '@' in text events of any track or among
//   the lyrics: "@T" title lines (the first is the title, the second the
//   artist), "@I" information, "@K" file kind, "@V" version, "@L" language.
// - Marks: '\' before a syllable starts a new page, '/' or a line break
//   before it a new line; after it, '/' or a line break ends the line and
//   '\' the page. Spaces before or after a syllable end a word.
// - Times: a syllable starts at its event and lasts to the end of the last
//   melody note that starts before the next syllable (the melody channel is
//   picked by MelodyChannel.h); without a melody, to the next syllable but at
//   most twice the usual time between syllables, so that pauses stay pauses.
// - Text: the encoding of the lyrics and headers together is guessed
//   (TextEncoding.h) and everything is converted to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kinds/MidiFile.h"
#include "kinds/TextEncoding.h"
#include "songs/ImportedSong.h"

namespace kinds {

struct KarSyllable {
    std::string text;     // UTF-8, without the marks and spaces around it
    int64_t startUs = 0;  // song time at the file's tempo
    int64_t endUs = 0;
    bool spaceBefore = false;  // a word ends before this syllable
};

struct KarLine {
    bool newPage = false;  // the line begins a page ('\')
    std::vector<KarSyllable> syllables;
};

struct KarLyrics {
    std::string title;   // UTF-8: the first "@T" line
    std::string artist;  // UTF-8: the second "@T" line
    std::vector<std::string> titleLines;  // every "@T" line
    std::vector<std::string> info;        // "@I" lines
    std::string kind, version, language;  // "@K", "@V", "@L"
    TextEncoding encoding = TextEncoding::ascii;
    int track = -1;          // the track the lyrics come from; -1 without lyrics
    int eventType = 0;       // 0x05 (lyric) or 0x01 (text)
    int melodyChannel = -1;  // 0..15, or -1 when no channel follows the lyrics
    std::vector<KarLine> lines;
    std::vector<std::string> warnings;  // ASCII
};

KarLyrics ReadKarLyrics(const MidiSong& song, bool textIsLyrics);

// The lyrics as an imported song for the GAS builder: one source line per
// line, one piece per syllable, times in milliseconds. Page marks cannot be
// carried: the builder makes its own at pauses.
songs::ImportedSong KarToImportedSong(const KarLyrics& lyrics);

}  // namespace kinds
