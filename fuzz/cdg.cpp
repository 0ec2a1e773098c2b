// The CD+G decoder on a packet stream, fed in two pieces (the first ending
// inside a packet) and played to its middle, then to its end, then sought
// back: the picture after the seek must be the one of playing through,
// whichever snapshot the seek started from.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kinds/CdgDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few hundred packets reach every instruction and several snapshots;
    // longer streams only repeat them.
    size = std::min<size_t>(size, 24 * 300);
    kinds::CdgDecoder d;
    const size_t half = size / 2;
    d.Append(data, half);
    const int64_t middle = int64_t(size / 24) * 1000 / 300 / 2 + 7;
    d.RenderTo(middle);
    d.Append(data + half, size - half);
    d.RenderTo(middle);
    const std::vector<uint8_t> atMiddle = d.ShownIndices();
    d.RenderTo(d.DurationMs());
    // The colours (the picture in RGB is a lookup of these, per pixel, and
    // would take most of the run).
    for (int i = 0; i < 16; ++i) (void)d.Colour(i);
    d.RenderTo(middle);
    if (d.ShownIndices() != atMiddle) std::abort();
    return 0;
}
