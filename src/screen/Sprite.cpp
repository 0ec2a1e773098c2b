/*
 * Lays premultiplied pictures over a 32-bit surface, walking only their non-transparent runs.
 * FindSpans records those runs after pixels are made or changed; DrawSprite clips to the clip
 * rectangle and the surface, then blends run by run. It may swap in an alternate sprite's pixels
 * for flagged columns. BlockScaled makes an opaque block-enlarged sprite and finds its runs.
 */
#include "screen/Sprite.h"

#include <algorithm>

namespace screen {

namespace {

// Premultiplied source-over: the result is src plus dst scaled by 255 - a, with alpha dropped.
// Adding 0x80 and then (v + (v >> 8)) >> 8 divides by 255 with rounding; for dst 200 and a 128:
// 25528 becomes 100, close to 99.6.
inline uint32_t Over(uint32_t src, uint32_t dst) {
    const unsigned a = src >> 24;
    if (a == 255) return src & 0x00FFFFFF;
    if (a == 0) return dst;
    const unsigned na = 255 - a;
    // dst * (255 - a) / 255 per channel, two channels at a time.
    uint32_t rb = (dst & 0x00FF00FF) * na + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    uint32_t g = (dst & 0x0000FF00) * na + 0x00008000;
    g = ((g + ((g >> 8) & 0x0000FF00)) >> 8) & 0x0000FF00;
    return (src & 0x00FFFFFF) + rb + g;
}

}  // namespace

void Sprite::FindSpans() {
    // The extra last entry holds the total run count, so row y's runs are always [rowSpans[y],
    // rowSpans[y + 1]), even for the last row.
    rowSpans.assign(size_t(std::max(height, 0)) + 1, 0);
    spans.clear();
    for (int y = 0; y < height; ++y) {
        rowSpans[y] = uint32_t(spans.size());
        const uint32_t* row = pixels.data() + size_t(y) * width;
        for (int x = 0; x < width;) {
            if ((row[x] >> 24) == 0) {
                ++x;
                continue;
            }
            // For alphas 0,255,255,0,9 the row gets runs {1,3} and {4,5}.
            const int begin = x;
            while (x < width && (row[x] >> 24) != 0) ++x;
            spans.push_back({begin, x});
        }
    }
    rowSpans[height] = uint32_t(spans.size());
}

void DrawSprite(const Sprite& sprite, int x, int y, const RECT& clip, platform::Surface& out,
                const Sprite* alternate, const std::vector<uint8_t>* alternateColumns) {
    if (sprite.Empty()) return;
    RECT box = platform::IntersectRects({x, y, x + sprite.width, y + sprite.height}, clip);
    box = platform::IntersectRects(box, {0, 0, out.width, out.height});
    if (platform::IsRectEmpty(box)) return;
    // The alternate is used only when sizes match and a flag exists for every column; otherwise
    // the sprite draws alone.
    const bool split = alternate && alternateColumns && alternate->width == sprite.width &&
                       alternate->height == sprite.height && int(alternateColumns->size()) >= sprite.width;
    // A sprite whose runs were never found blends every column of the box.
    const bool hasSpans = sprite.rowSpans.size() == size_t(sprite.height) + 1;
    for (int row = box.top; row < box.bottom; ++row) {
        const int sy = row - y;
        const size_t srcRow = size_t(sy) * sprite.width;
        const uint32_t* a = sprite.pixels.data() + srcRow;
        const uint32_t* b = split ? alternate->pixels.data() + srcRow : nullptr;
        uint32_t* line = out.Row(row);
        auto draw = [&](int from, int to) {  // sprite columns, already inside the box
            for (int c = from; c < to; ++c) {
                const uint32_t s = (split && (*alternateColumns)[c]) ? b[c] : a[c];
                line[x + c] = Over(s, line[x + c]);
            }
        };
        const int left = box.left - x, right = box.right - x;
        if (!hasSpans) {
            draw(left, right);
            continue;
        }
        for (uint32_t i = sprite.rowSpans[sy]; i < sprite.rowSpans[sy + 1]; ++i)
            draw(std::max(sprite.spans[i].first, left), std::min(sprite.spans[i].second, right));
    }
}

Sprite BlockScaled(const platform::Surface& picture, int factor) {
    Sprite s;
    // A factor below 1 is taken as 1; at factor 3, output column 7 reads column 2. Alpha is forced
    // to 255, so the colours need no premultiplying.
    factor = std::max(factor, 1);
    s.width = picture.width * factor;
    s.height = picture.height * factor;
    s.pixels.resize(size_t(s.width) * s.height);
    for (int y = 0; y < s.height; ++y) {
        const uint32_t* src = picture.Row(y / factor);
        uint32_t* dst = s.pixels.data() + size_t(y) * s.width;
        for (int x = 0; x < s.width; ++x) dst[x] = 0xFF000000u | (src[x / factor] & 0x00FFFFFF);
    }
    s.FindSpans();
    return s;
}

}  // namespace screen
