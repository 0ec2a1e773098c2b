// The CD+G decoder on a packet stream: played through to its middle and its
// end, then sought back; the picture after a seek must be the one of
// playing through, whichever snapshot the seek started from.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kinds/CdgDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few hundred packets reach every instruction and several snapshots;
    // longer streams only repeat them.
    size = std::min<size_t>(size, 24 * 400);
    kinds::CdgDecoder d;
    d.Load(std::vector<uint8_t>(data, data + size));
    const int64_t end = d.DurationMs();
    const int64_t middle = end / 2 + 7;
    d.RenderTo(middle);
    const std::vector<uint8_t> atMiddle = d.ShownIndices();
    d.RenderTo(end);
    // The colours (the picture in RGB is a lookup of these, per pixel, and
    // would take most of the run).
    for (int i = 0; i < 16; ++i) (void)d.Colour(i);
    d.RenderTo(middle);
    if (d.ShownIndices() != atMiddle) std::abort();
    // Streamed in two pieces, the first ending inside a packet.
    kinds::CdgDecoder fed;
    const size_t half = size / 2;
    fed.Append(data, half);
    fed.RenderTo(middle);
    fed.Append(data + half, size - half);
    fed.RenderTo(middle);
    if (fed.ShownIndices() != atMiddle) std::abort();
    return 0;
}
