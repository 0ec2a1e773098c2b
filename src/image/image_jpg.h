// JPEG files to packed RGB buffers and back, on libjpeg, and the JPEG holder
// of the picture loader. Library errors and warnings are shown through the
// image library's message seam (image/message.h).
#pragma once

#include "image/image_holder.h"
#include "platform/windef.h"

namespace JpegFile {

// Decodes the file (CP949 path) into a packed RGB buffer, top row first,
// which the caller releases with std::free. width and height are 0 until
// the buffer exists. Greyscale files give three equal bytes per pixel;
// CMYK files are converted to RGB. Null on failure.
BYTE* ReadRgb(const char* path, UINT& width, UINT& height);

// The image size from the file's header, without decoding.
BOOL ReadSize(const char* path, UINT& width, UINT& height);

// Writes a packed RGB buffer as a JPEG file: in colour, or (colour 0) as a
// greyscale file of r * 0.299 + g * 0.587 + b * 0.114. quality is 0..100.
// The file is replaced only once the new one is complete; on any failure
// (shown in a message box) an existing file at path is left as it was.
BOOL WriteRgb(const char* path, const BYTE* buffer, UINT width, UINT height, BOOL colour, int quality);

}  // namespace JpegFile

class CImageJpg : public CImageHolder {
public:
    // 1 when the file decoded; otherwise 0 and the previous picture stays.
    BOOL Read(const char* path);
};
