// StretchDIBits: copies every form of DIB a BMP file can hold onto a context.
//
// Uncompressed DIBs are converted row by row straight into the surface; run-
// length DIBs are decoded once from their start (runs cannot be entered in the
// middle) and each decoded pixel that the source rectangle wants is written at
// its place. Sizes other than the source's are stretched by nearest neighbour.
#include "platform/gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using platform::IsRectEmpty;

// One colour channel of a 16- or 32-bit pixel, described by its mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;      // position of the mask's lowest bit
    int drop = 0;       // low bits thrown away when the channel is wider than 8
    BYTE expand[256]{};  // channel value (at most 8 bits) -> 0..255

    void Set(uint32_t m) {
        mask = m;
        if (!m) return;
        shift = std::countr_zero(m);
        const int bits = 32 - std::countl_zero(m) - shift;
        drop = std::max(bits - 8, 0);
        const int kept = bits - drop;
        // Repeat the value's bits downwards, so that the largest value becomes
        // 255 (5-bit 31 -> 255, 6-bit 1 -> 4).
        for (uint32_t v = 0; v < (1u << kept); ++v) {
            uint32_t out = 0;
            for (int pos = 8 - kept;; pos -= kept) {
                out |= pos >= 0 ? v << pos : v >> -pos;
                if (pos <= 0) break;
            }
            expand[v] = BYTE(out);
        }
    }
    uint32_t Get(uint32_t pixel) const { return mask ? expand[((pixel & mask) >> shift) >> drop] : 0; }
};

struct Dib {
    int width = 0;
    int height = 0;  // rows, always positive
    bool topDown = false;
    int bitCount = 0;
    DWORD compression = BI_RGB;
    size_t stride = 0;  // bytes per row, to a multiple of 4
    const BYTE* bits = nullptr;
    size_t rleSize = 0;  // bytes of run-length data
    COLORREF palette[256]{};  // indices past the colour table draw black
    Channel red, green, blue;
    bool plain32 = false;  // 32 bits as B, G, R, unused

    const BYTE* Row(int memoryRow) const { return bits + size_t(memoryRow) * stride; }
};

