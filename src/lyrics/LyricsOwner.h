// What the lyrics need from the window they are drawn on: a device context
// for the whole window, whose coordinates are the window's own (the console
// has no frame, so they are also its client coordinates).
#pragma once

#include "platform/gdi.h"

class LyricsOwner {
public:
    virtual ~LyricsOwner() = default;
    virtual HDC GetWindowDC() = 0;
    virtual void ReleaseDC(HDC hdc) = 0;
};

// An owner whose window is a plain surface: for tools and tests, and for any
// caller that composes the window itself.
class SurfaceLyricsOwner : public LyricsOwner {
public:
    explicit SurfaceLyricsOwner(platform::Surface* surface) : m_surface(surface) {}
    HDC GetWindowDC() override {
        return platform::CreateSurfaceDC(m_surface, {0, 0}, {0, 0, m_surface->width, m_surface->height});
    }
    void ReleaseDC(HDC hdc) override { ::DeleteDC(hdc); }

private:
    platform::Surface* m_surface;
};
