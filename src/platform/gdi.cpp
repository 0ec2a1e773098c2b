#include "platform/gdi.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/atomicfile.h"

namespace platform {

int ContextScale(HDC hdc) { return hdc && hdc->surface ? std::max(hdc->surface->scale, 1) : 1; }

COLORREF GetDevicePixel(HDC hdc, int x, int y, int i, int j) {
    if (!hdc || !hdc->surface) return CLR_INVALID;
    const int s = ContextScale(hdc);
    const int sx = hdc->origin.x + x * s + i, sy = hdc->origin.y + y * s + j;
    const RECT& c = hdc->clip;
    if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) return CLR_INVALID;
    return hdc->surface->At(sx, sy);
}

void SetDevicePixel(HDC hdc, int x, int y, int i, int j, COLORREF color) {
    if (!hdc || !hdc->surface) return;
    const int s = ContextScale(hdc);
    const int sx = hdc->origin.x + x * s + i, sy = hdc->origin.y + y * s + j;
    const RECT& c = hdc->clip;
    if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) return;
    hdc->surface->Row(sy)[sx] = color & 0x00FFFFFF;
    hdc->surface->MarkDirty({sx, sy, sx + 1, sy + 1});
}

void Surface::Resize(int w, int h, uint32_t fill) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(size_t(width) * height, fill);
    dirty = {0, 0, width, height};
}

void Surface::MarkDirty(const RECT& r) {
    RECT c = IntersectRects(r, {0, 0, width, height});
    if (IsRectEmpty(c)) return;
    if (IsRectEmpty(dirty)) {
        dirty = c;
    } else {
        dirty = {std::min(dirty.left, c.left), std::min(dirty.top, c.top), std::max(dirty.right, c.right),
                 std::max(dirty.bottom, c.bottom)};
    }
}

RECT Surface::TakeDirty() {
    RECT r = dirty;
    dirty = {0, 0, 0, 0};
    return r;
}

