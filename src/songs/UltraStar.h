// UltraStar song files (.txt): header tags and notes, read into an
// ImportedSong.
//
// Read: #TITLE, #ARTIST, #MP3 and #AUDIO (the audio file; #AUDIO wins), #BPM
// and #GAP (decimal comma or point), #RELATIVE:YES, #ENCODING (any name
// iconv knows: UTF8, CP1252, CP865, ...); without #ENCODING, or with one
// iconv does not know (with a warning), the text is UTF-8 when it is
// well-formed UTF-8 (with or without byte order mark), else CP1252. A file
// that begins with a UTF-16 byte order mark (either order) is UTF-16. Notes
// ": * F R G" (start beat, length, pitch, text; "*" and "G" are golden),
// line breaks "- beat [beat]" (a bare "-" is taken where the note before it
// ends, with a warning), "E" ends the song. In a duet the first singer's part
// (P1, and parts sung by both) is taken, with a warning. Beat b is at
// GAP + b * 60000 / (BPM * 4) ms, rounded to the nearest millisecond. A note
// whose text is "~" holds the syllable before it, which is coloured until
// that note ends. The pitches of the sung notes (":" and "*"; "~" notes
// too, which hold a syllable on to another pitch) are kept as the song's
// melody, pitch p as MIDI note 60 + p; freestyle and rap notes have none.
#pragma once

#include <string>

#include "songs/ImportedSong.h"

namespace songs {

// false with error set (ASCII, naming the line) when the file cannot be read
// as a song: no BPM or BPM not above 0, a note line cut short, no notes.
bool ParseUltraStar(const std::string& bytes, ImportedSong& song, std::string& error);

}  // namespace songs
