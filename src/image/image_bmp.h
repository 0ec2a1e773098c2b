// A Windows BMP file held in memory as stored, ready to be drawn as a DIB.
#pragma once

#include <cstddef>

#include "platform/windef.h"

class CImageBmp {
public:
    CImageBmp();
    virtual ~CImageBmp();
    CImageBmp(const CImageBmp&) = delete;
    CImageBmp& operator=(const CImageBmp&) = delete;

    // Reads the file (CP949 path). Raises CFileException when it cannot be
    // opened or read. A file that is not a well-formed BMP leaves IsValid()
    // false and the previous picture in place.
    void Read(const char* path);

    BOOL IsValid() const { return m_valid; }
    LONG GetWidth() const { return m_header ? m_header->biWidth : 0; }
    LONG GetHeight() const { return m_header ? m_header->biHeight : 0; }
    int GetBitCount() const { return m_header ? m_header->biBitCount : 0; }
    BYTE* GetBits() const { return m_bits; }
    RGBQUAD* GetColours() const { return m_colours; }
    BITMAPINFO* GetInfo() const { return static_cast<BITMAPINFO*>(m_block); }
    DWORD GetColourCount() const;
    DWORD GetImageSize() const;

private:
    char m_path[256];
    RGBQUAD* m_colours;
    BYTE* m_bits;
    BOOL m_valid;
    BITMAPINFOHEADER* m_header;
    void* m_block;
};
