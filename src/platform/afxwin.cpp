/*
 * Implements the window framework. AfxWndProc sends each message for a window with an attached
 * CWnd to its virtual WindowProc, which runs the message maps and falls back to the window's
 * earlier procedure. Windows get their objects in one of two ways: during creation, through a
 * one-shot hook armed around CreateWindowExA or CreateDialogIndirectParamA, or afterwards by
 * subclassing. Dialogs copy control text to and from members through DDX_ functions driven by
 * UpdateData; a modal dialog disables its owner and runs a nested loop. CWinApp::Run and
 * PumpMessage form the main loop, giving each message to the PreTranslateMessage hooks before it
 * is dispatched.
 */
#include "platform/afxwin.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/lent.h"
#include "platform/wincore.h"

// --- message maps ---------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root map holds only the end marker and has no base, so DispatchMap's walk stops here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Walks from the most derived map to the root and the first match wins, so a derived class's
    // entry hides its base's entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Entries end at the one whose thunk is null.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->thunk; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND) {
                const UINT id = LOWORD(wParam), code = HIWORD(wParam);
                // The notification code must match exactly and the id must lie in [nID, nLastID];
                // for example, an entry for ids 100 to 104 with code 0 takes id 102 sent with code
                // 0.
                if (e->nCode != code || id < e->nID || id > e->nLastID) continue;
            }
            LRESULT r = e->thunk(this, wParam, lParam);
            // Callers that do not need the handler's result pass null.
            if (result) *result = r;
            return TRUE;
        }
    }
    return FALSE;
}

// --- windows ------------------------------------------------------------------------------

namespace {

void ReportException(CException* e) {
    // The box text comes from the exception, which is then released with Delete.
    AfxMessageBox(e->GetErrorMessage(), MB_ICONEXCLAMATION);
    e->Delete();
}

}  // namespace

struct AfxCreateHook {
    static void Hook(HWND hwnd, void* context) {
        auto* wnd = static_cast<CWnd*>(context);
        wnd->Attach(hwnd);
        // The window's previous procedure is kept in m_pfnSuper so DefWindowProc can forward
        // messages the maps leave unhandled.
        wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    }
};

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = static_cast<CWnd*>(platform::GetWindowObject(hwnd));
    // A window with no attached object gets default processing.
    if (!wnd) return DefWindowProcA(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    // Saving and restoring the current message lets a handler send another message to the same
    // window (re-entering here) and still have Default act on the outer message afterwards.
    MSG saved = wnd->m_currentMsg;
    wnd->m_currentMsg = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
    // The framework's catch: an exception a handler lets out is shown in a
    // box and ends the handling of that one message.
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        ReportException(e);
        // The exception ends handling of this message only; the window and the loop carry on.
        result = 0;
    }
    wnd->m_currentMsg = saved;
    // After WM_NCDESTROY the handle is dead, so the object is unlinked and no longer permanent
    // before PostNcDestroy runs.
    if (message == WM_NCDESTROY) {
        wnd->m_hWnd = nullptr;
        wnd->m_bPermanent = false;
        platform::SetWindowObject(hwnd, nullptr);
        wnd->PostNcDestroy();
    }
    return result;
}

CWnd::~CWnd() {
    // Only a permanent object destroys its window; lent wrappers leave it alive.
    if (m_hWnd && m_bPermanent && IsWindow(m_hWnd)) {
        // The object goes first: the window must not call into it any more.
        HWND hwnd = m_hWnd;
        platform::SetWindowObject(hwnd, nullptr);
        // The window's own procedure goes back in place, so the destruction messages that follow
        // are handled without AfxWndProc.
        if (m_pfnSuper) SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_hWnd = nullptr;
        ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return static_cast<CWnd*>(platform::GetWindowObject(hwnd)); }

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd)) return w;
    // Handles given out by the window layer are live ones; a stale one has
    // no window to lend a wrapper for.
    WindowObject* record = platform::Lookup(hwnd);
    // The lent wrapper is kept in the window's record; its m_bPermanent stays false, so its
    // destructor leaves the window alone.
    return record ? platform::Lend<CWnd>(record->lentWrapper, &CWnd::m_hWnd, hwnd) : nullptr;
}

