#include "platform/afxgdi.h"

#include <mutex>

namespace {

// Wrappers for handles that no CGdiObject owns (the stock font, the default
// bitmap of a memory context) are lent for the life of the handle: the
// handle keeps the wrapper and frees it when it goes, so each handle has at
// most one and none outlives its handle. The lock covers handles shared
// between threads, such as the stock font.
std::mutex g_lentLock;

template <class Wrapper, class Handle>
Wrapper* LentWrapper(Handle handle) {
    std::lock_guard<std::mutex> guard(g_lentLock);
    if (handle->wrapper) return static_cast<Wrapper*>(static_cast<CGdiObject*>(handle->wrapper));
    // The handle is on its way out when the wrapper goes: the wrapper lets go
    // of it instead of deleting it a second time.
    std::shared_ptr<Wrapper> w(new Wrapper, [](Wrapper* lent) {
        lent->m_hObject = nullptr;
        delete lent;
    });
    w->m_hObject = handle;
    handle->wrapper = static_cast<CGdiObject*>(w.get());
    handle->lentWrapper = w;
    return w.get();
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
    return LentWrapper<CBitmap>(bitmap);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

CFont* CFont::FromHandle(HFONT font) {
    if (!font) return nullptr;
    return LentWrapper<CFont>(font);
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
    std::lock_guard<std::mutex> guard(g_lentLock);
    if (!hdc->lentWrapper) {
        // Lent for the life of the context, which the wrapper never deletes.
        std::shared_ptr<CDC> w(new CDC, [](CDC* lent) {
            lent->m_hDC = nullptr;
            delete lent;
        });
        w->m_hDC = hdc;
        hdc->lentWrapper = w;
    }
    return static_cast<CDC*>(hdc->lentWrapper.get());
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
