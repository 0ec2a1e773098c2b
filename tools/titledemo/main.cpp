// Draws the console's no-lyrics note the way the console does: the title
// face in yellow, transparent, centred on one line in the lyric area, over a
// picture made here (a dark blue gradient with some texture). Writes the
// result as a BMP file, so a change in fonts or text placement can be seen.
//
//   titledemo [output.bmp]    (default: titledemo.bmp)
#include <cstdio>
#include <cstdint>

#include "platform/gdi.h"

namespace {

// The lyric area's size on the console, with a margin of picture around it.
constexpr int kAreaWidth = 427, kAreaHeight = 61, kMargin = 24;

uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

void PaintPicture(HDC dc, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Navy at the top to a deeper blue below, with diagonal waves and
            // grain so that transparency shows.
            int b = 60 + 100 * y / height;
            int g = 12 + 30 * y / height;
            int r = 8;
            int wave = ((x + 2 * y) / 6) % 7 == 0 ? 18 : 0;
            int grain = int(Hash(x, y) % 17) - 8;
            b += wave + grain;
            g += wave / 2 + grain / 2;
            if (Hash(x, y) % 613 == 0) r = g = b = 230;  // a few stars
            auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
            SetPixel(dc, x, y, RGB(clamp(r), clamp(g), clamp(b)));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "titledemo.bmp";
    const int width = kAreaWidth + 2 * kMargin, height = kAreaHeight + 2 * kMargin;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    SelectObject(dc, bitmap);
    PaintPicture(dc, width, height);

    HFONT title = CreateFontA(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "휴먼태모음T");
    if (!title) {
        std::fprintf(stderr, "titledemo: no font for the title face\n");
        return 1;
    }
    HGDIOBJ previous = SelectObject(dc, title);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x0000FFFF);
    RECT area{kMargin, kMargin, kMargin + kAreaWidth, kMargin + kAreaHeight};
    DrawTextA(dc, "★가사화일 없음★", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, previous);
    DeleteObject(title);

    bool ok = platform::WriteSurfaceBmp(*dc->surface, out);
    DeleteDC(dc);
    DeleteObject(bitmap);
    if (!ok) {
        std::fprintf(stderr, "titledemo: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %d x %d, lyric area at (%d, %d) %d x %d\n", out, width, height, kMargin, kMargin, kAreaWidth,
                kAreaHeight);
    return 0;
}