BOOL CWnd::Attach(HWND hwnd) {
    // Refuses a null handle or a second attachment; being permanent makes the destructor destroy
    // the window and makes Detach unlink it.
    if (!hwnd || m_hWnd) return FALSE;
    m_hWnd = hwnd;
    m_bPermanent = true;
    platform::SetWindowObject(hwnd, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd && m_bPermanent) platform::SetWindowObject(hwnd, nullptr);
    m_hWnd = nullptr;
    m_bPermanent = false;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // The object is attached before the procedure swap, so messages arriving through AfxWndProc
    // already find it.
    if (!IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    m_pfnSuper = reinterpret_cast<WNDPROC>(SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    // A null parent fails; an unknown id gives a null handle, which IsWindow rejects.
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, int(id))) : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    // The hook attaches the new window to this object inside CreateWindowExA; it is disarmed right
    // after, whether creation worked or not, so a later creation is not caught.
    platform::HookNextCreate(&AfxCreateHook::Hook, this);
    HWND hwnd = CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu,
                                AfxGetInstanceHandle(), param);
    platform::HookNextCreate(nullptr, nullptr);
    return hwnd != nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND hwnd = m_hWnd;
    BOOL ok = ::DestroyWindow(hwnd);
    // A permanent object keeps m_hWnd until AfxWndProc clears it at WM_NCDESTROY; other objects
    // drop it here.
    if (!m_bPermanent) m_hWnd = nullptr;
    return ok;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (DispatchMap(message, wParam, lParam, result)) return TRUE;
    // A WM_DRAWITEM that the map leaves unhandled goes to the control named in the record, if that
    // control has an attached object, for example an owner-drawn CButton.
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        if (CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr)
            return child->OnChildNotify(message, wParam, lParam, result);
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed window passes unhandled messages to its previous procedure.
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Only meaningful while a message is being handled; m_currentMsg is set by AfxWndProc.
    return DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

void CWnd::GetWindowText(CString& text) const {
    int n = ::GetWindowTextLengthA(m_hWnd);
    // The buffer is sized for the current length plus the terminator; ReleaseBuffer(-1) then takes
    // the length from the terminator.
    char* buffer = text.GetBuffer(n + 1);
    ::GetWindowTextA(m_hWnd, buffer, n + 1);
    text.ReleaseBuffer(-1);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    int n = ::GetWindowTextLengthA(item);
    char* buffer = text.GetBuffer(n + 1);
    // The buffer is terminated first, so a missing control yields an empty string.
    buffer[0] = 0;
    ::GetWindowTextA(item, buffer, n + 1);
    text.ReleaseBuffer(-1);
    return text.GetLength();
}

CDC* CWnd::GetDC() {
    // The CDC allocated here must go back through ReleaseDC, which releases the context and
    // deletes the object.
    auto* dc = new CDC;
    dc->Attach(::GetDC(m_hWnd));
    return dc;
}

CDC* CWnd::GetWindowDC() {
    auto* dc = new CDC;
    dc->Attach(::GetWindowDC(m_hWnd));
    return dc;
}

int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) return 0;
    int r = ::ReleaseDC(m_hWnd, dc->Detach());
    delete dc;
    return r;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    // The caption falls back to the application's name, or to null when there is no application.
    return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr, type);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// --- data exchange ------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    // Remembered so Fail can give focus back to the control whose value was rejected.
    m_hWndLastControl = control;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) { return PrepareCtrl(id); }

void CDataExchange::Fail() {
    // Focus moves only while saving; the throw ends DoDataExchange, so the fields after this one
    // are not exchanged.
    if (m_bSaveAndValidate && m_hWndLastControl) ::SetFocus(m_hWndLastControl);
    throw new CUserException;
}

