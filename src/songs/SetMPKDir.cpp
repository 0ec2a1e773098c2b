/*
 * Runs the dialog that edits the song directory list. The dialog's template is built and
 * registered in code. The list box is filled from the list file when the dialog opens, and Add,
 * Delete and Reset change only the box. Close writes the box back to the file in box order.
 * EditMpkDirs runs the dialog modally and then reloads the caller's table from whatever the file
 * holds.
 */
#include "songs/SetMPKDir.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "songs/FolderDialog.h"
#include "songs/MpkList.h"

namespace {

platform::DialogTemplate Template130() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 0;
    t.y = 0;
    t.cx = 382;
    t.cy = 162;
    t.caption = "MPK화일 디렉토리 설정";
    t.fontFace = "굴림";
    t.pointSize = 10;
    const DWORD button = WS_VISIBLE | WS_TABSTOP;
    // The list box has no LBS_SORT, so AddString appends and the box keeps the file's lookup
    // order, which WriteList writes back unchanged.
    t.items = {
        {"BUTTON", "닫기", IDOK, button | BS_DEFPUSHBUTTON, 320, 17, 50, 12},
        {"LISTBOX", "", CSetMPKDir::IDC_MPK_LIST,
         WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
             LBS_DISABLENOSCROLL,
         7, 14, 306, 126},
        {"BUTTON", "추가", CSetMPKDir::IDC_MPK_ADD, button | BS_PUSHBUTTON, 320, 45, 50, 12},
        {"BUTTON", "삭제", CSetMPKDir::IDC_MPK_DELETE, button | BS_PUSHBUTTON, 320, 59, 50, 12},
        {"BUTTON", "처음상태로", CSetMPKDir::IDC_MPK_RESET, button | BS_PUSHBUTTON, 320, 74, 50, 12},
        {"STATIC", "MPK화일 디렉토리", -1, WS_VISIBLE | SS_LEFT, 7, 6, 66, 8},
        {"STATIC", "MP3,GAS화일을 로드할 디렉토리 설정", -1, WS_VISIBLE | SS_LEFT, 14, 146, 133, 8},
    };
    return t;
}

// context is the list box passed by ReadList; unlike the table, every entry of a hand-edited file
// is shown, even past MAX_MPK_DIRS.
void AppendEntry(void* context, const CString& entry) { static_cast<CListBox*>(context)->AddString(entry); }

// The browser hands the folder back in code page 949. A name CP949 cannot
// spell arrives with '?' in place of what it lacks; stored like that it
// would name another folder or none, so it must spell the folder chosen.
bool SpellsExistingFolder(const CString& path) {
    // The round trip rejects bytes that are no valid CP949; a '?' put in for a missing character
    // survives it, and only the folder test below can catch that.
    if (platform::Utf8ToCp949(platform::Cp949ToUtf8(path.str())) != path.str()) return false;
    std::error_code error;
    // The error_code overload turns a failed check into false instead of an exception.
    return std::filesystem::is_directory(platform::NativePath(path), error);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSetMPKDir, CDialog)
    ON_BN_CLICKED(IDC_MPK_ADD, OnAdd)
    ON_BN_CLICKED(IDC_MPK_DELETE, OnDelete)
    ON_BN_CLICKED(IDC_MPK_RESET, OnReset)
END_MESSAGE_MAP()

void CSetMPKDir::RegisterTemplate() {
    // A function-local static is initialised once, so only the first dialog constructed registers
    // the template.
    static const bool registered = [] {
        platform::RegisterDialogTemplate(IDD, Template130());
        return true;
    }();
    (void)registered;
}

CSetMPKDir::CSetMPKDir(CWnd* parent) : CDialog(IDD, parent) { RegisterTemplate(); }

void CSetMPKDir::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MPK_LIST, m_list);
}

BOOL CSetMPKDir::OnInitDialog() {
    // CDialog::OnInitDialog runs DoDataExchange, which attaches m_list, so it must come before
    // ReadList fills the box.
    CDialog::OnInitDialog();
    ReadList();
    return TRUE;
}

void CSetMPKDir::ReadList() { ReadMpkList(MPK_LIST_FILE, AppendEntry, &m_list); }

BOOL CSetMPKDir::WriteList() {
    // An empty box writes an empty file, and reading that gives no entries at all rather than
    // MPK_DEFAULT_DIR.
    std::vector<CString> entries(size_t(m_list.GetCount()));
    for (size_t i = 0; i < entries.size(); ++i) m_list.GetText(int(i), entries[i]);
    return WriteMpkList(MPK_LIST_FILE, entries.data(), int(entries.size()));
}

void CSetMPKDir::OnOK() {
    // The dialog stays open on failure, so that the edits are not lost
    // unseen; Escape still leaves without writing.
    if (!WriteList()) {
        MessageBox("mpklist.txt 화일을 저장할 수 없습니다.\n디렉토리 목록은 바뀌지 않았습니다.", nullptr,
                   MB_OK | MB_ICONWARNING);
        return;
    }
    EndDialog(IDOK);
}

void CSetMPKDir::OnAdd() {
    // With 20 or more entries, for example from a hand-edited file, Add refuses until entries are
    // deleted.
    if (m_list.GetCount() >= MAX_MPK_DIRS) {
        MessageBox("최대 20개를 설정 할수 있습니다.", nullptr, MB_OK);
        return;
    }
    CFolderDialog browser(nullptr, 0, nullptr);
    if (browser.DoModal() != IDOK) return;
    CString path = browser.GetPathName();
    if (!SpellsExistingFolder(path)) {
        MessageBox("이 폴더의 이름에는 한글 코드(KS C 5601)로 쓸 수 없는 글자가 있습니다.\n"
                   "폴더 이름을 바꾸거나 다른 폴더를 고르십시오.",
                   nullptr, MB_OK | MB_ICONWARNING);
        return;
    }
    // CP949 trail bytes never take the value of a backslash, so the last
    // byte tells.
    if (path.IsEmpty() || path[path.GetLength() - 1] != '\\') path += '\\';
    // The appended backslash counts too; ReadMpkList would skip a longer entry whole.
    if (path.GetLength() > MAX_MPK_DIR_BYTES) {
        MessageBox("디렉토리 이름이 너무 깁니다.\n254바이트까지 설정 할수 있습니다.", nullptr, MB_OK | MB_ICONWARNING);
        return;
    }
    // The exact search of a list box ignores case, so a path differing only in case counts as
    // already listed.
    if (m_list.FindStringExact(-1, path) != LB_ERR) {
        MessageBox("이미 디렉토리가 있습니다.", nullptr, MB_OK);
        return;
    }
    m_list.AddString(path);
}

void CSetMPKDir::OnDelete() {
    const int selected = m_list.GetCurSel();
    if (selected == LB_ERR) return;
    // The entry leaves only the box; the file changes when Close writes it.
    if (MessageBox("정말로 삭제 하시겠습니까?", "삭제 여부", MB_YESNO) == IDYES) m_list.DeleteString(UINT(selected));
}

void CSetMPKDir::OnReset() {
    // Refills the box with the defaults; nothing is written until Close.
    m_list.ResetContent();
    for (const CString& entry : DefaultMpkDirs()) m_list.AddString(entry);
}

void EditMpkDirs(CMpkDirs& table) {
    CSetMPKDir dialog(nullptr);
    dialog.DoModal();
    // The table is reloaded even after Escape, when the file still holds the old list, or nothing
    // if it is missing, which gives MPK_DEFAULT_DIR alone.
    table.LoadMpkDirs();
}