RECT IntersectRects(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

HDC CreateSurfaceDC(Surface* surface, POINT origin, const RECT& clip) {
    auto* dc = new DeviceContext;
    dc->surface = surface;
    dc->origin = origin;
    dc->clip = IntersectRects(clip, {0, 0, surface ? surface->width : 0, surface ? surface->height : 0});
    return dc;
}

bool WriteSurfaceBmp(const Surface& s, const char* nativePath) {
    const int rowBytes = (s.width * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + DWORD(rowBytes) * s.height;
    ih.biSize = sizeof ih;
    ih.biWidth = s.width;
    ih.biHeight = s.height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = DWORD(rowBytes) * s.height;
    std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
    bytes.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    std::vector<BYTE> row(rowBytes, 0);
    for (int y = s.height - 1; y >= 0; --y) {
        const uint32_t* src = s.Row(y);
        for (int x = 0; x < s.width; ++x) {
            row[x * 3 + 0] = GetBValue(src[x]);
            row[x * 3 + 1] = GetGValue(src[x]);
            row[x * 3 + 2] = GetRValue(src[x]);
        }
        bytes.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    // Whole or not at all: a full disk keeps the picture that was there.
    return WriteFileAtomically(nativePath, bytes);
}

}  // namespace platform

using platform::IntersectRects;
using platform::IsRectEmpty;

namespace {

void Release(GdiObject* object) {
    if (!object) return;
    --object->selectedCount;
    if (object->selectedCount == 0 && object->deletePending) delete object;
}

void Retain(GdiObject* object) {
    if (object) ++object->selectedCount;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
    auto* dc = new DeviceContext;
    dc->memory = true;
    dc->defaultBitmap = std::make_unique<BitmapObject>();
    dc->defaultBitmap->surface.Resize(1, 1);
    dc->bitmap = dc->defaultBitmap.get();
    Retain(dc->bitmap);
    dc->surface = &dc->bitmap->surface;
    dc->clip = {0, 0, 1, 1};
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    if (!hdc) return FALSE;
    if (hdc->memory) Release(hdc->bitmap);
    Release(hdc->font);
    delete hdc;
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto* bitmap = new BitmapObject;
    // A picture for a scaled window is as fine as the window.
    const int s = platform::ContextScale(hdc);
    bitmap->surface.scale = s;
    bitmap->surface.Resize(width * s, height * s);
    return bitmap;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (!hdc || !object) return nullptr;
    if (auto* bitmap = dynamic_cast<BitmapObject*>(object)) {
        // Only memory contexts take bitmaps, and a bitmap is in one context at a time.
        if (!hdc->memory) return nullptr;
        if (bitmap == hdc->bitmap) return bitmap;
        if (bitmap->selectedCount > 0) return nullptr;
        HBITMAP previous = hdc->bitmap;
        Retain(bitmap);
        hdc->bitmap = bitmap;
        hdc->surface = &bitmap->surface;
        hdc->clip = {0, 0, bitmap->surface.width, bitmap->surface.height};
        Release(previous);
        return previous;
    }
    if (auto* font = dynamic_cast<FontObject*>(object)) {
        HFONT previous = hdc->font;
        Retain(font);
        hdc->font = font;
        Release(previous);
        // A context starts with the stock font, which is handed back like any other.
        return previous ? previous : platform::StockFont();
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    // An object still selected somewhere lives until its last context lets it go.
    if (object->selectedCount > 0) {
        object->deletePending = true;
        return TRUE;
    }
    delete object;
    return TRUE;
}

// On a scaled surface a pixel of the context is the block of device pixels
// from its top-left one: GetPixel reads that one, SetPixel fills the block.
COLORREF GetPixel(HDC hdc, int x, int y) { return platform::GetDevicePixel(hdc, x, y, 0, 0); }

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    if (!hdc || !hdc->surface) return CLR_INVALID;
    const int s = platform::ContextScale(hdc);
    const int sx = hdc->origin.x + x * s, sy = hdc->origin.y + y * s;
    const RECT& c = hdc->clip;
    if (sx < c.left || sx >= c.right || sy < c.top || sy >= c.bottom) return CLR_INVALID;
    color &= 0x00FFFFFF;
    const RECT block = IntersectRects({sx, sy, sx + s, sy + s}, c);
    for (int row = block.top; row < block.bottom; ++row)
        std::fill(hdc->surface->Row(row) + block.left, hdc->surface->Row(row) + block.right, color);
    hdc->surface->MarkDirty(block);
    return color;
}

void FillSolidRect(HDC hdc, const RECT& rect, COLORREF color) {
    if (!hdc || !hdc->surface) return;
    const int s = platform::ContextScale(hdc);
    RECT r{rect.left * s + hdc->origin.x, rect.top * s + hdc->origin.y, rect.right * s + hdc->origin.x,
           rect.bottom * s + hdc->origin.y};
    r = IntersectRects(r, hdc->clip);
    if (IsRectEmpty(r)) return;
    color &= 0x00FFFFFF;
    for (int y = r.top; y < r.bottom; ++y) std::fill(hdc->surface->Row(y) + r.left, hdc->surface->Row(y) + r.right, color);
    hdc->surface->MarkDirty(r);
}

namespace {

// Copies rectangle d of dest, already clipped to both surfaces, from the
// source's pixels dx, dy away. A loop of row copies only, kept apart from the
// clipping so that fuzz builds can leave it out of the coverage feedback.
void CopyRows(platform::Surface& dest, const RECT& d, const platform::Surface& src, int dx, int dy) {
    const size_t count = size_t(d.right - d.left);
    const bool same = &dest == &src;
    if (same && dy > 0) {
        for (int row = d.top; row < d.bottom; ++row)
            std::memmove(dest.Row(row) + d.left, src.Row(row + dy) + d.left + dx, count * 4);
    } else {
        // Rows are walked against the direction of the shift so that an
        // overlapping copy inside one surface reads rows before they are written.
        for (int i = 0; i < d.bottom - d.top; ++i) {
            int row = same ? d.bottom - 1 - i : d.top + i;
            std::memmove(dest.Row(row) + d.left, src.Row(row + dy) + d.left + dx, count * 4);
        }
    }
}

// A copy between contexts of different scales: each device pixel of the
// destination takes the source's device pixel at the same place of the
// program's pixel grid (nearest, so pictures stay crisp).
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc) {
    const int sd = platform::ContextScale(dest), ss = platform::ContextScale(src);
    RECT d{dest->origin.x + x * sd, dest->origin.y + y * sd, dest->origin.x + (x + width) * sd,
           dest->origin.y + (y + height) * sd};
    d = IntersectRects(d, dest->clip);
    if (IsRectEmpty(d)) return TRUE;
    const platform::Surface copy = dest->surface == src->surface ? *src->surface : platform::Surface();
    const platform::Surface& from = dest->surface == src->surface ? copy : *src->surface;
    const RECT& sc = src->clip;
    auto source = [&](int device, int destOrigin, int at, int srcOrigin, int srcAt) {
        const int offset = device - destOrigin - at * sd;  // device pixels into the copy
        return srcOrigin + srcAt * ss + offset * ss / sd;
    };
    RECT written{0, 0, 0, 0};
    for (int row = d.top; row < d.bottom; ++row) {
        const int sy = source(row, dest->origin.y, y, src->origin.y, ySrc);
        if (sy < sc.top || sy >= sc.bottom) continue;
        for (int col = d.left; col < d.right; ++col) {
            const int sx = source(col, dest->origin.x, x, src->origin.x, xSrc);
            if (sx < sc.left || sx >= sc.right) continue;
            dest->surface->Row(row)[col] = from.At(sx, sy);
        }
        written = IsRectEmpty(written) ? RECT{d.left, row, d.right, row + 1} : RECT{d.left, written.top, d.right, row + 1};
    }
    dest->surface->MarkDirty(written);
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    if (!dest || !src || !dest->surface || !src->surface || rop != SRCCOPY) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;
    const int s = platform::ContextScale(dest);
    if (platform::ContextScale(src) != s) return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc);
    // Work in surface coordinates: the destination rectangle is clipped by the
    // destination's clip, and then by the part of the source that exists.
    RECT d{dest->origin.x + x * s, dest->origin.y + y * s, dest->origin.x + (x + width) * s,
           dest->origin.y + (y + height) * s};
    const int dx = (src->origin.x + xSrc * s) - d.left;  // source = destination + (dx, dy)
    const int dy = (src->origin.y + ySrc * s) - d.top;
    d = IntersectRects(d, dest->clip);
    RECT srcClip{src->clip.left - dx, src->clip.top - dy, src->clip.right - dx, src->clip.bottom - dy};
    d = IntersectRects(d, srcClip);
    if (IsRectEmpty(d)) return TRUE;
    CopyRows(*dest->surface, d, *src->surface, dx, dy);
    dest->surface->MarkDirty(d);
    return TRUE;
}

int SetBkMode(HDC hdc, int mode) {
    if (!hdc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = hdc->bkMode;
    hdc->bkMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    if (!hdc) return CLR_INVALID;
    COLORREF previous = hdc->textColor;
    hdc->textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    if (!hdc) return CLR_INVALID;
    COLORREF previous = hdc->bkColor;
    hdc->bkColor = color & 0x00FFFFFF;
    return previous;
}
