// The framework's drawing classes over the graphics layer: thin wrappers
// that own their handles.
#pragma once

#include "platform/String.h"
#include "platform/gdi.h"

// The conversions to and from SIZE, POINT and RECT let these types be passed wherever the plain
// structs are expected.
struct CSize : SIZE {
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(SIZE s) : SIZE(s) {}
};

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int x, int y) : POINT{x, y} {}
    CPoint(POINT p) : POINT(p) {}
};

struct CRect : RECT {
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // Width and Height go negative for an inverted rectangle, for example CRect(10,0,5,0).Width()
    // is -5.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Half-open test: the left and top edges are inside, the right and bottom edges are not; for
    // CRect(0,0,10,10), (9,9) is inside and (10,0) is not.
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

class CGdiObject {
public:
    CGdiObject() = default;
    // Copying is deleted because each wrapper deletes its handle in the destructor, and two copies
    // would free one handle twice.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // Virtual so that deleting through a CGdiObject pointer still frees the handle.
    virtual ~CGdiObject() { DeleteObject(); }

    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }

    HGDIOBJ m_hObject = nullptr;
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // The wrapper of a handle; a handle without one is lent one for its life.
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR faceName);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    // Same lookup as CBitmap::FromHandle: the owning CFont if attached, else a lent wrapper; null
    // for a null handle.
    static CFont* FromHandle(HFONT font);
};

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Deletes only a context that CreateCompatibleDC made; attached contexts are left to whoever
    // supplied them.
    virtual ~CDC();

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL Attach(HDC hdc);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);

    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);

    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format) { return ::DrawTextA(m_hDC, text, count, rect, format); }
    int DrawText(const CString& text, LPRECT rect, UINT format) { return DrawText(text, text.GetLength(), rect, format); }
    BOOL TextOut(int x, int y, LPCSTR text, int count) { return ::TextOutA(m_hDC, x, y, text, count); }
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
    CSize GetTextExtent(LPCSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    void FillSolidRect(LPCRECT rect, COLORREF color) { ::FillSolidRect(m_hDC, *rect, color); }
    // Takes a width and height, not a right and bottom: (10,20,5,5) fills RECT{10,20,15,25}.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) { ::FillSolidRect(m_hDC, RECT{x, y, x + cx, y + cy}, color); }
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
        // A null src passes a null source context.
        return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }

    // Public; setting it directly leaves m_ownsDC unchanged.
    HDC m_hDC = nullptr;

protected:
    bool m_ownsDC = false;  // created here (memory context), deleted here
};
