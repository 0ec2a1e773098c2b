// Background stills, the looping video's frames, the icon and the cursor.
// Everything is computed from coordinates and fixed seeds, so each run
// gives the same pictures.
#include <algorithm>
#include <cmath>
#include <vector>

#include "skin.h"

namespace skin {

namespace {

// The scenes loop over W by H rather than the canvas's own size, so each of them expects a canvas
// of exactly the picture size.
constexpr double kPi = 3.14159265358979323846;
constexpr int W = kPictureWidth, H = kPictureHeight;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Sky gradient through several stops, t = 0 at the top.
COLORREF Stops(std::initializer_list<std::pair<double, COLORREF>> stops, double t) {
    // Needs at least one stop, sorted by position. Starting with prev on the first stop makes any
    // t at or before it return the first colour, and falling out of the loop returns the last
    // colour. For example, stops {0, A}, {0.45, B} with t = 0.2 skip the first stop and give
    // Mix(A, B, 0.2 / 0.45), about 0.44 of the way to B.
    auto prev = *stops.begin();
    for (auto s : stops) {
        if (t <= s.first) {
            // Two stops at the same position would divide by zero below, so the later colour is
            // taken outright.
            if (s.first <= prev.first) return s.second;
            return Mix(prev.second, s.second, (t - prev.first) / (s.first - prev.first));
        }
        prev = s;
    }
    return prev.second;
}

// Only the square around the centre, clipped to the canvas, is visited. The blend falls off as (1
// - d)², so a pixel halfway out gets a quarter of `strength` and the rim gets none.
void Glow(Canvas& c, double cx, double cy, double radius, COLORREF col, double strength) {
    for (int y = std::max(0, int(cy - radius)); y < std::min(c.Height(), int(cy + radius) + 1); ++y)
        for (int x = std::max(0, int(cx - radius)); x < std::min(c.Width(), int(cx + radius) + 1); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d < 1) c.Blend(x, y, col, strength * (1 - d) * (1 - d));
        }
}

// Each star's x, y and brightness come from Noise rows 1, 2 and 3 at index i, so the same seed
// always gives the same sky. `limitY` keeps the stars in the top rows.
void Stars(Canvas& c, int limitY, int seed, int count) {
    for (int i = 0; i < count; ++i) {
        int x = int(Noise(i, 1, seed) * c.Width()), y = int(Noise(i, 2, seed) * limitY);
        double b = 0.4 + 0.6 * Noise(i, 3, seed);
        c.Blend(x, y, RGB(255, 255, 240), b);
        // Only the brightest stars, about the top sixth of the 0.4 to 1.0 range, get a faint
        // plus-shaped halo.
        if (b > 0.9) {
            c.Blend(x + 1, y, RGB(255, 255, 240), 0.4);
            c.Blend(x - 1, y, RGB(255, 255, 240), 0.4);
            c.Blend(x, y + 1, RGB(255, 255, 240), 0.4);
            c.Blend(x, y - 1, RGB(255, 255, 240), 0.4);
        }
    }
}

// 1: the sun setting over the sea.
void Sunset(Canvas& c) {
    // Rows above the horizon are sky and clouds; the rows from it down are sea.
    const int horizon = 172;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (y < horizon) {
                double t = y / double(horizon);
                COLORREF sky = Stops({{0, RGB(44, 28, 96)}, {0.45, RGB(176, 70, 140)}, {0.8, RGB(250, 130, 90)},
                                      {1.0, RGB(255, 196, 110)}}, t);
                // Long soft clouds lit from below.
                double n = SmoothNoise(x * 0.35, y * 2.2, 18, 1) * 0.7 + SmoothNoise(x, y * 3, 9, 2) * 0.3;
                // The cloud ramps from none at noise 0.58 to full at 0.83. The second factor is 1
                // down to row 107 and 0 from row 147 on, so clouds thin out before the horizon
                // glow.
                double cloud = Clamp01((n - 0.58) * 4) * Clamp01((horizon - 25 - y) / 40.0);
                // Cloud colour runs from dark violet at the top (1 - t = 1) to pink near the
                // horizon.
                c.Set(x, y, Mix(sky, Mix(RGB(255, 150, 150), RGB(120, 50, 110), 1 - t), cloud * 0.7));
            } else {
                double t = (y - horizon) / double(H - horizon);
                // The square root darkens the sea quickly just below the horizon and slowly
                // further down.
                COLORREF sea = Mix(RGB(70, 50, 110), RGB(12, 16, 48), std::sqrt(t));
                double wave = SmoothNoise(x * 0.25, y * 3.0, 6, 4);
                // Wave noise varies the brightness between 0.85 and 1.15.
                c.Set(x, y, Scale(sea, 0.85 + 0.3 * wave));
            }
        }
    // The glow is centred a little above the horizon, behind the sun disc drawn next.
    Glow(c, 198, horizon - 8, 150, RGB(255, 200, 120), 0.55);
    // The sun is a disc of radius 34 about (198, 146). The y < 172 test and the box both cut it
    // off at the horizon, so it looks half sunk.
    c.Fill(RECT{150, 110, 250, horizon}, [](double x, double y) { return std::hypot(x - 198, y - 146) < 34 && y < 172; },
           VGradient(112, horizon, RGB(255, 250, 200), RGB(255, 150, 60)));
    // The sun's path on the water: broken streaks that spread towards us.
    for (int y = horizon + 1; y < H; y += 2) {
        double t = (y - horizon) / double(H - horizon);
        double half = 26 + 90 * t;
        for (int x = int(198 - half); x < int(198 + half); ++x) {
            double n = SmoothNoise(x * 0.5, y * 4.0, 5, 9);
            double fall = 1 - std::fabs(x - 198) / half;
            if (n > 0.55) c.Blend(x, y, RGB(255, 210, 140), Clamp01((n - 0.55) * 3.5) * fall * (1 - 0.6 * t));
        }
    }
    // A pair of gulls.
    for (auto [gx, gy, s] : {std::tuple{92.0, 60.0, 7.0}, {112.0, 74.0, 5.0}, {300.0, 44.0, 6.0}}) {
        // Each bird is a 0.8-unit-thick line along a sine arch of height 0.45 s, tilted by 0.1 s
        // across its span.
        c.Fill(RECT{LONG(gx - s - 1), LONG(gy - s), LONG(gx + s + 1), LONG(gy + s)},
               // Named copies: a structured binding cannot be captured before C++20.
               [gx = gx, gy = gy, s = s](double x, double y) {
                   double dx = std::fabs(x - gx) / s;
                   double yc = gy - std::sin(dx * kPi) * s * 0.45 + dx * s * 0.1;
                   return dx <= 1 && std::fabs(y - yc) < 0.8;
               },
               Solid(RGB(40, 20, 50)));
    }
}

