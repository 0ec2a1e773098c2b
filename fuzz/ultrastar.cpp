// The UltraStar song file importer's parser.
#include <string>

#include "songs/UltraStar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    songs::ImportedSong song;
    std::string error;
    songs::ParseUltraStar(std::string(reinterpret_cast<const char*>(data), size), song, error);
    return 0;
}
