/*
 * Turns decoders' packed top-down RGB into drawable DIBs and loads one picture into a CImageFile.
 * A holder's Adopt runs the buffer through RgbToDibBits, which swaps to blue-first order, pads the
 * rows and flips them to bottom-up, and then keeps the result. Load points the public fields
 * either into the BMP reader's block or into a holder's bits with a header of its own. Whether
 * m_info may be deleted depends on m_format, so each branch frees the old header before m_format
 * changes.
 */
#include "image/imagefile.h"

#include <cstdlib>
#include <cstring>

#include "platform/File.h"

namespace {

// Bytes in a packed buffer, width x 3 x height; false when the product does not fit in size_t.
bool PackedSize(UINT width, UINT height, size_t& bytes) {
    return !__builtin_mul_overflow(size_t(width) * 3, size_t(height), &bytes);
}

bool SameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

BOOL SwapRedBlue(BYTE* buffer, UINT width, UINT height) {
    if (!buffer) return FALSE;
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        BYTE* p = buffer + i * 3;
        const BYTE t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    return TRUE;
}

BYTE* AlignRows(const BYTE* buffer, UINT width, UINT height, LONG& rowBytes) {
    if (!buffer) return nullptr;
    // Bits per row rounded up to whole 32-bit words: width 5 gives 120 + 31 = 151 bits, 151 >> 5 =
    // 4 words, so 16 bytes with one byte of fill.
    const size_t row = ((size_t(width) * 24 + 31) >> 5) << 2;
    size_t total;
    if (row > size_t(INT32_MAX) || __builtin_mul_overflow(row, size_t(height), &total)) return nullptr;
    BYTE* out = static_cast<BYTE*>(std::malloc(total ? total : 1));
    if (!out) return nullptr;
    for (size_t y = 0; y < height; ++y) std::memcpy(out + y * row, buffer + y * width * 3, size_t(width) * 3);
    rowBytes = LONG(row);
    return out;
}

BOOL FlipRows(BYTE* buffer, LONG rowBytes, UINT height) {
    if (!buffer || rowBytes < 0) return FALSE;
    BYTE* top = static_cast<BYTE*>(std::malloc(rowBytes ? rowBytes : 1));
    BYTE* bottom = static_cast<BYTE*>(std::malloc(rowBytes ? rowBytes : 1));
    if (!top || !bottom) {
        std::free(top);
        std::free(bottom);
        return FALSE;
    }
    // The middle row of an odd height is exchanged with itself.
    for (size_t i = 0; i < (size_t(height) + 1) / 2; ++i) {
        BYTE* a = buffer + i * rowBytes;
        // With height 5 the loop runs (5 + 1) / 2 = 3 times, pairing rows 0 and 4, 1 and 3, then 2
        // with itself.
        BYTE* b = buffer + (height - 1 - i) * size_t(rowBytes);
        std::memcpy(top, a, rowBytes);
        std::memcpy(bottom, b, rowBytes);
        std::memcpy(b, top, rowBytes);
        std::memcpy(a, bottom, rowBytes);
    }
    std::free(top);
    std::free(bottom);
    return TRUE;
}

BYTE* UnalignRows(const BYTE* buffer, UINT width, LONG rowBytes, UINT height) {
    if (!buffer || rowBytes < 0 || size_t(rowBytes) < size_t(width) * 3) return nullptr;
    size_t total;
    if (!PackedSize(width, height, total)) return nullptr;
    BYTE* out = static_cast<BYTE*>(std::malloc(total ? total : 1));
    if (!out) return nullptr;
    for (size_t y = 0; y < height; ++y) std::memcpy(out + y * width * 3, buffer + y * size_t(rowBytes), size_t(width) * 3);
    return out;
}

// The weighted sum is truncated: (255, 0, 0) gives 255 x 0.299 = 76.245, which is stored as 76.
BOOL MakeGrey(BYTE* buffer, UINT width, UINT height) {
    if (!buffer) return FALSE;
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        BYTE* p = buffer + i * 3;
        const BYTE grey = BYTE(p[0] * 0.299 + p[1] * 0.587 + p[2] * 0.114);
        p[0] = p[1] = p[2] = grey;
    }
    return TRUE;
}

