/*
 * Runs the shell's folder browser with this object as the callback data, so its messages reach
 * OnBrowseMessage. Start-up selects the initial folder and shows it on the status line. Each
 * selection change updates m_strSelectedFolder, and ShortenPath cuts the shown path on CP949
 * character boundaries.
 */
#include "songs/FolderDialog.h"

#include <cstring>

#include "platform/codepage.h"

CFolderDialog::CFolderDialog(LPCSTR initialFolder, UINT flags, CWnd* owner)
    : m_strInitialFolder(initialFolder ? initialFolder : ""), m_hBrowseWnd(nullptr) {
    std::memset(m_szDisplayName, 0, sizeof m_szDisplayName);
    std::memset(m_szPath, 0, sizeof m_szPath);
    m_bi.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    m_bi.pidlRoot = nullptr;
    m_bi.pszDisplayName = m_szDisplayName;
    m_bi.lpszTitle = "Current Selection";
    m_bi.ulFlags = flags | BIF_STATUSTEXT;
    m_bi.lpfn = BrowseCallbackProc;
    // The callback casts this value back to the object, which lives through the modal call.
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    m_bi.iImage = 0;
}

CFolderDialog::~CFolderDialog() = default;

INT_PTR CFolderDialog::DoModal() {
    // Each run starts from the initial folder; a cancelled run keeps the last selection the
    // browser reported.
    m_strSelectedFolder = m_strInitialFolder;
    LPITEMIDLIST item = SHBrowseForFolder(&m_bi);
    INT_PTR result = IDCANCEL;
    if (item && SHGetPathFromIDList(item, m_szPath)) {
        m_strSelectedFolder = m_szPath;
        result = IDOK;
    }
    // The item list is freed with the shell's allocator whether or not it had a path.
    if (item) {
        LPMALLOC shell = nullptr;
        if (SUCCEEDED(SHGetMalloc(&shell)) && shell) {
            shell->Free(item);
            shell->Release();
        }
    }
    return result;
}

void CFolderDialog::SetSelection(LPCSTR path) {
    ::SendMessageA(m_hBrowseWnd, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(path));
}

void CFolderDialog::SetStatusText(LPCSTR text) {
    ::SendMessageA(m_hBrowseWnd, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(text));
}

CString CFolderDialog::ShortenPath(LPCSTR path) {
    if (!path) return CString();
    const size_t length = std::strlen(path);
    if (length <= size_t(STATUS_PATH_BYTES)) return CString(path);
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    size_t keep = 0;
    // Each step takes one whole character: with the limit 35, a two-byte character at offsets 34
    // and 35 would reach 36, so 34 bytes are kept before "...".
    while (keep < length) {
        const int bytes = platform::DecodeCp949(p + keep, length - keep).bytes;
        if (keep + size_t(bytes) > size_t(STATUS_PATH_BYTES)) break;
        keep += size_t(bytes);
    }
    return CString(path, int(keep)) + "...";
}

void CFolderDialog::OnInitialized() {
    SetSelection(m_strInitialFolder);
    SetStatusText(ShortenPath(m_strInitialFolder));
}

void CFolderDialog::OnSelChanged(LPCITEMIDLIST item) {
    // A selection without a file-system path leaves an empty buffer, which
    // is what the status line then shows.
    SHGetPathFromIDList(item, m_szPath);
    m_strSelectedFolder = m_szPath;
    SetStatusText(ShortenPath(m_strSelectedFolder));
}

void CFolderDialog::OnBrowseMessage(HWND browser, UINT message, LPARAM lParam) {
    // Stored before dispatch, because SetSelection and SetStatusText send to this window.
    m_hBrowseWnd = browser;
    if (message == BFFM_INITIALIZED) OnInitialized();
    else if (message == BFFM_SELCHANGED) OnSelChanged(reinterpret_cast<LPCITEMIDLIST>(lParam));
}

int CFolderDialog::BrowseCallbackProc(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
    reinterpret_cast<CFolderDialog*>(data)->OnBrowseMessage(browser, message, lParam);
    return 0;
}