bool ParseDib(const BITMAPINFO* info, const void* bits, Dib& dib) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return false;
    const WORD bpp = h.biBitCount;
    const DWORD comp = h.biCompression;
    const bool ok = (comp == BI_RGB && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
                    (comp == BI_RLE8 && bpp == 8) || (comp == BI_RLE4 && bpp == 4) ||
                    (comp == BI_BITFIELDS && (bpp == 16 || bpp == 32));
    if (!ok) return false;
    dib.width = h.biWidth;
    dib.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    dib.topDown = h.biHeight < 0;
    dib.bitCount = bpp;
    dib.compression = comp;
    dib.stride = size_t((int64_t(dib.width) * bpp + 31) / 32 * 4);
    dib.bits = static_cast<const BYTE*>(bits);
    if (comp == BI_RLE8 || comp == BI_RLE4) {
        // Runs are only defined bottom-up, and without a stated size there is
        // no telling where the data ends.
        if (dib.topDown || h.biSizeImage == 0) return false;
        dib.rleSize = h.biSizeImage;
    }

    const BYTE* afterHeader = reinterpret_cast<const BYTE*>(info) + h.biSize;
    if (bpp <= 8) {
        const DWORD full = 1u << bpp;
        const DWORD count = h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
        for (DWORD i = 0; i < count; ++i) {
            RGBQUAD q;
            std::memcpy(&q, afterHeader + 4 * i, sizeof q);
            dib.palette[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        return true;
    }
    uint32_t masks[3];
    if (comp == BI_BITFIELDS) {
        // Either just after a 40-byte header or the header's own mask fields
        // (52 bytes and longer): both start 40 bytes into the header.
        std::memcpy(masks, reinterpret_cast<const BYTE*>(info) + 40, sizeof masks);
        if (bpp == 16) {
            for (uint32_t& m : masks) m &= 0xFFFF;
        }
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    dib.red.Set(masks[0]);
    dib.green.Set(masks[1]);
    dib.blue.Set(masks[2]);
    dib.plain32 = bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0x00FF00 && masks[2] == 0x0000FF;
    return true;
}

// Converts n pixels of an uncompressed row, starting at column x, to COLORREFs.
void ConvertSpan(const Dib& dib, const BYTE* row, int x, int n, uint32_t* out) {
    switch (dib.bitCount) {
    case 1:
        for (int i = 0; i < n; ++i, ++x) out[i] = dib.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        for (int i = 0; i < n; ++i, ++x) out[i] = dib.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
    case 8:
        for (int i = 0; i < n; ++i) out[i] = dib.palette[row[x + i]];
        break;
    case 16:
        for (int i = 0; i < n; ++i) {
            const BYTE* p = row + 2 * size_t(x + i);
            const uint32_t v = p[0] | uint32_t(p[1]) << 8;
            out[i] = dib.red.Get(v) | dib.green.Get(v) << 8 | dib.blue.Get(v) << 16;
        }
        break;
    case 24: {
        const BYTE* p = row + 3 * size_t(x);
        for (int i = 0; i < n; ++i, p += 3) out[i] = RGB(p[2], p[1], p[0]);
        break;
    }
    case 32: {
        const BYTE* p = row + 4 * size_t(x);
        if (dib.plain32) {
            for (int i = 0; i < n; ++i, p += 4) out[i] = RGB(p[2], p[1], p[0]);
        } else {
            for (int i = 0; i < n; ++i, p += 4) {
                const uint32_t v = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                out[i] = dib.red.Get(v) | dib.green.Get(v) << 8 | dib.blue.Get(v) << 16;
            }
        }
        break;
    }
    }
}

// Where the visible part of the destination takes its pixels from. Columns
// and rows are surface coordinates; source positions are DIB columns and
// memory rows (0 = the first row stored), which may lie outside the DIB.
struct Mapping {
    RECT visible{};                 // clipped destination, surface coordinates
    std::vector<int64_t> column;    // source column of each visible column
    std::vector<int64_t> row;       // source memory row of each visible row
};

// Nearest neighbour: destination pixel i of n takes source pixel
// floor((i + 1/2) * srcLen / n), which is i itself at the same size.
int64_t Sample(int64_t i, int64_t srcLen, int64_t n) { return (2 * i + 1) * srcLen / (2 * n); }

// Grows the written rectangle by n pixels of row y from x0.
void Wrote(int y, int x0, int n, RECT& written) {
    written = IsRectEmpty(written) ? RECT{x0, y, x0 + n, y + 1}
                                   : RECT{std::min<LONG>(written.left, x0), std::min<LONG>(written.top, y),
                                          std::max<LONG>(written.right, x0 + n), std::max<LONG>(written.bottom, y + 1)};
}

void DrawUncompressed(const Dib& dib, const Mapping& map, platform::Surface& s, RECT& written) {
    const RECT& v = map.visible;
    const int cols = v.right - v.left;
    // Visible columns whose source exists form one stretch, as the mapping only grows.
    int c0 = 0, c1 = cols;
    while (c0 < cols && map.column[c0] < 0) ++c0;
    while (c1 > c0 && map.column[c1 - 1] >= dib.width) --c1;
    if (c0 >= c1) return;
    const int first = int(map.column[c0]);
    const int span = int(map.column[c1 - 1]) - first + 1;
    const bool direct = span == c1 - c0;  // same size: one source pixel per column

    std::vector<uint32_t> line(direct ? 0 : size_t(span));
    int64_t converted = -1;
    for (int y = v.top; y < v.bottom; ++y) {
        const int64_t m = map.row[y - v.top];
        if (m < 0 || m >= dib.height) continue;
        if (direct) {
            uint32_t* out = s.Row(y) + v.left + c0;
            ConvertSpan(dib, dib.Row(int(m)), first, span, out);
            Wrote(y, v.left + c0, span, written);
            continue;
        }
        if (m != converted) {
            ConvertSpan(dib, dib.Row(int(m)), first, span, line.data());
            converted = m;
        }
        uint32_t* out = s.Row(y) + v.left;
        for (int c = c0; c < c1; ++c) out[c] = line[size_t(map.column[c] - first)];
        Wrote(y, v.left + c0, c1 - c0, written);
    }
}

// Decodes a run-length DIB from its start, never reading past its stated
// size. Pixels that the stream skips (delta, early end of line or of bitmap)
// are not written. A malformed stream ends the decoding where it goes wrong.
void DrawRunLength(const Dib& dib, const Mapping& map, platform::Surface& s, RECT& written) {
    const RECT& v = map.visible;
    // Visible rows by source row, so the decoder finds its rows as it climbs.
    std::vector<std::pair<int64_t, int>> rows;
    for (int y = v.top; y < v.bottom; ++y) {
        const int64_t m = map.row[y - v.top];
        if (m >= 0 && m < dib.height) rows.emplace_back(m, y);
    }
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    size_t nextRow = 0;

    const BYTE* data = dib.bits;
    const size_t size = dib.rleSize;
    const bool four = dib.compression == BI_RLE4;
    int64_t x = 0, y = 0;  // y counts memory rows, from the bottom

    // Writes the n pixels that start at the current position; colour(i) is
    // the i-th of them.
    auto emit = [&](int n, auto colour) {
        const int64_t end = std::min<int64_t>(x + n, dib.width);
        while (nextRow < rows.size() && rows[nextRow].first < y) ++nextRow;
        for (size_t r = nextRow; r < rows.size() && rows[r].first == y; ++r) {
            const int sy = rows[r].second;
            uint32_t* out = s.Row(sy) + v.left;
            auto c = std::lower_bound(map.column.begin(), map.column.end(), x);
            const int c0 = int(c - map.column.begin());
            int c1 = c0;
            for (; c1 < int(map.column.size()) && map.column[c1] < end; ++c1)
                out[c1] = colour(int(map.column[c1] - x));
            if (c1 > c0) Wrote(sy, v.left + c0, c1 - c0, written);
        }
        x = end;
    };

    size_t pos = 0;
    while (pos + 2 <= size) {
        const BYTE count = data[pos], second = data[pos + 1];
        pos += 2;
        if (count > 0) {
            const COLORREF hi = dib.palette[four ? second >> 4 : second];
            const COLORREF lo = dib.palette[four ? second & 0xF : second];
            emit(count, [&](int i) { return (i & 1) ? lo : hi; });
        } else if (second == 0) {  // end of line
            x = 0;
            if (++y >= dib.height) break;
        } else if (second == 1) {  // end of bitmap
            break;
        } else if (second == 2) {  // delta: move right and up
            if (pos + 2 > size) break;
            x = std::min<int64_t>(x + data[pos], dib.width);
            y += data[pos + 1];
            pos += 2;
            if (y >= dib.height) break;
        } else {  // absolute run of `second` pixels, padded to a 16-bit boundary
            const size_t bytes = four ? (second + 1u) / 2 : second;
            if (pos + bytes > size) break;
            const BYTE* p = data + pos;
            if (four)
                emit(second, [&](int i) { return dib.palette[(p[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF]; });
            else
                emit(second, [&](int i) { return dib.palette[p[i]]; });
            pos += bytes + (bytes & 1);
        }
    }
}

}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    if (!hdc || !hdc->surface || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
    Dib dib;
    if (!ParseDib(info, bits, dib)) return 0;

    platform::Surface& s = *hdc->surface;
    // A scaled context takes the picture at its device's size: each source
    // pixel a block, as crisp as the picture is.
    const int scale = platform::ContextScale(hdc);
    const int64_t width = int64_t(destWidth) * scale, height = int64_t(destHeight) * scale;
    const int64_t left = int64_t(hdc->origin.x) + int64_t(xDest) * scale;
    const int64_t top = int64_t(hdc->origin.y) + int64_t(yDest) * scale;
    const RECT& clip = hdc->clip;
    Mapping map;
    map.visible = {LONG(std::max<int64_t>(left, clip.left)), LONG(std::max<int64_t>(top, clip.top)),
                   LONG(std::min<int64_t>(left + width, clip.right)),
                   LONG(std::min<int64_t>(top + height, clip.bottom))};
    const RECT& v = map.visible;
    if (IsRectEmpty(v)) return srcHeight;

    map.column.resize(size_t(v.right - v.left));
    for (int x = v.left; x < v.right; ++x)
        map.column[x - v.left] = int64_t(xSrc) + Sample(x - left, srcWidth, width);
    // The source rectangle's top row lands on the destination's top row. In a
    // bottom-up DIB, ySrc names the rectangle's bottom row counted from the
    // bottom, which is also the memory order; a top-down DIB counts from the top.
    map.row.resize(size_t(v.bottom - v.top));
    for (int y = v.top; y < v.bottom; ++y) {
        const int64_t k = Sample(y - top, srcHeight, height);  // rows below the rectangle's top
        map.row[y - v.top] = dib.topDown ? int64_t(ySrc) + k : int64_t(ySrc) + srcHeight - 1 - k;
    }

    RECT written{0, 0, 0, 0};
    if (dib.compression == BI_RLE8 || dib.compression == BI_RLE4)
        DrawRunLength(dib, map, s, written);
    else
        DrawUncompressed(dib, map, s, written);
    s.MarkDirty(written);
    return srcHeight;
}
