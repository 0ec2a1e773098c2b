#include "platform/afxgdi.h"

#include <mutex>
#include <unordered_map>

namespace {

// Wrappers for handles that no CGdiObject owns (the stock font, the default
// bitmap of a memory context). They live for the rest of the process, as the
// framework's permanent handle map does.
template <class Wrapper, class Handle>
Wrapper* PermanentWrapper(Handle handle) {
    static std::mutex lock;
    static std::unordered_map<Handle, Wrapper*> map;
    std::lock_guard<std::mutex> guard(lock);
    Wrapper*& w = map[handle];
    if (!w) {
        w = new Wrapper;
        w->m_hObject = handle;
    }
    return w;
}

}  // namespace

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    object->wrapper = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    if (object && object->wrapper == this) object->wrapper = nullptr;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    if (!bitmap) return nullptr;
    if (bitmap->wrapper) return static_cast<CBitmap*>(static_cast<CGdiObject*>(bitmap->wrapper));
    return PermanentWrapper<CBitmap>(bitmap);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

CFont* CFont::FromHandle(HFONT font) {
    if (!font) return nullptr;
    if (font->wrapper) return static_cast<CFont*>(static_cast<CGdiObject*>(font->wrapper));
    return PermanentWrapper<CFont>(font);
}

CDC::~CDC() {
    if (m_ownsDC) DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC) return FALSE;
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    m_ownsDC = m_hDC != nullptr;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_ownsDC = false;
    return ok;
}

BOOL CDC::Attach(HDC hdc) {
    if (!hdc || m_hDC) return FALSE;
    m_hDC = hdc;
    m_ownsDC = false;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    m_ownsDC = false;
    return hdc;
}

CDC* CDC::FromHandle(HDC hdc) {
    if (!hdc) return nullptr;
    static std::mutex lock;
    static std::unordered_map<HDC, CDC*> map;
    std::lock_guard<std::mutex> guard(lock);
    CDC*& w = map[hdc];
    if (!w) {
        w = new CDC;
        w->m_hDC = hdc;
    }
    return w;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!bitmap) return nullptr;
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)));
}

CFont* CDC::SelectObject(CFont* font) {
    if (!font) return nullptr;
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)));
}

CSize CDC::GetTextExtent(LPCSTR text, int count) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hDC, text, count, &size);
    return CSize(size);
}