// 2: layers of mountains at dawn.
void Mountains(Canvas& c) {
    // Rows past 0.7 of the height keep the last stop's colour.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.Set(x, y, Stops({{0, RGB(90, 120, 190)}, {0.45, RGB(220, 180, 190)}, {0.7, RGB(255, 214, 170)}}, y / double(H)));
    Glow(c, 286, 120, 120, RGB(255, 240, 210), 0.6);
    c.Fill(RECT{270, 104, 302, 136}, Circle(286, 120, 14), Solid(RGB(255, 250, 235)));
    const COLORREF far = RGB(170, 150, 190), near = RGB(24, 30, 52);
    // The layers are drawn back to front, each later one overdrawing the last. Each layer is
    // darker, 38 rows lower and 4 rows flatter, so the nearest (layer 4) has base 272 and
    // amplitude 24.
    for (int layer = 0; layer < 5; ++layer) {
        double f = layer / 4.0;
        COLORREF col = Mix(far, near, f);
        double base = 120 + layer * 38, amp = 40 - layer * 4;
        for (int x = 0; x < W; ++x) {
            // The sine weights sum to 1, so the ridge stays within base ± amp before the noise
            // lifts it by up to 10 rows.
            double ridge = base - amp * (0.55 * std::sin(x * 0.013 + layer * 1.7) + 0.3 * std::sin(x * 0.037 + layer * 0.9) +
                                         0.15 * std::sin(x * 0.09 + layer * 2.3)) -
                           10 * SmoothNoise(x, layer * 50, 12, 20 + layer);
            for (int y = std::max(0, int(ridge)); y < H; ++y) {
                // Haze is zero above base - 0.3 amp and reaches its full share 70 rows lower;
                // nearer layers get up to half less of it.
                double mist = Clamp01((y - (base - amp * 0.3)) / 70.0) * 0.4 * (1 - f * 0.5);  // valleys fill with haze
                COLORREF p = Mix(col, RGB(236, 214, 220), mist);
                // The ridge's top row is blended by its fractional coverage, so a ridge at 150.3
                // covers row 150 at 0.7; this antialiases the skyline.
                c.Blend(x, y, p, y == int(ridge) ? 1 - (ridge - int(ridge)) : 1);
            }
        }
    }
    // Pines on the nearest ridge.
    for (int i = 0; i < 18; ++i) {
        // The pines are spaced about 22 pixels apart with up to 10 of jitter, and their bases sit
        // 260 to 272 rows down, on the nearest ridge.
        double x = 8 + i * 22 + Noise(i, 0, 31) * 10;
        double baseY = 272 - 12 * Noise(i, 1, 31);
        double h = 26 + 22 * Noise(i, 2, 31);
        // Each pine is a triangle 0.52 h wide at its base.
        c.Fill(RECT{LONG(x - h * 0.3), LONG(baseY - h), LONG(x + h * 0.3), LONG(baseY + 2)},
               Polygon({x, baseY - h, x + h * 0.26, baseY, x - h * 0.26, baseY}), Solid(RGB(14, 18, 34)));
    }
    // Birds far off.
    for (auto [gx, gy] : {std::pair{120.0, 70.0}, {134.0, 78.0}, {146.0, 66.0}})
        c.Fill(RECT{LONG(gx - 6), LONG(gy - 4), LONG(gx + 6), LONG(gy + 4)},
               [gx = gx, gy = gy](double x, double y) {
                   // Birds are thinner, 0.6-unit arches 10 wide and 2 high.
                   double dx = std::fabs(x - gx) / 5;
                   return dx <= 1 && std::fabs(y - (gy - std::sin(dx * kPi) * 2)) < 0.6;
               },
               Solid(RGB(70, 60, 90)));
}

