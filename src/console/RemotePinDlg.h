// "리모컨 비밀번호": the host types the PIN that a phone's host calls need
// (우선예약, removing anyone's reservation, the transport), twice, as four
// to eight digits shown as stars. The console keeps only its salted hash.
#pragma once

#include <string>

#include "platform/afxwin.h"

class CRemotePinDlg : public CDialog {
public:
    static constexpr int IDC_PIN = 1581;
    static constexpr int IDC_PIN_AGAIN = 1582;
    static constexpr int IDC_PIN_PROBLEM = 1583;  // what is wrong with what was typed

    explicit CRemotePinDlg(CWnd* parent = nullptr);
    static void RegisterTemplate();

    // The PIN typed, once the dialog ended with IDOK.
    const std::string& Pin() const { return m_pin; }

protected:
    BOOL OnInitDialog() override;
    // Stays open, saying why, until both boxes hold the same valid PIN.
    void OnOK() override;

private:
    std::string m_pin;
};
