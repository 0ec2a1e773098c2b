// Fixture access and an independent reading of DIB pixels for the image tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace imagetest {

// SOBREL_TEST_DATA comes from the build; a name like "bmp_1bit.bmp" resolves to that directory's
// image subfolder.
inline std::string Fixture(const std::string& name) { return std::string(SOBREL_TEST_DATA) + "/image/" + name; }

// Gives an empty vector when the file cannot be opened. A missing fixture then shows up as a size
// mismatch rather than a crash.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

// The reference decoder's pixels (packed RGB, top row first).
inline std::vector<uint8_t> Reference(const std::string& stem) { return ReadAll(Fixture(stem + ".rgb")); }

// Reads an uncompressed DIB (BI_RGB at any depth, or 16-bit 5-6-5 bit
// fields) into packed RGB, top row first.
inline std::vector<uint8_t> DibToRgb(const BITMAPINFO* info, const uint8_t* bits) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // rows is the absolute height; a negative biHeight marks rows stored top first.
    const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Rounds each row up to a 32-bit boundary: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const size_t stride = ((size_t(w) * h.biBitCount + 31) / 32) * 4;
    // The colour table starts right after the info header, biSize bytes in. The 16-bit branch
    // below uses a fixed layout and does not read the masks stored there.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y) {
        // Bottom-up storage puts the top row last, so output row y comes from stored row rows - 1
        // - y.
        const uint8_t* row = bits + stride * size_t(h.biHeight < 0 ? y : rows - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint8_t r, g, b;
            if (h.biBitCount <= 8) {
                // Pixels below 8 bits pack from the high bits down. At 4 bits per is 2, so x = 0
                // shifts by 4 and x = 1 shifts by 0, the low nibble.
                const int per = 8 / h.biBitCount;
                const int shift = 8 - h.biBitCount * (x % per + 1);
                const int index = (row[x / per] >> shift) & ((1 << h.biBitCount) - 1);
                // Table entries are 4 bytes each, stored blue, green, red, then a spare byte.
                b = table[index * 4];
                g = table[index * 4 + 1];
                r = table[index * 4 + 2];
            } else if (h.biBitCount == 16) {
                const int v = row[x * 2] | (row[x * 2 + 1] << 8);
                if (h.biCompression == BI_BITFIELDS) {
                    // The top bits are repeated into the low ones so the full range maps to
                    // 0..255: 31 gives (31 << 3) | (31 >> 2) = 248 | 7 = 255.
                    const int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
                    r = uint8_t((r5 << 3) | (r5 >> 2));
                    g = uint8_t((g6 << 2) | (g6 >> 4));
                    b = uint8_t((b5 << 3) | (b5 >> 2));
                } else {
                    // Without bit fields, a 16-bit pixel is 5-5-5 and its top bit is ignored.
                    const int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                    r = uint8_t((r5 << 3) | (r5 >> 2));
                    g = uint8_t((g5 << 3) | (g5 >> 2));
                    b = uint8_t((b5 << 3) | (b5 >> 2));
                }
            } else {
                // 24-bit and 32-bit pixels both begin blue, green, red; the fourth byte of a
                // 32-bit pixel is skipped.
                const uint8_t* p = row + x * (h.biBitCount / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            }
            out.push_back(r);
            out.push_back(g);
            out.push_back(b);
        }
    }
    return out;
}

// Reads 24-bit bottom-up DIB bits (rows filled to 4 bytes) into packed RGB,
// top row first.
inline std::vector<uint8_t> Dib24ToRgb(const uint8_t* bits, int w, int h) {
    // Assumes bottom-up rows only, so it walks y from h - 1 down to 0.
    const size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> out;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bits + stride * y + x * 3;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    return out;
}

// Largest difference of any byte; SIZE_MAX-like 999 when the sizes differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Vectors of different size cannot match byte for byte, so 999 flags them above any real byte
    // difference.
    if (a.size() != b.size()) return 999;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace imagetest
