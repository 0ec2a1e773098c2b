// One loaded picture, held as a DIB that callers draw with StretchDIBits:
//   StretchDIBits(dc, x, y, m_width, m_height, 0, 0, m_width, m_height,
//                 m_bits, m_info, DIB_RGB_COLORS, SRCCOPY);
// The object owns everything its fields point to; the pointers stay valid
// until the next successful Load or the object's end.
#pragma once

#include "image/image_bmp.h"
#include "image/image_gif.h"
#include "image/image_jpg.h"
#include "platform/windef.h"

class CImageFile {
public:
    CImageFile();
    virtual ~CImageFile();
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;

    // Picks the reader by the path's last three bytes: BMP/bmp, GIF/gif,
    // JPG/jpg (case as written). Returns 1 when a picture was loaded; a
    // failed load keeps the previous picture. A BMP that cannot be opened
    // raises CFileException.
    BOOL Load(const char* path);

    LONG m_width;
    LONG m_height;
    int m_bitCount;     // BMP header's bit count; 0 after GIF or JPEG (their DIB is 24-bit)
    BYTE* m_bits;
    BYTE* m_palette;    // 256 x (red, green, blue); filled only by 8-bit BMPs
    BITMAPINFO* m_info;
    int m_format;       // last successful load: FORMAT_BMP, FORMAT_GIF, FORMAT_JPG

    enum { FORMAT_BMP = 0, FORMAT_GIF = 1, FORMAT_JPG = 2 };

    CImageBmp m_bmp;
    CImageGif m_gif;
    CImageJpg m_jpg;

private:
    // m_info is a block this object allocated (GIF and JPEG), not the BMP reader's.
    bool OwnsInfo() const { return m_info && m_format != FORMAT_BMP; }
    void TakeRgbPicture(LONG width, LONG height, BYTE* bits, int format);
};

// Pixel buffer routines. "Packed" buffers are width x height pixels of 3
// bytes with no row fill; new buffers come from std::malloc and are released
// with std::free by the caller.

// Exchanges the first and third byte of every pixel. 0 for a null buffer.
BOOL SwapRedBlue(BYTE* buffer, UINT width, UINT height);
// A copy with each row filled to a multiple of 4 bytes; rowBytes receives
// the row length. Null for a null buffer or a failed allocation.
BYTE* AlignRows(const BYTE* buffer, UINT width, UINT height, LONG& rowBytes);
// Reverses the order of the rows in place. 0 for a null buffer or a failed
// allocation.
BOOL FlipRows(BYTE* buffer, LONG rowBytes, UINT height);
// The inverse of AlignRows: a packed copy of rows of rowBytes bytes.
BYTE* UnalignRows(const BYTE* buffer, UINT width, LONG rowBytes, UINT height);
// Replaces each pixel (r, g, b) by three copies of
// r * 0.299 + g * 0.587 + b * 0.114, truncated. 0 for a null buffer.
BOOL MakeGrey(BYTE* buffer, UINT width, UINT height);

namespace image {
// The largest pixel buffer a decoder will make: larger pictures fail to
// load rather than exhaust memory, and row length x height stays within the
// 32-bit arithmetic of DIBs.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t kMaxImageBytes = size_t(1) << 18;
#else
constexpr size_t kMaxImageBytes = size_t(1) << 30;
#endif

// Turns a decoder's packed top-down RGB buffer into the 24-bit bottom-up
// DIB bits of the GIF and JPEG holders (swap, align, flip). Null on failure;
// rgb is left to the caller.
BYTE* RgbToDibBits(BYTE* rgb, UINT width, UINT height, LONG& rowBytes);
}  // namespace image
