// Drawing helpers for the skin generator: a memory context with
// antialiased shapes (4 x 4 samples per pixel), gradients and text in the
// system's faces. Colours are COLORREF values.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi.h"

namespace skin {

COLORREF Mix(COLORREF a, COLORREF b, double t);  // t = 0 gives a
COLORREF Scale(COLORREF c, double f);             // f > 1 brightens, clamped
COLORREF Lighten(COLORREF c, double t);           // towards white
int Luma(COLORREF c);                             // 0..255

// Deterministic noise in [0, 1) for textures.
double Noise(int x, int y, int seed = 0);
// Smooth value noise in [0, 1): bilinear between lattice points `cell` apart.
double SmoothNoise(double x, double y, double cell, int seed = 0);

using Inside = std::function<bool(double x, double y)>;
using Paint = std::function<COLORREF(double x, double y)>;

Inside RoundRect(double l, double t, double r, double b, double radius);
Inside Circle(double cx, double cy, double radius);
Inside Ring(double cx, double cy, double inner, double outer);
Inside Polygon(std::initializer_list<double> xy);  // x0, y0, x1, y1, ...
Paint Solid(COLORREF c);
Paint VGradient(double top, double bottom, COLORREF a, COLORREF b);

class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = 0);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    HDC Dc() const { return m_dc; }

    COLORREF Get(int x, int y) const;
    void Set(int x, int y, COLORREF c);
    void Blend(int x, int y, COLORREF c, double alpha);
    void Rect(int x, int y, int w, int h, COLORREF c) { FillSolidRect(m_dc, RECT{x, y, x + w, y + h}, c); }

    // Covers the pixels of `box` that `inside` reaches, each by the share
    // of its 16 samples inside, with the colour `paint` gives at its centre.
    void Fill(RECT box, const Inside& inside, const Paint& paint, double alpha = 1.0);

    // Text through the graphics layer (the face name is CP949).
    void Text(RECT box, const char* text, const char* face, int height, int weight, COLORREF color,
              UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int TextWidth(const char* text, const char* face, int height, int weight);

    // Copies a piece of another canvas to (x, y).
    void Blit(int x, int y, const Canvas& src, int sx, int sy, int w, int h);
    bool SaveBmp(const std::string& nativePath) const;

private:
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
};

}  // namespace skin
