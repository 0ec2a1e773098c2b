// Dialogs: templates in code, the dialog manager's keys, modal loops and
// message boxes.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <unistd.h>

#include "platform/displays.h"
#include "platform/wincore.h"

namespace {

// Templates by id. A pointer from FindDialogTemplate points at the map's own entry, so registering
// the same id again changes what that pointer sees.
std::map<int, platform::DialogTemplate> gTemplates;

// Walks up through parent links starting at w itself, so w counts as its own descendant; the walk
// ends with false once Lookup or a parent link gives null.
bool IsDescendant(HWND ancestor, HWND w) {
    for (WindowObject* p = platform::Lookup(w); p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

// Rounds the quotient to the nearest integer instead of truncating. For example, MulDiv(3, 6, 4)
// computes (18 + 2) / 4 = 5 for 4.5. A negative a subtracts half of c, so it rounds away from zero
// as well.
int MulDiv(int a, int b, int c) { return int((int64_t(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c); }

// Searches the children cyclically in vector order, starting just after from. If from is null or
// not a child, start stays -1 and the search begins at index 0. For three children with from at
// index 2, it checks 0, 1, then 2, so a lone tab stop finds itself.
HWND NextTabStop(HWND dialog, HWND from) {
    auto& kids = dialog->children;
    if (kids.empty()) return nullptr;
    int start = -1;
    for (int i = 0; i < int(kids.size()); ++i)
        if (kids[i] == from) start = i;
    for (int k = 1; k <= int(kids.size()); ++k) {
        WindowObject* c = kids[size_t((start + k + int(kids.size())) % int(kids.size()))];
        if ((c->style & WS_TABSTOP) && c->Visible() && !(c->style & WS_DISABLED)) return c;
    }
    return nullptr;
}

}  // namespace

namespace platform {

void RegisterDialogTemplate(int id, const DialogTemplate& t) { gTemplates[id] = t; }

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = gTemplates.find(id);
    return it == gTemplates.end() ? nullptr : &it->second;
}

// Cached by face and point size. A null face is keyed as the empty string but passed to
// CreateFontA as null. A failed creation leaves the entry empty, so the next call tries again.
HFONT DialogFont(const char* face, int pointSize) {
    // Kept for the run (dialogs and their controls hold them without owning
    // them) and deleted at exit. Text drawing never closes FreeType, so a
    // face can still be let go then.
    struct Deleter {
        void operator()(FontObject* f) const { DeleteObject(f); }
    };
    static std::map<std::pair<std::string, int>, std::unique_ptr<FontObject, Deleter>> fonts;
    auto& f = fonts[{face ? face : "", pointSize}];
    // Points at 96 pixels per inch, as the desktop's dialogs are laid out.
    if (!f) f.reset(CreateFontA(-MulDiv(pointSize, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face));
    return f.get();
}

// With a measured alphabet 312 pixels wide, 312 / 26 = 12 is twice the average width, and (12 + 1)
// / 2 gives 6.
SIZE DialogBaseUnits(const char* fontFace, int pointSize) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HFONT font = DialogFont(fontFace, pointSize);
    HDC dc = CreateCompatibleDC(nullptr);
    if (font) SelectObject(dc, font);
    SIZE size{0, 0};
    // 52 is the alphabet's length without its terminating zero.
    BOOL ok = GetTextExtentPoint32A(dc, kAlphabet, 52, &size);
    DeleteDC(dc);
    // The average width of the alphabet, rounded, and the font's height.
    if (ok && size.cx > 0 && size.cy > 0) return {(size.cx / 26 + 1) / 2, size.cy};
    // Without text measuring: the figures of a 9 point Korean system font.
    return {6, 12};
}

// dialogEnded is checked before each message, so EndDialog called inside a handler takes effect
// once that dispatch returns. The loop returns -1 when the window is gone or a quit arrives.
// Messages for every window are pumped, so other windows stay live.
INT_PTR RunModalLoop(HWND dialog, bool (*preTranslate)(MSG*)) {
    for (;;) {
        WindowObject* d = Lookup(dialog);
        if (!d) return -1;
        if (d->dialogEnded) return d->dialogResult;
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The outer loop must see the quit as well.
                PostQuitMessage(int(msg.wParam));
                return -1;
            }
            // A preTranslate hook replaces IsDialogMessageA entirely, and a true result means the
            // message was consumed.
            bool handled = preTranslate ? preTranslate(&msg) : IsDialogMessageA(dialog, &msg);
            if (!handled) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        } else {
            WaitMessage();
        }
    }
}

// The running executable's base name, read once through /proc/self/exe. readlink does not end the
// buffer with a zero, so n gives the length. If readlink fails, a fixed name is used.
const char* AppName() {
    static std::string name = [] {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::string path = n > 0 ? std::string(buffer, size_t(n)) : std::string("sobrelmp3");
        size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }();
    return name.c_str();
}

}  // namespace platform

HWND CreateDialogIndirectParamA(HINSTANCE instance, const platform::DialogTemplate* t, HWND owner, DLGPROC proc,
                                LPARAM param) {
    if (!t) return nullptr;
    platform::RegisterSystemClasses();
    const SIZE base = platform::DialogBaseUnits(t->fontFace.c_str(), t->pointSize);
    // Dialog units to pixels: a quarter of the base width across and an eighth of its height down.
    // With base {6, 12}, 100 units wide is MulDiv(100, 6, 4) = 150 pixels, and 50 units tall is
    // MulDiv(50, 12, 8) = 75 pixels.
    auto px = [&](int dlu) { return MulDiv(dlu, base.cx, 4); };
    auto py = [&](int dlu) { return MulDiv(dlu, base.cy, 8); };
    HFONT font = platform::DialogFont(t->fontFace.c_str(), t->pointSize);
    // A dialog's position is relative to its owner, or the screen.
    POINT at{px(t->x), py(t->y)};
    if (owner) ClientToScreen(owner, &at);
    // Created hidden, so controls and WM_INITDIALOG are in place before the template's own
    // WS_VISIBLE shows it.
    HWND dlg = CreateWindowExA(t->exStyle, "#32770", t->caption.c_str(), t->style & ~WS_VISIBLE, at.x, at.y, px(t->cx),
                               py(t->cy), owner, nullptr, instance, nullptr);
    if (!dlg) return nullptr;
    dlg->dialogProc = proc;
    dlg->dialogParam = param;
    dlg->font = font;
    for (const auto& item : t->items) {
        // Items are forced to be children whatever their template style says.
        DWORD style = (item.style | WS_CHILD) & ~WS_POPUP;
        HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), style, px(item.x),
                                 py(item.y), px(item.cx), py(item.cy), dlg,
                                 reinterpret_cast<HMENU>(intptr_t(item.id)), instance, nullptr);
        // A control that fails to be created is skipped, and the dialog is kept.
        if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    HWND first = NextTabStop(dlg, nullptr);
    // A nonzero WM_INITDIALOG result lets the first tab stop take the focus; that control is
    // passed in wParam.
    if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) SetFocus(first);
    // The WM_INITDIALOG handler may destroy the dialog. Lookup then fails, so nothing is shown and
    // null is returned.
    if (platform::Lookup(dlg) && (t->style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
    return platform::Lookup(dlg);
}

// Only records the result; RunModalLoop notices it on its next turn. The window is not destroyed
// here, and a second call overwrites the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    WindowObject* d = platform::Lookup(dialog);
    if (!d) return FALSE;
    d->dialogEnded = true;
    d->dialogResult = result;
    return TRUE;
}

