/*
 * Builds the PIN dialog's layout in code, registers it once under IDD_REMOTE_PIN, and checks what
 * was typed before the dialog may close. The constructor registers the template so that it exists
 * before CDialog makes the window. OnInitDialog puts the caret in the first box. OnOK keeps the
 * dialog open, with the reason on the problem line, until remote::ValidPin accepts the first box
 * and the second box matches it; only then is m_pin set for Pin().
 */
#include "console/RemotePinDlg.h"

#include "console/resource.h"
#include "remote/PinHash.h"

namespace {

platform::DialogTemplate PinTemplate() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 200;
    t.cy = 98;
    t.caption = "리모컨 비밀번호";
    t.fontFace = "굴림";
    t.pointSize = 10;
    // Both boxes share this style: ES_PASSWORD shows stars and ES_NUMBER limits typing to digits.
    const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD | ES_NUMBER;
    t.items.push_back({"STATIC", "휴대폰에서 진행자로 쓸 비밀번호 (숫자 4~8자리)", -1, WS_VISIBLE | SS_LEFT, 7, 6, 186, 9});
    t.items.push_back({"STATIC", "비밀번호:", -1, WS_VISIBLE | SS_LEFT, 7, 22, 40, 9});
    t.items.push_back({"EDIT", "", CRemotePinDlg::IDC_PIN, edit, 50, 20, 80, 12});
    t.items.push_back({"STATIC", "한 번 더:", -1, WS_VISIBLE | SS_LEFT, 7, 38, 40, 9});
    t.items.push_back({"EDIT", "", CRemotePinDlg::IDC_PIN_AGAIN, edit, 50, 36, 80, 12});
    // The problem line starts empty and only OnOK writes to it.
    t.items.push_back({"STATIC", "", CRemotePinDlg::IDC_PIN_PROBLEM, WS_VISIBLE | SS_LEFT, 7, 54, 186, 9});
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    t.items.push_back({"BUTTON", "확인", IDOK, button | BS_DEFPUSHBUTTON, 86, 76, 50, 14});
    t.items.push_back({"BUTTON", "취소", IDCANCEL, button, 143, 76, 50, 14});
    return t;
}

}  // namespace

void CRemotePinDlg::RegisterTemplate() {
    // A function-local static is initialised once, so making the dialog again does not register
    // the template again.
    static const bool registered = [] {
        platform::RegisterDialogTemplate(IDD_REMOTE_PIN, PinTemplate());
        return true;
    }();
    (void)registered;
}

CRemotePinDlg::CRemotePinDlg(CWnd* parent) : CDialog(IDD_REMOTE_PIN, parent) { RegisterTemplate(); }

BOOL CRemotePinDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* first = GetDlgItem(IDC_PIN)) first->SetFocus();
    // FALSE because focus was set by hand; returning TRUE would let the framework move it.
    return FALSE;
}

void CRemotePinDlg::OnOK() {
    CString pin, again;
    GetDlgItemText(IDC_PIN, pin);
    GetDlgItemText(IDC_PIN_AGAIN, again);
    const std::string typed(static_cast<const char*>(pin));
    if (!remote::ValidPin(typed)) {
        SetDlgItemText(IDC_PIN_PROBLEM, "숫자 4~8자리로 넣어 주세요.");
        return;
    }
    if (typed != static_cast<const char*>(again)) {
        SetDlgItemText(IDC_PIN_PROBLEM, "두 번 넣은 비밀번호가 다릅니다.");
        // Only the second box is emptied, so the first entry stays for another try.
        SetDlgItemText(IDC_PIN_AGAIN, "");
        return;
    }
    m_pin = typed;
    CDialog::OnOK();
}
