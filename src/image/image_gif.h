// The GIF holder of the picture loader: the first image of a GIF file as
// 24-bit bottom-up DIB bits.
#pragma once

#include "platform/windef.h"

class CImageGif {
public:
    CImageGif();
    virtual ~CImageGif();
    CImageGif(const CImageGif&) = delete;
    CImageGif& operator=(const CImageGif&) = delete;

    // 1 when the file decoded; otherwise 0 and the previous picture stays.
    BOOL Read(const char* path);
    LONG GetWidth() const { return m_width; }
    LONG GetHeight() const { return m_height; }
    BYTE* GetData() const { return m_data; }
    int GetBitCount() const { return 0; }

    LONG m_width;
    LONG m_rowBytes;
    LONG m_height;
    BYTE* m_data;
};
