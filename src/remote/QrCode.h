// The QR code phones scan to join: the join address encoded by libqrencode,
// drawn as a picture the console and the singer's screen copy with
// StretchDIBits (dark modules black on white, four modules of quiet zone, each
// module a square of whole pixels so that no scaling blurs it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windef.h"

namespace remote {

// The modules, row by row from the top; true is dark.
struct QrMatrix {
    int size = 0;  // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark;
    bool At(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

QrMatrix EncodeQr(const std::string& text);

struct QrPicture {
    int width = 0, height = 0;  // pixels; 0 when there is nothing to draw
    BITMAPINFO info{};          // 32 bits per pixel, top-down
    std::vector<uint32_t> bits; // 0x00RRGGBB, rows from the top
};

constexpr int kQrQuietModules = 4;

// Each module becomes scale × scale pixels (scale ≥ 1).
QrPicture RenderQr(const QrMatrix& matrix, int scale);
// The largest whole scale at which the code with its quiet zone fits in
// side pixels (at least 1).
int QrScaleFor(const QrMatrix& matrix, int side);
// The picture as an 8-bit grey PNG (uncompressed), for checking it with a
// reader of pictures.
std::string QrPng(const QrPicture& picture);

}  // namespace remote