// 3: a city at night across the water.
void City(Canvas& c) {
    // The skyline stands on row 214; the rows below it become the reflection.
    const int water = 214;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.Set(x, y, Stops({{0, RGB(8, 10, 36)}, {0.55, RGB(48, 30, 96)}, {0.74, RGB(150, 60, 120)}}, y / double(H)));
    Stars(c, 140, 41, 160);
    // Crescent moon.
    c.Fill(RECT{300, 24, 340, 64}, [](double x, double y) {
        return std::hypot(x - 320, y - 44) < 15 && std::hypot(x - 327, y - 39) > 13;
    }, Solid(RGB(255, 244, 200)));
    // The glow is added after the moon, so it lightens both the moon and the sky around it.
    Glow(c, 318, 44, 50, RGB(255, 240, 200), 0.25);
    // Two rows of towers; windows lit at random.
    for (int row = 0; row < 2; ++row) {
        // Row 0 is the taller back row (70 to 159 high); row 1 is drawn after it, lower and
        // darker, in front. Towers start just off the left edge and run until x passes W. Each
        // wall is w - 2 wide, leaving a 2-pixel sky gap between towers.
        int x = -4;
        int i = 0;
        while (x < W) {
            int w = 18 + int(Noise(i, row, 50) * 26);
            int h = (row == 0 ? 70 : 30) + int(Noise(i, row + 5, 50) * (row == 0 ? 90 : 70));
            COLORREF wall = row == 0 ? RGB(34, 28, 70) : RGB(16, 14, 34);
            int top = water - h;
            c.Rect(x, top, w - 2, h, wall);
            if (Noise(i, 9, 50 + row) > 0.7) c.Rect(x + w / 2 - 1, top - 12, 2, 12, wall);  // a mast
            // Windows sit on a 5 by 6 grid. Noise is keyed on pixel position, so a window is lit
            // about 45% of the time, warm yellow most often, otherwise cool blue.
            for (int wy = top + 5; wy < water - 4; wy += 6)
                for (int wx = x + 3; wx < x + w - 5; wx += 5)
                    if (Noise(wx, wy, 60 + row) > 0.55)
                        c.Rect(wx, wy, 2, 3, Noise(wx, wy, 70) > 0.3 ? RGB(255, 214, 120) : RGB(170, 220, 255));
            x += w;
            ++i;
        }
    }
    // Reflections, broken up by ripples.
    for (int y = water; y < H; ++y) {
        // Each reflected row reads a source row 1.2 rows further up for every row down, which
        // squashes the mirror image. For example, row 224 reads row 201. The source is always
        // above the water, so the reflection never reads pixels it has already written.
        int src = water - 1 - int((y - water) * 1.2);
        for (int x = 0; x < W; ++x) {
            // Ripple noise shifts the source column by up to about 4 pixels either way, clamped to
            // the picture.
            int sx = std::clamp(x + int((SmoothNoise(x * 0.2, y * 2.5, 4, 8) - 0.5) * 8), 0, W - 1);
            COLORREF r = src >= 0 ? c.Get(sx, src) : RGB(8, 10, 36);
            // The reflection is darkened to 0.7, then pulled towards deep blue, from 30% at the
            // waterline to 70% at the bottom.
            c.Set(x, y, Mix(Scale(r, 0.7), RGB(10, 12, 40), 0.3 + 0.4 * (y - water) / double(H - water)));
        }
    }
}

