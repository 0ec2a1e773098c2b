// Inside the window layer: the window record and the helpers the core's
// files share. Not for the system's code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/winuser.h"

struct BrushObject {
    COLORREF color;
};

struct WindowObject {
    static constexpr uint32_t kMagic = 0x57494E44;  // "WIND"
    uint32_t magic = kMagic;
    bool alive = true;
    bool destroying = false;  // DestroyWindow has begun on it
    std::string className;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = nullptr;
    HBRUSH classBrush = nullptr;
    UINT classStyle = 0;  // CS_*
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{0, 0, 0, 0};  // top-level: screen; child: parent's client
    WindowObject* parent = nullptr;
    WindowObject* owner = nullptr;
    WindowObject* lastFocus = nullptr;  // top-level: the focus it had when last active (check with Lookup)
    std::vector<WindowObject*> children;  // first = top of the sibling order
    std::string text;
    LONG_PTR userData = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HFONT font = nullptr;
    std::unique_ptr<platform::Surface> surface;  // top-level windows only
    RECT update{0, 0, 0, 0};                      // client coordinates
    bool erase = false;
    bool minimized = false;
    int fullscreenDisplay = -1;      // top-level: the display it fills (displays.cpp), or -1
    RECT windowedRect{0, 0, 0, 0};   // top-level, while fullscreen: where it was before
    struct ThreadQueue* queue = nullptr;
    void* object = nullptr;       // framework object
    void* backendData = nullptr;  // the backend's record for a top-level window
    DLGPROC dialogProc = nullptr; // dialogs
    LPARAM dialogParam = 0;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    std::shared_ptr<void> controlData;  // state of a standard control
    // The temporary CWnd lent for this handle (CWnd::FromHandle) when no
    // framework object owns the window: it goes with the record, after the
    // handlers that may still use it have returned.
    std::shared_ptr<void> lentWrapper;

    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool IsChild() const { return parent != nullptr; }
};

namespace platform {

// A live window's record, or null (for foreign or destroyed handles).
WindowObject* Lookup(HWND hwnd);
// Visible with every ancestor visible.
bool ReallyVisible(HWND hwnd);
bool EnabledWithAncestors(HWND hwnd);
// The window's rectangle in its top-level's surface.
RECT SurfaceRect(HWND hwnd);
// Standard controls' classes, the dialog class and the message box.
void RegisterSystemClasses();
// Pixel sizes of a dialog font's characters: the face at a point size, or
// the stock font when the face is unknown. Not owned by the caller.
HFONT DialogFont(const char* face, int pointSize);
// Button face colour of dialogs and standard controls.
constexpr COLORREF kFaceColor = 0x00C8D0D4;
// Measures text with the window's font (falls back to 6 x 12 per character
// when text measuring is unavailable).
SIZE MeasureText(HWND hwnd, const char* text, int count);
void DrawControlText(HDC hdc, HWND hwnd, const char* text, RECT rect, UINT format, COLORREF color);

}  // namespace platform
