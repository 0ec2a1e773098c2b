#include "image/image_gif.h"

#include <cstdlib>

#include "image/gifread.h"
#include "image/imagefile.h"

CImageGif::CImageGif() : m_width(0), m_rowBytes(0), m_height(0), m_data(nullptr) {}

CImageGif::~CImageGif() { std::free(m_data); }

BOOL CImageGif::Read(const char* path) {
    CGifReader reader;
    int width = 0, height = 0;
    BYTE* rgb = reader.GIFRead(path, width, height);
    if (!rgb) return FALSE;
    LONG rowBytes = 0;
    BYTE* bits = image::RgbToDibBits(rgb, UINT(width), UINT(height), rowBytes);
    std::free(rgb);
    if (!bits) return FALSE;
    std::free(m_data);
    m_data = bits;
    m_rowBytes = rowBytes;
    m_width = width;
    m_height = height;
    return TRUE;
}