// 4: a cherry branch in flower.
void Blossom(Canvas& c) {
    // The sky is vertical blue to pale blue, tinted up to 30% pink towards the right.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.Set(x, y, Mix(Mix(RGB(120, 180, 240), RGB(236, 242, 255), y / double(H)), RGB(255, 230, 240),
                            0.3 * x / double(W)));
    // Out-of-focus blossoms far behind.
    for (int i = 0; i < 40; ++i)
        c.Fill(RECT{0, 0, W, H}, Circle(Noise(i, 0, 80) * W, Noise(i, 1, 80) * H, 6 + 14 * Noise(i, 2, 80)),
               Solid(RGB(255, 200, 220)), 0.25);
    // The branch: a wavy tapering stroke from the upper left, with twigs.
    auto stroke = [&](double x0, double y0, double x1, double y1, double w0, double w1, double bend) {
        // The stroke stamps 201 discs along the line. The line is bowed by a sine bump that is
        // largest, by `bend`, at the midpoint; the width tapers linearly from w0 to w1; and each
        // disc is lit at its top and dark at its bottom.
        const int steps = 200;
        for (int s = 0; s <= steps; ++s) {
            double t = s / double(steps);
            double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t + std::sin(t * kPi) * bend;
            double w = w0 + (w1 - w0) * t;
            c.Fill(RECT{LONG(x - w - 1), LONG(y - w - 1), LONG(x + w + 2), LONG(y + w + 2)}, Circle(x, y, w),
                   VGradient(y - w, y + w, RGB(110, 72, 60), RGB(52, 30, 28)));
        }
    };
    // The main branch enters from off the left edge, and the three twigs start on it.
    stroke(-10, 30, 260, 120, 9, 3, 30);
    stroke(120, 82, 190, 40, 4, 1.5, -8);
    stroke(200, 110, 300, 190, 3.5, 1.5, 10);
    stroke(60, 66, 110, 150, 4, 1.5, 12);
    // Five-petal flowers along the branches.
    auto flower = [&](double fx, double fy, double r, double turn) {
        // Five petal discs of radius 0.52 r sit 0.55 r from the centre, rotated by `turn`. Their
        // shade depends on distance from the flower's centre, not the petal's, so the flower
        // pinkens outward as a whole.
        for (int p = 0; p < 5; ++p) {
            double a = turn + p * 2 * kPi / 5;
            double px = fx + std::cos(a) * r * 0.55, py = fy + std::sin(a) * r * 0.55;
            c.Fill(RECT{LONG(px - r), LONG(py - r), LONG(px + r + 1), LONG(py + r + 1)}, Circle(px, py, r * 0.52),
                   [=](double x, double y) {
                       return Mix(RGB(255, 236, 242), RGB(248, 160, 190), std::hypot(x - fx, y - fy) / r);
                   });
        }
        // The dark centre is drawn last, over the petals' inner ends.
        c.Fill(RECT{LONG(fx - 3), LONG(fy - 3), LONG(fx + 4), LONG(fy + 4)}, Circle(fx, fy, r * 0.18),
               Solid(RGB(220, 80, 110)));
    };
    const double spots[][3] = {{40, 44, 11}, {72, 58, 12}, {96, 82, 10},  {130, 88, 13}, {150, 62, 11}, {176, 48, 9},
                               {188, 100, 12}, {222, 112, 11}, {240, 140, 10}, {268, 160, 12}, {292, 186, 9},
                               {84, 118, 10}, {104, 146, 11}, {250, 116, 8}, {18, 30, 9},  {162, 76, 8}};
    int i = 0;
    // `turn` comes from Noise, so each flower is rotated differently but the same on every run.
    for (auto& s : spots) flower(s[0], s[1], s[2], Noise(i++, 0, 90) * kPi);
    // Petals drifting down.
    for (int k = 0; k < 26; ++k) {
        // The petals fall in the lower right. Each is an ellipse with semi-axes 4 and about 2.2,
        // rotated by angle a in the rotated coordinates u and v.
        double px = 150 + Noise(k, 0, 95) * 240, py = 120 + Noise(k, 1, 95) * 165, a = Noise(k, 2, 95) * kPi;
        c.Fill(RECT{LONG(px - 5), LONG(py - 5), LONG(px + 6), LONG(py + 6)},
               [=](double x, double y) {
                   double dx = x - px, dy = y - py;
                   double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
                   return (u * u) / 16 + (v * v) / 5 <= 1;
               },
               Solid(RGB(255, 190, 210)), 0.9);
    }
}

