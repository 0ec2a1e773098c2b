// The shell's folder browser, run by the backend (GTK's folder chooser on
// the desktop, a script in tests).
#pragma once

#include <string>

#include "platform/winuser.h"

typedef int32_t HRESULT;
typedef uint32_t ULONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT NOERROR = 0;
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr int MAX_PATH = 260;

// An item of the shell's name space: here always a file-system folder.
struct ITEMIDLIST {
    std::string path;  // CP949
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

// The shell's allocator: frees item identifiers.
struct IMalloc {
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

typedef int (*BFFCALLBACK)(HWND browser, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH bytes: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFOA BROWSEINFO;
typedef BROWSEINFOA* LPBROWSEINFOA;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_SETSTATUSTEXTA = WM_USER + 100;
constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// Runs the browser modally; null when cancelled. Free the result with the
// shell's allocator.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
#define SHBrowseForFolder SHBrowseForFolderA
// The item's path into `path` (MAX_PATH bytes); FALSE when it has none.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path);
#define SHGetPathFromIDList SHGetPathFromIDListA
HRESULT SHGetMalloc(LPMALLOC* allocator);
