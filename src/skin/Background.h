// The picture behind the lyrics: a still chosen at random from six files, or
// a looping AVI video, drawn at (122, 17) of the console window. The console
// inherits this share of its state; the still and video buttons and their
// handlers stay the console's.
#pragma once

#include <vector>

#include "image/imagefile.h"
#include "platform/afxwin.h"
#include "platform/vfw.h"

class CBackground {
public:
    CBackground();
    virtual ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // The window drawn into; set once before any drawing.
    void SetBackgroundOwner(CWnd* owner) { m_pBackgroundOwner = owner; }

    // Loads the next still: ".\video\bmp\0N.bmp", N from 1 to 6 by rand().
    // A missing file throws the framework's file exception, as every skin
    // picture does; a file that is no picture keeps the previous still.
    void LoadRandomStill();
    // Opens "video\video\1.avi"; m_videoOpen tells whether it worked.
    void OpenVideo();
    // Draws once in the current mode: the still, or the next video frame
    // (which advances the frame counter).
    void DrawBackground();
    // The idle step's share: in video mode, a frame when 33 ms or more have
    // passed since the last one. TRUE when a frame was due.
    BOOL IdleBackground();
    // Called after every still or frame is drawn, on the same context, for
    // what the owner lays over the picture (the remote's QR code): drawn in
    // the same turn, it never flickers with the frames.
    virtual void DrawOverBackground(CDC& dc) { (void)dc; }

    // A song that brings its own pictures (MP3+G, a karaoke video) shows
    // them in the frame in place of the still or the video: the picture at
    // its source size as a packed bottom-up 24-bit DIB, drawn in whole
    // multiples pixel for pixel (crisp) or fitted with its aspect kept,
    // centred on the surround colour. While it is up it is the console's
    // current background picture (SongPictureInfo/Bits, at the source's
    // size); ClearSongPicture gives the frame back to the still or video.
    void ShowSongPicture(const BITMAPINFO* info, const void* bits, bool crisp, COLORREF surround);
    void ClearSongPicture();
    // The song's picture can no longer be had at its source size (a frame
    // that would not decode): the frame keeps showing it, and
    // SongPictureInfo is null until the next one.
    void ForgetSongPictureSource() {
        m_songInfo = nullptr;
        m_songBits = nullptr;
    }
    BOOL HasSongPicture() const { return !m_songFrame.empty(); }
    const BITMAPINFO* SongPictureInfo() const { return m_songInfo; }
    const void* SongPictureBits() const { return m_songBits; }
    bool SongPictureCrisp() const { return m_songCrisp; }
    COLORREF SongPictureSurround() const { return m_songSurround; }

    static constexpr int BACKGROUND_X = 122;
    // The frame's size: the stills' size.
    static constexpr int FRAME_WIDTH = 396;
    static constexpr int FRAME_HEIGHT = 290;
    static constexpr int BACKGROUND_Y = 17;
    static constexpr DWORD FRAME_SPACING_MS = 33;
    static constexpr const char* VIDEO_PATH = "video\\video\\1.avi";
    // The console's answer when the video button finds no video.
    static constexpr const char* VIDEO_MISSING_TEXT = ".\\video\\video\\1.avi 화일을 찾을수 없습니다.";

    // What the background shows now, for another display: the still, or
    // the video frame last drawn (valid until the next one). The serial
    // moves on with every new still and every frame, the song's pictures'
    // included.
    const void* ShownBits() const { return m_stillMode ? m_still.m_bits : m_frameBits; }
    const BITMAPINFO* ShownInfo() const { return m_stillMode ? m_still.m_info : m_frameInfo; }
    uint64_t ShownSerial() const { return m_shownSerial; }

    BOOL m_stillMode;       // 1: still picture; 0: video
    CImageFile m_still;     // the current still
    PAVISTREAM m_aviStream;
    PGETFRAME m_aviGetFrame;
    AVISTREAMINFOA m_aviInfo;
    LONG m_videoFrame;      // next frame number to draw
    LONG m_videoFrameEnd;   // frame number past the stream's last: the counter wraps here
    LONG m_videoWidth;      // drawing size of a frame, pixels
    LONG m_videoHeight;
    BOOL m_videoOpen;
    DWORD m_lastFrameTime;  // timeGetTime of the idle step's last frame, ms

protected:
    const void* m_frameBits = nullptr;          // the video frame last drawn
    const BITMAPINFO* m_frameInfo = nullptr;
    uint64_t m_shownSerial = 0;
    CWnd* m_pBackgroundOwner;
    LONG m_videoFrameStart;  // where the counter wraps to: the stream's first frame

private:
    // The song's picture as the frame shows it (FRAME_WIDTH x FRAME_HEIGHT,
    // packed bottom-up 24-bit DIB); empty while none is up.
    std::vector<BYTE> m_songFrame;
    const BITMAPINFO* m_songInfo = nullptr;
    const void* m_songBits = nullptr;
    bool m_songCrisp = false;
    COLORREF m_songSurround = 0;
    std::vector<int> m_columnMap;  // per frame column: byte offset in a source row, -1 for the surround
};
