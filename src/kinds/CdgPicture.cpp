/*
 * Holds a CdgDecoder and a 24-bit DIB of its picture. ShowAt moves the decoder to a song time and
 * converts the decoder's RGB to bottom-up BGR rows, but only when the decoder's revision has
 * changed since the last conversion.
 */
#include "kinds/CdgPicture.h"

#include <cstring>

namespace kinds {

CdgPicture::CdgPicture(std::vector<uint8_t> stream) {
    m_decoder.Load(std::move(stream));
    constexpr int W = CdgDecoder::kWidth, H = CdgDecoder::kHeight;
    // 300 * 3 = 900 bytes a row is a multiple of 4, so DIB rows need no padding.
    static_assert(W * 3 % 4 == 0, "CD+G rows need no padding");
    m_dib.assign(sizeof(BITMAPINFOHEADER) + size_t(W) * H * 3, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = W;
    // A positive height marks the rows as stored bottom-up.
    h.biHeight = H;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    std::memcpy(m_dib.data(), &h, sizeof h);
    m_rgb.resize(size_t(W) * H * 3);
}

bool CdgPicture::ShowAt(int64_t ms) {
    m_decoder.RenderTo(ms < 0 ? 0 : ms);
    // Info and Bits return null while this is negative, including after a call with a negative
    // time.
    m_shownMs = ms;
    // m_revision starts at ~0, so the first call always draws; false means the DIB is unchanged.
    if (m_decoder.Revision() == m_revision) return false;
    m_revision = m_decoder.Revision();
    constexpr int W = CdgDecoder::kWidth, H = CdgDecoder::kHeight;
    m_decoder.RenderRgb(m_rgb.data());
    uint8_t* bits = m_dib.data() + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < H; ++y) {
        const uint8_t* src = m_rgb.data() + size_t(y) * W * 3;
        // Picture row 0 goes to the last DIB row, and the bytes swap from RGB to BGR order.
        uint8_t* dst = bits + size_t(H - 1 - y) * W * 3;
        for (int x = 0; x < W; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}

}  // namespace kinds
