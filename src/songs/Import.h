// Importing a song from an UltraStar .txt or an .lrc file (and its audio)
// into a package ZZ_nnnn.mpk of a song folder. A package appears whole or
// not at all: it is written under a name of its own and takes its final name
// only when complete.
//
// Imports into one folder may run at once (several mpktool processes): each
// takes the folder's lock while it looks for an earlier import of its source
// and while it chooses its number and writes its package, and a number is
// claimed by creating the package's name exclusively, so no package is ever
// written over another. Part files that killed imports left in the folder
// are removed at the next import there.
//
// A source already imported into the folder is recognised by its digest:
// SHA-256 over the lyrics file's bytes and the audio file's bytes, kept in
// the package's GAS header line kSourceLine (GasBuild.h) as kSourceMark and the digest's
// first 40 hexadecimal digits. That line is one the player never shows, so
// every reader of packages, old ones included, reads such a package as
// before. An UltraStar song's melody (its notes' pitches) goes with the
// package too, after its two parts, where no reader looks (Melody.h).
#pragma once

#include <string>
#include <vector>

namespace songs {

constexpr const char* kSourceMark = "sobrel-source ";
constexpr size_t kSourceDigits = 40;

struct ImportOptions {
    std::string folder;  // CP949: where the package goes (created if missing)
    int start = 1;       // the first number to try
    std::string audio;   // CP949: the audio file to use instead of the source's own
    bool again = false;  // import even a source the folder already holds
};

struct ImportResult {
    bool ok = false;
    bool skipped = false;  // ok: the folder already holds this source, in package
    std::string error;    // ASCII and CP949
    std::string package;  // CP949 path of the package written (or found, when skipped); for a song
                          // of another kind, its own file
    std::string kind;     // "" for a package, else the song-kind table's id ("cdg", "video", "midi")
    std::string number;   // four digits
    std::string title;    // CP949
    std::string artist;   // CP949
    int lines = 0;
    int syllables = 0;
    int notes = 0;  // of the melody kept with the package (Melody.h)
    std::vector<std::string> warnings;
};

// The first number from start up to 9999 that no ZZ_nnnn file (.mpk, .mp3,
// .gas, a song of another kind, its audio or its .title, in any letter
// case) of the folder takes; -1 when none is free.
int FirstFreeNumber(const std::string& folder, int start);

// Audio extensions an LRC file's audio may have beside it, in the order tried.
extern const char* const kAudioExtensions[];

// An UltraStar .txt or an .lrc file becomes a package. A song of another
// kind (kinds/SongKind.h: a .cdg with its audio, an MP3+G zip, a video, a
// .kar or .mid) is copied as it is under the number: ZZ_nnnn.<its
// extension>, the audio beside a .cdg as ZZ_nnnn.<the audio's>, and
// ZZ_nnnn.title (UTF-8 lines: title, artist, kSourceMark and the digest of
// the song's files) that the console, the book and the finder read.
ImportResult ImportSource(const std::string& source, const ImportOptions& options);

// The songs a folder given to the importer holds: its UltraStar, LRC and
// other-kind files (CP949 paths, by name), the audio beside them left out.
std::vector<std::string> ImportableFiles(const std::string& folder);

// The source digest kept in the package at the CP949 path (header line
// kSourceLine); empty when it keeps none or cannot be read.
std::string PackageSourceDigest(const std::string& package);

}  // namespace songs
