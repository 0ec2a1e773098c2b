#include "skin/Background.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void CBackground::DrawBackground() {
    if (!m_pBackgroundOwner || !m_pBackgroundOwner->m_hWnd) return;
    CWindowDC dc(m_pBackgroundOwner);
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
    if (m_stillMode) return FALSE;
    const DWORD now = timeGetTime();
    // Unsigned difference: right across the clock's wrap.
    if (now - m_lastFrameTime < FRAME_SPACING_MS) return FALSE;
    m_lastFrameTime = now;
    DrawBackground();
    return TRUE;
}
