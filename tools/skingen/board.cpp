// The board and the buttons. Every button is drawn by one routine in its
// normal look (on the board) and its down look (its own picture), so the
// two always match and a press shows as the same button pushed in and lit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "skin.h"

namespace skin {

namespace {

// Default face for labels, used by Label and by DrawButton when it measures text widths.
constexpr const char* kSans = "굴림";
// Face for the titles painted by PaintedText on the screen and the name plate.
constexpr const char* kTitleFace = "휴먼태모음T";

constexpr COLORREF kWhite = RGB(245, 245, 250);
constexpr COLORREF kGlow = RGB(255, 214, 90);    // pressed label: warm backlight
constexpr COLORREF kCyan = RGB(110, 235, 255);
constexpr COLORREF kLegend = RGB(176, 180, 196);
constexpr COLORREF kGlass = RGB(8, 16, 15);      // LCD glass, flat so cells join seamlessly
constexpr COLORREF kSegLit = RGB(110, 255, 205);
constexpr COLORREF kSegOff = RGB(24, 44, 40);

// Returns an integer box that covers the fractional bounds, grown by one pixel on each side so
// that Fill reaches every pixel an anti-aliased edge can touch. For example, Box(10.3, 5, 20.7, 9)
// gives {9, 4, 22, 10}.
RECT Box(double l, double t, double r, double b) {
    return RECT{LONG(std::floor(l)) - 1, LONG(std::floor(t)) - 1, LONG(std::ceil(r)) + 1, LONG(std::ceil(b)) + 1};
}

// A raised (or sunken) rounded plate: a light upper-left and a dark
// lower-right edge around a face.
void Plate(Canvas& c, double l, double t, double r, double b, double rad, COLORREF light, COLORREF dark,
           const Paint& face, double edge = 1.5) {
    // The order of the three fills matters. The dark shape fills everything. The light shape stops
    // edge short of the right and bottom, so dark shows only along the lower-right. The face is
    // inset on all four sides, so light shows only along the upper-left. Swapping the light and
    // dark colours gives a sunken plate.
    c.Fill(Box(l, t, r, b), RoundRect(l, t, r, b, rad), Solid(dark));
    c.Fill(Box(l, t, r, b), RoundRect(l, t, r - edge, b - edge, rad), Solid(light));
    c.Fill(Box(l, t, r, b), RoundRect(l + edge, t + edge, r - edge, b - edge, std::max(0.5, rad - edge)), face);
}

// Text whose colour comes from a paint, with an optional soft glow: drawn
// white on black as a mask first, then laid on through the mask.
void PaintedText(Canvas& c, RECT box, const char* text, const char* face, int height, int weight, const Paint& paint,
                 double glow = 0, COLORREF glowColour = 0, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE) {
    // The mask is a black canvas the size of the box with the text in white, so its red channel
    // reads as the text's coverage from 0 to 1.
    const int w = box.right - box.left, h = box.bottom - box.top;
    Canvas mask(w, h, 0);
    mask.Text(RECT{0, 0, w, h}, text, face, height, weight, RGB(255, 255, 255), format);
    // Coverage per pixel of the box, stored row by row.
    std::vector<double> a(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = GetRValue(mask.Get(x, y)) / 255.0;
    // The glow averages coverage over a 7x7 window (n is always 49, and pixels outside the box
    // count as zero), so it fades toward the box's edges. Its alpha is glow × mean × 2.5, capped
    // at 1: a fully covered window with glow 0.35 gives 0.875. It is laid down before the text so
    // the text sits on top.
    if (glow > 0) {
        const int r = 3;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double s = 0;
                int n = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        int xx = x + dx, yy = y + dy;
                        ++n;
                        if (xx >= 0 && yy >= 0 && xx < w && yy < h) s += a[size_t(yy) * w + xx];
                    }
                c.Blend(box.left + x, box.top + y, glowColour, std::min(1.0, glow * s / n * 2.5));
            }
        }
    }
    // Each covered pixel is blended with its coverage as alpha. The paint is sampled at the pixel
    // centre in board coordinates, so a gradient paint is placed on the board, not in the box.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (double v = a[size_t(y) * w + x]; v > 0)
                c.Blend(box.left + x, box.top + y, paint(box.left + x + 0.5, box.top + y + 0.5), v);
}

