/*
 * Wraps graphics handles in framework objects and maps each handle back to a single wrapper.
 * Attach records the object in the handle's `wrapper` field, and Detach clears that field only
 * while it still names this object. FromHandle therefore returns the owning CGdiObject when there
 * is one; otherwise it lends one through platform::Lend and stores it in the handle's lentWrapper
 * slot. SelectObject returns the previously selected object through the same lookup. CDC tracks in
 * m_ownsDC whether it created its context, so only memory contexts are deleted by the destructor.
 */
#include "platform/afxgdi.h"

#include <mutex>

#include "platform/lent.h"

namespace {

// Objects that no CGdiObject owns (the stock font, the default bitmap of a
// memory context) and contexts that no CDC owns are lent a wrapper for
// their life. The lock covers handles shared between threads, such as the
// stock font.
std::mutex g_lentLock;

template <class Wrapper, class Handle>
Wrapper* LentWrapper(Handle handle) {
    // The check and the store sit under one lock, so two threads cannot both lend a wrapper for
    // one handle.
    std::lock_guard<std::mutex> guard(g_lentLock);
    // Once a lent wrapper is recorded in `wrapper`, later calls for this handle return it here
    // instead of lending again.
    if (handle->wrapper) return static_cast<Wrapper*>(static_cast<CGdiObject*>(handle->wrapper));
    Wrapper* lent = platform::Lend<Wrapper>(handle->lentWrapper, &CGdiObject::m_hObject, HGDIOBJ(handle));
    handle->wrapper = static_cast<CGdiObject*>(lent);
    return lent;
}

}  // namespace

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // Refuses a null handle and refuses to replace a handle this object already holds.
    if (!object || m_hObject) return FALSE;
    m_hObject = object;
    object->wrapper = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    // A handle now linked to another wrapper keeps that link.
    if (object && object->wrapper == this) object->wrapper = nullptr;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first means the handle no longer points at this wrapper when the graphics layer
    // frees it.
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
    // Refuses to create a second context while one is held.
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
    // Contexts carry no owner link, so the lent wrapper is returned even for a context a CDC
    // holds.
    return platform::Lend<CDC>(hdc->lentWrapper, &CDC::m_hDC, hdc);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!bitmap) return nullptr;
    // Returns the bitmap that was selected before, so the caller can select it back when finished.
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