// Returns FALSE only for a null message, an unknown dialog, or a target outside the dialog. Every
// other message is consumed, either by handling it here or by dispatching it, so callers must not
// dispatch it again.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!msg || !platform::Lookup(dialog) || !IsDescendant(dialog, msg->hwnd)) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN:
            if (msg->wParam == VK_RETURN) {
                HWND focus = GetFocus();
                int id;
                // Enter goes to a focused, non-owner-drawn push button that is a direct child;
                // otherwise it goes to the default id from DM_GETDEFID. If no control has that id,
                // WM_COMMAND is still sent, with a null lParam.
                if (focus && focus->parent == dialog && focus->className == "BUTTON" &&
                    (focus->style & BS_TYPEMASK) != BS_OWNERDRAW) {
                    id = focus->id;
                } else {
                    id = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
                }
                HWND control = GetDlgItem(dialog, id);
                // Enter aimed at a disabled control is swallowed.
                if (control && !IsWindowEnabled(control)) return TRUE;
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
                return TRUE;
            }
            if (msg->wParam == VK_ESCAPE) {
                // Esc always sends IDCANCEL, even when no such control exists; BoxProc relies on
                // this.
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            }
            if (msg->wParam == VK_TAB) {
                // Tab moves forward with wrap-around; with no tab stop, the focus stays where it
                // is.
                if (HWND next = NextTabStop(dialog, GetFocus())) SetFocus(next);
                return TRUE;
            }
            break;
        case WM_CHAR:
            // These characters never reach a control as typed text.
            if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB) return TRUE;
            break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// --- message boxes ------------------------------------------------------------------

