// Loads one picture through the front end, as the console does, and draws it
// with StretchDIBits: the reader's header must describe the bits it hands on.
#pragma once

#include "fuzz_input.h"
#include "image/imagefile.h"
#include "image/message.h"
#include "platform/gdi.h"

namespace fuzz {

inline void Quiet(const char*, const char*, unsigned) {}

inline void LoadAndDraw(const uint8_t* data, size_t size, const char* name) {
    image::SetMessageSink(Quiet);
    const std::string path = WriteInput(data, size, name);
    CImageFile picture;
    try {
        if (!picture.Load(path.c_str())) return;
    } catch (...) {
        return;  // the framework's file exception: a file that cannot be opened
    }
    if (!picture.m_bits || !picture.m_info) return;
    static platform::Surface surface(64, 48);
    HDC dc = platform::CreateSurfaceDC(&surface, {0, 0}, {0, 0, surface.width, surface.height});
    StretchDIBits(dc, 0, 0, surface.width, surface.height, 0, 0, picture.m_width, picture.m_height, picture.m_bits,
                  picture.m_info, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(dc, 3, 2, 17, 11, 1, 1, picture.m_width, picture.m_height, picture.m_bits, picture.m_info,
                  DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
}

}  // namespace fuzz
