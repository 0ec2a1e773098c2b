/*
 * Writes an 8-bit RGB picture as a PNG made of three chunks, each framed by Chunk with its length
 * and CRC-32. PngBytes adds a filter byte of 0 before each row and wraps the rows in a zlib stream
 * of stored deflate blocks followed by its Adler-32. WritePng writes those bytes to a file.
 */
#include "image/PngWrite.h"

#include <algorithm>
#include <cstdio>

namespace image {
namespace {

// The CRC covers the bytes from from to the end of the string.
uint32_t Crc(const std::string& bytes, size_t from) {
    static uint32_t table[256];
    // The lookup table is filled on the first call only.
    static const bool made = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)made;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) c = table[(c ^ uint8_t(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores lengths, sizes and checksums most significant byte first.
void Be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char(v >> s);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Be32(out, uint32_t(data.size()));
    // The CRC starts after the length field: it covers the type and the data only.
    const size_t start = out.size();
    out += type;
    out += data;
    Be32(out, Crc(out, start));
}

}  // namespace

std::string PngBytes(int width, int height, const uint8_t* rgb) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    Be32(header, uint32_t(width));
    Be32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
    Chunk(png, "IHDR", header);
    // The rows, each after its filter byte 0 (none).
    std::string raw;
    // Each row is 1 + 3 * width bytes: width 2 and height 2 give 14 bytes.
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb) + size_t(y) * width * 3, size_t(width) * 3);
    }
    // A zlib stream of stored blocks of at most 65535 bytes, and its Adler-32.
    std::string z = "\x78\x01";
    // at == 0 makes an empty raw (height 0) still emit one final empty block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // For 100000 bytes of rows, the blocks are 65535 and 34465 bytes.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        // The first byte marks the final block and a stored block type; the length follows low
        // byte first, then its one's complement.
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    // Adler-32 runs over the uncompressed rows; taking modulo 65521 at each step keeps both sums
    // small.
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    // b goes in the high half and a in the low half, big-endian, after the deflate data.
    Be32(z, b << 16 | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

bool WritePng(const char* nativePath, int width, int height, const uint8_t* rgb) {
    const std::string bytes = PngBytes(width, height, rgb);
    FILE* f = std::fopen(nativePath, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failing fclose, such as a failed flush, also makes the result false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace image
