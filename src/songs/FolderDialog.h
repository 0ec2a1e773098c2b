// The shell's folder browser, run modally with a status line that follows
// the selection.
#pragma once

#include "platform/String.h"
#include "platform/afxwin.h"
#include "platform/shlobj.h"

class CFolderDialog {
public:
    // The status line shows at most this many bytes of a path, then "...".
    static constexpr int STATUS_PATH_BYTES = 35;

    // initialFolder may be null or empty: the browser opens on its default.
    explicit CFolderDialog(LPCSTR initialFolder = nullptr, UINT flags = 0, CWnd* owner = nullptr);
    virtual ~CFolderDialog();

    // IDOK when a folder with a file-system path was chosen, IDCANCEL
    // otherwise (also for a folder the shell has no path for).
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strSelectedFolder; }

    void SetSelection(LPCSTR path);
    void SetStatusText(LPCSTR text);
    // path itself when it has at most STATUS_PATH_BYTES bytes, else its first
    // STATUS_PATH_BYTES bytes and "...". A two-byte character that would be
    // cut in half is left out whole, so the shortened text is still CP949.
    static CString ShortenPath(LPCSTR path);

    BROWSEINFO m_bi;
    CString m_strInitialFolder;
    CString m_strSelectedFolder;  // CP949; follows the selection while the browser is open
    char m_szDisplayName[MAX_PATH];
    char m_szPath[MAX_PATH];
    HWND m_hBrowseWnd;

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(LPCITEMIDLIST item);
    virtual void OnBrowseMessage(HWND browser, UINT message, LPARAM lParam);

private:
    static int BrowseCallbackProc(HWND browser, UINT message, LPARAM lParam, LPARAM data);
};