// 5: northern lights over snow.
void Aurora(Canvas& c) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            c.Set(x, y, Stops({{0, RGB(4, 8, 24)}, {0.6, RGB(12, 30, 60)}, {0.8, RGB(30, 50, 80)}}, y / double(H)));
    // Stars fill the top 200 rows before the aurora, so the curtains veil them.
    Stars(c, 200, 101, 220);
    // Curtains: a wavy band with fine vertical rays, green below, violet above.
    for (int band = 0; band < 2; ++band)
        for (int x = 0; x < W; ++x) {
            // Band 0 is centred near row 92 and band 1 near row 130, each swaying by two sines.
            double yc = (band ? 130 : 92) + 26 * std::sin(x * 0.018 + band * 2) + 12 * std::sin(x * 0.047 + 1 + band);
            // Fine-scaled noise along x alone gives each column its own strength, which reads as
            // vertical rays.
            double rays = 0.55 + 0.45 * SmoothNoise(x * 3.0, band * 40, 5, 102 + band);
            for (int y = 0; y < H; ++y) {
                double d = (y - yc) / 55.0;
                // The falloff is sharp below the centre and long above it. Eleven rows away (d =
                // 0.2), the value is about 0.30 below the centre but 0.92 above it.
                double v = d > 0 ? std::exp(-d * d * 30) : std::exp(-d * d * 2.2);
                v *= rays * (band ? 0.6 : 0.85);
                if (v < 0.01) continue;
                // Below the centre the colour is pure green; above it, it shifts to violet, fully
                // so about 46 rows up.
                COLORREF col = Mix(RGB(90, 255, 160), RGB(170, 90, 255), Clamp01(-d * 1.2));
                c.Blend(x, y, col, Clamp01(v));
            }
        }
    // Snowy hills and a few firs.
    for (int x = 0; x < W; ++x) {
        // The nearer hill line h2 is drawn after h1 and overwrites it with lighter snow.
        double h1 = 232 + 14 * std::sin(x * 0.012) + 6 * std::sin(x * 0.05);
        double h2 = 256 + 10 * std::sin(x * 0.02 + 2);
        for (int y = int(h1); y < H; ++y) c.Set(x, y, Mix(RGB(150, 180, 220), RGB(80, 110, 160), (y - h1) / 60));
        for (int y = int(h2); y < H; ++y) c.Set(x, y, Mix(RGB(210, 230, 250), RGB(130, 160, 210), (y - h2) / 40));
    }
    for (int i = 0; i < 9; ++i) {
        double x = 20 + i * 44 + Noise(i, 0, 110) * 20, base = 262 + 6 * Noise(i, 1, 110), h = 28 + 20 * Noise(i, 2, 110);
        c.Fill(RECT{LONG(x - h * 0.3), LONG(base - h), LONG(x + h * 0.3), LONG(base + 2)},
               [=](double px, double py) {
                   double t = (py - (base - h)) / h;
                   // The half-width grows with depth t, plus a sawtooth from fmod(t * 4, 1) that
                   // makes four tiers of boughs.
                   double half = h * 0.25 * (t + 0.25 * std::fmod(t * 4, 1.0));
                   return t >= 0 && t <= 1 && std::fabs(px - x) <= half;
               },
               Solid(RGB(10, 24, 34)));
    }
}

