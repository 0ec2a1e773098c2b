// The pictures of a karaoke video: the frame shown at a song time, decoded
// through the window layer's AVI streams (any container FFmpeg reads). The
// song time is the file's own timeline, on which the engine times the sound
// too (FfmpegInput.h), so the frame follows the sound heard when it is
// asked for at the engine's position.
#pragma once

#include <cstdint>

#include "kinds/SongKind.h"
#include "platform/vfw.h"

namespace kinds {

class VideoPicture : public SongPicture {
public:
    VideoPicture() = default;
    ~VideoPicture() override;
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    // False when the file has no video stream whose pictures can be had.
    bool Open(const std::string& cp949Path);

    bool ShowAt(int64_t ms) override;
    const BITMAPINFO* Info() const override { return static_cast<const BITMAPINFO*>(m_frame); }
    const void* Bits() const override;
    bool Crisp() const override { return false; }
    uint32_t Surround() const override { return 0; }
    int64_t ShownMs() const override;
    int64_t ShownNumber() const override { return m_shown; }

    // Frames per second as the stream declares them: rate / scale.
    uint32_t Rate() const { return m_info.dwRate; }
    uint32_t Scale() const { return m_info.dwScale; }
    // The frame number shown at ms.
    int64_t FrameAt(int64_t ms) const;

private:
    PAVISTREAM m_stream = nullptr;
    PGETFRAME m_frames = nullptr;
    AVISTREAMINFOA m_info{};
    const void* m_frame = nullptr;
    int64_t m_shown = -1;
};

}  // namespace kinds
