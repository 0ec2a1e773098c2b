// windemo: a borderless 320 x 200 window dragged by any point of its board,
// an owner-drawn button (blue while held, quits on release over it), a
// pointing-hand cursor made from a picture, and a timer that ticks a bar.
// Set WINDEMO_SECONDS to end it by itself, WINDEMO_OPEN to open the
// standard open dialog at start, WINDEMO_BOX for a message box.
#include <cstdio>
#include <cstdlib>

#include "platform/afxdlgs.h"
#include "platform/afxwin.h"
#include "platform/backend.h"

namespace {

// Shows a modeless dialog built from a template registered at run time, driven by its own message
// loop. Run registers the hand cursor and the template, creates CDemoDlg, posts optional requests
// for the open dialog and the message box, then pumps messages until a quit message or the
// deadline. The dialog attaches CHandButton to the template's button, paints its own striped
// background, answers every hit test as the caption, and repaints a progress bar on each timer
// tick.
constexpr int kDialog = 1;
constexpr int kQuit = 1000;
constexpr int kCursor = 129;
constexpr UINT_PTR kTick = 1;

// A 32 x 32 pointing hand, hot spot at the finger tip (12, 1).
void RegisterHandCursor() {
    // '#' is drawn black, '.' white and spaces left transparent; each character lands one pixel
    // right and down, so row 0's first '#' at column 11 becomes the hot spot (12, 1).
    static const char* rows[] = {
        "           ##          ", "          #..#         ", "          #..#         ", "          #..#         ",
        "          #..###       ", "          #..#..###    ", "          #..#..#..##  ", "       ## #..#..#..#.# ",
        "      #..##........#.# ", "      #...#..........# ", "       #.............# ", "       #.............# ",
        "        #............# ", "        #...........#  ", "         #..........#  ", "         #.........#   ",
        "          #........#   ", "          #........#   ", "          ##########   ",
    };
    // The surface starts filled with this colour, and the mask below treats any pixel still
    // holding it as transparent.
    platform::Surface s(32, 32, 0x00FF00FF);
    for (int y = 0; y < int(std::size(rows)); ++y)
        for (int x = 0; rows[y][x]; ++x)
            if (rows[y][x] != ' ') s.Row(y + 1)[x + 1] = rows[y][x] == '#' ? RGB(0, 0, 0) : RGB(255, 255, 255);
    std::vector<uint8_t> mask(s.pixels.size());
    // Black and white both differ from the fill colour, so the mask is 1 exactly on the pixels the
    // rows painted.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = s.pixels[i] != 0x00FF00FF;
    platform::RegisterCursorResource(kCursor, s, {12, 1}, mask);
}

class CHandButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        CDC* dc = CDC::FromHandle(dis->hDC);
        // ODS_SELECTED is set while the mouse button is held down on the button.
        const bool down = dis->itemState & ODS_SELECTED;
        CRect r(dis->rcItem);
        dc->FillSolidRect(&r, down ? RGB(30, 60, 200) : RGB(240, 200, 40));
        // A white top edge and a dark bottom edge, each 2 pixels high, give the button a raised
        // look.
        dc->FillSolidRect(r.left, r.top, r.Width(), 2, RGB(255, 255, 255));
        dc->FillSolidRect(r.left, r.bottom - 2, r.Width(), 2, RGB(60, 60, 60));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(down ? RGB(255, 255, 255) : RGB(0, 0, 0));
        dc->DrawText("Quit", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

protected:
    // Returning TRUE stops the default handling from replacing the cursor set here.
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) {
        ::SetCursor(AfxGetApp()->LoadCursor(kCursor));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHandButton, CButton)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

class CDemoDlg : public CDialog {
public:
    CDemoDlg() : CDialog(kDialog) {}
    CHandButton m_quit;
    int m_ticks = 0;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowPos(nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER);
        SetWindowText("windemo 창");
        // Attaches m_quit to the template's kQuit button so DrawItem and OnSetCursor apply, then
        // replaces the placeholder 10 x 10 placement from the template.
        m_quit.SubclassDlgItem(kQuit, this);
        m_quit.MoveWindow(200, 140, 100, 40);
        // Every 250 ms, so the bar advances four times a second.
        SetTimer(kTick, 250);
        return TRUE;
    }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc) {
        // Fifty 4-row stripes whose green rises from 120 at the top to 218 in the last stripe.
        for (int y = 0; y < 200; y += 4) dc->FillSolidRect(0, y, 320, 4, RGB(40, 120 + y / 2, 90));
        dc->FillSolidRect(20, 20, 120, 60, RGB(250, 250, 250));
        dc->SetBkMode(TRANSPARENT);
        CRect r(20, 20, 140, 80);
        dc->DrawText("drag me", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return TRUE;
    }
    // Every point reports as the caption, so dragging anywhere on the dialog's own surface moves
    // the window.
    afx_msg LRESULT OnNcHitTest(CPoint) { return HTCAPTION; }
    afx_msg void OnTimer(UINT_PTR id) {
        if (id == kTick) {
            ++m_ticks;
            CWindowDC dc(this);
            dc.FillSolidRect(20, 100, 160, 12, RGB(20, 20, 20));
            // The fill is (m_ticks % 16) * 10 pixels of the 160-pixel track, so it runs 0 to 150
            // and restarts every 16 ticks (4 s); tick 17 gives 10 px.
            dc.FillSolidRect(20, 100, (m_ticks % 16) * 10, 12, RGB(240, 80, 80));
        }
        CDialog::OnTimer(id);
    }
    afx_msg void OnQuit() { PostQuitMessage(0); }
    // A message box of our own: its loop keeps the bar moving.
    afx_msg LRESULT OnBox(WPARAM, LPARAM) {
        int r = AfxMessageBox("정말로 삭제 하시겠습니까?", MB_YESNO | MB_ICONQUESTION);
        std::printf("windemo: box answered %s\n", r == IDYES ? "yes" : "no");
        std::fflush(stdout);
        return 0;
    }
    // The standard open dialog; the bar keeps moving while it is up.
    afx_msg LRESULT OnOpenFile(WPARAM, LPARAM) {
        CFileDialog dlg(TRUE, "txt", nullptr, OFN_FILEMUSTEXIST, "Text {*.txt}|*.txt|All Files {*.*}|*.*||");
        INT_PTR r = dlg.DoModal();
        std::printf("windemo: open dialog %s %s\n", r == IDOK ? "chose" : "cancelled", (const char*)dlg.GetPathName());
        std::fflush(stdout);
        return 0;
    }
    // Left empty so that a cancel, such as Escape, does not close the dialog.
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
    ON_WM_TIMER()
    ON_BN_CLICKED(kQuit, OnQuit)
    ON_MESSAGE(WM_APP, OnOpenFile)
    ON_MESSAGE(WM_APP + 1, OnBox)
END_MESSAGE_MAP()

class CDemoApp : public CWinApp {
public:
    int Run() override {
        RegisterHandCursor();
        platform::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE;
        t.x = 100;
        t.y = 80;
        t.cx = 200;
        t.cy = 120;
        t.items = {{"BUTTON", "Quit", kQuit, BS_OWNERDRAW | WS_VISIBLE, 0, 0, 10, 10}};
        platform::RegisterDialogTemplate(kDialog, t);
        auto* dlg = new CDemoDlg;
        dlg->Create(kDialog);
        dlg->ShowWindow(SW_SHOW);
        if (std::getenv("WINDEMO_OPEN")) dlg->PostMessage(WM_APP);
        if (std::getenv("WINDEMO_BOX")) dlg->PostMessage(WM_APP + 1);
        const char* seconds = std::getenv("WINDEMO_SECONDS");
        // end stays 0 when no deadline is set; WINDEMO_SECONDS=5 gives now + 5000 ms.
        const DWORD end = seconds ? timeGetTime() + DWORD(std::atoi(seconds) * 1000) : 0;
        std::printf("windemo: backend %s\n", platform::CurrentBackend().Name());
        std::fflush(stdout);
        MSG msg;
        for (;;) {
            // The peek only tests for a message; PumpMessage then takes and dispatches it and
            // returns false on WM_QUIT, which ends the loop.
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (!PumpMessage()) break;
            } else {
                // Casting the difference to int32_t keeps the comparison right across timeGetTime
                // wrap-around. The 250 ms timer wakes WaitMessage, so the deadline is checked at
                // least that often.
                if (end && int32_t(timeGetTime() - end) >= 0) PostQuitMessage(0);
                WaitMessage();
            }
        }
        RECT r;
        ::GetWindowRect(dlg->m_hWnd, &r);
        // Printed so the effect of a drag can be checked after exit.
        std::printf("windemo: window at %d,%d\n", int(r.left), int(r.top));
        dlg->DestroyWindow();
        // The dialog was created with new and Create, so it is destroyed and deleted here once the
        // loop ends.
        delete dlg;
        return ExitInstance();
    }
};

CDemoApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
