// The melody a package keeps for scoring the singer's pitch.
//
// The importer writes it beside the package, as ZZ_nnnn.melody: a package
// stays exactly its two parts (8 + L1 + L2 bytes), which is what readers of
// packages elsewhere check. Bytes after the two parts are ignored by the
// player's split, the song book, mpktool and every older player
// (MpkPackage.h), so a melody found there is read too. Either way it is:
//
//   "SOBREL-X"                       8 bytes: what follows are our extras
//   then chunks, one after another:
//     name                           4 ASCII bytes
//     length                         unsigned 32-bit, little-endian
//     body                           length bytes
//
// The chunk "NOTE" is the melody: 12 bytes a note, its start and end in
// player milliseconds and its MIDI note number (signed 32-bit
// little-endian each), in order of start. A reader passes over chunks it
// does not know, so later extras leave this one readable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "songs/ImportedSong.h"

namespace songs {

constexpr char kExtrasMark[] = "SOBREL-X";
constexpr size_t kExtrasMarkSize = 8;
// A package's extras are read up to this size; a melody of 12-byte notes
// is far smaller.
constexpr size_t kMaxExtras = 8u << 20;

enum class MelodyState {
    none,     // no melody: an old package, an LRC song, bytes after the parts that are not our extras
    ok,       // the notes were read
    damaged,  // extras that do not hold together; error says where
};

// The extras holding the melody; empty for no notes (nothing to add).
std::string EncodeMelody(const std::vector<MelodyNote>& notes);

// The melody among a package's extras (the bytes after its two parts).
MelodyState DecodeMelody(std::string_view extras, std::vector<MelodyNote>& notes, std::string& error);

// ZZ_nnnn.melody beside ZZ_nnnn.mpk (CP949 paths).
std::string MelodyFileOf(const std::string& cp949Package);

// The melody of the package at the CP949 path: its .melody file, else the
// extras after its parts. A package that cannot be read or is cut short has
// none: what is wrong with it is told when it is played or listed.
MelodyState ReadPackageMelody(const char* cp949Package, std::vector<MelodyNote>& notes, std::string& error);

}  // namespace songs
