// Turns an imported song into a GAS 1.1 file that the console shows as it
// shows its own songs: the header lines, the lyric lines wrapped to the lyric
// area in the lyric font, page marks, and a timing table in player
// milliseconds (offset 0, scale 1).
//
// Layout rules:
// - A source line becomes one or more GAS lines. A GAS line holds at most 62
//   text bytes (one is kept for a page mark) and at most 62 syllables, and is
//   at most 425 pixels wide in the lyric font, so that after centring every
//   syllable starts at x >= 1 (an entry at x = 0 would read as the end of its
//   line). Lines are broken at a space or between two two-byte characters,
//   never inside one; a word wider than the area is broken between its
//   syllables, and a single run wider than the area is cut between
//   characters (both with a warning).
// - A page mark ends a line when the singer then pauses for at least
//   kPagePauseMs (the area clears and the next page shows 3 s before the
//   singing goes on), and after a line whose syllables all start left of the
//   point where the timeline draws the next line (the next line would
//   otherwise never be drawn before it is sung).
// - Every GAS syllable gets a timing entry at its end; where singing starts
//   after a pause (and before the first syllable) a rest entry stands at the
//   syllable's start. A source piece that the lyric font splits into several
//   syllables (several Hangul characters in one note) shares its time out
//   equally among them.
// - Times never go backwards: a piece that starts before the one before it
//   has ended cuts that one short (or, when it starts even earlier, is moved
//   to start where that one ends); negative times become 0; every syllable
//   lasts at least 1 ms. Each repair is reported in the warnings.
#pragma once

#include <string>
#include <vector>

#include "songs/ImportedSong.h"

namespace songs {

constexpr int kPagePauseMs = 6000;
// The header line, one the console never shows, that carries what the
// importer keeps about the song's source (Import.h).
constexpr int kSourceLine = 8;

struct GasBuildResult {
    bool ok = false;
    std::string error;    // why no GAS could be made (ASCII)
    std::string gas;      // the GAS 1.1 file
    std::string title;    // CP949, as in the header
    std::string artist;   // CP949
    int lines = 0;        // lyric lines, after wrapping
    int syllables = 0;    // syllables, each with one timing entry
    std::vector<std::string> warnings;  // ASCII and CP949
};

// number: the four digits written into header line 0; sourceLine: the text
// of header line kSourceLine (at most 63 bytes).
GasBuildResult BuildGas(const ImportedSong& song, const std::string& number, const std::string& sourceLine = "");

}  // namespace songs
