// The standard dialogs' framework side: CFileDialog and the folder browser
// calls. The backend runs the dialogs; this file turns the calls into its
// requests and keeps our queue moving while they are open.
#include <cstring>
#include <unistd.h>

#include "platform/afxdlgs.h"
#include "platform/codepage.h"
#include "platform/shlobj.h"
#include "platform/wincore.h"

namespace {

// Dispatches what waits without blocking: timers, painting, posted messages.
// A quit is held back and posted again when the dialog closes.
struct QueuePump {
    // Set once a WM_QUIT has been taken from the queue; quitCode keeps its wParam for the
    // destructor to post again.
    bool quit = false;
    int quitCode = 0;
    // Handles at most 1000 messages a turn, so handlers that keep posting cannot hold the dialog.
    // WM_QUIT is kept rather than dispatched because the dialog's loop is running, not ours.
    // AfxPreTranslateMessage returning true means it dealt with the message itself.
    void operator()() {
        MSG msg;
        for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                continue;
            }
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    // Posting the quit here hands it on to the program's own loop once the dialog is over.
    ~QueuePump() {
        if (quit) PostQuitMessage(quitCode);
    }
};

// Keeps the owner (or the active window) disabled while a standard dialog is up.
struct OwnerDisabled {
    HWND owner;
    bool disabled;
    // The owner is the top-level ancestor of the given window, or the active window when none is
    // given. `disabled` records whether this object disabled it, so an owner that was already
    // disabled stays so.
    explicit OwnerDisabled(HWND given) : owner(given ? platform::GetTopLevel(given) : GetActiveWindow()) {
        disabled = owner && IsWindowEnabled(owner);
        if (disabled) EnableWindow(owner, FALSE);
    }
    // Re-enables only what it disabled, but brings the owner to the front in either case.
    ~OwnerDisabled() {
        if (disabled) EnableWindow(owner, TRUE);
        if (owner) SetForegroundWindow(owner);
    }
};

// Keeps empty parts and always returns at least one: "a||b" gives {"a", "", "b"}, and "" gives
// {""}.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

// Sets up m_ofn with nFilterIndex 1 (the first filter, 1-based) and with m_file, m_filter and
// m_defExt as its buffers, so the caller may adjust m_ofn before DoModal.
CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : m_bOpen(openFileDialog), m_defExt(defaultExt), m_filter(filter) {
    m_pParentWnd = parent;
    if (fileName) std::strncpy(m_file, fileName, sizeof m_file - 1);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
    m_ofn.lpstrFilter = m_filter;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = sizeof m_file;
    m_ofn.Flags = flags;
    m_ofn.lpstrDefExt = m_defExt;
}

// Builds the request from m_ofn as it stands at the call, not as the constructor left it. The
// 1-based filter index becomes 0-based, and 0 means the first filter.
INT_PTR CFileDialog::DoModal() {
    platform::FileDialogRequest r;
    r.open = m_bOpen;
    r.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
    r.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
    r.initialName = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
    r.defaultExt = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : "";
    r.mustExist = (m_ofn.Flags & OFN_FILEMUSTEXIST) != 0;
    r.overwritePrompt = (m_ofn.Flags & OFN_OVERWRITEPROMPT) != 0;
    r.filterIndex = m_ofn.nFilterIndex > 0 ? int(m_ofn.nFilterIndex) - 1 : 0;
    if (m_ofn.lpstrFilter) {
        // A "text|patterns|...||" string is split on '|' and read in pairs. For example,
        // "Maps|*.mpk;*.map||" gives {"Maps", "*.mpk;*.map", "", ""}: one filter with two
        // patterns, and the empty text at index 2 stops the loop.
        std::vector<std::string> parts = Split(m_ofn.lpstrFilter, '|');
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].empty()) break;  // "||" ends the list
            platform::FileDialogRequest::Filter f{parts[i], Split(parts[i + 1], ';')};
            r.filters.push_back(f);
        }
    }
    // Declared before the pump, so on return the pump's destructor posts a held quit first, and
    // then the owner is re-enabled and raised.
    OwnerDisabled owner(m_ofn.hwndOwner);
    r.owner = owner.owner;
    QueuePump pump;
    std::string path;
    // The backend calls this lambda while the dialog is open. It reaches the pump by reference, so
    // any quit it holds back stays in the local object.
    bool ok = platform::CurrentBackend().FileDialog(r, &path, [&pump] { pump(); });
    if (!ok) return IDCANCEL;
    // The default extension joins a name that has none, unless an opened
    // file of that very name exists: that file is the one chosen.
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Checked only for open dialogs, through the native form of the chosen path.
    const bool existsAsNamed = r.open && access(platform::NativePath(path.c_str()).c_str(), F_OK) == 0;
    // With defaultExt "mpk", the choice "C:\maps\town" becomes "C:\maps\town.mpk", unless this is
    // an open dialog and "town" itself exists. Any dot in the last part, as in "town.old", leaves
    // the name as it is.
    if (!r.defaultExt.empty() && name.find('.') == std::string::npos && !existsAsNamed) path += "." + r.defaultExt;
    // m_path feeds GetFileName, GetFileExt and GetFileTitle. m_file gets a copy cut to its size
    // minus one.
    m_path = path.c_str();
    std::strncpy(m_file, path.c_str(), sizeof m_file - 1);
    return IDOK;
}

