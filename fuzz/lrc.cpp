// The LRC lyrics importer's parser, with and without a known audio length.
#include <string>

#include "songs/Lrc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int64_t audioMs : {int64_t(0), int64_t(180000)}) {
        songs::ImportedSong song;
        std::string error;
        songs::ParseLrc(bytes, audioMs, song, error);
    }
    return 0;
}