namespace {

CString ControlText(HWND control) {
    CString text;
    int n = ::GetWindowTextLengthA(control);
    char* buffer = text.GetBuffer(n + 1);
    buffer[0] = 0;
    ::GetWindowTextA(control, buffer, n + 1);
    text.ReleaseBuffer(-1);
    return text;
}

bool OnlySpaces(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == 0;
}

// Whole-text parsing: blanks around the number are allowed, nothing else.
bool ParseLong(const char* text, long* value) {
    // errno is reset because strtol only sets it, never clears it. For example, " 42 " gives 42;
    // "42x" and "" fail, and so does a value past the range of long, through ERANGE.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || !OnlySpaces(end)) return false;
    *value = v;
    return true;
}

bool ParseDouble(const char* text, double* value) {
    char* end = nullptr;
    // "1e3" gives 1000 and " 2.5\t" gives 2.5; any trailing text other than blanks fails.
    double v = std::strtod(text, &end);
    if (end == text || !OnlySpaces(end)) return false;
    *value = v;
    return true;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, long& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long v;
        if (!ParseLong(ControlText(control), &v)) {
            AfxMessageBox("정수를 입력하십시오.", MB_ICONEXCLAMATION);
            // Fail throws, so value keeps its old content when the text is not a number.
            dx->Fail();
        }
        value = v;
    } else {
        CString text;
        text.Format("%ld", value);
        ::SetWindowTextA(control, text);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    long v = value;
    DDX_Text(dx, id, v);
    // On a failed parse the throw skips this write-back, leaving value unchanged.
    value = int(v);
}

void DDX_Text(CDataExchange* dx, int id, double& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double v;
        if (!ParseDouble(ControlText(control), &v)) {
            AfxMessageBox("숫자를 입력하십시오.", MB_ICONEXCLAMATION);
            dx->Fail();
        }
        value = v;
    } else {
        CString text;
        // Uses DBL_DIG significant digits in %g form; for example, 0.1 shows as "0.1" and 1e20 as
        // "1e+20".
        text.Format("%.*g", DBL_DIG, value);
        ::SetWindowTextA(control, text);
    }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) value = ControlText(control);
    else ::SetWindowTextA(control, value);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Subclasses the control on the first exchange; later exchanges find m_hWnd set and do
    // nothing.
    if (!control.m_hWnd) control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

// --- dialogs -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    // An unknown id gives a null template, and CreateIndirect then returns FALSE.
    return CreateIndirect(platform::FindDialogTemplate(int(templateId)), parent);
}

BOOL CDialog::CreateIndirect(const platform::DialogTemplate* t, CWnd* parent) {
    if (!t) return FALSE;
    m_lpDialogTemplate = t;
    m_pParentWnd = parent;
    // Modeless: EndDialog will hide this dialog rather than leave a modal loop.
    m_bModal = false;
    platform::HookNextCreate(&AfxCreateHook::Hook, this);
    HWND hwnd = CreateDialogIndirectParamA(AfxGetInstanceHandle(), t, parent ? parent->m_hWnd : nullptr, nullptr, 0);
    platform::HookNextCreate(nullptr, nullptr);
    return hwnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    // A template set through CreateIndirect wins over the id.
    const platform::DialogTemplate* t = m_lpDialogTemplate ? m_lpDialogTemplate : platform::FindDialogTemplate(int(m_nIDTemplate));
    if (!t) return -1;
    // Without a parent the active window owns the dialog and waits for it.
    HWND owner = m_pParentWnd ? platform::GetTopLevel(m_pParentWnd->m_hWnd) : GetActiveWindow();
    // Only an owner that was enabled gets disabled and later re-enabled, so an owner already
    // disabled by an outer modal dialog stays disabled.
    const bool disable = owner && ::IsWindowEnabled(owner);
    if (disable) ::EnableWindow(owner, FALSE);
    m_bModal = true;
    platform::HookNextCreate(&AfxCreateHook::Hook, this);
    HWND hwnd = CreateDialogIndirectParamA(AfxGetInstanceHandle(), t, owner, nullptr, 0);
    platform::HookNextCreate(nullptr, nullptr);
    // -1 remains the result when the dialog window could not be created.
    INT_PTR result = -1;
    if (hwnd && IsWindow(hwnd)) {
        ::ShowWindow(hwnd, SW_SHOW);
        platform::CurrentBackend().ModalShown(hwnd, "dialog");
        result = platform::RunModalLoop(hwnd, [](MSG* msg) -> bool { return AfxPreTranslateMessage(msg); });
    }
    // The owner is re-enabled and brought forward before the dialog is destroyed, so activation
    // can go back to it.
    if (disable) ::EnableWindow(owner, TRUE);
    if (owner) ::SetForegroundWindow(owner);
    DestroyWindow();
    m_bModal = false;
    return result;
}

