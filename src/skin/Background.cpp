#include "skin/Background.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

CBackground::CBackground()
    : m_stillMode(1),
      m_aviStream(nullptr),
      m_aviGetFrame(nullptr),
      m_aviInfo{},
      m_videoFrame(0),
      m_videoFrameEnd(0),
      m_videoWidth(0),
      m_videoHeight(0),
      m_videoOpen(FALSE),
      m_lastFrameTime(0),
      m_pBackgroundOwner(nullptr),
      m_videoFrameStart(0) {}

CBackground::~CBackground() {
    // Released here rather than left to process exit: a console may be built
    // and torn down more than once in one process.
    if (m_aviGetFrame) AVIStreamGetFrameClose(m_aviGetFrame);
    if (m_aviStream) {
        AVIStreamRelease(m_aviStream);
        AVIFileExit();
    }
}

void CBackground::LoadRandomStill() {
    // Never seeded on purpose: every run shows the same sequence.
    const int n = rand() % 6 + 1;
    char path[32];
    std::snprintf(path, sizeof path, ".\\video\\bmp\\0%d.bmp", n);
    m_still.Load(path);
    ++m_shownSerial;
}

void CBackground::OpenVideo() {
    AVIFileInit();
    PAVISTREAM stream = nullptr;
    if (AVIStreamOpenFromFileA(&stream, VIDEO_PATH, streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
        m_videoOpen = FALSE;
        AVIFileExit();
        return;
    }
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    if (!frames) {
        // A stream whose frames cannot be decoded is no video to show.
        AVIStreamRelease(stream);
        AVIFileExit();
        m_videoOpen = FALSE;
        return;
    }
    // A second successful set-up replaces the first instead of leaking it.
    m_frameBits = nullptr;  // it belonged to the old decoder
    m_frameInfo = nullptr;
    if (m_aviGetFrame) AVIStreamGetFrameClose(m_aviGetFrame);
    if (m_aviStream) {
        AVIStreamRelease(m_aviStream);
        AVIFileExit();
    }
    m_aviStream = stream;
    m_aviGetFrame = frames;
    m_videoOpen = TRUE;
    AVIStreamInfoA(m_aviStream, &m_aviInfo, sizeof m_aviInfo);
    m_videoFrameStart = LONG(m_aviInfo.dwStart);
    m_videoFrame = m_videoFrameStart;
    // A stream that does not start at 0 numbers its frames from its start,
    // so the loop runs over [start, start + length).
    m_videoFrameEnd = LONG(m_aviInfo.dwStart + m_aviInfo.dwLength);
    m_videoWidth = m_aviInfo.rcFrame.right;
    m_videoHeight = m_aviInfo.rcFrame.bottom;
    m_lastFrameTime = 0;
}

void CBackground::ShowSongPicture(const BITMAPINFO* info, const void* bits, bool crisp, COLORREF surround) {
    if (!info || !bits || info->bmiHeader.biBitCount != 24 || info->bmiHeader.biWidth <= 0 ||
        info->bmiHeader.biHeight == 0)
        return;
    m_songInfo = info;
    m_songBits = bits;
    m_songCrisp = crisp;
    m_songSurround = surround;
    ++m_shownSerial;
    const int sw = info->bmiHeader.biWidth;
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    const int sh = bottomUp ? info->bmiHeader.biHeight : -info->bmiHeader.biHeight;
    const size_t srcStride = (size_t(sw) * 3 + 3) & ~size_t(3);
    constexpr size_t kStride = (FRAME_WIDTH * 3 + 3) & ~3;
    m_songFrame.resize(sizeof(BITMAPINFOHEADER) + kStride * FRAME_HEIGHT);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = FRAME_WIDTH;
    h.biHeight = FRAME_HEIGHT;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    std::memcpy(m_songFrame.data(), &h, sizeof h);
    BYTE* out = m_songFrame.data() + sizeof h;
    // Where the picture lands: whole multiples for a crisp one (at least
    // once, even when that is larger than the frame), else the largest size
    // that fits with its aspect kept.
    int w, hgt;
    if (crisp) {
        const int k = std::max(1, std::min(FRAME_WIDTH / sw, FRAME_HEIGHT / sh));
        w = sw * k;
        hgt = sh * k;
    } else if (int64_t(sw) * FRAME_HEIGHT > int64_t(sh) * FRAME_WIDTH) {
        w = FRAME_WIDTH;
        hgt = std::max(1, int(int64_t(sh) * FRAME_WIDTH / sw));
    } else {
        hgt = FRAME_HEIGHT;
        w = std::max(1, int(int64_t(sw) * FRAME_HEIGHT / sh));
    }
    const int left = (FRAME_WIDTH - w) / 2, top = (FRAME_HEIGHT - hgt) / 2;
    const BYTE surroundPixel[3] = {GetBValue(surround), GetGValue(surround), GetRValue(surround)};
    // Nearest neighbour: where each column of the frame takes its pixel
    // (byte offset in a source row, -1 for the surround), worked out once.
    m_columnMap.resize(FRAME_WIDTH);
    for (int x = 0; x < FRAME_WIDTH; ++x) {
        const int px = x - left;
        m_columnMap[size_t(x)] = (px < 0 || px >= w) ? -1 : int(int64_t(px) * sw / w) * 3;
    }
    const auto* src = static_cast<const BYTE*>(bits);
    // A picture as wide as the frame's part it fills is copied row by row.
    const bool oneToOne = w == sw;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        BYTE* row = out + size_t(FRAME_HEIGHT - 1 - y) * kStride;
        const int py = y - top;
        if (py < 0 || py >= hgt) {
            for (int x = 0; x < FRAME_WIDTH; ++x) std::memcpy(row + size_t(x) * 3, surroundPixel, 3);
            continue;
        }
        const int sy = int(int64_t(py) * sh / hgt);
        const BYTE* srow = src + size_t(bottomUp ? sh - 1 - sy : sy) * srcStride;
        if (oneToOne) {
            for (int x = 0; x < left; ++x) std::memcpy(row + size_t(x) * 3, surroundPixel, 3);
            std::memcpy(row + size_t(left) * 3, srow, size_t(w) * 3);
            for (int x = left + w; x < FRAME_WIDTH; ++x) std::memcpy(row + size_t(x) * 3, surroundPixel, 3);
            continue;
        }
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const int at = m_columnMap[size_t(x)];
            std::memcpy(row + size_t(x) * 3, at < 0 ? surroundPixel : srow + at, 3);
        }
    }
}

