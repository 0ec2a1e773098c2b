#include "image/image_bmp.h"

#include <cstdlib>
#include <cstring>

#include "platform/File.h"

namespace {

DWORD ColourCountFor(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0) return h.biClrUsed;
    switch (h.biBitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Where the pixel bits start (offset into the block), or 0 when the block
// cannot be drawn without reading past its end. GDI trusts the header, so
// everything it will read is checked here once.
size_t CheckedBitsOffset(const BITMAPINFOHEADER& h, size_t blockSize, DWORD fileOffBits) {
    // OS/2 core headers (12 bytes) lay their fields out differently.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > blockSize) return 0;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    const WORD bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;

    size_t offset = h.biSize + uint64_t(ColourCountFor(h)) * 4;
    // With the short header the three bit-field masks sit where a colour
    // table would, and GDI reads them from there.
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return 0;
        if (h.biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
        // Headers between 40 and 52 bytes still have their masks read there.
        if (blockSize < sizeof(BITMAPINFOHEADER) + 12) return 0;
    } else if (h.biCompression == BI_RLE8) {
        if (bpp != 8) return 0;
    } else if (h.biCompression == BI_RLE4) {
        if (bpp != 4) return 0;
    } else if (h.biCompression != BI_RGB) {
        return 0;
    }
    if (offset > blockSize) return 0;
    // Some writers leave a gap before the bits; the file header says where
    // they really are.
    if (fileOffBits >= 14 && fileOffBits - 14 > offset && fileOffBits - 14 < blockSize) offset = fileOffBits - 14;

    const uint64_t rows = h.biHeight < 0 ? uint64_t(-int64_t(h.biHeight)) : uint64_t(h.biHeight);
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        if (h.biHeight < 0) return 0;  // run-length bitmaps are bottom-up only
        if (h.biSizeImage > blockSize - offset) return 0;
    } else {
        const uint64_t rowBytes = ((uint64_t(h.biWidth) * bpp + 31) / 32) * 4;
        if (rowBytes * rows > blockSize - offset) return 0;
    }
    return offset;
}

}  // namespace

CImageBmp::CImageBmp()
    : m_colours(nullptr), m_bits(nullptr), m_valid(FALSE), m_header(nullptr), m_block(nullptr) {
    m_path[0] = '\0';
}

CImageBmp::~CImageBmp() { std::free(m_block); }

DWORD CImageBmp::GetColourCount() const { return m_header ? ColourCountFor(*m_header) : 0; }

DWORD CImageBmp::GetImageSize() const {
    if (!m_header) return 0;
    if (m_header->biSizeImage != 0) return m_header->biSizeImage;
    const LONG h = m_header->biHeight;
    return DWORD(m_header->biWidth) * DWORD(h < 0 ? -h : h);
}

void CImageBmp::Read(const char* path) {
    // A longer path would be cut short and name another file.
    if (std::strlen(path) >= sizeof(m_path)) AfxThrowFileException(CFileException::badPath, path);
    std::strcpy(m_path, path);
    CFile file(m_path, CFile::modeRead | CFile::typeBinary);

    BITMAPFILEHEADER fileHeader;
    if (file.Read(&fileHeader, sizeof fileHeader) != sizeof fileHeader || fileHeader.bfType != 0x4D42) {
        m_valid = FALSE;
        return;
    }
    const DWORD length = file.GetLength();
    // The length is 32-bit: a file past 4 GiB may report less than was read.
    if (length < sizeof fileHeader + sizeof(BITMAPINFOHEADER)) {
        m_valid = FALSE;
        return;
    }
    const size_t blockSize = length - sizeof fileHeader;
    BYTE* block = static_cast<BYTE*>(std::malloc(blockSize));
    if (!block) AfxThrowMemoryException();
    UINT got;
    try {
        got = file.Read(block, UINT(blockSize));
    } catch (...) {
        std::free(block);
        throw;
    }
    if (got != blockSize) {
        std::free(block);
        m_valid = FALSE;
        return;
    }
    file.Close();

    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    const size_t bitsOffset = CheckedBitsOffset(*header, blockSize, fileHeader.bfOffBits);
    if (bitsOffset == 0) {
        std::free(block);
        m_valid = FALSE;
        return;
    }

    std::free(m_block);
    m_block = block;
    m_header = header;
    m_colours = reinterpret_cast<RGBQUAD*>(block + header->biSize);
    if (header->biClrUsed == 0) header->biClrUsed = ColourCountFor(*header);
    m_bits = block + bitsOffset;
    if (header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4) {
        // A run-length bitmap's image size is the length of its data, which
        // GDI reads as it is; width x height would claim bytes the file lacks.
        if (header->biSizeImage == 0) header->biSizeImage = DWORD(blockSize - bitsOffset);
    } else {
        header->biSizeImage = GetImageSize();
    }
    m_valid = TRUE;
}
