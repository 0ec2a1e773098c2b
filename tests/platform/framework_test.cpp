// The framework classes on the headless backend: owner-drawn buttons,
// dialogs and their keys, data exchange, the list box, and the catch of
// framework exceptions in message dispatch.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afxwin.h"
#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

// Control IDs that match TestTemplate's items; kList is also the control DDX_Control binds to
// m_list.
constexpr int kButton = 1000;
constexpr int kEditLong = 1002;
constexpr int kEditDouble = 1003;
constexpr int kList = 1041;

// failInit only changes the caption; the dialog's own failInit field is what makes OnInitDialog
// throw.
platform::DialogTemplate TestTemplate(bool failInit = false) {
    platform::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 200;
    t.cy = 150;
    t.caption = failInit ? "fail" : "test";
    t.items = {
        {"BUTTON", "owner", kButton, BS_OWNERDRAW | WS_VISIBLE, 10, 10, 40, 20},
        {"EDIT", "", kEditLong, WS_BORDER, 10, 40, 60, 12},
        {"EDIT", "", kEditDouble, WS_BORDER, 10, 60, 60, 12},
        {"LISTBOX", "", kList, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY, 80, 40, 100, 60},
        {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 10, 120, 40, 14},
    };
    return t;
}

// Pushes the selected bit, ODS_SELECTED or 0, on every paint, so tests can read the pressed and
// released pictures in order. It paints blue when pressed and grey otherwise, which the surface
// check reads back.
class RecordingButton : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        states.push_back(dis->itemState & ODS_SELECTED);
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, dis->itemState & ODS_SELECTED ? RGB(0, 0, 200) : RGB(200, 200, 200));
    }
};

class TestDialog : public CDialog {
public:
    RecordingButton m_button;
    CListBox m_list;
    long m_long = 0;
    double m_double = 0.0;
    // Counters the tests read to see which handler ran and how far OnInitDialog got: initSteps is
    // 1 when the throw cut it short and 2 after a full run.
    int clicks = 0, oks = 0, cancels = 0, initSteps = 0;
    bool failInit = false;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The button is subclassed before the throw point, so it is in place even when
        // initialisation fails.
        m_button.SubclassDlgItem(kButton, this);
        ++initSteps;
        // Thrown as a pointer in the framework's style; FrameworkInit expects it to be caught,
        // shown as a box, and the rest of this method skipped.
        if (failInit) throw new CFileException(CFileException::fileNotFound, "data\\board.bmp");
        ++initSteps;
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, kList, m_list);
        DDX_Text(dx, kEditLong, m_long);
        DDX_Text(dx, kEditDouble, m_double);
    }
    // OK and Cancel only count here, so neither closes the dialog, and the fixture's window
    // outlives a test's key presses.
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    afx_msg void OnButton() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
    ON_BN_CLICKED(kButton, OnButton)
END_MESSAGE_MAP()