namespace {

constexpr int kTextId = 0xFFFF;
constexpr int kIconSize = 32;

// Only the four listed icon values draw anything; any other value returns without drawing.
void DrawBoxIcon(HDC dc, int x, int y, UINT icon) {
    COLORREF color;
    const char* mark;
    switch (icon) {
        case MB_ICONERROR: color = RGB(200, 0, 0); mark = "X"; break;
        case MB_ICONQUESTION: color = RGB(0, 70, 200); mark = "?"; break;
        case MB_ICONWARNING: color = RGB(230, 190, 0); mark = "!"; break;
        case MB_ICONINFORMATION: color = RGB(0, 70, 200); mark = "i"; break;
        default: return;
    }
    // A filled disc with the mark in its middle.
    const int r = kIconSize / 2;
    for (int dy = -r; dy < r; ++dy) {
        int half = 0;
        while ((half + 1) * (half + 1) + (dy + 0.5) * (dy + 0.5) <= r * r) ++half;
        FillSolidRect(dc, {x + r - half, y + r + dy, x + r + half, y + r + dy + 1}, color);
    }
    RECT mr{x, y, x + kIconSize, y + kIconSize};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextA(dc, mark, 1, &mr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

INT_PTR BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    // The box's type flags, stored by MessageBoxA before the box is shown.
    const UINT type = UINT(GetWindowLongA(hwnd, GWL_USERDATA));
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            // Drawn at 12,12, where MessageBoxA's layout leaves room of 12 + 32 + 12 before the
            // text.
            DrawBoxIcon(dc, 12, 12, type & MB_ICONMASK);
            EndPaint(hwnd, &ps);
            return TRUE;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            // A Yes/No box has no cancel: Esc and the close box do nothing.
            if (id == IDCANCEL && !GetDlgItem(hwnd, IDCANCEL)) {
                // An OK-only box treats Esc and the close box as OK. Boxes with a real cancel
                // button pass IDCANCEL straight through.
                if ((type & MB_TYPEMASK) == MB_OK) id = IDOK;
                else return TRUE;
            }
            // This id becomes RunModalLoop's return value.
            EndDialog(hwnd, id);
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

// Builds the box directly, sized to its measured text. It returns 0 if the window cannot be
// created.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = platform::AppName();
    platform::RegisterSystemClasses();
    HWND ownerTop = platform::GetTopLevel(owner);

    struct Button {
        int id;
        const char* label;
    };
    std::vector<Button> buttons;
    // Any other type, including MB_OK, gets one OK button.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = {{IDOK, "확인"}, {IDCANCEL, "취소"}}; break;
        case MB_YESNO: buttons = {{IDYES, "예"}, {IDNO, "아니요"}}; break;
        case MB_YESNOCANCEL: buttons = {{IDYES, "예"}, {IDNO, "아니요"}, {IDCANCEL, "취소"}}; break;
        default: buttons = {{IDOK, "확인"}}; break;
    }
    HFONT font = platform::DialogFont("굴림", 9);
    // Lay the text out line by line.
    std::vector<std::string> lines;
    // Splits on '\n' only. Empty text gives one empty line, and a trailing newline adds an empty
    // last line.
    for (const char *p = text, *nl; ; p = nl + 1) {
        nl = std::strchr(p, '\n');
        lines.emplace_back(p, nl ? size_t(nl - p) : std::strlen(p));
        if (!nl) break;
    }
    int textW = 0, lineH = 12, captionW = 0;
    {
        HDC dc = CreateCompatibleDC(nullptr);
        if (font) SelectObject(dc, font);
        auto extent = [&](const char* t, size_t n) {
            SIZE s{0, 0};
            // The same 6-by-12 per-character figures as DialogBaseUnits uses when text cannot be
            // measured.
            if (!GetTextExtentPoint32A(dc, t, int(n), &s) || s.cy == 0) s = {6 * int(n), 12};
            return s;
        };
        for (auto& l : lines) {
            SIZE s = extent(l.c_str(), l.size());
            textW = std::max<int>(textW, s.cx);
            lineH = std::max<int>(lineH, s.cy);
        }
        captionW = extent(caption, std::strlen(caption)).cx;
        DeleteDC(dc);
    }
    const bool icon = (type & MB_ICONMASK) != 0;
    const int textX = icon ? 12 + kIconSize + 12 : 16;
    // The text block is at least as tall as the icon.
    const int textH = std::max(int(lines.size()) * lineH, icon ? kIconSize : 0);
    const int buttonW = 75, buttonH = 23, gap = 8;
    // Three buttons give 3 × 75 + 2 × 8 = 241 pixels.
    const int buttonsW = int(buttons.size()) * buttonW + (int(buttons.size()) - 1) * gap;
    // Wide enough for the title bar to show the whole caption beside the
    // window manager's icon and buttons (whose font may be wider than ours).
    const int width = std::max({textX + textW + 16, buttonsW + 32, captionW * 3 / 2 + 100});
    // Margins: 12 above the text, 16 between the text and the buttons, and 12 below.
    const int height = 12 + textH + 16 + buttonH + 12;
    SIZE screen = platform::DesktopSize();
    RECT around{0, 0, screen.cx, screen.cy};
    // Centred on the owner's window when it is visible, otherwise on the desktop. Only the left
    // and top edges are clamped at 0.
    if (ownerTop && IsWindowVisible(ownerTop)) GetWindowRect(ownerTop, &around);
    const int x = std::max<int>(0, (around.left + around.right - width) / 2);
    const int y = std::max<int>(0, (around.top + around.bottom - height) / 2);

    HWND box = CreateWindowExA(0, "#32770", caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, x, y, width,
                               height, ownerTop, nullptr, platform::ProgramInstance(), nullptr);
    if (!box) return 0;
    box->dialogProc = BoxProc;
    box->font = font;
    SetWindowLongA(box, GWL_USERDATA, LONG_PTR(type));
    // When the icon is taller than the text, the label is centred within textH.
    HWND label = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE, textX, 12 + (textH - int(lines.size()) * lineH) / 2,
                                 textW + 4, int(lines.size()) * lineH, box,
                                 reinterpret_cast<HMENU>(intptr_t(kTextId)), nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    int bx = (width - buttonsW) / 2;
    HWND first = nullptr;
    for (size_t i = 0; i < buttons.size(); ++i) {
        HWND b = CreateWindowExA(0, "BUTTON", buttons[i].label,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                 bx, height - 12 - buttonH, buttonW, buttonH, box,
                                 reinterpret_cast<HMENU>(intptr_t(buttons[i].id)), nullptr, nullptr);
        SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        if (!first) first = b;
        bx += buttonW + gap;
    }
    // Only an owner that was enabled is disabled, so the box never enables an owner that was
    // already disabled.
    const bool disableOwner = ownerTop && IsWindowEnabled(ownerTop);
    if (disableOwner) EnableWindow(ownerTop, FALSE);
    HWND oldFocus = GetFocus();
    ShowWindow(box, SW_SHOW);
    SetFocus(first);
    platform::CurrentBackend().ModalShown(box, "messagebox");
    INT_PTR result = platform::RunModalLoop(box);
    if (disableOwner) EnableWindow(ownerTop, TRUE);
    DestroyWindow(box);
    // The old focus is restored only if that window still exists.
    if (platform::Lookup(oldFocus)) SetFocus(oldFocus);
    if (ownerTop) SetForegroundWindow(ownerTop);
    // A negative loop result, from a quit or a box destroyed without ending, counts as OK in a
    // single-button box and as Cancel otherwise.
    return result < 0 ? (buttons.size() == 1 ? IDOK : IDCANCEL) : int(result);
}
