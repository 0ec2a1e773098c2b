// The pictures of an MP3+G song: its CD+G stream drawn up to the song time
// asked for (CdgDecoder), as the 300 x 216 DIB the picture frame shows.
#pragma once

#include <cstdint>
#include <vector>

#include "kinds/CdgDecoder.h"
#include "kinds/SongKind.h"

namespace kinds {

class CdgPicture : public SongPicture {
public:
    explicit CdgPicture(std::vector<uint8_t> stream);
    bool ShowAt(int64_t ms) override;
    const BITMAPINFO* Info() const override { return m_shownMs < 0 ? nullptr : reinterpret_cast<const BITMAPINFO*>(m_dib.data()); }
    const void* Bits() const override { return m_shownMs < 0 ? nullptr : m_dib.data() + sizeof(BITMAPINFOHEADER); }
    bool Crisp() const override { return true; }
    uint32_t Surround() const override { return m_decoder.BorderRgb(); }
    int64_t ShownMs() const override { return m_shownMs; }
    int64_t ShownNumber() const override { return m_decoder.PacketsDone(); }

    const CdgDecoder& Decoder() const { return m_decoder; }

private:
    CdgDecoder m_decoder;
    std::vector<uint8_t> m_dib;  // header, then the rows bottom-up
    std::vector<uint8_t> m_rgb;
    uint64_t m_revision = ~uint64_t(0);
    int64_t m_shownMs = -1;
};

}  // namespace kinds