// ReverseFind gives -1 when a separator is absent, so Mid(0) keeps the whole path; "a/b\c.mpk"
// gives "c.mpk".
CString CFileDialog::GetFileName() const {
    int slash = std::max(m_path.ReverseFind('\\'), m_path.ReverseFind('/'));
    return m_path.Mid(slash + 1);
}

// "c.mpk" gives "mpk"; a name without a dot gives an empty string.
CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// Cuts at the last dot: "c.mpk" gives "c" and "a.tar.gz" gives "a.tar"; a name without a dot comes
// back whole.
CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

// --- folder browser -----------------------------------------------------------------------

namespace {

// The allocator SHGetMalloc hands out. Free deletes the memory as an ITEMIDLIST, which is what
// SHBrowseForFolderA returns with new. Counting references does nothing because the object is
// static.
struct ShellMalloc : IMalloc {
    void* Alloc(size_t size) override { return ::operator new(size); }
    void Free(void* p) override { delete static_cast<ITEMIDLIST*>(p); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

// The browser's stand-in window: what the program sends to it reaches the
// backend's chooser.
platform::FolderBrowserControl* gBrowserControl = nullptr;

// Acts only while a browse is running, since gBrowserControl is set only then; at other times
// everything goes to DefWindowProcA. For BFFM_SETSELECTIONA, a nonzero wParam means lParam is a
// CP949 path string, and zero means it points to an ITEMIDLIST whose path is used.
LRESULT BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gBrowserControl && message == BFFM_SETSTATUSTEXTA && gBrowserControl->setStatusText) {
        gBrowserControl->setStatusText(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    }
    if (gBrowserControl && message == BFFM_SETSELECTIONA && gBrowserControl->setSelection) {
        const char* path = wParam ? reinterpret_cast<const char*>(lParam)
                                  : (lParam ? reinterpret_cast<const ITEMIDLIST*>(lParam)->path.c_str() : "");
        gBrowserControl->setSelection(path ? path : "");
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!info) return nullptr;
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BrowserProc;
        wc.lpszClassName = "SobrelFolderBrowser";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND browser = CreateWindowExA(0, "SobrelFolderBrowser", info->lpszTitle, 0, 0, 0, 0, 0, nullptr, nullptr,
                                   nullptr, nullptr);
    platform::FolderBrowserControl control;
    platform::FolderBrowserControl* outer = gBrowserControl;
    gBrowserControl = &control;
    platform::FolderDialogRequest r;
    r.title = info->lpszTitle ? info->lpszTitle : "";
    if (info->lpfn) {
        // The lambdas capture the info pointer; they run only inside FolderDialog, while this call
        // is still on the stack.
        r.onInitialized = [info, browser](HWND) { info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam); };
        r.onSelChanged = [info, browser](HWND, const std::string& path) {
            // The item lives on the stack only for the callback; a callback that needs the path
            // later must copy it.
            ITEMIDLIST item{path};
            info->lpfn(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&item), info->lParam);
        };
    }
    OwnerDisabled owner(info->hwndOwner);
    r.owner = owner.owner;
    std::string path;
    bool ok;
    {
        QueuePump pump;
        ok = platform::CurrentBackend().FolderDialog(r, &path, &control, [&pump] { pump(); });
    }
    gBrowserControl = outer;
    DestroyWindow(browser);
    if (!ok) return nullptr;
    // Trailing separators are stripped down to one character, and then the last part is copied,
    // cut to MAX_PATH - 1 bytes and terminated. "C:\maps\" gives "maps"; "C:\" gives "C:".
    if (info->pszDisplayName) {
        std::string name = path;
        while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
        std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
        info->pszDisplayName[MAX_PATH - 1] = 0;
    }
    // The caller releases this through SHGetMalloc's Free, which deletes it as an ITEMIDLIST.
    return new ITEMIDLIST{path};
}

// Leaves an empty string on every failure. An empty path is refused, and so is one that would not
// fit in MAX_PATH with its terminator.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path) {
    if (!path) return FALSE;
    path[0] = 0;
    if (!item || item->path.empty() || item->path.size() >= size_t(MAX_PATH)) return FALSE;
    std::memcpy(path, item->path.c_str(), item->path.size() + 1);
    return TRUE;
}

// Every call hands out the same static allocator.
HRESULT SHGetMalloc(LPMALLOC* allocator) {
    static ShellMalloc shell;
    if (!allocator) return E_FAIL;
    *allocator = &shell;
    return S_OK;
}