// 6: a stage with spotlights and a mirror ball.
void Stage(Canvas& c) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) c.Set(x, y, Mix(RGB(30, 8, 50), RGB(6, 2, 14), y / double(H)));
    // Each beam starts at x at the top and drifts tan(angle) pixels per row. Its half-width grows
    // from 6 by 0.2 per row, and it is drawn only above row 240, where the floor begins. For
    // example, the first beam is centred near x 113 at row 200, with half-width 46.
    const struct { double x, angle; COLORREF col; } beams[] = {
        {40, 0.35, RGB(255, 60, 160)}, {150, 0.12, RGB(80, 160, 255)}, {246, -0.12, RGB(255, 220, 80)},
        {356, -0.35, RGB(80, 255, 180)}};
    for (auto& b : beams)
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < W; ++x) {
                double cx = b.x + std::tan(b.angle) * y, half = 6 + y * 0.2;
                double d = std::fabs(x - cx) / half;
                if (d < 1) c.Blend(x, y, b.col, (1 - d * d) * 0.35 * (1 - y / 300.0));
            }
    // Bokeh: blurred discs of colour.
    for (int i = 0; i < 34; ++i) {
        double x = Noise(i, 0, 120) * W, y = 40 + Noise(i, 1, 120) * 200, r = 4 + 12 * Noise(i, 2, 120);
        COLORREF col = Mix(RGB(255, 80, 200), RGB(80, 220, 255), Noise(i, 3, 120));
        // The faint disc and its brighter ring give each bokeh spot a rim.
        c.Fill(RECT{LONG(x - r - 1), LONG(y - r - 1), LONG(x + r + 1), LONG(y + r + 1)}, Circle(x, y, r), Solid(col), 0.28);
        c.Fill(RECT{LONG(x - r - 1), LONG(y - r - 1), LONG(x + r + 1), LONG(y + r + 1)}, Ring(x, y, r - 1, r), Solid(col), 0.3);
    }
    // Mirror ball with a grid of facets.
    const double bx = W / 2.0, by = 46, br = 30;
    // The wire runs from the top edge down to the top of the ball.
    c.Rect(int(bx), 0, 1, int(by - br), RGB(120, 120, 130));
    c.Fill(RECT{LONG(bx - br), LONG(by - br), LONG(bx + br + 1), LONG(by + br + 1)}, Circle(bx, by, br),
           [=](double x, double y) {
               // The disc is treated as a sphere seen head on, using latitude asin(v) and
               // longitude asin(u / cos lat). Facets are 1/9 radian cells, and each gets a shade
               // from Noise on its indices. Seams are the first 0.12 of each cell. The highlight
               // brightens towards the upper left, around (-0.3, -0.3).
               double u = (x - bx) / br, v = (y - by) / br;
               double lat = std::asin(std::clamp(v, -1.0, 1.0)), lon = std::asin(std::clamp(u / std::cos(lat), -1.0, 1.0));
               int fi = int(std::floor(lat * 9)), fj = int(std::floor(lon * 9));
               double shade = 0.35 + 0.65 * Noise(fi, fj, 130);
               bool seam = std::fmod(std::fabs(lat * 9), 1.0) < 0.12 || std::fmod(std::fabs(lon * 9), 1.0) < 0.12;
               COLORREF facet = Scale(RGB(200, 200, 225), shade * (1.1 - 0.5 * std::hypot(u + 0.3, v + 0.3)));
               return seam ? RGB(30, 30, 40) : facet;
           });
    for (int i = 0; i < 10; ++i) {
        // Ten glints land at random points in the ball's square; only those at least 2 pixels
        // inside the rim are drawn.
        double x = bx - br + Noise(i, 0, 140) * 2 * br, y = by - br + Noise(i, 1, 140) * 2 * br;
        if (std::hypot(x - bx, y - by) < br - 2) Glow(c, x, y, 6, RGB(255, 255, 255), 0.8);
    }
    // The stage floor with its edge lights.
    for (int y = 240; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // t runs from 0 over the floor's first 50 rows. The planks are 24 wide and spread
            // outward from the middle as t grows, which fakes perspective; alternate planks are
            // shaded 1.0 and 0.9.
            double t = (y - 240) / 50.0;
            double boards = (int(x + (x - W / 2) * t * 0.8) / 24) % 2 ? 1.0 : 0.9;
            c.Set(x, y, Scale(Mix(RGB(60, 30, 40), RGB(30, 14, 22), t), boards));
        }
    for (int x = 10; x < W; x += 24) Glow(c, x, 242, 9, RGB(255, 200, 120), 0.7);
    // Light pools on the floor under the beams.
    for (auto& b : beams) {
        // Each pool sits where its beam's centre line would reach row 262. It is an ellipse about
        // 50 wide either side and 12.6 high either side of row 266.
        double cx = b.x + std::tan(b.angle) * 262;
        c.Fill(RECT{LONG(cx - 60), 245, LONG(cx + 60), H}, [=](double x, double y) {
            return ((x - cx) * (x - cx)) / 2500 + ((y - 266) * (y - 266)) / 160 <= 1;
        }, Solid(b.col), 0.22);
    }
}

}  // namespace

// Numbers 1 to 5 pick those scenes; any other n, including 0 or negatives, draws the stage.
void DrawStill(Canvas& c, int n) {
    switch (n) {
    case 1: Sunset(c); break;
    case 2: Mountains(c); break;
    case 3: City(c); break;
    case 4: Blossom(c); break;
    case 5: Aurora(c); break;
    default: Stage(c); break;
    }
}