BOOL CDialog::OnInitDialog() {
    // Fills the controls from the members; TRUE becomes the WM_INITDIALOG result.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // On a validation failure the dialog stays open, with focus on the rejected field from Fail.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
    // A modeless dialog is only hidden, not destroyed.
    if (!m_bModal) ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Keys go through the dialog manager (Enter, Esc, Tab); the rest is dispatched as usual.
    if (msg->message >= WM_KEYDOWN && msg->message <= 0x0109) return ::IsDialogMessageA(m_hWnd, msg);
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG bypasses the maps and goes straight to the virtual OnInitDialog.
    if (message == WM_INITDIALOG) return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- controls -----------------------------------------------------------------------------

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // WS_CHILD is always added, and the control id travels in the menu argument.
    return CreateEx(0, "BUTTON", text, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(intptr_t(id)));
}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM) return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // TRUE tells the sender that the item was drawn.
    if (result) *result = TRUE;
    return TRUE;
}

void CListBox::GetText(int index, CString& text) const {
    int n = GetTextLen(index);
    // A negative length, as for an index out of range, yields an empty string.
    if (n < 0) {
        text.Empty();
        return;
    }
    char* buffer = text.GetBuffer(n + 1);
    ::SendMessageA(m_hWnd, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer));
    // The length is already known from GetTextLen, so the terminator is not scanned for.
    text.ReleaseBuffer(n);
}

// --- window device contexts ----------------------------------------------------------

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() {
    // The context is released to the window it came from, recorded at construction.
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
    // Detaching before EndPaint leaves the object without the ended context.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// --- the application ----------------------------------------------------------------------

namespace {
CWinApp* gApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) {
    // The most recently constructed application becomes the global one.
    gApp = this;
    m_pszAppName = appName ? appName : platform::AppName();
    m_hInstance = platform::ProgramInstance();
}

CWinApp::~CWinApp() {
    // Cleared only if this object is still the registered one.
    if (gApp == this) gApp = nullptr;
}

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

BOOL AfxPreTranslateMessage(MSG* msg) {
    // The walk climbs to the parent only while the window has WS_CHILD, so a dialog's controls
    // pass keys up to the dialog, but the walk stops at a top-level window.
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hwnd) : nullptr) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd))
            if (wnd->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }

BOOL CWinApp::PumpMessage() {
    // GetMessageA returns 0 for WM_QUIT, which ends the loop.
    if (!GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

int CWinApp::Run() {
    LONG idleCount = 0;
    for (;;) {
        MSG msg;
        // Idle turns run while the queue is empty, with a rising count. When OnIdle returns FALSE
        // the loop sleeps until a message arrives and restarts the count at 0.
        while (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) {
                WaitMessage();
                idleCount = 0;
            }
        }
        if (!PumpMessage()) return ExitInstance();
    }
}

// The exit code is WM_QUIT's wParam, left in m_msgCur by the last PumpMessage.
int CWinApp::ExitInstance() { return int(m_msgCur.wParam); }

CWinApp* AfxGetApp() { return gApp; }
HINSTANCE AfxGetInstanceHandle() { return platform::ProgramInstance(); }
HINSTANCE AfxGetResourceHandle() { return platform::ProgramInstance(); }

int AfxWinMain(int, char**) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    // If either initialisation step fails, Run is skipped.
    if (!app->InitApplication() || !app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
    CWinApp* app = AfxGetApp();
    return ::MessageBoxA(GetActiveWindow(), text, app ? app->m_pszAppName : platform::AppName(), type);
}
