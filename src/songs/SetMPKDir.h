// Dialog 130: the list of song directories, edited in a list box and written
// to mpklist.txt when the dialog is closed with its close button or Enter.
// Escape and the close box discard the edits.
#pragma once

#include "platform/afxwin.h"
#include "songs/MpkDirs.h"

class CSetMPKDir : public CDialog {
public:
    enum { IDD = 130 };
    static constexpr int IDC_MPK_LIST = 1041;
    static constexpr int IDC_MPK_ADD = 1042;
    static constexpr int IDC_MPK_DELETE = 1043;
    static constexpr int IDC_MPK_RESET = 1045;

    explicit CSetMPKDir(CWnd* parent = nullptr);

    // Template 130 as the dialog manager finds it by id. The constructor
    // registers it; a program may do so earlier.
    static void RegisterTemplate();

    // Appends the entries of mpklist.txt to the list (".\mpk\" alone when
    // there is no file).
    void ReadList();
    // Writes the list's items in order, each followed by CR LF. The old file
    // stays as it was when the new one cannot be written whole; FALSE then.
    BOOL WriteList();

    CListBox m_list;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnReset();
    DECLARE_MESSAGE_MAP()
};

// The console's "MPK" button: runs the dialog with no parent window, then
// reads the table again from the file, whatever the dialog ended with.
void EditMpkDirs(CMpkDirs& table);
