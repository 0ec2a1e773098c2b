// A skinned owner-drawn push button. In its normal look it shows the piece
// of the board picture it covers (the board already paints every button), so
// only the pressed or latched look needs a picture of its own.
#pragma once

#include "image/imagefile.h"
#include "platform/afxwin.h"

class CBmpButton : public CButton {
public:
    CBmpButton();
    ~CBmpButton() override;

    // The picture under the button, not owned; the console passes its board.
    void SetBackground(CImageFile* background);
    // Loads the button's own (down) picture; the loader's result.
    BOOL LoadDownImage(const char* path);
    // 0: push button; 1: latching (shows down while m_bLatched); other
    // values draw nothing.
    void SetMode(int mode);
    // Remembers the place in the parent's client area, then moves the window.
    virtual void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    CImageFile m_imgDown;
    RECT m_rcButton;
    int m_nMode;
    CImageFile* m_pBackground;
    BOOL m_bLatched;  // written by the console, which then invalidates the button
    BOOL m_bHover;

    static constexpr UINT_PTR TIMER_HOVER = 55;
    static constexpr UINT HOVER_PERIOD_MS = 55;
    static constexpr int IDC_HAND_CURSOR = 129;

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};

// Loads the program's own cursor 129 (the pointing hand) and icon 128 from
// "data\cursor129.bmp" and "data\icon128.bmp" and registers them with the
// window layer, so that LoadCursorA / LoadIconA find them. Pure magenta in
// the cursor picture is see-through. Returns FALSE when either picture could
// not be loaded (a missing one is skipped, not thrown).
BOOL RegisterSkinResources();
