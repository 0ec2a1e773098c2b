// The framework's window classes over the window layer: the application
// object, windows with message maps, dialogs, controls, data exchange and
// message boxes.
#pragma once

#include "platform/File.h"
#include "platform/String.h"
#include "platform/afxgdi.h"
#include "platform/winuser.h"

class CCmdTarget;
class CWnd;
class CDataExchange;

// --- message maps -------------------------------------------------------------------
// A map is a table per class: message (or command code and id range) to a
// thunk that calls the handler. Lookup walks from the most derived class's
// table to its bases'.
typedef LRESULT (*AFX_THUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
// One row of a class's table; the row with a null thunk ends the table.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // WM_COMMAND: notification code
    UINT nID;      // WM_COMMAND: first control id
    UINT nLastID;  // WM_COMMAND: last control id
    AFX_THUNK thunk;
};
struct AFX_MSGMAP {
    // The base class's static map getter; null only for the root map.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

// Declares the class's own getter and overrides the virtual one, so dispatch starts at the most
// derived class. The macro also leaves the access at protected for the members that follow it.
#define DECLARE_MESSAGE_MAP()                   \
protected:                                      \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// ThisClass lets entries cast the target down to this class; TheBaseClass links the map to the
// base's static getter in END_MESSAGE_MAP.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
        using ThisClass [[maybe_unused]] = theClass;                               \
        using TheBaseClass = baseClass;                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Appends the terminating entry and builds the map once, as a function-local static.
#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, 0, nullptr}};                                                            \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                \
    }

// The thunk's target is the object DispatchMap ran on, cast to the class whose map holds the
// entry.
#define AFX_THIS static_cast<ThisClass*>(t)
// Coordinates are taken from lParam as signed values, so points left of or above the client area
// stay negative.
#define AFX_POINT CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l))
// Code and ids are 0 and ignored, because DispatchMap checks them only for WM_COMMAND; the lambda
// captures nothing, so it converts to AFX_THUNK.
#define AFX_ENTRY(msg, body) \
    {msg, 0, 0, 0, [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT { body }},

#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, return AFX_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(l));)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, AFX_THIS->OnDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, AFX_THIS->OnClose(); return 0;)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, AFX_THIS->OnTimer(UINT_PTR(w)); return 0;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, AFX_THIS->OnPaint(); return 0;)
// The HDC in wParam reaches the handler as a lent or owning CDC.
#define ON_WM_ERASEBKGND() \
    AFX_ENTRY(WM_ERASEBKGND, return LRESULT(AFX_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w))));)
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, return LRESULT(AFX_THIS->OnNcHitTest(AFX_POINT));)
#define ON_WM_MOUSEMOVE() AFX_ENTRY(WM_MOUSEMOVE, AFX_THIS->OnMouseMove(UINT(w), AFX_POINT); return 0;)
#define ON_WM_LBUTTONDOWN() AFX_ENTRY(WM_LBUTTONDOWN, AFX_THIS->OnLButtonDown(UINT(w), AFX_POINT); return 0;)
#define ON_WM_LBUTTONUP() AFX_ENTRY(WM_LBUTTONUP, AFX_THIS->OnLButtonUp(UINT(w), AFX_POINT); return 0;)
// wParam's window reaches the handler as a wrapper; the hit-test code and the mouse message are
// split out of lParam.
#define ON_WM_SETCURSOR()                                                                               \
    AFX_ENTRY(WM_SETCURSOR, return LRESULT(AFX_THIS->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(w)), \
                                                                 LOWORD(l), HIWORD(l)));)
#define ON_WM_SYSCOMMAND() AFX_ENTRY(WM_SYSCOMMAND, AFX_THIS->OnSysCommand(UINT(w), l); return 0;)
#define ON_WM_KEYDOWN() AFX_ENTRY(WM_KEYDOWN, AFX_THIS->OnKeyDown(UINT(w), LOWORD(l), HIWORD(l)); return 0;)
#define ON_WM_CHAR() AFX_ENTRY(WM_CHAR, AFX_THIS->OnChar(UINT(w), LOWORD(l), HIWORD(l)); return 0;)
#define ON_WM_QUERYDRAGICON() AFX_ENTRY(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(AFX_THIS->OnQueryDragIcon());)
// TRUE tells the sender that the item was drawn.
#define ON_WM_DRAWITEM() \
    AFX_ENTRY(WM_DRAWITEM, AFX_THIS->OnDrawItem(int(w), reinterpret_cast<LPDRAWITEMSTRUCT>(l)); return TRUE;)
// The handler gets the raw wParam and lParam and supplies the result.
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY(message, return AFX_THIS->memberFxn(w, l);)

