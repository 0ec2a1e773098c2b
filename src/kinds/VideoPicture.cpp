#include "kinds/VideoPicture.h"

#include <algorithm>

namespace kinds {

VideoPicture::~VideoPicture() {
    if (m_frames) AVIStreamGetFrameClose(m_frames);
    if (m_stream) {
        AVIStreamRelease(m_stream);
        AVIFileExit();
    }
}

bool VideoPicture::Open(const std::string& cp949Path) {
    AVIFileInit();
    if (AVIStreamOpenFromFileA(&m_stream, cp949Path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
        m_stream = nullptr;
        AVIFileExit();
        return false;
    }
    AVIStreamInfoA(m_stream, &m_info, sizeof m_info);
    m_frames = AVIStreamGetFrameOpen(m_stream, nullptr);
    return m_frames && m_info.dwRate > 0 && m_info.dwScale > 0;
}

int64_t VideoPicture::FrameAt(int64_t ms) const {
    if (m_info.dwRate == 0) return -1;
    const int64_t n = std::max<int64_t>(ms, 0) * m_info.dwRate / (int64_t(m_info.dwScale) * 1000);
    // The last frame stays up while the sound rings on past it.
    const int64_t last = m_info.dwLength > 0 ? int64_t(m_info.dwLength) - 1 : n;
    return int64_t(m_info.dwStart) + std::min(n, last);
}

bool VideoPicture::ShowAt(int64_t ms) {
    if (!m_frames) return false;
    const int64_t n = FrameAt(ms);
    if (n == m_shown) return false;
    m_shown = n;
    const void* frame = AVIStreamGetFrame(m_frames, LONG(n));
    // The last frame's bytes are gone with this call: a frame that cannot
    // be decoded leaves what the window shows as it is.
    m_frame = frame;
    if (!frame) return false;
    return true;
}

const void* VideoPicture::Bits() const {
    if (!m_frame) return nullptr;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(m_frame);
    return static_cast<const uint8_t*>(m_frame) + h->biSize;
}

int64_t VideoPicture::ShownMs() const {
    if (m_shown < 0) return -1;
    return (m_shown - int64_t(m_info.dwStart)) * int64_t(m_info.dwScale) * 1000 / m_info.dwRate;
}

}  // namespace kinds
