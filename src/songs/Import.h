// Importing a song from an UltraStar .txt or an .lrc file (and its audio)
// into a package ZZ_nnnn.mpk of a song folder. A package appears whole or
// not at all: it is written under a name of its own and takes its final name
// only when complete.
#pragma once

#include <string>
#include <vector>

namespace songs {

struct ImportOptions {
    std::string folder;  // CP949: where the package goes (created if missing)
    int start = 1;       // the first number to try
    std::string audio;   // CP949: the audio file to use instead of the source's own
};

struct ImportResult {
    bool ok = false;
    std::string error;    // ASCII and CP949
    std::string package;  // CP949 path of the package written
    std::string number;   // four digits
    std::string title;    // CP949
    std::string artist;   // CP949
    int lines = 0;
    int syllables = 0;
    std::vector<std::string> warnings;
};

// The first number from start up to 9999 that no ZZ_nnnn file (.mpk, .mp3 or
// .gas, in any letter case) of the folder takes; -1 when none is free.
int FirstFreeNumber(const std::string& folder, int start);

// Audio extensions an LRC file's audio may have beside it, in the order tried.
extern const char* const kAudioExtensions[];

ImportResult ImportSource(const std::string& source, const ImportOptions& options);

}  // namespace songs