void CBackground::ClearSongPicture() {
    if (!m_songFrame.empty()) ++m_shownSerial;
    m_songFrame.clear();
    m_songInfo = nullptr;
    m_songBits = nullptr;
}

void CBackground::DrawBackground() {
    if (!m_pBackgroundOwner || !m_pBackgroundOwner->m_hWnd) return;
    CWindowDC dc(m_pBackgroundOwner);
    if (!m_songFrame.empty()) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(m_songFrame.data());
        StretchDIBits(dc, BACKGROUND_X, BACKGROUND_Y, FRAME_WIDTH, FRAME_HEIGHT, 0, 0, FRAME_WIDTH, FRAME_HEIGHT,
                      m_songFrame.data() + sizeof(BITMAPINFOHEADER), info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    if (m_stillMode) {
        if (!m_still.m_bits || !m_still.m_info) return;  // no still loaded yet
        StretchDIBits(dc, BACKGROUND_X, BACKGROUND_Y, m_still.m_width, m_still.m_height, 0, 0, m_still.m_width,
                      m_still.m_height, m_still.m_bits, m_still.m_info, DIB_RGB_COLORS, SRCCOPY);
        DrawOverBackground(dc);
        return;
    }
    if (!m_videoOpen) return;
    const auto* p = static_cast<const BYTE*>(AVIStreamGetFrame(m_aviGetFrame, m_videoFrame));
    // A frame that cannot be had shows nothing; the counter still moves on so
    // one bad frame does not freeze the loop.
    if (p) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // The bits follow the header and any colour table.
        DWORD colours = h.biClrUsed;
        if (colours == 0 && h.biBitCount <= 8) colours = DWORD(1) << h.biBitCount;
        const BYTE* bits = p + h.biSize + colours * sizeof(RGBQUAD);
        StretchDIBits(dc, BACKGROUND_X, BACKGROUND_Y, m_videoWidth, m_videoHeight, 0, 0, m_videoWidth, m_videoHeight,
                      bits, info, DIB_RGB_COLORS, SRCCOPY);
        m_frameBits = bits;
        m_frameInfo = info;
        ++m_shownSerial;
    }
    ++m_videoFrame;
    if (m_videoFrame >= m_videoFrameEnd) m_videoFrame = m_videoFrameStart;
    DrawOverBackground(dc);
}

BOOL CBackground::IdleBackground() {
    // A song's own pictures come with its position, not with the clock.
    if (m_stillMode || !m_songFrame.empty()) return FALSE;
    const DWORD now = timeGetTime();
    // Unsigned difference: right across the clock's wrap.
    if (now - m_lastFrameTime < FRAME_SPACING_MS) return FALSE;
    m_lastFrameTime = now;
    DrawBackground();
    return TRUE;
}
