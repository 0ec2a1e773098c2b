// LRC lyrics (.lrc): line times, and word times in the enhanced form, read
// into an ImportedSong.
//
// Read: [ti:], [ar:], [offset:] (a time is its tag minus the offset, so a
// positive offset shows the lyrics sooner), one or several [mm:ss.xx] tags
// before a line (the line is sung at each), fractions of any number of
// digits, seconds past 59 (02:83.375 is 203.375 s, as FFmpeg reads it), and
// word times, enhanced <mm:ss.xx> or [mm:ss.xx] inside the line (the
// foobar2000 form): each timed word is one piece,
// ending where the next word starts, at a time tag after the last word, or
// where the next line starts. A line without word times is shared out:
// each syllable (a Hangul syllable, or a word of other letters) gets an
// equal part of the time up to the next line's tag; the last line lasts until
// the audio ends, at most 5 s. A timed line without text is a rest.
// A line whose time tag cannot be read, and a line of text without any, is
// left out with a warning that counts them.
// The text is UTF-16 when it begins with a byte order mark, UTF-8 when it is
// well-formed UTF-8, else CP949 (the usual form of Korean lyric files) when
// it reads as CP949, else CP1252.
#pragma once

#include <cstdint>
#include <string>

#include "songs/ImportedSong.h"

namespace songs {

constexpr int64_t kLrcLastLineMs = 5000;

// audioMs: the length of the audio, or a negative value when unknown.
bool ParseLrc(const std::string& bytes, int64_t audioMs, ImportedSong& song, std::string& error);

}  // namespace songs