// Label text with a dark drop shadow, as if printed on the panel.
void Label(Canvas& c, RECT box, const char* text, int height, int weight, COLORREF ink,
           UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE, const char* face = kSans) {
    // The shadow sits one pixel down and right and is drawn first, so the ink covers all of it
    // except that offset.
    RECT s{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
    c.Text(s, text, face, height, weight, RGB(8, 8, 12), format);
    c.Text(box, text, face, height, weight, ink, format);
}

// --- the body --------------------------------------------------------------

void Body(Canvas& c) {
    // The base runs from a lighter top to a darker bottom. In the grain, y is scaled by 8, so each
    // noise cell is 24 pixels wide but only 3 rows tall, giving horizontal streaks. Per-pixel
    // noise adds speckle. Together they move brightness by at most about ±7.5%.
    for (int y = 0; y < kBoardHeight; ++y) {
        for (int x = 0; x < kBoardWidth; ++x) {
            COLORREF base = Mix(RGB(46, 44, 60), RGB(22, 21, 30), y / double(kBoardHeight));
            // Fine horizontal grain, like a brushed lacquer.
            double grain = (SmoothNoise(x, y * 8.0, 24, 7) - 0.5) * 0.10 + (Noise(x, y, 3) - 0.5) * 0.05;
            c.Set(x, y, Scale(base, 1.0 + grain));
        }
    }
}

// Each layer is a smaller circle drawn over the last, so the later, inner layers cover the centre
// of the earlier ones.
void Speaker(Canvas& c, double cx, double cy, double r) {
    // Chrome trim, rubber surround, ribbed cone and a glossy dust cap.
    c.Fill(Box(cx - r - 4, cy - r - 4, cx + r + 4, cy + r + 4), Circle(cx, cy, r + 3.5),
           VGradient(cy - r, cy + r, RGB(220, 222, 232), RGB(80, 82, 94)));
    // This gradient runs opposite to the trim's, dark at the top and light at the bottom, so the
    // surround reads as set into the trim.
    c.Fill(Box(cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2), Circle(cx, cy, r + 1.5),
           VGradient(cy - r, cy + r, RGB(60, 62, 72), RGB(180, 182, 194)));
    c.Fill(Box(cx - r, cy - r, cx + r, cy + r), Circle(cx, cy, r), [=](double x, double y) {
        // d is 0 at the centre and 1 at the rim. lightDir is positive toward the upper-left and
        // negative toward the lower-right.
        double d = std::hypot(x - cx, y - cy) / r;
        double lightDir = ((cx - x) + (cy - y)) / (r * 1.4);  // lit from the upper left
        // The outer 16% of the radius is the rubber surround. Its brightness factor ramps from 1
        // at d = 0.84 to 1 + lightDir at the rim, so its upper-left edge catches the light.
        if (d > 0.84) return Scale(RGB(34, 34, 40), 1.0 + 0.5 * lightDir * (d - 0.84) / 0.16 * 2);
        // cos(d·40) gives about six ribs from the centre to the surround.
        double rib = 0.5 + 0.5 * std::cos(d * 40);
        COLORREF cone = Mix(RGB(20, 20, 26), RGB(58, 58, 70), d);
        // The cone gets darker where lightDir is positive, so it shades as a dish rather than a
        // dome.
        return Scale(cone, 0.9 + 0.15 * rib - 0.25 * lightDir);
    });
    // The dust cap is 30% of the radius. Its highlight centre is moved up and left by 35% of the
    // cap's radius, and the colour is fully dark at one cap radius from that point.
    const double cap = r * 0.3;
    c.Fill(Box(cx - cap, cy - cap, cx + cap, cy + cap), Circle(cx, cy, cap), [=](double x, double y) {
        double d = std::hypot(x - (cx - cap * 0.35), y - (cy - cap * 0.35)) / cap;
        return Mix(RGB(150, 152, 168), RGB(24, 24, 30), std::min(1.0, d));
    });
}

void SpeakerColumn(Canvas& c, double l, double r, COLORREF neon) {
    // Every column spans rows 9 to 391; only its left and right edges vary.
    const double t = 9, b = 391, cx = (l + r) / 2;
    Plate(c, l, t, r, b, 8, RGB(78, 78, 92), RGB(8, 8, 12), Solid(RGB(26, 26, 34)));
    // Perforated grille: staggered holes.
    for (int row = 0; row * 5 + t + 6 < b - 5; ++row) {
        double y = t + 7 + row * 5;
        for (double x = l + 6 + (row % 2) * 2.5; x < r - 5; x += 5)
            c.Fill(Box(x - 2, y - 2, x + 2, y + 2), Circle(x, y, 1.3), Solid(RGB(8, 8, 11)));
    }
    // The speakers are drawn after the grille, so their cones cover the holes beneath them.
    Speaker(c, cx, 66, 22);
    Speaker(c, cx, 182, 35);
    Speaker(c, cx, 300, 35);
    // A neon strip down the inner edge of the column.
    const double nx = (l < kBoardWidth / 2) ? r - 5 : l + 3;
    // A wide, faint halo at 0.18 alpha, then a 2-pixel lighter core. A column left of the board's
    // middle gets its strip at its right side, and a column right of the middle gets it at its
    // left.
    c.Fill(Box(nx - 4, t + 14, nx + 6, b - 14), RoundRect(nx - 3, t + 12, nx + 5, b - 12, 4), Solid(neon), 0.18);
    c.Fill(Box(nx, t + 14, nx + 2, b - 14), RoundRect(nx, t + 16, nx + 2, b - 16, 1), Solid(Lighten(neon, 0.35)));
}

void Screen(Canvas& c) {
    // One chrome-trimmed monitor holding the picture above the lyric band.
    Plate(c, 97, 5, 543, 395, 9, RGB(236, 238, 246), RGB(40, 40, 48),
          VGradient(5, 395, RGB(176, 180, 194), RGB(92, 96, 110)), 1.5);
    // The outer plate is lit upper-left. This inner plate passes its dark colour as the light one,
    // so the bezel around the glass looks sunk.
    Plate(c, 102, 10, 538, 390, 5, RGB(20, 20, 26), RGB(200, 204, 214), Solid(RGB(7, 7, 12)), 1.2);

    // The picture's frame: a thin gilt line with a dark lip.
    const double pl = kPictureX, pt = kPictureY, pr = kPictureX + kPictureWidth, pb = kPictureY + kPictureHeight;
    // A gilt band 3 pixels wider than the picture, then a 1-pixel near-black line straight round
    // it, so the picture meets a dark lip.
    c.Fill(Box(pl - 4, pt - 4, pr + 4, pb + 4), RoundRect(pl - 3, pt - 3, pr + 3, pb + 3, 2),
           VGradient(pt - 3, pb + 3, RGB(214, 186, 110), RGB(120, 92, 40)));
    c.Rect(kPictureX - 1, kPictureY - 1, kPictureWidth + 2, kPictureHeight + 2, RGB(4, 4, 6));
    // Behind the picture (seen only without one): a dim screen with the name.
    for (int y = kPictureY; y < pb; ++y)
        for (int x = kPictureX; x < pr; ++x) {
            // Distance is measured relative to the picture's width and height, so the vignette is
            // an ellipse of the picture's shape. It is fully dark from d = 0.625, since 0.625 ×
            // 1.6 = 1.
            double d = std::hypot((x - (pl + pr) / 2) / kPictureWidth, (y - (pt + pb) / 2) / kPictureHeight);
            c.Set(x, y, Mix(RGB(30, 26, 58), RGB(6, 6, 14), std::min(1.0, d * 1.6)));
        }
    // The title is placed at fixed rows 130 to 170 inside the picture area, with a faint glow.
    PaintedText(c, RECT{kPictureX, 130, int(pr), 170}, "Sobrel MP3 노래방", kTitleFace, 30, FW_BOLD,
                Solid(RGB(120, 110, 170)), 0.35, RGB(70, 50, 140));

    // Lyric band: deep navy so white, yellow and green all stand out.
    const RECT& L = kLyricArea;
    // A gradient border 2 pixels beyond the lyric band, which the loop below then overpaints
    // inside the band.
    c.Fill(Box(L.left - 3, L.top - 3, L.right + 3, L.bottom + 3),
           RoundRect(L.left - 2, L.top - 2, L.right + 2, L.bottom + 2, 2),
           VGradient(L.top, L.bottom, RGB(70, 40, 130), RGB(40, 90, 150)));
    for (int y = L.top; y < L.bottom; ++y)
        for (int x = L.left; x < L.right; ++x) {
            // t runs 0 to 1 down the band. edge rises from 0 at the left and right ends to 1 at 40
            // pixels in. Together with the base, this darkens the ends by up to 25% and adds ±4%
            // noise.
            double t = (y - L.top) / double(L.bottom - L.top);
            double edge = std::min(1.0, std::min(x - L.left, L.right - 1 - x) / 40.0);
            COLORREF base = Mix(RGB(16, 12, 38), RGB(6, 8, 24), t);
            c.Set(x, y, Scale(base, 0.75 + 0.25 * edge + (Noise(x, y, 11) - 0.5) * 0.08));
        }
    // Neon lines between picture and lyrics.
    c.Fill(Box(120, 313, 521, 318), RoundRect(120, 314.5, 520, 316.5, 1), Solid(RGB(255, 70, 200)), 0.9);
    // The soft halo is drawn after the thin line and wider than it, at 0.15 alpha over it.
    c.Fill(Box(120, 311, 521, 320), RoundRect(118, 312, 522, 319, 3), Solid(RGB(255, 70, 200)), 0.15);
}

// --- the control deck ------------------------------------------------------

double MeterHeight(int k) { return 62.0 * 10 * k / 100; }  // volume 10k, rows above the foot

// Steps 1 to 6 are green, 7 and 8 amber, and 9 and 10 red.
COLORREF MeterColour(int k) {
    if (k >= 9) return RGB(255, 70, 60);
    if (k >= 7) return RGB(255, 200, 50);
    return RGB(70, 235, 110);
}

void VolumeWell(Canvas& c, bool lit) {
    // The plate passes its dark colour as the light one, so the well is sunken.
    Plate(c, 169, 423, 473, 493, 5, RGB(18, 18, 24), RGB(120, 124, 138), Solid(RGB(9, 9, 13)), 1.5);
    // Ten bands, one per volume step, each ending exactly where the bar of
    // that step ends so a step never shows a sliver of the next band.
    for (int k = 1; k <= 10; ++k) {
        // Heights are truncated to whole rows. For band 3, MeterHeight(3) = 18.6 gives 18 and
        // MeterHeight(2) = 12.4 gives 12, so the band covers kVolumeFoot−18 to kVolumeFoot−14.
        const int top = kVolumeFoot - int(MeterHeight(k));       // first row of band k
        const int bottom = kVolumeFoot - int(MeterHeight(k - 1)) - 2;  // a 2-row gap below
        const COLORREF on = MeterColour(k);
        // Bars are 8 pixels wide on a 10-pixel pitch starting at x = 177, as long as a bar's right
        // edge stays at or left of 466.
        for (double x = 177; x + 8 <= 466; x += 10) {
            // Leave a margin round the LCD window, which sits on the meter.
            if (x + 8 > 224 && x < 440 && bottom > 460) continue;
            // A lit bar gets a 0.25-alpha halo one pixel larger, then a gradient from lightened to
            // slightly darkened band colour.
            if (lit) {
                c.Fill(Box(x - 1, top - 1, x + 9, bottom + 1), RoundRect(x - 1, top - 0.5, x + 9, bottom + 0.5, 2),
                       Solid(on), 0.25);
                c.Fill(Box(x, top, x + 8, bottom), RoundRect(x, top, x + 8, bottom, 1),
                       VGradient(top, bottom, Lighten(on, 0.45), Scale(on, 0.85)));
            } else {
                // An unlit bar mixes 16% of its band's colour into the well's black, so the dark
                // meter still hints at green, amber and red.
                c.Fill(Box(x, top, x + 8, bottom), RoundRect(x, top, x + 8, bottom, 1),
                       Solid(Mix(RGB(9, 9, 13), on, 0.16)));
            }
        }
    }
}

void LcdWindow(Canvas& c) {
    // The plate's face and the flat fill inside it are the same glass colour, so the cells drawn
    // on top join without seams.
    Plate(c, 227, 463, 437, 515, 4, RGB(14, 14, 18), RGB(150, 154, 168), Solid(kGlass), 1.5);
    c.Rect(229, 465, 206, 48, kGlass);
    // A 1-pixel divider between the big cells on the left and the small cell groups on the right.
    c.Rect(317, 470, 1, 39, RGB(26, 48, 44));
    // Four big cells on an 18-pixel pitch from kBigCellX, each drawn with −1.
    for (int k = 0; k < 4; ++k) DrawBigCell(c, kBigCellX + 18 * k, kBigCellY, -1);
    // Four groups in a 2x2 layout, each holding four small cells on a 9-pixel pitch.
    const int places[4][2] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
    for (auto& p : places)
        for (int k = 0; k < 4; ++k) DrawSmallCell(c, p[0] + 9 * k, p[1], -1);
    DrawMore(c, kMoreX, kMoreY, false);
}

[[maybe_unused]] void MicJack(Canvas& c, double cx, double cy, const char* name) {
    c.Fill(Box(cx - 12, cy - 12, cx + 12, cy + 12), Circle(cx, cy, 11),
           VGradient(cy - 11, cy + 11, RGB(230, 232, 240), RGB(90, 92, 104)));
    c.Fill(Box(cx - 9, cy - 9, cx + 9, cy + 9), Circle(cx, cy, 8),
           VGradient(cy - 8, cy + 8, RGB(70, 72, 82), RGB(190, 192, 204)));
    c.Fill(Box(cx - 6, cy - 6, cx + 6, cy + 6), Circle(cx, cy, 5), Solid(RGB(4, 4, 6)));
    Label(c, RECT{int(cx) - 25, int(cy) + 12, int(cx) + 25, int(cy) + 25}, name, 11, FW_BOLD, kLegend);
}

void Deck(Canvas& c, bool meterLit) {
    // The plate's face is a vertical gradient over the deck's 198 rows from y = 399. Brushed
    // streaks come from noise cells 30 pixels wide and one row tall, moving brightness by up to
    // ±7%.
    Plate(c, 5, 399, 635, 597, 10, RGB(120, 124, 140), RGB(10, 10, 14), [](double x, double y) {
        COLORREF base = Mix(RGB(66, 68, 80), RGB(40, 41, 50), (y - 399) / 198);
        double brush = (SmoothNoise(x * 0.2, y * 6, 6, 5) - 0.5) * 0.14;
        return Scale(base, 1 + brush);
    });

    // Name plate.
    PaintedText(c, RECT{14, 402, 168, 434}, "Sobrel", kTitleFace, 30, FW_BOLD,
                VGradient(406, 430, RGB(255, 120, 220), RGB(255, 170, 60)), 0.45, RGB(220, 40, 160));
    // The second line of the name plate sits just under the first, at rows 432 to 458.
    PaintedText(c, RECT{14, 432, 168, 458}, "MP3 노래방", kTitleFace, 18, FW_BOLD, Solid(RGB(140, 240, 255)), 0.35,
                RGB(20, 140, 220));

    // The meter goes down before the LCD window, because the window sits over it.
    VolumeWell(c, meterLit);
    LcdWindow(c);

    // The singer's controls where the microphone jacks were: key and tempo
    // steppers with their legends, the interlude jump beside them.
    Label(c, RECT{490, 405, 518, 423}, "키", 12, FW_BOLD, kLegend, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    // Both right-aligned legends end at x = 518, just left of the key and tempo steppers at x =
    // 521.
    Label(c, RECT{482, 427, 518, 445}, "템포", 12, FW_BOLD, kLegend, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);

    // Legends printed beside buttons whose faces carry only a symbol.
    Label(c, RECT{18, 554, 60, 567}, "전원", 11, FW_BOLD, kLegend);
    // Each legend is placed just beside its button. The rewind legend ends at 225, two pixels left
    // of the rewind button at 227. The fast-forward legend starts at 419, just right of that
    // button's edge at 416.
    Label(c, RECT{582, 551, 624, 564}, "도움말", 11, FW_BOLD, kLegend);
    Label(c, RECT{183, 569, 225, 585}, "되감기", 11, FW_BOLD, kLegend, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    Label(c, RECT{419, 569, 480, 585}, "빨리감기", 11, FW_BOLD, kLegend, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    Label(c, RECT{541, 476, 600, 490}, "음량", 12, FW_BOLD, kLegend, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // The microphone's volume and echo steppers beside the song's volume.
    Label(c, RECT{569, 449, 633, 461}, "마이크", 11, FW_BOLD, kLegend);
    // The microphone and echo legends are centred over the 575 to 627 span of their steppers.
    Label(c, RECT{569, 480, 633, 492}, "에코", 11, FW_BOLD, kLegend);
}

// Drawn last by DrawBoard. It makes a 1-pixel black border on all four sides, with a lighter line
// only along the top row and left column just inside, so the window's edge looks raised.
void WindowEdge(Canvas& c) {
    for (int x = 0; x < kBoardWidth; ++x) {
        c.Set(x, 0, RGB(0, 0, 0));
        c.Set(x, kBoardHeight - 1, RGB(0, 0, 0));
        c.Blend(x, 1, RGB(140, 140, 160), 0.6);
    }
    for (int y = 0; y < kBoardHeight; ++y) {
        c.Set(0, y, RGB(0, 0, 0));
        c.Set(kBoardWidth - 1, y, RGB(0, 0, 0));
        c.Blend(1, y, RGB(140, 140, 160), 0.5);
    }
}

// --- button faces ----------------------------------------------------------

void IconShape(Canvas& c, Icon icon, double cx, double cy, double s, COLORREF ink) {
    // Every shape is filled within 1.4·s either side horizontally and s either side vertically of
    // the centre. A shape reaching further would be cut off.
    auto fill = [&](const Inside& in, COLORREF col, double alpha = 1) {
        c.Fill(Box(cx - s * 1.4, cy - s, cx + s * 1.4, cy + s), in, Solid(col), alpha);
    };
    // Each case builds its shape as a function of an offset o added to every coordinate. both
    // draws it once moved one pixel down and right as a 55% black shadow, then again in place in
    // the ink.
    auto both = [&](auto makeShape) {
        fill(makeShape(1.0), RGB(0, 0, 0), 0.55);  // shadow
        fill(makeShape(0.0), ink);
    };
    switch (icon) {
    case Icon::Play:
        // A triangle pointing right, with its tip at 0.5·s right of the centre.
        both([&](double o) { return Polygon({cx - s * 0.4 + o, cy - s * 0.5 + o, cx + s * 0.5 + o, cy + o,
                                             cx - s * 0.4 + o, cy + s * 0.5 + o}); });
        break;
    case Icon::Stop:
        both([&](double o) { return RoundRect(cx - s * 0.4 + o, cy - s * 0.4 + o, cx + s * 0.4 + o, cy + s * 0.4 + o, 1); });
        break;
    case Icon::Pause:
        both([&](double o) {
            auto a = RoundRect(cx - s * 0.4 + o, cy - s * 0.45 + o, cx - s * 0.1 + o, cy + s * 0.45 + o, 0.5);
            auto b = RoundRect(cx + s * 0.1 + o, cy - s * 0.45 + o, cx + s * 0.4 + o, cy + s * 0.45 + o, 0.5);
            return Inside([a, b](double x, double y) { return a(x, y) || b(x, y); });
        });
        break;
    case Icon::Rewind:
    case Icon::Forward: {
        // d flips the direction. Two triangles meet at the centre, and for Forward both tips point
        // right.
        const double d = icon == Icon::Forward ? 1 : -1;
        both([&](double o) {
            auto a = Polygon({cx - d * s * 0.6 + o, cy - s * 0.4 + o, cx + o, cy + o, cx - d * s * 0.6 + o, cy + s * 0.4 + o});
            auto b = Polygon({cx + o, cy - s * 0.4 + o, cx + d * s * 0.6 + o, cy + o, cx + o, cy + s * 0.4 + o});
            return Inside([a, b](double x, double y) { return a(x, y) || b(x, y); });
        });
        break;
    }
    case Icon::Up:
    case Icon::Down: {
        // For Up, d is −1, so the base sits below the centre and the apex 0.35·s above it.
        const double d = icon == Icon::Up ? -1 : 1;
        both([&](double o) {
            return Polygon({cx - s * 0.5 + o, cy - d * s * 0.3 + o, cx + s * 0.5 + o, cy - d * s * 0.3 + o, cx + o,
                            cy + d * s * 0.35 + o});
        });
        break;
    }
    case Icon::Power:
        both([&](double o) {
            // The ring is 2w thick around radius R. The bar runs from above the ring's top down to
            // the centre.
            const double R = s * 0.42, w = s * 0.11;
            auto ring = Ring(cx + o, cy + o, R - w, R + w);
            auto bar = RoundRect(cx - w + o, cy - R - w * 2 + o, cx + w + o, cy + o, w);
            return Inside([=](double x, double y) {
                // The ring is removed where it lies above the centre and within 0.45·R of the
                // centre line, opening it round the bar.
                bool gap = y < cy + o && std::fabs(x - cx - o) < R * 0.45;
                return (ring(x, y) && !gap) || bar(x, y);
            });
        });
        break;
    case Icon::Sharp:
        // The code page has no sharp sign: two slanted stems and two bars.
        both([&](double o) {
            const double w = s * 0.09;
            // The stems slant right going up. Each bar rises toward the right, 0.16·s thick at
            // each end.
            auto stem1 = Polygon({cx - s * 0.2 - w + o, cy + s * 0.5 + o, cx - s * 0.2 + w + o, cy + s * 0.5 + o,
                                  cx - s * 0.1 + w + o, cy - s * 0.5 + o, cx - s * 0.1 - w + o, cy - s * 0.5 + o});
            auto stem2 = Polygon({cx + s * 0.1 - w + o, cy + s * 0.5 + o, cx + s * 0.1 + w + o, cy + s * 0.5 + o,
                                  cx + s * 0.2 + w + o, cy - s * 0.5 + o, cx + s * 0.2 - w + o, cy - s * 0.5 + o});
            auto bar1 = Polygon({cx - s * 0.4 + o, cy - s * 0.12 + o, cx + s * 0.4 + o, cy - s * 0.22 + o,
                                 cx + s * 0.4 + o, cy - s * 0.06 + o, cx - s * 0.4 + o, cy + s * 0.04 + o});
            auto bar2 = Polygon({cx - s * 0.4 + o, cy + s * 0.2 + o, cx + s * 0.4 + o, cy + s * 0.1 + o,
                                 cx + s * 0.4 + o, cy + s * 0.26 + o, cx - s * 0.4 + o, cy + s * 0.36 + o});
            return Inside([=](double x, double y) { return stem1(x, y) || stem2(x, y) || bar1(x, y) || bar2(x, y); });
        });
        break;
    case Icon::Help: {
        // The help mark is text, not a shape. It gets no offset shadow from both; Label adds its
        // own one-pixel shadow instead.
        RECT box{LONG(cx - s), LONG(cy - s), LONG(cx + s), LONG(cy + s)};
        Label(c, box, "?", int(s * 1.15), FW_BOLD, ink);
        break;
    }
    case Icon::None:
        break;
    }
}

}  // namespace

// The list is built once, on the first call, and returned by reference; the colour locals are only
// used while it is built. DrawBoard draws the buttons in this order. An empty label means the icon
// alone is drawn, and a label with a newline is set on two lines.
const std::vector<Button>& Buttons() {
    const COLORREF dark = RGB(58, 60, 72), key = RGB(50, 52, 62), slate = RGB(66, 80, 108);
    const COLORREF tone = RGB(104, 64, 150), pace = RGB(30, 110, 120);
    const COLORREF mic = RGB(150, 48, 96), echo = RGB(40, 90, 150);
    static const std::vector<Button> buttons = {
        {"정지.bmp", 322, 566, 46, 21, "정지", Icon::Stop, RGB(176, 40, 48), kWhite, kGlow, false, false, false},
        {"시작.bmp", 276, 566, 47, 21, "시작", Icon::Play, RGB(36, 138, 68), kWhite, kGlow, false, false, false},
        {"예약.bmp", 504, 522, 43, 27, "예약", Icon::None, RGB(40, 92, 190), kWhite, kGlow, false, false, false},
        {"취소.bmp", 548, 520, 39, 30, "취소", Icon::None, RGB(204, 104, 28), kWhite, kGlow, false, false, false},
        {"열기.bmp", 27, 491, 87, 17, "파일 열기", Icon::None, slate, kWhite, kCyan, false, false, false},
        {"되감기.bmp", 227, 569, 32, 16, "", Icon::Rewind, dark, kWhite, kCyan, false, false, false},
        {"일시정지.bmp", 578, 520, 39, 28, "", Icon::Pause, dark, kWhite, kCyan, false, true, false},
        {"빨리감기.bmp", 384, 569, 32, 16, "", Icon::Forward, dark, kWhite, kCyan, false, false, false},
        {"전원.bmp", 24, 521, 29, 31, "", Icon::Power, RGB(172, 32, 34), kWhite, RGB(255, 120, 100), true, false, false},
        {"최소화.bmp", 139, 528, 42, 22, "최소화", Icon::None, dark, kWhite, kCyan, false, false, false},
        {"no0.bmp", 384, 544, 30, 16, "0", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no1.bmp", 228, 516, 30, 16, "1", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no2.bmp", 267, 516, 30, 16, "2", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no3.bmp", 307, 516, 30, 16, "3", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no4.bmp", 346, 516, 30, 16, "4", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no5.bmp", 384, 516, 30, 16, "5", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no6.bmp", 228, 544, 30, 16, "6", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no7.bmp", 267, 544, 30, 16, "7", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no8.bmp", 306, 544, 30, 16, "8", Icon::None, key, kWhite, kCyan, false, false, false},
        {"no9.bmp", 346, 544, 30, 16, "9", Icon::None, key, kWhite, kCyan, false, false, false},
        {"저장.bmp", 413, 239, 38, 25, "저장", Icon::None, slate, kWhite, kCyan, false, true, false},
        {"적용.bmp", 463, 239, 38, 25, "적용", Icon::None, slate, kWhite, kCyan, false, true, false},
        {"도움말.bmp", 588, 520, 29, 29, "", Icon::Help, RGB(28, 122, 150), kWhite, kGlow, true, false, false},
        {"mpk.bmp", 27, 465, 87, 17, "MPK 폴더", Icon::None, slate, kWhite, kCyan, false, false, false},
        {"정지화상.bmp", 54, 522, 41, 30, "정지\n화상", Icon::None, RGB(56, 60, 84), kWhite, kCyan, false, false, true},
        {"동영상.bmp", 96, 524, 42, 28, "동영상", Icon::None, RGB(56, 60, 84), kWhite, kCyan, false, false, true},
        {"음량높임.bmp", 510, 455, 27, 23, "", Icon::Up, dark, kWhite, RGB(120, 255, 140), false, false, false},
        {"음량낮춤.bmp", 510, 489, 27, 23, "", Icon::Down, dark, kWhite, RGB(120, 255, 140), false, false, false},
        // The singer's controls.
        {"키내림.bmp", 521, 405, 26, 18, "♭", Icon::None, tone, kWhite, kGlow, false, false, false},
        {"키올림.bmp", 550, 405, 26, 18, "", Icon::Sharp, tone, kWhite, kGlow, false, false, false},
        {"템포느림.bmp", 521, 427, 26, 18, "-", Icon::None, pace, kWhite, kGlow, false, false, false},
        {"템포빠름.bmp", 550, 427, 26, 18, "+", Icon::None, pace, kWhite, kGlow, false, false, false},
        {"간주점프.bmp", 581, 405, 44, 40, "간주\n점프", Icon::None, RGB(150, 70, 160), kWhite, kGlow, false, false, false},
        {"우선예약.bmp", 487, 566, 58, 21, "우선예약", Icon::None, RGB(40, 92, 190), kWhite, kGlow, false, false, false},
        {"노래찾기.bmp", 549, 566, 58, 21, "노래찾기", Icon::None, slate, kWhite, kCyan, false, false, false},
        {"노래화면.bmp", 56, 566, 42, 21, "노래화면", Icon::None, RGB(56, 60, 84), kWhite, kCyan, false, false, true},
        // The microphone: the voice in the speakers (latched while on), its
        // volume and its echo.
        {"마이크.bmp", 144, 566, 42, 21, "마이크", Icon::None, mic, kWhite, kGlow, false, false, true},
        {"마이크내림.bmp", 575, 462, 24, 16, "-", Icon::None, mic, kWhite, kGlow, false, false, false},
        {"마이크올림.bmp", 603, 462, 24, 16, "+", Icon::None, mic, kWhite, kGlow, false, false, false},
        {"에코내림.bmp", 575, 493, 24, 16, "-", Icon::None, echo, kWhite, kGlow, false, false, false},
        {"에코올림.bmp", 603, 493, 24, 16, "+", Icon::None, echo, kWhite, kGlow, false, false, false},
        // The web remote, on while latched.
        {"리모컨.bmp", 100, 566, 42, 21, "리모컨", Icon::None, RGB(56, 60, 84), kWhite, kCyan, false, false, true},
    };
    return buttons;
}

void DrawButton(Canvas& c, const Button& b, bool down) {
    // l, t, r and bt are the button's edges in board pixels. cx and cy are its centre.
    const double l = b.x, t = b.y, r = b.x + b.w, bt = b.y + b.h;
    const double cx = b.x + b.w / 2.0, cy = b.y + b.h / 2.0;
    // A round button is a full circle. Other buttons get corners of min(4, h/4): h = 16 gives 4,
    // and h = 14 gives 3.5.
    const double rad = b.round ? std::min(b.w, b.h) / 2.0 : std::min(4.0, b.h / 4.0);
    // shape(inset) shrinks the outline evenly. Corner radii stay at least 0.5, and a circle loses
    // an extra 0.3 so it stays within the box.
    auto shape = [&](double inset) -> Inside {
        if (b.round) return Circle(cx, cy, std::min(b.w, b.h) / 2.0 - 0.3 - inset);
        return RoundRect(l + inset, t + inset, r - inset, bt - inset, std::max(0.5, rad - inset));
    };
    const RECT box = Box(l, t, r, bt);
    const COLORREF f = b.face;
    // A dark rim, then the face: domed when up, dished and deeper when down.
    c.Fill(box, shape(0), Solid(Scale(f, 0.28)));
    if (!down) {
        // Up: light at the top and dark at the bottom reads as domed, and a 16% white sheen covers
        // the upper 46%.
        c.Fill(box, shape(1), VGradient(t, bt, Lighten(f, 0.30), Scale(f, 0.72)));
        c.Fill(box, [&](double x, double y) { return shape(2)(x, y) && y < t + b.h * 0.46; }, Solid(RGB(255, 255, 255)),
               0.16);
    } else if (b.latching) {
        // Held on: pushed in and backlit blue.
        c.Fill(box, shape(1), VGradient(t, bt, Mix(Scale(f, 0.5), RGB(20, 70, 140), 0.5),
                                        Mix(f, RGB(50, 130, 220), 0.5)));
        // A 35% black band over the top three rows reads as the lip's shadow on a pushed-in face.
        c.Fill(box, [&](double x, double y) { return shape(1)(x, y) && y < t + 3; }, Solid(RGB(0, 0, 0)), 0.35);
    } else {
        // Pressed, not latching: darker at the top than at the bottom, so the face looks dished.
        c.Fill(box, shape(1), VGradient(t, bt, Scale(f, 0.45), Scale(f, 0.85)));
        c.Fill(box, [&](double x, double y) { return shape(1)(x, y) && y < t + 3; }, Solid(RGB(0, 0, 0)), 0.35);
    }
    const double o = down ? 1 : 0;  // pushed in: the face moves by a pixel
    // A pressed button shows its label or icon in the lit colour; otherwise it uses its normal
    // ink.
    const COLORREF ink = down ? b.lit : b.ink;

    double textTop = t;
    if (b.latching) {
        // An indicator strip along the top: dark when off, lit when on.
        const double w = b.w * 0.42;
        // The strip gets a soft green halo only when the button is held on.
        if (down)
            c.Fill(Box(cx - w / 2 - 3, t + 1, cx + w / 2 + 3, t + 7), RoundRect(cx - w / 2 - 2, t + 1.5, cx + w / 2 + 2, t + 6.5, 2.5),
                   Solid(RGB(90, 255, 130)), 0.35);
        c.Fill(Box(cx - w / 2, t + 2, cx + w / 2, t + 6), RoundRect(cx - w / 2 + o, t + 2.5 + o, cx + w / 2 + o, t + 4.5 + o, 1),
               Solid(down ? RGB(150, 255, 170) : RGB(24, 36, 28)));
        // Text on a latching button is centred below the strip.
        textTop = t + 4;
    }

    const std::string label = b.label;
    const int size = 12;
    if (label.empty()) {
        // With no label, the icon alone fills 62% of the button's smaller side.
        IconShape(c, b.icon, cx + o, cy + o, std::min(b.w, b.h) * (b.round ? 0.62 : 0.62), ink);
        return;
    }
    const size_t nl = label.find('\n');
    if (nl != std::string::npos) {
        // Each line gets a 12-row box around mid, the centre between textTop and the bottom.
        // Eleven-pixel type and DT_NOCLIP let glyphs run past their box.
        const double mid = (textTop + bt) / 2 + o;
        const UINT f = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
        Label(c, RECT{LONG(l + o), LONG(mid - 11.5), LONG(r + o), LONG(mid + 0.5)}, label.substr(0, nl).c_str(), 11,
              FW_BOLD, ink, f);
        Label(c, RECT{LONG(l + o), LONG(mid - 0.5), LONG(r + o), LONG(mid + 11.5)}, label.substr(nl + 1).c_str(), 11,
              FW_BOLD, ink, f);
        return;
    }
    if (b.icon != Icon::None) {
        // The icon and label are centred as one group: icon width s, a 3-pixel gap, then the text.
        // With h = 21, s = 10.5; if the text is 30 pixels wide, total = 43.5 and the group starts
        // 21.75 left of the centre.
        const double s = b.h * 0.5;
        const int tw = c.TextWidth(label.c_str(), kSans, size, FW_BOLD);
        const double total = s + 3 + tw;
        const double x0 = cx - total / 2;
        IconShape(c, b.icon, x0 + s / 2 + o, cy + o, s, ink);
        Label(c, RECT{LONG(x0 + s + 3 + o), LONG(t + o), LONG(x0 + total + 2 + o), LONG(bt + o)}, label.c_str(), size,
              FW_BOLD, ink, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    // Single characters are set at 13 pixels. The loop then shrinks the text one pixel at a time
    // until it fits within w − 4, but never below 9: on a 30-pixel button, text must be at most 26
    // pixels wide.
    int keySize = label.size() == 1 ? 13 : size;
    // A label wider than its button is set smaller until it fits.
    while (keySize > 9 && c.TextWidth(label.c_str(), kSans, keySize, FW_BOLD) > b.w - 4) --keySize;
    Label(c, RECT{LONG(l + o), LONG(textTop + o), LONG(r + o), LONG(bt + o)}, label.c_str(), keySize, FW_BOLD, ink);
}

// The order sets what covers what: the body, the speaker columns, the screen and the deck. Then
// every button not marked hidden, in its up look. The window edge comes last, so nothing paints
// over the border.
void DrawBoard(Canvas& c, bool meterLit) {
    Body(c);
    SpeakerColumn(c, 6, 94, RGB(255, 60, 200));
    SpeakerColumn(c, 546, 634, RGB(60, 200, 255));
    Screen(c);
    Deck(c, meterLit);
    for (const Button& b : Buttons())
        if (!b.hidden) DrawButton(c, b, false);
    WindowEdge(c);
}

}  // namespace skin
