/*
 * Paints the owner-drawn button, tracks hover, and loads the program's hand cursor and icon from
 * pictures. DrawItem draws the down picture when mode 0 is pressed or mode 1 is latched. Otherwise
 * it copies the piece of the board under m_rcButton, so the button must be placed through this
 * class's MoveWindow. A mouse move starts a 55 ms timer that polls the cursor until it leaves the
 * window, then ends the hover and repaints.
 */
#include "skin/BmpButton.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CBmpButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CBmpButton::CBmpButton()
    : m_rcButton{0, 0, 0, 0}, m_nMode(0), m_pBackground(nullptr), m_bLatched(FALSE), m_bHover(FALSE) {}

CBmpButton::~CBmpButton() = default;

void CBmpButton::SetBackground(CImageFile* background) { m_pBackground = background; }

BOOL CBmpButton::LoadDownImage(const char* path) { return m_imgDown.Load(path); }

void CBmpButton::SetMode(int mode) { m_nMode = mode; }

void CBmpButton::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    m_rcButton = RECT{x, y, x + width, y + height};
    CButton::MoveWindow(x, y, width, height, repaint);
}

void CBmpButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    HDC dc = dis->hDC;
    bool down;
    if (m_nMode == 0)
        down = (dis->itemState & ODS_SELECTED) != 0;
    else if (m_nMode == 1)
        down = m_bLatched != FALSE;
    else
        return;

    // A picture that never loaded leaves its look undrawn rather than
    // painting garbage; the console never gets here that way.
    if (down) {
        if (!m_imgDown.m_bits || !m_imgDown.m_info) return;
        // The down picture is drawn at its own size from the client origin, not stretched to the
        // button.
        StretchDIBits(dc, 0, 0, m_imgDown.m_width, m_imgDown.m_height, 0, 0, m_imgDown.m_width,
                      m_imgDown.m_height, m_imgDown.m_bits, m_imgDown.m_info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    if (!m_pBackground || !m_pBackground->m_bits || !m_pBackground->m_info) return;
    const int w = m_rcButton.right - m_rcButton.left;
    // Example: on a board 400 pixels high, a button at top 50 and 30 high reads source rows from
    // 400 - 50 - 30 = 320 upward, which are its own rows in a bottom-up DIB.
    const int h = m_rcButton.bottom - m_rcButton.top;
    // The board is bottom-up: its source rows count from the bottom.
    StretchDIBits(dc, 0, 0, w, h, m_rcButton.left, m_pBackground->m_height - m_rcButton.top - h, w, h,
                  m_pBackground->m_bits, m_pBackground->m_info, DIB_RGB_COLORS, SRCCOPY);
}

void CBmpButton::OnMouseMove(UINT flags, CPoint point) {
    // Only the first move after entering repaints and starts the timer; later moves just pass on.
    if (!m_bHover) {
        m_bHover = TRUE;
        Invalidate(FALSE);
        SetTimer(TIMER_HOVER, HOVER_PERIOD_MS);
    }
    CButton::OnMouseMove(flags, point);
}

void CBmpButton::OnTimer(UINT_PTR id) {
    if (id != TIMER_HOVER) {
        CButton::OnTimer(id);
        return;
    }
    // While pressed the button holds the mouse; leaving then must not end
    // the hover, the release and a later tick do.
    if (::GetCapture() == m_hWnd) return;
    POINT cursor;
    RECT rect;
    ::GetCursorPos(&cursor);
    GetWindowRect(&rect);
    // Once the cursor is outside, the button repaints in its normal look and stops polling; while
    // inside, the timer keeps ticking.
    if (!CRect(rect).PtInRect(cursor)) {
        m_bHover = FALSE;
        Invalidate(FALSE);
        KillTimer(TIMER_HOVER);
    }
    CButton::OnTimer(id);
}

// Every cursor query over the button shows cursor 129, the one RegisterSkinResources registers;
// returning TRUE keeps the parent from setting its own.
BOOL CBmpButton::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_HAND_CURSOR)));
    return TRUE;
}

namespace {

// A loaded picture as a top-down surface of COLORREF pixels.
bool ToSurface(const CImageFile& img, platform::Surface& out) {
    if (!img.m_bits || !img.m_info || img.m_width <= 0 || img.m_height <= 0) return false;
    out.Resize(int(img.m_width), int(img.m_height));
    HDC dc = platform::CreateSurfaceDC(&out, POINT{0, 0}, RECT{0, 0, out.width, out.height});
    // Drawing the DIB into the surface's context turns any row order into the top-down surface,
    // and the returned count of scan lines decides success.
    int lines = StretchDIBits(dc, 0, 0, out.width, out.height, 0, 0, out.width, out.height, img.m_bits, img.m_info,
                              DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    out.TakeDirty();
    return lines > 0;
}

bool LoadSurface(const char* path, platform::Surface& out) {
    CImageFile img;
    // A load that throws, such as a missing file, counts as a failure, so registration goes on to
    // the next picture.
    try {
        if (!img.Load(path)) return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return ToSurface(img, out);
}

}  // namespace

BOOL RegisterSkinResources() {
    constexpr COLORREF kSeeThrough = RGB(255, 0, 255);
    constexpr POINT kHotSpot{12, 1};
    BOOL ok = TRUE;
    platform::Surface cursor;
    if (LoadSurface("data\\cursor129.bmp", cursor)) {
        std::vector<uint8_t> mask(cursor.pixels.size());
        // Only the low 24 bits are compared with magenta; a pixel gets 1 when it shows.
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = (cursor.pixels[i] & 0xFFFFFF) != kSeeThrough;
        platform::RegisterCursorResource(CBmpButton::IDC_HAND_CURSOR, cursor, kHotSpot, std::move(mask));
    } else {
        ok = FALSE;
    }
    platform::Surface icon;
    if (LoadSurface("data\\icon128.bmp", icon))
        platform::RegisterIconResource(128, icon);
    else
        ok = FALSE;
    return ok;
}
