// The MPEG audio input as the engine feeds it: opened, read in the engine's
// chunks to its end, rewound and read again.
#include <vector>

#include "audio/Mpg123Input.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xaudio::Mpg123Input input;
    if (input.Open(fuzz::WriteInput(data, size, "input.mp3").c_str()) != 0) return 0;
    std::vector<int16_t> chunk(2048 * 2);
    long frames = 0, got;
    // At most a minute of sound per input.
    while (frames < 60 * 48000 && (got = input.Read(chunk.data(), 2048)) > 0) frames += got;
    if (input.Rewind() == 0) input.Read(chunk.data(), 2048);
    return 0;
}