class Framework : public ::testing::Test {
protected:
    platform::DialogTemplate tmpl = TestTemplate();
    TestDialog dlg;
    void SetUp() override {
        hl::Reset();
        ASSERT_TRUE(dlg.CreateIndirect(&tmpl));
        dlg.ShowWindow(SW_SHOW);
        hl::Pump();
    }
    POINT ButtonCenter() {
        RECT r;
        dlg.m_button.GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, the same kind the hl mouse calls take.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(Framework, OwnerDrawnButtonDrawsPressedAndCommandsOnlyOnReleaseOverIt) {
    // Case 0 releases over the button and clicks once. Case 1 moves 200 to the right, well past
    // the 40-wide button, before releasing, so the button is redrawn up and no command is sent.
    struct Case {
        int releaseDx;
        int clicks;
    } cases[] = {{0, 1}, {200, 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        dlg.clicks = 0;
        dlg.m_button.states.clear();
        POINT c = ButtonCenter();
        hl::MouseMove(c.x, c.y);
        hl::MouseDown(c.x, c.y);
        hl::Pump();
        ASSERT_FALSE(dlg.m_button.states.empty());
        EXPECT_EQ(dlg.m_button.states.back(), ODS_SELECTED);
        // Pressing captures the mouse to the button, which is how it still sees a release off
        // itself; the capture is gone after each release.
        EXPECT_EQ(CWnd::GetCapture(), &dlg.m_button);
        // The pushed picture is on the surface while the mouse is held.
        POINT o = platform::SurfaceOrigin(dlg.m_button.m_hWnd);
        // The button's picture is read from the dialog's surface at the button's origin plus one,
        // inside its fill.
        EXPECT_EQ(platform::WindowSurface(dlg.m_hWnd)->At(o.x + 1, o.y + 1), RGB(0, 0, 200));
        EXPECT_EQ(dlg.clicks, 0);
        hl::MouseMove(c.x + cases[i].releaseDx, c.y);
        hl::Pump();
        if (cases[i].releaseDx) {
            EXPECT_EQ(dlg.m_button.states.back(), 0u);  // left: drawn up
        }
        hl::MouseUp(c.x + cases[i].releaseDx, c.y);
        hl::Pump();
        EXPECT_EQ(dlg.m_button.states.back(), 0u);
        EXPECT_EQ(dlg.clicks, cases[i].clicks);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(Framework, EscAndCloseCommandCancelEnterIsTheDefaultButton) {
    hl::Key(VK_ESCAPE);
    MSG msg;
    // A hand-written loop that lets AfxPreTranslateMessage see each key first, as a message loop
    // would; only messages it does not handle are translated and dispatched.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    EXPECT_EQ(dlg.cancels, 1);
    // The close button goes to OnCancel too, so the count reaches 2.
    hl::CloseButton(dlg.m_hWnd);
    hl::Pump();
    EXPECT_EQ(dlg.cancels, 2);
    EXPECT_TRUE(IsWindow(dlg.m_hWnd));  // OnCancel decides; this one keeps the window
    // Enter goes to the default button, IDOK with BS_DEFPUSHBUTTON, so OnOK runs.
    hl::Key(VK_RETURN);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    EXPECT_EQ(dlg.oks, 1);
}

TEST_F(Framework, DataExchangeFailuresShowTheirTexts) {
    struct Case {
        const char* longText;
        const char* doubleText;
        bool ok;
        const char* box;
        long wantLong;
        double wantDouble;
    } cases[] = {
        {"12", "0.25", true, nullptr, 12, 0.25},
        {" -7 ", "1e3", true, nullptr, -7, 1000.0},
        {"abc", "0.5", false, "정수를 입력하십시오.", 0, 0},
        {"", "0.5", false, "정수를 입력하십시오.", 0, 0},
        {"12x", "0.5", false, "정수를 입력하십시오.", 0, 0},
        {"3", "x", false, "숫자를 입력하십시오.", 3, 0},
        {"3", "", false, "숫자를 입력하십시오.", 3, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        dlg.m_long = 0;
        dlg.m_double = 0;
        // The box count before this case, so each failing case must add exactly one box.
        size_t boxes = hl::Modals().size();
        dlg.SetDlgItemText(kEditLong, cases[i].longText);
        dlg.SetDlgItemText(kEditDouble, cases[i].doubleText);
        EXPECT_EQ(dlg.UpdateData(TRUE), cases[i].ok ? TRUE : FALSE);
        // In the "3","x" case m_long is already 3 although the double failed: fields are exchanged
        // in DoDataExchange order, and earlier ones keep their new values. A bad long leaves it at
        // its reset 0.
        EXPECT_EQ(dlg.m_long, cases[i].wantLong);
        if (cases[i].ok) {
            EXPECT_DOUBLE_EQ(dlg.m_double, cases[i].wantDouble);
            EXPECT_EQ(hl::Modals().size(), boxes);
        } else {
            ASSERT_EQ(hl::Modals().size(), boxes + 1);
            EXPECT_EQ(hl::Modals().back().text, cases[i].box);
            // Each failure box carries the exclamation icon, and its text names the field kind
            // that failed, whole numbers or numbers.
            EXPECT_EQ(hl::Modals().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
        }
    }
    dlg.m_long = -5;
    dlg.m_double = 0.1;
    // UpdateData(FALSE) writes the members into the edits; -5 and 0.1 come back as their shortest
    // texts.
    dlg.UpdateData(FALSE);
    CString text;
    dlg.GetDlgItemText(kEditLong, text);
    EXPECT_STREQ(text, "-5");
    dlg.GetDlgItemText(kEditDouble, text);
    EXPECT_STREQ(text, "0.1");
}

TEST_F(Framework, FindStringExactIgnoresCaseAndMatchesWholeItems) {
    CListBox& list = dlg.m_list;
    // Non-null only if DDX_Control bound m_list to the list box during creation.
    ASSERT_NE(list.m_hWnd, nullptr);
    list.AddString("C:\\Songs\\Old\\");
    list.AddString(".\\mpk\\");
    list.AddString("D:\\노래\\");
    struct Case {
        int start;
        const char* text;
        int want;
    } cases[] = {
        {-1, "c:\\songs\\old\\", 0}, {-1, "C:\\Songs\\", LB_ERR},   {-1, "C:\\Songs\\Old\\New\\", LB_ERR},
        {-1, ".\\MPK\\", 1},         {-1, "D:\\노래\\", 2},         {0, "c:\\songs\\old\\", 0},
        {1, ".\\mpk\\", 1},          {-1, "", LB_ERR},
    };
    // Matching ignores case, and prefixes or longer texts do not match. Starting at 0 or 1 still
    // finds item 0 or 1, so the search wraps round to the start item itself.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.FindStringExact(cases[i].start, cases[i].text), cases[i].want);
    }
    EXPECT_EQ(list.GetCount(), 3);
    list.SetCurSel(1);
    list.DeleteString(1);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);  // the selection is not moved elsewhere
    CString s;
    // Once index 1 is deleted, the last item moves up to index 1.
    list.GetText(1, s);
    EXPECT_STREQ(s, "D:\\노래\\");
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(Framework, ListSelectsWithMouseAndArrows) {
    CListBox& list = dlg.m_list;
    for (const char* s : {"a", "b", "c"}) list.AddString(s);
    hl::Pump();
    RECT r;
    list.GetWindowRect(&r);
    // r.top + 3 lies in the first item's row, so the click selects 0. Three Down presses from 0
    // stop at 2, the last item, without wrapping.
    hl::MouseDown(r.left + 5, r.top + 3);
    hl::MouseUp(r.left + 5, r.top + 3);
    hl::Pump();
    EXPECT_EQ(list.GetCurSel(), 0);
    hl::Key(VK_DOWN);
    hl::Key(VK_DOWN);
    hl::Key(VK_DOWN);
    hl::Pump();
    EXPECT_EQ(list.GetCurSel(), 2);
}

TEST(FrameworkInit, ExceptionInInitDialogIsShownAndEndsTheInitialisation) {
    hl::Reset();
    platform::DialogTemplate t = TestTemplate(true);
    TestDialog dlg;
    dlg.failInit = true;
    // Creation still succeeds after the throw. initSteps 1 shows the rest of OnInitDialog was
    // skipped, and the single box holds the exception's message.
    EXPECT_TRUE(dlg.CreateIndirect(&t));
    EXPECT_EQ(dlg.initSteps, 1);
    ASSERT_EQ(hl::Modals().size(), 1u);
    EXPECT_EQ(hl::Modals()[0].text, "data\\board.bmp 을(를) 찾을 수 없음.");
}

TEST(FrameworkModal, DoModalEndsWithTheButtonAndReEnablesTheOwner) {
    hl::Reset();
    platform::DialogTemplate owner = TestTemplate();
    TestDialog console;
    ASSERT_TRUE(console.CreateIndirect(&owner));
    console.ShowWindow(SW_SHOW);
    // Registered under 130 so that CDialog(130) builds its window from it.
    platform::RegisterDialogTemplate(130, TestTemplate());
    CDialog modal(130);
    bool ownerDisabledMeanwhile = false;
    // The callback gets the modal dialog's handle while it is up. It records whether the owner is
    // disabled at that moment, then posts an OK click; the plain CDialog's own OnOK ends it.
    hl::ScriptDialog([&](HWND dialog) {
        ownerDisabledMeanwhile = !console.IsWindowEnabled();
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(console.IsWindowEnabled());
    // When DoModal returns, the owner is enabled again and the modal's handle is cleared.
    EXPECT_EQ(modal.m_hWnd, nullptr);
}

}  // namespace
