// Decoder for the first image of a GIF file (87a or 89a).
//
// The bit reader, the LZW tables and the colour maps are process-wide, shared
// by every reader object: one decode at a time, on the user-interface thread.
#pragma once

#include "platform/String.h"
#include "platform/windef.h"

class CGifReader {
public:
    CGifReader();

    // Decodes the first image of the file (CP949 path) into a packed RGB
    // buffer, top row first, which the caller releases with std::free.
    // width and height are written only on success. Null on any failure,
    // with the reason in m_error.
    BYTE* GIFRead(const char* path, int& width, int& height);

    // The size of the first image, or -1 by -1 when the file cannot be read
    // or anything but the image descriptor follows the colour table.
    void ReadGifSize(const char* path, int& width, int& height);

    CString m_error;
};
