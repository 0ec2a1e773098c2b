// Pictures for displays of any size: a part of one surface stretched over a
// rectangle of another, and surfaces written as PNG files (by FFmpeg, which
// stays in the video module, loaded when first needed).
#pragma once

#include <vector>

#include "platform/gdi.h"

namespace platform {

// Scaling is the main cost of a video on a large screen (every frame, the
// whole screen), so it is a plain bilinear of its own: libswscale takes three
// to five times as long for 32-bit RGB, which it converts through YUV.
class SurfaceScaler {
public:
    SurfaceScaler() = default;
    SurfaceScaler(const SurfaceScaler&) = delete;
    SurfaceScaler& operator=(const SurfaceScaler&) = delete;

    // Stretches `from` (a rectangle of src) over `to` (a rectangle of dst),
    // bilinear, sampling at pixel centres. Both rectangles must lie inside
    // their surfaces and be non-empty; false otherwise, and dst is then
    // unchanged. The scaler keeps its column table between calls of the
    // same sizes, so a video pays for it once.
    bool Scale(const Surface& src, const RECT& from, Surface& dst, const RECT& to);

private:
    int m_srcWidth = 0, m_dstWidth = 0;  // what the column table was made for
    std::vector<int> m_column;           // left source column of each destination column
    std::vector<int> m_right;            // and the one right of it
    std::vector<uint32_t> m_weight;      // weight of the column right of it, 0..255
    std::vector<uint16_t> m_weights;     // the same as 16-bit lanes, 8 a column
    std::vector<uint16_t> m_pairs;       // a source row's pixel pairs widened, 8 a column
    std::vector<uint32_t> m_rows[2];     // source rows scaled across
};

// Writes a surface as a PNG file (native path); an existing file is
// replaced only by a complete new one. For tools and tests.
bool WriteSurfacePng(const Surface& surface, const char* nativePath);

}  // namespace platform
