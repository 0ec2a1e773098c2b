/*
 * Produces the join QR code in three forms. EncodeQr asks libqrencode for the module grid.
 * RenderQr draws that grid, with its quiet zone, into a 32-bit top-down DIB of black and white
 * pixels. QrPng writes such a picture as a grey PNG built by hand from stored deflate blocks, an
 * Adler-32 trailer and CRC-32 chunks. QrScaleFor picks the whole-pixel scale to hand RenderQr for
 * a given side.
 */
#include "remote/QrCode.h"

#include <qrencode.h>

#include <algorithm>

namespace remote {

QrMatrix EncodeQr(const std::string& text) {
    QrMatrix m;
    // Level M survives a little glare on a screen; the join address is short
    // enough that it stays a small code.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code) return m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // Only the lowest bit of each byte means dark.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

QrPicture RenderQr(const QrMatrix& matrix, int scale) {
    QrPicture p;
    if (matrix.size <= 0) return p;
    scale = std::max(1, scale);
    const int modules = matrix.size + 2 * kQrQuietModules;
    // With a 25-module code and scale 6, the side is (25 + 8) × 6 = 198 pixels.
    p.width = p.height = modules * scale;
    // All pixels start white; only dark modules are then filled with 0, which is black.
    p.bits.assign(size_t(p.width) * size_t(p.height), 0x00FFFFFFu);
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.At(x, y)) continue;
            const int px = (x + kQrQuietModules) * scale, py = (y + kQrQuietModules) * scale;
            for (int dy = 0; dy < scale; ++dy)
                std::fill_n(p.bits.begin() + std::ptrdiff_t(size_t(py + dy) * size_t(p.width) + size_t(px)), scale,
                            0u);
        }
    BITMAPINFOHEADER& h = p.info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = p.width;
    h.biHeight = -p.height;  // top-down
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(p.bits.size() * 4);
    return p;
}

int QrScaleFor(const QrMatrix& matrix, int side) {
    const int modules = matrix.size + 2 * kQrQuietModules;
    // Integer division rounds down: 33 modules in 200 pixels give scale 6, and a side under 33
    // still gives 1.
    return modules > 0 ? std::max(1, side / modules) : 1;
}

namespace {

uint32_t Crc(const std::string& s) {
    static uint32_t table[256];
    // Builds the CRC-32 table on the first call; a function-local static is initialised once, even
    // with several threads.
    static const bool ready = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    uint32_t crc = ~0u;
    for (unsigned char b : s) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Be32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Be32(out, Crc(body));
}

}  // namespace

std::string QrPng(const QrPicture& p) {
    std::string raw;
    raw.reserve(size_t(p.height) * size_t(p.width + 1));
    for (int y = 0; y < p.height; ++y) {
        raw += char(0);  // no filter
        // Each row starts with filter byte 0, then the blue byte of each pixel, which is 0 or 255
        // in the pictures RenderQr makes.
        for (int x = 0; x < p.width; ++x) raw += char(p.bits[size_t(y) * size_t(p.width) + size_t(x)] & 0xFF);
    }
    // zlib stream of stored blocks (at most 65 535 bytes each).
    std::string z = "\x78\x01";
    // The at == 0 test makes an empty picture still get one final, empty block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // Each block is a header byte (1 on the last), its length little-endian and the length's
        // complement; a 198 × 198 picture makes 198 × 199 = 39,402 raw bytes, which is one block.
        const bool last = at + n >= raw.size();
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
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Be32(ihdr, uint32_t(p.width));
    Be32(ihdr, uint32_t(p.height));
    ihdr += char(8);  // bits
    ihdr += char(0);  // grey
    ihdr += std::string(3, '\0');
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace remote
