// Pictures the singer's screen lays over its background: text with its
// outline, pictures in a corner. Premultiplied, so drawing one is an add and
// a scale per channel.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace screen {

// Pixels 0xAABBGGRR, the colour channels already multiplied by alpha
// (0 = transparent, 255 = opaque), top row first.
struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // The runs of pixels that are not transparent, row by row: row y's runs
    // are spans[rowSpans[y]] up to spans[rowSpans[y + 1]], each a column
    // pair [begin, end). Text is mostly air; drawing walks these only.
    std::vector<uint32_t> rowSpans;
    std::vector<std::pair<int, int>> spans;

    size_t Bytes() const { return pixels.size() * 4 + spans.size() * sizeof(spans[0]) + rowSpans.size() * 4; }
    bool Empty() const { return width <= 0 || height <= 0; }
    // Makes the runs again after the pixels were made or changed.
    void FindSpans();
};

// Lays `sprite` over `out` with its top-left corner at (x, y), touching only
// pixels inside `clip` (surface coordinates). When `alternate` is given (of
// the same size and the same transparency), the columns c with alternate
// columns[c] set take their pixels from it instead: a lyric line half sung.
void DrawSprite(const Sprite& sprite, int x, int y, const RECT& clip, platform::Surface& out,
                const Sprite* alternate = nullptr, const std::vector<uint8_t>* alternateColumns = nullptr);

// A surface's pixels (0x00BBGGRR) as an opaque sprite scaled by a whole
// factor, each pixel a block: crisp for codes that are read by a camera.
Sprite BlockScaled(const platform::Surface& picture, int factor);

}  // namespace screen
