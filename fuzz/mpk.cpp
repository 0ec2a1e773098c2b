// Package splitting: the MP3 and lyrics parts of an MPK file written out,
// and the melody read from what follows them.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "songs/Melody.h"
#include "songs/MpkPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string package = fuzz::WriteInput(data, size, "input.mpk");
    const std::string mp3 = fuzz::ScratchPath("part.mp3"), gas = fuzz::ScratchPath("part.gas");
    SplitMpkParts(package.c_str(), mp3.c_str(), gas.c_str());
    std::vector<songs::MelodyNote> notes;
    std::string error;
    songs::ReadPackageMelody(package.c_str(), notes, error);
    return 0;
}