namespace image {

BYTE* RgbToDibBits(BYTE* rgb, UINT width, UINT height, LONG& rowBytes) {
    // The swap works in place on rgb, so a later failure still leaves the caller's buffer in
    // blue-first order.
    if (!SwapRedBlue(rgb, width, height)) return nullptr;
    BYTE* bits = AlignRows(rgb, width, height, rowBytes);
    if (!bits) return nullptr;
    if (!FlipRows(bits, rowBytes, height)) {
        std::free(bits);
        return nullptr;
    }
    return bits;
}

}  // namespace image

CImageFile::CImageFile()
    : m_width(0), m_height(0), m_bitCount(0), m_bits(nullptr), m_palette(nullptr), m_info(nullptr), m_format(0) {}

// m_bits is not freed here, because it points into m_bmp's block or a holder's data, and their own
// destructors release those.
CImageFile::~CImageFile() {
    if (OwnsInfo()) delete m_info;
    delete[] m_palette;
}

// GIF and JPEG pictures get a new 24-bit header. The old header is deleted while m_format still
// names the previous load, so OwnsInfo judges the right block.
void CImageFile::TakeRgbPicture(LONG width, LONG height, BYTE* bits, int format) {
    BITMAPINFO* info = new BITMAPINFO{};
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = BI_RGB;
    if (OwnsInfo()) delete m_info;
    m_info = info;
    m_width = width;
    m_height = height;
    m_bits = bits;
    m_bitCount = 0;
    m_format = format;
}

BOOL CImageFile::Load(const char* path) {
    const size_t length = std::strlen(path);
    // The last three bytes pick the reader, so "a.jpeg" matches nothing and fails. A path shorter
    // than three bytes is compared whole.
    const char* ext = length < 3 ? path : path + length - 3;

    if (SameText(ext, "BMP") || SameText(ext, "bmp")) {
        m_bmp.Read(path);
        if (!m_bmp.IsValid()) return FALSE;
        // This runs before m_format becomes FORMAT_BMP, while OwnsInfo can still tell a GIF or
        // JPEG header apart from the BMP reader's block.
        if (OwnsInfo()) delete m_info;
        m_width = m_bmp.GetWidth();
        m_height = m_bmp.GetHeight();
        m_bitCount = m_bmp.GetBitCount();
        m_bits = m_bmp.GetBits();
        m_info = m_bmp.GetInfo();
        // The palette is allocated on the first BMP load and kept. Only 8-bit files write into it,
        // with at most 256 entries.
        if (!m_palette) m_palette = new BYTE[768];
        if (m_bitCount == 8) {
            const RGBQUAD* colours = m_bmp.GetColours();
            const DWORD count = m_bmp.GetColourCount() < 256 ? m_bmp.GetColourCount() : 256;
            for (DWORD i = 0; i < count; ++i) {
                m_palette[i * 3] = colours[i].rgbRed;
                m_palette[i * 3 + 1] = colours[i].rgbGreen;
                m_palette[i * 3 + 2] = colours[i].rgbBlue;
            }
        }
        m_format = FORMAT_BMP;
        return TRUE;
    }
    if (SameText(ext, "GIF") || SameText(ext, "gif")) {
        if (!m_gif.Read(path)) return FALSE;
        TakeRgbPicture(m_gif.GetWidth(), m_gif.GetHeight(), m_gif.GetData(), FORMAT_GIF);
        return TRUE;
    }
    if (SameText(ext, "JPG") || SameText(ext, "jpg")) {
        if (!m_jpg.Read(path)) return FALSE;
        TakeRgbPicture(m_jpg.GetWidth(), m_jpg.GetHeight(), m_jpg.GetData(), FORMAT_JPG);
        return TRUE;
    }
    return FALSE;
}

CImageHolder::~CImageHolder() { std::free(m_data); }

// rgb is freed whichever way the conversion goes, so the caller no longer owns it once this is
// called.
BOOL CImageHolder::Adopt(BYTE* rgb, UINT width, UINT height) {
    LONG rowBytes = 0;
    BYTE* bits = image::RgbToDibBits(rgb, width, height, rowBytes);
    std::free(rgb);
    if (!bits) return FALSE;
    // The old bits are released only once the new ones exist, so a failed read leaves the previous
    // picture drawable.
    std::free(m_data);
    m_data = bits;
    m_rowBytes = rowBytes;
    m_width = LONG(width);
    m_height = LONG(height);
    return TRUE;
}
