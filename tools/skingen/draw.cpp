/*
 * Supplies the drawing primitives the skin is built from: colour arithmetic, hash-based noise, and
 * shapes (Inside) and colour sources (Paint) held as closures over sample points. Canvas wraps a
 * memory DC. Its Fill tests a 4x4 grid of samples per pixel against a shape, then blends the paint
 * taken at the pixel centre, with coverage as alpha. Text and text measuring select cached fonts
 * into that same DC.
 */
#include "draw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace skin {

namespace {

// Rounds to the nearest integer and pins the result to 0..255, so 127.6 gives 128 and −3 gives 0.
int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned multiplication wraps modulo 2^32, so the negative coordinates that Noise casts in
    // still hash to a defined value.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Fonts are made once per face, height and weight.
HFONT FontFor(const char* face, int height, int weight) {
    static std::map<std::tuple<std::string, int, int>, HFONT> fonts;
    auto key = std::make_tuple(std::string(face), height, weight);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // A width of 0 lets GDI choose the width to match the height.
    HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, VARIABLE_PITCH, face);
    fonts[key] = f;
    return f;
}

}  // namespace

COLORREF Mix(COLORREF a, COLORREF b, double t) {
    // Linear per channel, then clamped: mixing (0,0,0) with (200,100,50) at t = 0.5 gives
    // (100,50,25).
    return RGB(Clamp(GetRValue(a) + (GetRValue(b) - GetRValue(a)) * t),
               Clamp(GetGValue(a) + (GetGValue(b) - GetGValue(a)) * t),
               Clamp(GetBValue(a) + (GetBValue(b) - GetBValue(a)) * t));
}

COLORREF Scale(COLORREF c, double f) {
    return RGB(Clamp(GetRValue(c) * f), Clamp(GetGValue(c) * f), Clamp(GetBValue(c) * f));
}

COLORREF Lighten(COLORREF c, double t) { return Mix(c, RGB(255, 255, 255), t); }

int Luma(COLORREF c) { return (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000; }

// The hash's low 24 bits, divided by 2^24, give a value in [0, 1).
double Noise(int x, int y, int seed) { return (Hash(uint32_t(x), uint32_t(y), uint32_t(seed)) & 0xFFFFFF) / 16777216.0; }

double SmoothNoise(double x, double y, double cell, int seed) {
    double fx = x / cell, fy = y / cell;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    // Smoothstep weights, 3t² − 2t³, make the bilinear blend of the four corner values meet
    // without creases at cell borders.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = Noise(ix, iy, seed), b = Noise(ix + 1, iy, seed);
    double c = Noise(ix, iy + 1, seed), d = Noise(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

Inside RoundRect(double l, double t, double r, double b, double radius) {
    return [=](double x, double y) {
        // Bounds are half-open. The point is then clamped to the rectangle shrunk by the radius,
        // so only points in the corners can lie further than the radius from that nearest point.
        if (x < l || x >= r || y < t || y >= b) return false;
        double cx = std::clamp(x, l + radius, r - radius);
        double cy = std::clamp(y, t + radius, b - radius);
        double dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
}

Inside Circle(double cx, double cy, double radius) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

Inside Ring(double cx, double cy, double inner, double outer) {
    return [=](double x, double y) {
        double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

Inside Polygon(std::initializer_list<double> xy) {
    std::vector<double> p(xy);
    return [p](double x, double y) {
        bool in = false;
        size_t n = p.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
            // An even-odd crossing test over flat x,y pairs. The straddle test skips horizontal
            // edges before the division, and an empty list gives false.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}

Paint Solid(COLORREF c) {
    return [c](double, double) { return c; };
}

Paint VGradient(double top, double bottom, COLORREF a, COLORREF b) {
    // Outside the range from top to bottom, the colour holds at a or b.
    return [=](double, double y) { return Mix(a, b, std::clamp((y - top) / (bottom - top), 0.0, 1.0)); };
}

Canvas::Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
    SelectObject(m_dc, m_bitmap);
    // The transparent background makes Text draw only the glyphs over what is already painted.
    SetBkMode(m_dc, TRANSPARENT);
    Rect(0, 0, width, height, fill);
}

Canvas::~Canvas() {
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
}

COLORREF Canvas::Get(int x, int y) const { return GetPixel(m_dc, x, y); }

void Canvas::Set(int x, int y, COLORREF c) { SetPixel(m_dc, x, y, c); }

void Canvas::Blend(int x, int y, COLORREF c, double alpha) {
    // Points off the canvas and zero alpha are ignored. An alpha of 1 or more overwrites the pixel
    // without reading it.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || alpha <= 0) return;
    Set(x, y, alpha >= 1 ? c : Mix(Get(x, y), c, alpha));
}

void Canvas::Fill(RECT box, const Inside& inside, const Paint& paint, double alpha) {
    box.left = std::max<LONG>(box.left, 0);
    box.top = std::max<LONG>(box.top, 0);
    box.right = std::min<LONG>(box.right, m_width);
    box.bottom = std::min<LONG>(box.bottom, m_height);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            if (hits) Blend(x, y, paint(x + 0.5, y + 0.5), alpha * hits / 16.0);
        }
    }
}

void Canvas::Text(RECT box, const char* text, const char* face, int height, int weight, COLORREF color,
                  UINT format) {
    // The cached font is selected only for this call, and the previous one is restored afterwards.
    HGDIOBJ old = SelectObject(m_dc, FontFor(face, height, weight));
    SetTextColor(m_dc, color);
    DrawTextA(m_dc, text, -1, &box, format);
    SelectObject(m_dc, old);
}

int Canvas::TextWidth(const char* text, const char* face, int height, int weight) {
    HGDIOBJ old = SelectObject(m_dc, FontFor(face, height, weight));
    SIZE s{0, 0};
    GetTextExtentPoint32A(m_dc, text, -1, &s);
    SelectObject(m_dc, old);
    return s.cx;
}

void Canvas::Blit(int x, int y, const Canvas& src, int sx, int sy, int w, int h) {
    BitBlt(m_dc, x, y, w, h, src.m_dc, sx, sy, SRCCOPY);
}

bool Canvas::SaveBmp(const std::string& nativePath) const {
    return platform::WriteSurfaceBmp(*m_dc->surface, nativePath.c_str());
}

}  // namespace skin
