// What the GIF and JPEG holders share: a decoded picture kept as 24-bit
// bottom-up DIB bits, replaced only by a read that succeeds.
#pragma once

#include "platform/windef.h"

class CImageHolder {
public:
    CImageHolder() = default;
    virtual ~CImageHolder();
    CImageHolder(const CImageHolder&) = delete;
    CImageHolder& operator=(const CImageHolder&) = delete;

    LONG GetWidth() const { return m_width; }
    LONG GetHeight() const { return m_height; }
    BYTE* GetData() const { return m_data; }
    int GetBitCount() const { return 0; }

    LONG m_width = 0;
    LONG m_rowBytes = 0;
    LONG m_height = 0;
    BYTE* m_data = nullptr;

protected:
    // Takes a decoder's packed top-down RGB buffer (and frees it): on success
    // the converted picture and its size replace the held ones together.
    BOOL Adopt(BYTE* rgb, UINT width, UINT height);
};
