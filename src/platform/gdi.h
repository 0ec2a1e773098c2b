// The graphics layer: device contexts over 32-bit pixel surfaces, bitmaps,
// DIB copies, fonts and text, with the calling conventions of the Windows
// graphics interface that the system's code is written against.
//
// Everything here is pure software and runs headless. A window's context
// draws into the top-level window's surface at the window's place, clipped to
// it; a presenting backend copies the surface's dirty rectangle to the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/windef.h"

namespace platform {

// A 32-bit pixel surface. Pixels hold COLORREF values (0x00BBGGRR) so that
// GetPixel and SetPixel need no conversion; the top byte is always 0.
//
// A surface of a high-density desktop has `scale` device pixels to each
// pixel the program draws in (2 or 3 each way): contexts on it take the
// program's coordinates, and pictures and text land at the device's
// resolution. Width, height and dirty are device pixels.
struct Surface {
    int width = 0;
    int height = 0;
    int scale = 1;
    std::vector<uint32_t> pixels;  // width * height, top row first
    RECT dirty{0, 0, 0, 0};        // union of what changed since TakeDirty

    Surface() = default;
    Surface(int w, int h, uint32_t fill = 0) { Resize(w, h, fill); }
    void Resize(int w, int h, uint32_t fill = 0);
    uint32_t* Row(int y) { return pixels.data() + size_t(y) * width; }
    const uint32_t* Row(int y) const { return pixels.data() + size_t(y) * width; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void MarkDirty(const RECT& r);
    // Returns the changed rectangle and forgets it.
    RECT TakeDirty();
};

// Intersection; an empty result has right <= left or bottom <= top.
RECT IntersectRects(const RECT& a, const RECT& b);
bool IsRectEmpty(const RECT& r);

struct FontFace;  // FreeType face at one cell height (text.cpp)

}  // namespace platform

// --- GDI objects ------------------------------------------------------------

struct GdiObject {
    virtual ~GdiObject() = default;
    int selectedCount = 0;        // contexts this object is selected into
    bool deletePending = false;   // deleted while selected: freed when released
    void* wrapper = nullptr;      // the CGdiObject that owns this handle, if any
    // A wrapper made for a handle that no CGdiObject owns (a memory context's
    // default bitmap, the stock font): it goes when the handle goes.
    std::shared_ptr<void> lentWrapper;
};

struct BitmapObject : GdiObject {
    platform::Surface surface;
};

struct FontObject : GdiObject {
    std::shared_ptr<platform::FontFace> face;
    int height = 0;  // as CreateFontA was asked
    // The face at `scaledBy` times the size, for contexts on a scaled
    // surface; made when one first draws.
    std::shared_ptr<platform::FontFace> scaledFace;
    int scaledBy = 1;
};

typedef GdiObject* HGDIOBJ;
typedef BitmapObject* HBITMAP;
typedef FontObject* HFONT;

struct WindowObject;  // windows live in the window layer
typedef WindowObject* HWND;

struct DeviceContext {
    platform::Surface* surface = nullptr;  // where drawing lands
    POINT origin{0, 0};                    // surface position of this context's (0, 0)
    RECT clip{0, 0, 0, 0};                 // surface rectangle that limits all drawing
    bool memory = false;
    HWND window = nullptr;                 // for window contexts
    HBITMAP bitmap = nullptr;              // selected bitmap (memory contexts)
    HFONT font = nullptr;                  // selected font; null is the stock font
    COLORREF textColor = 0;
    COLORREF bkColor = 0x00FFFFFF;
    int bkMode = 2;                        // OPAQUE
    std::unique_ptr<BitmapObject> defaultBitmap;  // a memory context starts with 1 x 1
    std::shared_ptr<void> lentWrapper;            // the CDC made for this handle, if one was asked for
};
typedef DeviceContext* HDC;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int GDI_ERROR = -1;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;

// Contexts and objects.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);

// Pixels.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
void FillSolidRect(HDC hdc, const RECT& rect, COLORREF color);

// Copies a DIB (every form a BMP file can hold) to the context. The source
// rectangle is in DIB coordinates: for a bottom-up DIB ySrc counts from the
// bottom row, for a top-down one from the top. Returns the number of scan
// lines drawn, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

// Text. Strings are CP949 bytes; a count of -1 means up to the NUL.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
int SetBkMode(HDC hdc, int mode);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);

namespace platform {

// A context that draws on a surface (the window layer makes window contexts
// with it). Free it with DeleteDC.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const RECT& clip);

// Device pixels per pixel of a context (its surface's scale; 1 for none).
int ContextScale(HDC hdc);
// Device pixel (i, j) of the scale x scale block that pixel (x, y) of a
// context covers: for work that must keep the device's detail (recolouring
// anti-aliased text on a scaled window). CLR_INVALID / nothing outside the
// context's clip.
COLORREF GetDevicePixel(HDC hdc, int x, int y, int i, int j);
void SetDevicePixel(HDC hdc, int x, int y, int i, int j, COLORREF color);

// The font a context draws with before any font is selected: "굴림", 12
// pixels. Never freed.
HFONT StockFont();

// Writes a surface as a 24-bit bottom-up BMP file (native path). For tools
// and tests that look at what was drawn. An existing file is replaced only
// by a complete new one.
bool WriteSurfaceBmp(const Surface& surface, const char* nativePath);

}  // namespace platform