void DrawVideoFrame(Canvas& c, int frame, int frames) {
    // Every motion is periodic in the frame count, so the loop has no seam.
    const double ph = 2 * kPi * frame / frames;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double t = y / double(H);
            COLORREF base = Stops({{0, RGB(16, 6, 44)}, {0.6, RGB(40, 10, 70)}, {1, RGB(8, 4, 24)}}, t);
            // The tint sweeps sideways as the phase turns.
            double hueShift = 0.5 + 0.5 * std::sin(ph + x * 0.01);
            c.Set(x, y, Mix(base, Mix(RGB(60, 10, 80), RGB(10, 30, 90), hueShift), 0.25));
        }
    // Three neon waves sliding along.
    const COLORREF waves[] = {RGB(255, 60, 200), RGB(60, 220, 255), RGB(255, 210, 80)};
    for (int k = 0; k < 3; ++k)
        for (int x = 0; x < W; ++x) {
            // Wave k moves at k + 1 cycles per loop and its ripple at -2, all whole multiples of
            // the phase. The centres rest near rows 110, 146 and 182.
            double yc = 150 + 36 * k - 40 + 30 * std::sin(x * 0.02 + ph * (k + 1) + k * 2.1) +
                        10 * std::sin(x * 0.05 - ph * 2 + k);
            for (int y = std::max(0, int(yc - 14)); y < std::min(H, int(yc + 15)); ++y) {
                double d = std::fabs(y - yc);
                // The core, within 1.2 pixels, is opaque and lightened. Beyond it, the glow starts
                // at half and decays by a factor of exp(-0.35) each pixel, drawn up to 14 rows
                // either side.
                double a = d < 1.2 ? 1.0 : std::exp(-(d - 1.2) * 0.35) * 0.5;
                c.Blend(x, y, d < 1.2 ? Lighten(waves[k], 0.5) : waves[k], a);
            }
        }
    // Bokeh discs drifting up and round.
    for (int i = 0; i < 22; ++i) {
        // Either 1 or 2 turns, always a whole number, so the drift returns to its start at the
        // loop's end.
        const int turns = 1 + int(Noise(i, 5, 150) * 2);  // whole turns per loop
        double x = Noise(i, 0, 150) * W + 20 * std::sin(ph * turns + i);
        // A disc rises (H + 60) times its turns over the loop and wraps within a span from -30 to
        // H + 30, so it enters and leaves off screen. Adding 10 (H + 60) keeps fmod's argument
        // positive, since fmod keeps the sign of its argument.
        double y = std::fmod(Noise(i, 1, 150) * (H + 60) - frame * (H + 60.0) / frames * turns + 10 * (H + 60), H + 60.0) - 30;
        double r = 5 + 12 * Noise(i, 2, 150);
        COLORREF col = Mix(RGB(255, 90, 210), RGB(90, 230, 255), Noise(i, 3, 150));
        c.Fill(RECT{LONG(x - r - 1), LONG(y - r - 1), LONG(x + r + 2), LONG(y + r + 2)}, Circle(x, y, r), Solid(col),
               0.22 + 0.1 * std::sin(ph * 2 + i));
    }
    // Sparkles that twinkle in turn.
    for (int i = 0; i < 30; ++i) {
        // Each sparkle shows while its sine is above 0.3, three times per loop, offset from the
        // others by 1.3 radians.
        double a = std::sin(ph * 3 + i * 1.3);
        if (a > 0.3) Glow(c, Noise(i, 0, 160) * W, Noise(i, 1, 160) * H, 7, RGB(255, 255, 255), a);
    }
}

