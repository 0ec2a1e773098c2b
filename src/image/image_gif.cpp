/*
 * Decodes with a fresh CGifReader; Adopt then converts and frees the buffer, and failure keeps the
 * held picture.
 */
#include "image/image_gif.h"

#include <cstdlib>

#include "image/gifread.h"
#include "image/imagefile.h"

BOOL CImageGif::Read(const char* path) {
    CGifReader reader;
    int width = 0, height = 0;
    BYTE* rgb = reader.GIFRead(path, width, height);
    return rgb ? Adopt(rgb, UINT(width), UINT(height)) : FALSE;
}