// Command entries always return 0 after the handler.
#define AFX_COMMAND_ENTRY(code, id, lastId, body) \
    {WM_COMMAND, code, UINT(id), UINT(lastId),     \
     [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT { body return 0; }},
// Code 0 matches only commands sent with notification code 0, such as BN_CLICKED, whose value is
// 0.
#define ON_COMMAND(id, memberFxn) AFX_COMMAND_ENTRY(0, id, id, AFX_THIS->memberFxn();)
// The handler gets the id that matched; for example, a range entry for 200 to 209 calls the
// handler with 205 for id 205.
#define ON_COMMAND_RANGE(id, lastId, memberFxn) AFX_COMMAND_ENTRY(0, id, lastId, AFX_THIS->memberFxn(UINT(LOWORD(w)));)
#define ON_BN_CLICKED(id, memberFxn) AFX_COMMAND_ENTRY(BN_CLICKED, id, id, AFX_THIS->memberFxn();)
#define ON_LBN_SELCHANGE(id, memberFxn) AFX_COMMAND_ENTRY(LBN_SELCHANGE, id, id, AFX_THIS->memberFxn();)
#define ON_LBN_DBLCLK(id, memberFxn) AFX_COMMAND_ENTRY(LBN_DBLCLK, id, id, AFX_THIS->memberFxn();)
#define ON_EN_CHANGE(id, memberFxn) AFX_COMMAND_ENTRY(EN_CHANGE, id, id, AFX_THIS->memberFxn();)

constexpr UINT ID_HELP = 0xE146;

// The map getters are virtual, so DispatchMap sees the dynamic class of the object.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Runs the handler the maps hold for the message; FALSE when none does.
    BOOL DispatchMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The data-exchange error: the box was shown already.
class CUserException : public CException {
public:
    CString GetErrorMessage() const override { return CString(); }
};

// --- windows ------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    // Not copyable: an object may be the window's registered object, and its destructor destroys
    // the window.
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a window; a lasting stand-in for foreign windows.
    static CWnd* FromHandle(HWND hwnd);
    // Only an object attached with Attach; null for windows that have only a lent wrapper or no
    // object at all.
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    // For a permanent object the handle is cleared later, at WM_NCDESTROY, not here.
    virtual BOOL DestroyWindow();

    // AfxWndProc calls this for each message; an override sees a message before the maps do.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // TRUE when a map entry or a child notification handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Forwards to the window's previous procedure if it was subclassed, else to the default one.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The base version returns FALSE; AfxPreTranslateMessage calls it for the window and for each
    // parent it walks through.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // A parent passes its controls' notifications (WM_DRAWITEM) back to them.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called by AfxWndProc after WM_NCDESTROY, when the object is no longer linked to the window.
    virtual void PostNcDestroy() {}
    // Overridden with DDX_ calls; UpdateData runs it in either direction.
    virtual void DoDataExchange(CDataExchange*) {}
    // TRUE copies controls into members with validation, FALSE copies members into controls; the
    // result is FALSE when validation failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The default processing of the message being handled.
    LRESULT Default();

    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    void SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    void SetDlgItemText(int id, LPCSTR text) { ::SetWindowTextA(::GetDlgItem(m_hWnd, id), text); }
    int GetDlgItemText(int id, CString& text) const;
    // May return a lent wrapper rather than an object of the control's own class.
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // Without proc the timer arrives as WM_TIMER; timers keep firing while the file dialog is
    // open, so handlers can run then.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    // Returns the previous icon of that size.
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessageA(m_hWnd, message, wParam, lParam); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return ::PostMessageA(m_hWnd, message, wParam, lParam); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void SetFont(CFont* font, BOOL redraw = TRUE) {
        // A null font passes a null handle; the window keeps only the handle, so the CFont must
        // outlive its use.
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
    }
    // Returns the owning CFont if attached, else a lent wrapper; null when the window has no font
    // set.
    CFont* GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0))); }
    // Each call allocates a CDC that ReleaseDC must free.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    void SetForegroundWindow() { ::SetForegroundWindow(m_hWnd); }

protected:
    // Default handlers the message maps of derived classes call.
    afx_msg int OnCreate(LPCREATESTRUCT) { return int(Default()); }
    afx_msg void OnDestroy() { Default(); }
    afx_msg void OnClose() { Default(); }
    afx_msg void OnTimer(UINT_PTR) { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return BOOL(Default()); }
    afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
    afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
    afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
    afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
    afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }

    WNDPROC m_pfnSuper = nullptr;  // the window's own procedure before we took it over
    MSG m_currentMsg{};            // the message being handled (for Default)
    bool m_bPermanent = false;     // attached as the window's object

    // AfxWndProc and the creation hook set m_currentMsg, m_pfnSuper and m_hWnd directly.
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend struct AfxCreateHook;
};

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // TRUE: controls to members with validation; FALSE: members to controls.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control most recently prepared; Fail focuses it.
    HWND m_hWndLastControl = nullptr;
    HWND PrepareEditCtrl(int id);
    HWND PrepareCtrl(int id);
    // Gives focus back to the last control and ends the exchange.
    [[noreturn]] void Fail();
};

// Text that is not a whole number shows a box and fails the exchange; blanks around the number are
// accepted.
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
// Same rules as the long version, but parsed as a floating-point number.
void DDX_Text(CDataExchange* dx, int id, double& value);
// Text is copied as it is, with no validation.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Subclasses the control on the first exchange, so its messages reach the member object.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// --- dialogs ------------------------------------------------------------------------