void DrawIcon(Canvas& c, std::vector<unsigned char>* alpha) {
    // A silver microphone on a rounded magenta tile, drawn on a 32-unit
    // grid and scaled to the canvas.
    const int size = c.Width();
    // Pixel coordinates are divided by k to reach the grid. For example, at 48 pixels k = 1.5, and
    // pixel 24 maps to grid 16; the program's 32-pixel icon uses k = 1.
    const double k = size / 32.0;
    auto at = [k](Inside in) -> Inside { return [in, k](double x, double y) { return in(x / k, y / k); }; };
    auto paint = [k](Paint p) -> Paint { return [p, k](double x, double y) { return p(x / k, y / k); }; };
    const RECT all{0, 0, size, size};
    // This dark fill stays under the corners. With an alpha vector they are made transparent;
    // otherwise they are overwritten with the key colour.
    c.Rect(0, 0, size, size, RGB(40, 20, 60));
    Inside tile = RoundRect(0.5, 0.5, 31.5, 31.5, 6);
    c.Fill(all, at(tile), paint(VGradient(0, 32, RGB(255, 90, 200), RGB(110, 30, 170))));
    // A faint white gloss covers the top of the tile.
    c.Fill(all, at(RoundRect(2, 2, 30, 14, 5)), Solid(RGB(255, 255, 255)), 0.15);
    // Handle, tilted.
    c.Fill(all, at(Polygon({13, 15, 18, 17, 12, 29, 9, 28})), paint(VGradient(15, 29, RGB(70, 70, 80), RGB(20, 20, 26))));
    c.Fill(all, at(Circle(18, 11, 7.5)), paint([](double x, double y) {
        // The head is shaded from an off-centre point (16, 9) for a highlight. A checkerboard of
        // about 0.83-unit cells darkens alternate cells to suggest mesh.
        double d = std::hypot(x - 16, y - 9) / 8;
        bool mesh = (int(x * 1.2) + int(y * 1.2)) % 2 == 0;
        return Scale(Mix(RGB(250, 250, 255), RGB(120, 124, 140), d), mesh ? 1.0 : 0.85);
    }));
    // A note beside it.
    c.Fill(all, at(Circle(6, 12, 2.4)), Solid(RGB(255, 255, 255)));
    c.Fill(all, at(RoundRect(7.4, 3, 8.6, 12, 0.4)), Solid(RGB(255, 255, 255)));
    c.Fill(all, at(Polygon({8.6, 3, 11.5, 5.5, 11.5, 7, 8.6, 5})), Solid(RGB(255, 255, 255)));
    // Corners outside the tile are transparent: the key colour in the
    // program's picture, or the share of the tile as opacity.
    if (alpha) alpha->assign(size_t(size) * size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int n = 0;
            // The tile is sampled directly at grid coordinates, 16 samples per pixel. With alpha,
            // the opacity is n * 255 / 16, so 4 samples give 63 and all 16 give 255. Without
            // alpha, pixels less than half inside become the key colour.
            for (int s = 0; s < 16; ++s) n += tile((x + (s % 4 + 0.5) / 4) / k, (y + (s / 4 + 0.5) / 4) / k);
            if (alpha) (*alpha)[size_t(y) * size + x] = (unsigned char)(n * 255 / 16);
            else if (n < 8) c.Set(x, y, kKeyColour);
        }
}

void DrawCursor(Canvas& c) {
    // A white pointing hand outlined in black; the index fingertip is the
    // hot spot (12, 1).
    c.Rect(0, 0, 32, 32, kKeyColour);
    std::vector<Inside> parts = {
        RoundRect(10, 1, 15, 19, 2.5),                          // index finger
        RoundRect(14.5, 9, 19, 20, 2.2),                        // folded fingers
        RoundRect(18.5, 10, 23, 21, 2.2),
        RoundRect(22.5, 12, 27, 22, 2.2),
        Polygon({10, 15, 27, 16, 27, 24, 24.5, 29.5, 12, 29.5, 8.5, 24}),  // palm
        Polygon({3.5, 17.5, 6, 15.5, 11, 19.5, 11.5, 26, 8.5, 25.5}),     // thumb
    };
    // Testing each part at the 3 × 3 offsets of ±grow widens the shape by about `grow`. With grow
    // 0, the step of 1 makes each loop run exactly once instead of never advancing.
    auto inside = [&](double x, double y, double grow) {
        for (auto& p : parts)
            for (double dy = -grow; dy <= grow; dy += grow > 0 ? grow : 1)
                for (double dx = -grow; dx <= grow; dx += grow > 0 ? grow : 1)
                    if (p(x + dx, y + dy)) return true;
        return false;
    };
    auto covered = [&](int x, int y, double grow) {
        int n = 0;
        for (int s = 0; s < 16; ++s) n += inside(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4, grow);
        // A pixel counts as covered when at least 8 of its 16 samples are inside.
        return n >= 8;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Pixels in the hand are white. Pixels inside only once the hand is widened by 1 form
            // a black outline about a pixel thick.
            if (covered(x, y, 0)) c.Set(x, y, RGB(255, 255, 255));
            else if (covered(x, y, 1)) c.Set(x, y, RGB(0, 0, 0));
        }
    // Creases between the folded fingers.
    for (int y = 10; y <= 15; ++y) c.Set(15, y, RGB(0, 0, 0));
    for (int y = 11; y <= 16; ++y) c.Set(19, y, RGB(0, 0, 0));
    for (int y = 13; y <= 17; ++y) c.Set(23, y, RGB(0, 0, 0));
}

}  // namespace skin
