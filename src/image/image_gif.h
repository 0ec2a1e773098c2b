// The GIF holder of the picture loader: the first image of a GIF file as
// 24-bit bottom-up DIB bits.
#pragma once

#include "image/image_holder.h"
#include "platform/windef.h"

class CImageGif : public CImageHolder {
public:
    // 1 when the file decoded; otherwise 0 and the previous picture stays.
    BOOL Read(const char* path);
};
