// The contract between the AVI layer (avi.cpp) and the video module
// (libsobrel_video.so), which holds everything that needs FFmpeg. The layer
// reads an AVI file's headers itself, so a program that only opens the
// background video pays for FFmpeg and its codec libraries first when a frame
// is wanted. Everything runs on the caller's thread.
#pragma once

#include <cstddef>

#include "platform/vfw.h"

namespace platform {

struct VideoModule {
    // Describes the video stream numbered `number` of a file the layer's
    // own reader does not know (any container FFmpeg reads). Returns an
    // AVIERR_ code; fills *info on success.
    HRESULT (*describe)(const char* nativePath, LONG number, AVISTREAMINFOA* info);
    // A decoder for that stream as described by `info` (frames numbered
    // from dwStart, dwLength of them, rcFrame's size). Null when the
    // stream's pictures cannot be decoded at all.
    void* (*open)(const char* nativePath, LONG number, const AVISTREAMINFOA* info);
    // The frame shown at number n as a packed bottom-up 24-bit DIB (see
    // AVIStreamGetFrame), valid until the next call; null when outside the
    // stream or undecodable.
    const void* (*frame)(void* decoder, LONG n);
    void (*close)(void* decoder);
};

}  // namespace platform

// The module's one entry point.
extern "C" typedef const platform::VideoModule* (*SobrelVideoModuleFn)();

namespace platform {

// PNG encoding of 32-bit pictures (0x00BBGGRR pixels, rows `stride` bytes
// apart) for the layer's pictures.h.
struct VideoPictureModule {
    // Encodes a picture as PNG, handing the bytes to sink; false on failure.
    bool (*encodePng)(const uint32_t* pixels, int stride, int width, int height,
                      void (*sink)(void* context, const uint8_t* data, size_t size), void* context);
};

}  // namespace platform

extern "C" typedef const platform::VideoPictureModule* (*SobrelVideoPicturesFn)();
