// The standard controls (push button, owner-drawn button, static text, edit
// box, list box) and the dialog class.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/String.h"
#include "platform/wincore.h"

namespace {

using platform::kFaceColor;

// COLORREF is 0x00BBGGRR, so each constant gives blue in its third byte and red in its low byte.
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kShadow = 0x00808080;
constexpr COLORREF kDarkShadow = 0x00404040;
constexpr COLORREF kHighlight = 0x006A240A;  // selected list item
constexpr COLORREF kGrayText = 0x00808080;
constexpr int kScrollBar = 16;               // scroll bar thickness, pixels

// Draws a one-pixel border just inside r: top and left edges in topLeft, then bottom and right in
// bottomRight, so those two corners take bottomRight. White over dark looks raised; shadow over
// white, as the edit box uses, looks sunken.
void Frame(HDC dc, RECT r, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(dc, {r.left, r.top, r.right, r.top + 1}, topLeft);
    FillSolidRect(dc, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
    FillSolidRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolidRect(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// A positive d moves every edge inward: Inflate({0,0,10,10}, 1) gives {1,1,9,9}.
RECT Inflate(RECT r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A control shows its text, so new text repaints it.
LRESULT SetTextAndRepaint(HWND hwnd, LPARAM text, BOOL erase) {
    // The default handler stores the text, and the invalidation makes the next paint show it;
    // `erase` chooses whether the background is erased first.
    LRESULT r = DefWindowProcA(hwnd, WM_SETTEXT, 0, text);
    InvalidateRect(hwnd, nullptr, erase);
    return r;
}

// Sends WM_COMMAND to the parent with the control's ID in the low word, the code in the high word
// and the control's handle in lParam, and returns the parent's answer.
LRESULT Notify(HWND control, UINT code) {
    HWND parent = GetParent(control);
    return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), WORD(code)),
                        reinterpret_cast<LPARAM>(control));
}

// --- push buttons -----------------------------------------------------------

struct ButtonState {
    // tracking lasts from press to release even while the pointer is off the button; pressed
    // follows the pointer during that time.
    bool tracking = false;  // the mouse went down on the button and holds it
    bool pressed = false;   // drawn pushed in
};

// Created on first use in the window's controlData slot. The list box keeps its ListState in the
// same slot, so each class reads it only through its own accessor.
ButtonState& ButtonOf(HWND hwnd) {
    if (!hwnd->controlData) hwnd->controlData = std::make_shared<ButtonState>();
    return *static_cast<ButtonState*>(hwnd->controlData.get());
}

// An owner-drawn button hands all drawing to its parent through WM_DRAWITEM. Any other button
// fills its face, adds a black ring if it is the default, draws a sunken or raised frame, and
// shifts its text one pixel right and down while pressed.
void DrawButton(HWND hwnd, HDC dc, UINT action) {
    ButtonState& b = ButtonOf(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    if ((hwnd->style & BS_TYPEMASK) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = UINT(hwnd->id);
        dis.itemAction = action;
        // A button both pushed and focused, for example, gets ODS_SELECTED | ODS_FOCUS.
        dis.itemState = (b.pressed ? ODS_SELECTED : 0) | (GetFocus() == hwnd ? ODS_FOCUS : 0) |
                        (hwnd->style & WS_DISABLED ? ODS_DISABLED : 0);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        SendMessageA(GetParent(hwnd), WM_DRAWITEM, WPARAM(hwnd->id), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    const bool isDefault = (hwnd->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    FillSolidRect(dc, r, kFaceColor);
    RECT face = r;
    // The default button gets an outer black ring, and its frames are drawn one pixel further in.
    if (isDefault) {
        Frame(dc, r, kBlack, kBlack);
        face = Inflate(r, 1);
    }
    if (b.pressed) {
        Frame(dc, face, kShadow, kShadow);
    } else {
        // Raised look: white and dark shadow on the outside, face colour and shadow one pixel in.
        Frame(dc, face, kWhite, kDarkShadow);
        Frame(dc, Inflate(face, 1), kFaceColor, kShadow);
    }
    RECT text = r;
    if (b.pressed) {
        text.left += 1;
        text.top += 1;
    }
    platform::DrawControlText(dc, hwnd, hwnd->text.c_str(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                              hwnd->style & WS_DISABLED ? kGrayText : kBlack);
}

// Buttons redraw at once when their state changes, not at the next
// WM_PAINT, so the pushed look shows while the mouse is held.
void RedrawButton(HWND hwnd, UINT action) {
    // A window that is not really shown is not drawn; its state is drawn with the next WM_PAINT.
    if (!platform::ReallyVisible(hwnd)) return;
    HDC dc = GetDC(hwnd);
    DrawButton(hwnd, dc, action);
    ReleaseDC(hwnd, dc);
}

// Redraws only on a change, so a run of mouse moves over the button draws it once.
void SetPressed(HWND hwnd, bool pressed) {
    ButtonState& b = ButtonOf(hwnd);
    if (b.pressed == pressed) return;
    b.pressed = pressed;
    RedrawButton(hwnd, ODA_SELECT);
}

// Client coordinates; right and bottom are exclusive.
bool Inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState& b = ButtonOf(hwnd);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            DrawButton(hwnd, dc, ODA_DRAWENTIRE);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // the button paints all of itself
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Capturing the mouse sends moves and the release to the button even off its area. A
            // double click counts as one more press.
            SetCapture(hwnd);
            b.tracking = true;
            SetFocus(hwnd);
            SetPressed(hwnd, true);
            return 0;
        case WM_MOUSEMOVE:
            // While the mouse is held, the pushed look follows whether the pointer is over the
            // button.
            if (b.tracking && GetCapture() == hwnd) SetPressed(hwnd, Inside(hwnd, lParam));
            return 0;
        case WM_LBUTTONUP: {
            if (!b.tracking) return 0;
            // A click needs the release to come over the button while it is still drawn pushed.
            const bool clicked = b.pressed && Inside(hwnd, lParam);
            b.tracking = false;
            SetPressed(hwnd, false);
            if (GetCapture() == hwnd) ReleaseCapture();
            // The command is the last thing: its handler may destroy us.
            if (clicked) Notify(hwnd, BN_CLICKED);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // lParam is the window taking the capture; losing it to another window cancels the
            // press without a click.
            if (reinterpret_cast<HWND>(lParam) != hwnd && b.tracking) {
                b.tracking = false;
                SetPressed(hwnd, false);
            }
            return 0;
        // Space presses the focused button and its release clicks it.
        case WM_KEYDOWN:
            // Space works only when the mouse is not holding the button. Its release clicks only
            // if the button is still pushed, so a BM_SETSTATE(0) in between cancels the click.
            if (wParam == VK_SPACE && !b.tracking) SetPressed(hwnd, true);
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && !b.tracking && b.pressed) {
                SetPressed(hwnd, false);
                Notify(hwnd, BN_CLICKED);
            }
            return 0;
        // The state reads BST_PUSHED whenever the button is drawn pushed, from the mouse, Space or
        // BM_SETSTATE.
        case BM_GETSTATE: return b.pressed ? BST_PUSHED : 0;
        case BM_SETSTATE: SetPressed(hwnd, wParam != 0); return 0;
        // Clicks without showing the pushed look.
        case BM_CLICK: Notify(hwnd, BN_CLICKED); return 0;
        // Focus changes draw nothing, so an owner-drawn button's ODS_FOCUS only shows at its next
        // draw.
        case WM_SETFOCUS:
        case WM_KILLFOCUS: return 0;
        // Repaints so the text greys or darkens with the new enabled state.
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
        case WM_SETTEXT: return SetTextAndRepaint(hwnd, lParam, FALSE);
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// --- static text ------------------------------------------------------------------

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Fills the face colour, then draws the text from the top left without a frame.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillSolidRect(dc, r, kFaceColor);
            platform::DrawControlText(dc, hwnd, hwnd->text.c_str(), r, DT_LEFT | DT_TOP, kBlack);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // HTTRANSPARENT lets presses on the text reach the window beneath it.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_SETTEXT: return SetTextAndRepaint(hwnd, lParam, TRUE);
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// --- edit box ----------------------------------------------------------------------
// Single line; the console's two are hidden and only carry text. A password
// box shows a star for each character, a number box takes digits only.

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // White background, a sunken frame when WS_BORDER is set, and text 2 pixels in. A password
        // box shows one star per byte, so a two-byte character shows as two stars.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillSolidRect(dc, r, kWhite);
            if (hwnd->style & WS_BORDER) Frame(dc, r, kShadow, kWhite);
            RECT t = Inflate(r, 2);
            const std::string shown = (hwnd->style & ES_PASSWORD) ? std::string(hwnd->text.size(), '*') : hwnd->text;
            platform::DrawControlText(dc, hwnd, shown.c_str(), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, kBlack);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // A click only gives focus: there is no caret position, and typing always adds or removes
        // at the end.
        case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
        case WM_CHAR: {
            // Walks from the start because a trail byte cannot be told from a lead byte going
            // backwards. For "a" followed by a two-byte character the steps are 0 and 1, last is
            // 1, and resize(1) removes both bytes.
            if (wParam == VK_BACK) {
                if (!hwnd->text.empty()) {
                    // Remove a whole two-byte character when the text ends with one.
                    size_t i = 0, last = 0;
                    while (i < hwnd->text.size()) {
                        last = i;
                        i += (uint8_t(hwnd->text[i]) & 0x80) && i + 1 < hwnd->text.size() ? 2 : 1;
                    }
                    hwnd->text.resize(last);
                }
            } else if ((hwnd->style & ES_NUMBER) && (wParam < '0' || wParam > '9')) {
                return 0;
            } else if (wParam >= 0x20 && wParam != 0x7F) {
                if (wParam > 0xFF) hwnd->text += char(wParam >> 8);
                hwnd->text += char(wParam & 0xFF);
            } else {
                return 0;
            }
            // Every accepted change repaints the box and sends EN_CHANGE to the parent.
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, EN_CHANGE);
            return 0;
        }
        case WM_SETTEXT: return SetTextAndRepaint(hwnd, lParam, TRUE);
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// --- list box ------------------------------------------------------------------------

struct ListState {
    std::vector<std::string> items;
    // The index of the selected item, -1 when none is selected.
    int selection = -1;
    int top = 0;      // first item shown
    int xOffset = 0;  // pixels scrolled to the right
};

ListState& ListOf(HWND hwnd) {
    if (!hwnd->controlData) hwnd->controlData = std::make_shared<ListState>();
    return *static_cast<ListState*>(hwnd->controlData.get());
}

// Row height is the text height of "Ag" plus one, and never below 13; with MeasureText's fallback
// height of 12 that is exactly 13.
int ItemHeight(HWND hwnd) { return std::max<int>(platform::MeasureText(hwnd, "Ag", 2).cy + 1, 13); }

struct ListGeometry {
    RECT items;  // where items are drawn
    RECT vbar, hbar;
    int visibleRows;
    int contentWidth;
    bool vEnabled, hEnabled;
};

// Computed afresh on every call from the client rectangle, style and items. A border takes 1 pixel
// on each side, and each scroll bar takes 16 pixels from the right or bottom; an absent bar gets
// an empty rectangle. Example: a 100x80 client with border and WS_VSCROLL and 13-pixel rows gives
// items {1,1,83,79} and 78 / 13 = 6 visible rows. The content width is the widest item plus 4, and
// a bar is enabled only when the content exceeds the items area.
ListGeometry Geometry(HWND hwnd) {
    ListState& s = ListOf(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    const bool border = (hwnd->style & WS_BORDER) != 0;
    RECT inner = border ? Inflate(r, 1) : r;
    const bool vbar = (hwnd->style & WS_VSCROLL) != 0, hbar = (hwnd->style & WS_HSCROLL) != 0;
    ListGeometry g{};
    g.items = {inner.left, inner.top, inner.right - (vbar ? kScrollBar : 0), inner.bottom - (hbar ? kScrollBar : 0)};
    g.vbar = vbar ? RECT{g.items.right, inner.top, inner.right, g.items.bottom} : RECT{0, 0, 0, 0};
    g.hbar = hbar ? RECT{inner.left, g.items.bottom, g.items.right, inner.bottom} : RECT{0, 0, 0, 0};
    g.visibleRows = std::max(1, int(g.items.bottom - g.items.top) / ItemHeight(hwnd));
    g.contentWidth = 0;
    for (const auto& item : s.items)
        g.contentWidth = std::max<int>(g.contentWidth, platform::MeasureText(hwnd, item.c_str(), int(item.size())).cx + 4);
    g.vEnabled = int(s.items.size()) > g.visibleRows;
    g.hEnabled = g.contentWidth > g.items.right - g.items.left;
    return g;
}

// Keeps top in 0..items - visibleRows and xOffset in 0..contentWidth - width; with 10 items and 6
// rows, top stays within 0..4.
void ClampScroll(HWND hwnd) {
    ListState& s = ListOf(hwnd);
    ListGeometry g = Geometry(hwnd);
    s.top = std::clamp(s.top, 0, std::max(0, int(s.items.size()) - g.visibleRows));
    s.xOffset = std::clamp(s.xOffset, 0, std::max(0, g.contentWidth - int(g.items.right - g.items.left)));
}

// Draws the background, two 16-pixel end squares each with a 4x4 mark, and a thumb only when the
// bar is enabled, range > 0 and the track is longer than 8. The thumb is track * page / (range +
// page) long, at least 8, and sits at (track - thumb) * pos / range. Example: length 78 gives
// track 46; with range 4 and page 6 the thumb is 27, and at pos 2 it starts 9 pixels in.
void DrawScrollBar(HDC dc, RECT bar, bool vertical, bool enabled, int pos, int range, int page) {
    if (platform::IsRectEmpty(bar)) return;
    FillSolidRect(dc, bar, 0x00E0E0E0);
    const int len = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    RECT a1 = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + kScrollBar}
                       : RECT{bar.left, bar.top, bar.left + kScrollBar, bar.bottom};
    RECT a2 = vertical ? RECT{bar.left, bar.bottom - kScrollBar, bar.right, bar.bottom}
                       : RECT{bar.right - kScrollBar, bar.top, bar.right, bar.bottom};
    for (RECT a : {a1, a2}) {
        FillSolidRect(dc, a, kFaceColor);
        Frame(dc, a, kWhite, kShadow);
        // Arrow mark: a small block, grey when the bar is disabled.
        RECT m{(a.left + a.right) / 2 - 2, (a.top + a.bottom) / 2 - 2, (a.left + a.right) / 2 + 2,
               (a.top + a.bottom) / 2 + 2};
        FillSolidRect(dc, m, enabled ? kBlack : kGrayText);
    }
    if (!enabled || range <= 0) return;
    const int track = len - 2 * kScrollBar;
    if (track <= 8) return;
    const int thumb = std::max(8, track * page / (range + page));
    const int at = (track - thumb) * pos / std::max(range, 1);
    RECT t = vertical ? RECT{bar.left, bar.top + kScrollBar + at, bar.right, bar.top + kScrollBar + at + thumb}
                      : RECT{bar.left + kScrollBar + at, bar.top, bar.left + kScrollBar + at + thumb, bar.bottom};
    FillSolidRect(dc, t, kFaceColor);
    Frame(dc, t, kWhite, kShadow);
}

// Clamps first because items may have been removed or the window resized since the last paint. It
// tries visibleRows + 1 rows so that a partly shown last row is drawn, each cut to the items area.
void PaintList(HWND hwnd, HDC dc) {
    ListState& s = ListOf(hwnd);
    ClampScroll(hwnd);
    ListGeometry g = Geometry(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    FillSolidRect(dc, r, kWhite);
    if (hwnd->style & WS_BORDER) Frame(dc, r, kShadow, kWhite);
    const int h = ItemHeight(hwnd);
    for (int row = 0; row < g.visibleRows + 1; ++row) {
        int i = s.top + row;
        if (i >= int(s.items.size())) break;
        RECT ir{g.items.left, g.items.top + row * h, g.items.right, g.items.top + (row + 1) * h};
        ir = platform::IntersectRects(ir, g.items);
        if (platform::IsRectEmpty(ir)) break;
        const bool sel = i == s.selection;
        if (sel) FillSolidRect(dc, ir, kHighlight);
        // The text starts 2 pixels in, moved left by xOffset, and reaches far to the right so
        // DrawText does not cut it at the row; the clip below limits it instead.
        RECT tr{ir.left + 2 - s.xOffset, ir.top, ir.right + 10000, ir.bottom};
        // Clip text to the items area by drawing through a narrowed context.
        RECT oldClip = dc->clip;
        // The clip is in device coordinates, so the row is shifted by the DC's origin before
        // intersecting; the old clip returns after each row.
        POINT o = dc->origin;
        dc->clip = platform::IntersectRects(oldClip, {ir.left + o.x, ir.top + o.y, ir.right + o.x, ir.bottom + o.y});
        platform::DrawControlText(dc, hwnd, s.items[i].c_str(), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                                  sel ? kWhite : kBlack);
        dc->clip = oldClip;
    }
    const int itemsWidth = g.items.right - g.items.left;
    // The vertical bar counts in rows, the horizontal one in pixels.
    DrawScrollBar(dc, g.vbar, true, g.vEnabled, s.top, int(s.items.size()) - g.visibleRows, g.visibleRows);
    DrawScrollBar(dc, g.hbar, false, g.hEnabled, s.xOffset, g.contentWidth - itemsWidth, itemsWidth);
    // When both bars show, the square where they meet is filled with the face colour.
    if (!platform::IsRectEmpty(g.vbar) && !platform::IsRectEmpty(g.hbar))
        FillSolidRect(dc, {g.vbar.left, g.hbar.top, g.vbar.right, g.hbar.bottom}, kFaceColor);
}

// An index out of range becomes -1, no selection. An unchanged selection neither repaints nor
// notifies. Otherwise top moves so the row shows: with 6 visible rows and top 0, selecting 8 sets
// top to 3. LBN_SELCHANGE goes out only when asked for and the style has LBS_NOTIFY.
void SetSelection(HWND hwnd, int index, bool notify) {
    ListState& s = ListOf(hwnd);
    if (index < -1 || index >= int(s.items.size())) index = -1;
    if (s.selection == index) return;
    s.selection = index;
    if (index >= 0) {
        ListGeometry g = Geometry(hwnd);
        if (index < s.top) s.top = index;
        if (index >= s.top + g.visibleRows) s.top = index - g.visibleRows + 1;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    if (notify && (hwnd->style & LBS_NOTIFY)) Notify(hwnd, LBN_SELCHANGE);
}

bool PtIn(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState& s = ListOf(hwnd);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintList(hwnd, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        // LB_INSERTSTRING puts the item at wParam, and an index out of range, -1 included,
        // appends. With LBS_SORT, LB_ADDSTRING places the new item after every item that compares
        // less or equal without case, so equal items keep their adding order. A selection at or
        // after the new place moves down one. Returns the new index.
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            int at = message == LB_ADDSTRING ? int(s.items.size()) : int(wParam);
            if (at < 0 || at > int(s.items.size())) at = int(s.items.size());
            if (message == LB_ADDSTRING && (hwnd->style & LBS_SORT)) {
                at = 0;
                while (at < int(s.items.size()) && CString(s.items[at].c_str()).CompareNoCase(text) <= 0) ++at;
            }
            s.items.insert(s.items.begin() + at, text ? text : "");
            if (s.selection >= at) ++s.selection;
            InvalidateRect(hwnd, nullptr, FALSE);
            return at;
        }
        // Returns the number of items left; deleting the selected item clears the selection.
        case LB_DELETESTRING: {
            int i = int(wParam);
            if (i < 0 || i >= int(s.items.size())) return LB_ERR;
            s.items.erase(s.items.begin() + i);
            if (s.selection == i) s.selection = -1;
            else if (s.selection > i) --s.selection;
            ClampScroll(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return LRESULT(s.items.size());
        }
        case LB_RESETCONTENT:
            s.items.clear();
            s.selection = -1;
            s.top = 0;
            s.xOffset = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case LB_GETCOUNT: return LRESULT(s.items.size());
        case LB_GETCURSEL: return s.selection;
        // Sends no notification. -1 clears the selection and returns LB_ERR; an out-of-range index
        // also clears it and returns LB_ERR.
        case LB_SETCURSEL:
            SetSelection(hwnd, int(wParam), false);
            return int(wParam) >= 0 && int(wParam) < int(s.items.size()) ? LRESULT(wParam) : LB_ERR;
        case LB_GETTOPINDEX: return s.top;
        case LB_GETTEXTLEN: {
            int i = int(wParam);
            return i >= 0 && i < int(s.items.size()) ? LRESULT(s.items[i].size()) : LB_ERR;
        }
        case LB_GETTEXT: {
            int i = int(wParam);
            if (i < 0 || i >= int(s.items.size())) return LB_ERR;
            // Copies the terminator as well, so the caller's buffer needs at least LB_GETTEXTLEN +
            // 1 bytes.
            std::memcpy(reinterpret_cast<char*>(lParam), s.items[i].c_str(), s.items[i].size() + 1);
            return LRESULT(s.items[i].size());
        }
        case LB_FINDSTRINGEXACT: {
            // Searches the items after `start` and wraps round; letters compare
            // without regard to case.
            const char* text = reinterpret_cast<const char*>(lParam);
            const int n = int(s.items.size());
            const int start = int(wParam);
            for (int k = 0; k < n; ++k) {
                // With 3 items and start 1 the order is 2, 0, 1; a start of -1 or out of range
                // searches 0, 1, 2.
                int i = (start < 0 || start >= n) ? k : (start + 1 + k) % n;
                if (CString(s.items[i].c_str()).CompareNoCase(text ? text : "") == 0) return i;
            }
            return LB_ERR;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            SetFocus(hwnd);
            int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            ListGeometry g = Geometry(hwnd);
            // A press on the upper or left half of a bar scrolls one row up or 20 pixels left, the
            // other half the other way. A press on an item selects it, and a double click there
            // also sends LBN_DBLCLK. A press below the last item does nothing.
            if (PtIn(g.vbar, x, y)) {
                if (g.vEnabled) s.top += y < (g.vbar.top + g.vbar.bottom) / 2 ? -1 : 1;
            } else if (PtIn(g.hbar, x, y)) {
                if (g.hEnabled) s.xOffset += x < (g.hbar.left + g.hbar.right) / 2 ? -20 : 20;
            } else if (PtIn(g.items, x, y)) {
                int i = s.top + (y - g.items.top) / ItemHeight(hwnd);
                if (i < int(s.items.size())) {
                    SetSelection(hwnd, i, true);
                    if (message == WM_LBUTTONDBLCLK && (hwnd->style & LBS_NOTIFY)) Notify(hwnd, LBN_DBLCLK);
                }
                return 0;
            }
            ClampScroll(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // The signed wheel delta is in the high word: 120 moves top up 3 rows, -120 down 3
            // rows, and anything under 40 in size moves nothing.
            s.top -= int16_t(HIWORD(wParam)) / 40;
            ClampScroll(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        // Up and Down step by one, and from no selection go to the first item. Home and End jump,
        // and Page Up and Page Down move by visibleRows within 0..n-1; other keys are ignored. A
        // key that leaves the selection unchanged sends nothing.
        case WM_KEYDOWN: {
            const int n = int(s.items.size());
            if (n == 0) return 0;
            int page = Geometry(hwnd).visibleRows;
            int sel = s.selection;
            switch (wParam) {
                case VK_UP: sel = sel < 0 ? 0 : std::max(0, sel - 1); break;
                case VK_DOWN: sel = sel < 0 ? 0 : std::min(n - 1, sel + 1); break;
                case VK_HOME: sel = 0; break;
                case VK_END: sel = n - 1; break;
                case VK_PRIOR: sel = std::max(0, sel - page); break;
                case VK_NEXT: sel = std::min(n - 1, std::max(sel, 0) + page); break;
                default: return 0;
            }
            SetSelection(hwnd, sel, true);
            return 0;
        }
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// --- dialog class ------------------------------------------------------------------

BrushObject gFaceBrush{kFaceColor};

}  // namespace

// The dialog's own procedure answers first; what it leaves gets the dialog
// defaults.
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A nonzero answer from the dialog's procedure ends the call, and for WM_INITDIALOG its answer
    // counts even when zero. A window not found returns 0.
    WindowObject* w = platform::Lookup(hwnd);
    if (!w) return 0;
    if (w->dialogProc) {
        INT_PTR r = w->dialogProc(hwnd, message, wParam, lParam);
        if (r || message == WM_INITDIALOG) return r;
    }
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillSolidRect(reinterpret_cast<HDC>(wParam), r, kFaceColor);
            return 1;
        }
        case WM_CLOSE:
            // The close command of a dialog is its cancel button.
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
            return 0;
        case DM_GETDEFID:
            // The first child of class BUTTON with the BS_DEFPUSHBUTTON style is the default;
            // without one, IDOK is.
            for (WindowObject* c : w->children)
                if ((c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && c->className == "BUTTON")
                    return MAKELPARAM(c->id, 0x534B);  // DC_HASDEFID in the high word
            return MAKELPARAM(IDOK, 0x534B);
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

namespace platform {

// Runs its body once; later calls return at once.
void RegisterSystemClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    // A list asks for double clicks (a double click picks its row). Buttons
    // do not: on Windows an owner-drawn button's double click is no second
    // click, and the console's keypad must take two quick presses of a key
    // as two digits.
    struct {
        const char* name;
        WNDPROC proc;
        HBRUSH brush;
        UINT style;
    } classes[] = {
        {"BUTTON", ButtonProc, nullptr, 0},
        {"STATIC", StaticProc, nullptr, 0},
        {"EDIT", EditProc, nullptr, 0},
        {"LISTBOX", ListProc, nullptr, CS_DBLCLKS},
        {"#32770", DefDlgProcA, &gFaceBrush, 0},
    };
    // Every class gets the arrow cursor; only the dialog class gets a background brush, the face
    // colour.
    for (auto& c : classes) {
        WNDCLASSA wc{};
        wc.style = c.style;
        wc.lpfnWndProc = c.proc;
        wc.lpszClassName = c.name;
        wc.hbrBackground = c.brush;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
    }
}

// A negative count means the text's strlen. The font is selected into a temporary memory DC, not
// into any window's. When measuring fails or gives height 0, the size is 6 pixels per byte by 12:
// 5 bytes give 30x12.
SIZE MeasureText(HWND hwnd, const char* text, int count) {
    if (count < 0) count = int(std::strlen(text));
    HDC dc = CreateCompatibleDC(nullptr);
    if (hwnd && hwnd->font) SelectObject(dc, hwnd->font);
    SIZE size{0, 0};
    BOOL ok = GetTextExtentPoint32A(dc, text, count, &size);
    DeleteDC(dc);
    if (!ok || (size.cy == 0)) size = {6 * count, 12};
    return size;
}

// The window's font, transparent background and colour stay selected in the caller's DC
// afterwards; a count of -1 makes DrawTextA read up to the terminator.
void DrawControlText(HDC hdc, HWND hwnd, const char* text, RECT rect, UINT format, COLORREF color) {
    if (hwnd && hwnd->font) SelectObject(hdc, hwnd->font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, color);
    DrawTextA(hdc, text, -1, &rect, format);
}

}  // namespace platform
