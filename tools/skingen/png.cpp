// A small PNG writer for the desktop's icons: 8-bit RGBA, the image data in
// stored (uncompressed) deflate blocks, so that no compression library is
// needed. Icons are small; the desktop compresses its own caches.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "skin.h"

namespace skin {
namespace {

// Saves a canvas, with a separate per-pixel opacity vector, as an 8-bit RGBA PNG file. SavePng
// builds the raw scanlines, wraps them in a zlib stream of stored blocks ending in an Adler-32
// checksum, then frames the result as IHDR, IDAT and IEND chunks. Chunk writes each chunk's
// big-endian length and a CRC-32 from Crc, whose lookup table is built on the first call.
uint32_t Crc(const unsigned char* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    // The crc argument lets a caller continue a CRC over more data by passing the previous result,
    // since the inversion is undone here before going on.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(std::string& out, uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Be32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    // The CRC covers the type and the data but not the length, as PNG requires.
    Be32(out, Crc(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

}  // namespace

bool SavePng(const Canvas& c, const std::vector<unsigned char>& alpha, const std::string& nativePath) {
    const int w = c.Width(), h = c.Height();
    std::string raw;
    raw.reserve(size_t(h) * (1 + 4 * size_t(w)));
    for (int y = 0; y < h; ++y) {
        raw += char(0);  // no filter
        for (int x = 0; x < w; ++x) {
            const COLORREF p = c.Get(x, y);
            raw += char(GetRValue(p));
            raw += char(GetGValue(p));
            raw += char(GetBValue(p));
            // alpha is read row by row as y * w + x, so it must hold at least w * h bytes.
            raw += char(alpha[size_t(y) * w + x]);
        }
    }
    // Standard zlib header for deflate with a 32K window; 0x7801 is a multiple of 31, as the
    // header check requires.
    std::string z = "\x78\x01";
    // The at == 0 test makes an empty image still get one empty final block. A 32 x 32 icon gives
    // 32 * (1 + 128) = 4128 bytes: one block, flagged last.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block's length field is 16 bits, so each block carries at most 65535 bytes.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        // 65521 is the Adler-32 modulus; reducing after every byte keeps both sums well inside 32
        // bits.
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, b << 16 | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Be32(header, uint32_t(w));
    Be32(header, uint32_t(h));
    header += "\x08\x06";       // 8 bits, RGBA
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    std::FILE* f = std::fopen(nativePath.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose is checked as well, since buffered data is written out when the file is closed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace skin
