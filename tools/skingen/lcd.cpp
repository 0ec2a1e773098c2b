// Seven-segment cells for the two number panels. A cell is its whole
// pitch wide (18 or 9 pixels) on the same flat glass colour as the board's
// LCD window, so cells side by side read as one display.
#include <algorithm>
#include <cmath>
#include <vector>

#include "skin.h"

namespace skin {

namespace {

constexpr COLORREF kGlass = RGB(8, 16, 15);
constexpr COLORREF kLit = RGB(110, 255, 205);
constexpr COLORREF kOff = RGB(22, 42, 38);

// Segments a..g lit for each digit.
constexpr unsigned char kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

struct Geometry {
    double left, top, width, height, thick, skew;
};

// Segment i as a hexagon in a cell whose digit box is g; slanted by `skew`
// pixels per pixel upward, like a real display.
Inside Segment(const Geometry& g, int i) {
    const double l = g.left, t = g.top, r = g.left + g.width, b = g.top + g.height, m = (t + b) / 2;
    const double h = g.thick / 2, gap = std::max(0.4, g.thick * 0.25);
    double x0, y0, x1, y1;
    bool horizontal = i == 0 || i == 3 || i == 6;
    switch (i) {
    case 0: x0 = l; y0 = t; x1 = r; y1 = t; break;
    case 1: x0 = r; y0 = t; x1 = r; y1 = m; break;
    case 2: x0 = r; y0 = m; x1 = r; y1 = b; break;
    case 3: x0 = l; y0 = b; x1 = r; y1 = b; break;
    case 4: x0 = l; y0 = m; x1 = l; y1 = b; break;
    case 5: x0 = l; y0 = t; x1 = l; y1 = m; break;
    default: x0 = l; y0 = m; x1 = r; y1 = m; break;
    }
    Inside hex = horizontal ? Polygon({x0 + gap, y0, x0 + gap + h, y0 - h, x1 - gap - h, y1 - h, x1 - gap, y1,
                                       x1 - gap - h, y1 + h, x0 + gap + h, y0 + h})
                            : Polygon({x0, y0 + gap, x0 + h, y0 + gap + h, x1 + h, y1 - gap - h, x1, y1 - gap,
                                       x1 - h, y1 - gap - h, x0 - h, y0 + gap + h});
    const double skew = g.skew, mid = m;
    return [hex, skew, mid](double x, double y) { return hex(x + (y - mid) * skew, y); };
}

void Cell(Canvas& c, int x0, int y0, int w, int h, const Geometry& g, int digit, double glowRadius) {
    const unsigned lit = digit >= 0 && digit <= 9 ? kDigitSegments[digit] : 0;
    std::vector<double> on(size_t(w) * h, 0), off(size_t(w) * h, 0);
    for (int i = 0; i < 7; ++i) {
        Inside seg = Segment(g, i);
        auto& cov = (lit >> i) & 1 ? on : off;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int n = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) n += seg(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                cov[size_t(y) * w + x] = std::max(cov[size_t(y) * w + x], n / 16.0);
            }
    }
    const int r = int(std::ceil(glowRadius));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double glow = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    double d = std::hypot(dx, dy);
                    if (d <= glowRadius) glow += on[size_t(yy) * w + xx] * (1 - d / (glowRadius + 1));
                }
            glow = std::min(1.0, glow / (glowRadius * glowRadius + 1) * 0.9);
            COLORREF p = Mix(kGlass, Scale(kLit, 0.55), glow * 0.5);
            p = Mix(p, kOff, off[size_t(y) * w + x]);
            // Lit segments are brightest in their middle.
            p = Mix(p, Lighten(kLit, 0.25), on[size_t(y) * w + x]);
            c.Set(x0 + x, y0 + y, p);
        }
}

}  // namespace

void DrawBigCell(Canvas& c, int x, int y, int digit) {
    Geometry g{4.6, 2.5, 10.0, 25.0, 3.0, 0.1};
    Cell(c, x, y, kBigCellWidth, kBigCellHeight, g, digit, 2.0);
}

void DrawSmallCell(Canvas& c, int x, int y, int digit) {
    Geometry g{2.2, 1.8, 5.0, 13.0, 1.7, 0.08};
    Cell(c, x, y, kSmallCellWidth, kSmallCellHeight, g, digit, 1.0);
}

void DrawMore(Canvas& c, int x, int y, bool lit) {
    // Two chevrons and a dot: "more waiting than shown".
    c.Rect(x, y, kMoreWidth, kMoreHeight, kGlass);
    const COLORREF col = lit ? Lighten(kLit, 0.2) : kOff;
    for (int k = 0; k < 2; ++k) {
        double l = x + 2 + k * 6;
        c.Fill(RECT{LONG(l) - 1, y, LONG(l) + 7, y + kMoreHeight},
               Polygon({l, y + 0.5, l + 2, y + 0.5, l + 5.5, y + 4.0, l + 2, y + 7.5, l, y + 7.5, l + 3.5, y + 4.0}),
               Solid(col));
    }
    c.Fill(RECT{x + 15, y, x + 21, y + kMoreHeight}, Circle(x + 17.5, y + 4, 1.6), Solid(col));
}

}  // namespace skin