class CDialog : public CWnd {
public:
    CDialog() = default;
    // The template is looked up by id only when DoModal or Create runs.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Creates a modeless dialog owned by the parent; FALSE for a null template or a failed
    // creation.
    BOOL CreateIndirect(const platform::DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    // Returns the code given to EndDialog, or -1 when the template is missing or the window could
    // not be created.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // A modeless dialog is hidden rather than destroyed.
    void EndDialog(int result);
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate = 0;
    // Set by CreateIndirect; takes precedence over m_nIDTemplate in DoModal.
    const platform::DialogTemplate* m_lpDialogTemplate = nullptr;
    // When null, a modal dialog is owned by the active window.
    CWnd* m_pParentWnd = nullptr;

protected:
    // True only while DoModal runs; EndDialog checks it.
    bool m_bModal = false;
    DECLARE_MESSAGE_MAP()
};

// --- controls -----------------------------------------------------------------------

class CButton : public CWnd {
public:
    // The rectangle's size becomes the width and height, and WS_CHILD is added to the style.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Owner drawing (BS_OWNERDRAW): called with the record the parent got.
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    UINT GetState() const { return UINT(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetState(BOOL pushed) { ::SendMessageA(m_hWnd, BM_SETSTATE, pushed, 0); }
    // Handles only WM_DRAWITEM, by calling DrawItem.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CListBox : public CWnd {
public:
    // Returns the index of the new item, or a negative error value.
    int AddString(LPCSTR text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // An index of -1 appends the item at the end.
    int InsertString(int index, LPCSTR text) {
        return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, index, 0)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
    int GetCount() const { return int(::SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0)); }
    int GetCurSel() const { return int(::SendMessageA(m_hWnd, LB_GETCURSEL, 0, 0)); }
    int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index), 0)); }
    // The length excludes the terminator.
    int GetTextLen(int index) const { return int(::SendMessageA(m_hWnd, LB_GETTEXTLEN, WPARAM(index), 0)); }
    void GetText(int index, CString& text) const;
    // The buffer must hold GetTextLen(index) + 1 characters, since no size is passed.
    int GetText(int index, LPSTR buffer) const {
        return int(::SendMessageA(m_hWnd, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
    }
    // Whole-item match without regard to case, searching after `startAfter`
    // (-1: from the top) and wrapping round; LB_ERR when none.
    int FindStringExact(int startAfter, LPCSTR text) const {
        return int(::SendMessageA(m_hWnd, LB_FINDSTRINGEXACT, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
    }
};

class CEdit : public CWnd {};
class CStatic : public CWnd {};

// --- device contexts for windows -------------------------------------------------------

class CWindowDC : public CDC {
public:
    // Gets the whole-window context, title bar included, on construction and releases it in the
    // destructor; a null window passes a null handle.
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    // The window the context is released to.
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    // Client-area context, got on construction and released in the destructor.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

class CPaintDC : public CDC {
public:
    // For WM_PAINT handling: BeginPaint runs on construction and EndPaint on destruction, which
    // validates the update region.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Filled by BeginPaint; rcPaint is the area to redraw.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};

// --- the application ------------------------------------------------------------------

class CWinApp : public CCmdTarget {
public:
    // The one application object registers itself; its name is the
    // executable's file name unless one is given.
    explicit CWinApp(LPCSTR appName = nullptr);
    // Unregisters only if this is still the registered application.
    ~CWinApp() override;

    // Returning FALSE from this or InitInstance ends the program through ExitInstance without
    // running the loop.
    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    // The standard loop: idle turns while nothing waits, then one message.
    virtual int Run();
    // Its result is the process's exit code from AfxWinMain.
    virtual int ExitInstance();
    // Gets, pre-translates, translates and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    // count starts at 0 and rises with each idle turn; TRUE asks for another turn before the loop
    // sleeps.
    virtual BOOL OnIdle(LONG count);
    // The base version walks the windows with AfxPreTranslateMessage.
    virtual BOOL PreTranslateMessage(MSG* msg);
    void OnHelp() {}

    HICON LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }
    HCURSOR LoadCursor(UINT id) const { return ::LoadCursorA(m_hInstance, MAKEINTRESOURCEA(id)); }
    // name is a system cursor id such as IDC_ARROW, loaded with no module.
    HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursorA(nullptr, name); }

    CWnd* m_pMainWnd = nullptr;
    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // The last message fetched; it holds WM_QUIT once Run ends.
    MSG m_msgCur{};

    DECLARE_MESSAGE_MAP()
};

// The most recently constructed CWinApp, or null when it has been destroyed.
CWinApp* AfxGetApp();
// This and AfxGetResourceHandle both return the program instance.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The framework's start: InitApplication, InitInstance, then Run (or
// ExitInstance when initialisation fails). A program's main returns this.
int AfxWinMain(int argc, char** argv);
// A box owned by the active window with the application's name as caption.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// Walks from the message's window up to its top-level window calling
// PreTranslateMessage; TRUE when one consumed the message.
BOOL AfxPreTranslateMessage(MSG* msg);
