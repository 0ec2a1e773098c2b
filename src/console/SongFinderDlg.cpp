/*
 * A song-picking dialog whose template is built in code and registered once under IDD, then filled
 * from the song book read when it opens. Consonant, letter and "전체" buttons and typed keys all
 * change m_filter and then call ApplyFilter, which rebuilds m_shown and the list rows from m_book.
 * PreTranslateMessage takes keys before the dialog manager sees them: it pairs double-byte
 * characters in TypeByte, follows the input method's composition in m_composing, and turns Enter
 * into a reservation. A reservation goes out through the Reserve callback and leaves the dialog
 * open.
 */
#include "console/SongFinderDlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

platform::DialogTemplate Template140() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 382;
    t.cy = 236;
    t.caption = "노래찾기";
    t.fontFace = "굴림";
    t.pointSize = 10;
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Consonant buttons sit 19 units apart from x 7, so the 14th starts at 7 + 13 * 19 = 254 and
    // "전체" follows at 7 + 14 * 19 + 4 = 277.
    for (int i = 0; i < songs::kConsonantCount; ++i)
        t.items.push_back({"BUTTON", songs::kConsonants[i], CSongFinderDlg::IDC_FINDER_CONSONANT + i, button,
                           7 + i * 19, 6, 18, 13});
    t.items.push_back({"BUTTON", "전체", CSongFinderDlg::IDC_FINDER_ALL, button, 7 + 14 * 19 + 4, 6, 30, 13});
    static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                             "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // Letter buttons step 14 units, so Z starts at 7 + 25 * 14 = 357 and ends at 370, inside the
    // width of 382.
    for (int i = 0; i < 26; ++i)
        t.items.push_back({"BUTTON", kLetters[i], CSongFinderDlg::IDC_FINDER_LETTER + i, button, 7 + i * 14, 22, 13, 13});
    t.items.push_back({"STATIC", "찾는 글자:", -1, WS_VISIBLE | SS_LEFT, 7, 40, 40, 9});
    t.items.push_back({"STATIC", "", CSongFinderDlg::IDC_FINDER_TYPED, WS_VISIBLE | SS_LEFT, 48, 40, 120, 9});
    t.items.push_back({"STATIC", "", CSongFinderDlg::IDC_FINDER_COUNT, WS_VISIBLE | SS_LEFT, 230, 40, 87, 9});
    t.items.push_back({"LISTBOX", "", CSongFinderDlg::IDC_FINDER_LIST,
                       WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                           LBS_DISABLENOSCROLL,
                       7, 52, 310, 160});
    t.items.push_back({"BUTTON", "예약", IDOK, button | BS_DEFPUSHBUTTON, 324, 52, 50, 13});
    t.items.push_back({"BUTTON", "우선예약", CSongFinderDlg::IDC_FINDER_FIRST, button, 324, 68, 50, 13});
    t.items.push_back({"BUTTON", "닫기", IDCANCEL, button, 324, 84, 50, 13});
    t.items.push_back({"STATIC", "Enter 예약, Shift+Enter 우선예약, 숫자나 글자를 치면 좁혀집니다 (Backspace 지움)",
                       -1, WS_VISIBLE | SS_LEFT, 7, 218, 368, 9});
    return t;
}

}  // namespace

// The two ranges map 1410 to 1423 onto OnConsonant and 1430 to 1455 onto OnLetter, each handler
// working out its index from the id.
BEGIN_MESSAGE_MAP(CSongFinderDlg, CDialog)
    ON_BN_CLICKED(IDC_FINDER_FIRST, OnFirst)
    ON_BN_CLICKED(IDC_FINDER_ALL, OnAll)
    ON_LBN_DBLCLK(IDC_FINDER_LIST, OnDoubleClick)
    ON_COMMAND_RANGE(IDC_FINDER_CONSONANT, IDC_FINDER_CONSONANT + songs::kConsonantCount - 1, OnConsonant)
    ON_COMMAND_RANGE(IDC_FINDER_LETTER, IDC_FINDER_LETTER + 25, OnLetter)
END_MESSAGE_MAP()

void CSongFinderDlg::RegisterTemplate() {
    // The static lambda runs once per process, however many dialogs are constructed.
    static const bool registered = [] {
        platform::RegisterDialogTemplate(IDD, Template140());
        return true;
    }();
    (void)registered;
}

CSongFinderDlg::CSongFinderDlg(std::vector<std::string> folders, Reserve reserve, CWnd* parent)
    : CDialog(IDD, parent), m_folders(std::move(folders)), m_reserve(std::move(reserve)) {
    // Registered here, before anything creates the dialog from IDD.
    RegisterTemplate();
}

void CSongFinderDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // Binds m_list to the list box, so m_list calls work once the base OnInitDialog has run.
    DDX_Control(dx, IDC_FINDER_LIST, m_list);
}

BOOL CSongFinderDlg::OnInitDialog() {
    // Must come first: it runs DoDataExchange, which attaches m_list.
    CDialog::OnInitDialog();
    // Read now, so that songs added to a folder since the last time show.
    m_book = songs::ListSongs(m_folders);
    ApplyFilter();
    m_list.SetFocus();
    // FALSE keeps the focus given to the list above instead of the default control.
    return FALSE;
}

void CSongFinderDlg::ApplyFilter() {
    // m_shown holds indexes into m_book, one per row, in the same order as the rows added below.
    m_shown = songs::FilterSongs(m_book, m_filter);
    m_list.ResetContent();
    for (int i : m_shown) {
        const songs::SongBookEntry& e = m_book[size_t(i)];
        std::string row = e.digits + "  " + e.title;
        if (!e.artist.empty()) row += " - " + e.artist;
        // Songs of the other kinds say which: "[MP3+G]", "[영상]", "[MIDI]".
        if (!e.kindId.empty()) row += "  [" + e.kind + "]";
        // A package that will not play says so before it is reserved.
        if (e.damage != songs::MpkDamage::none)
            row += std::string(e.title.empty() ? "" : "  ") + "※ 망가진 화일: " + songs::MpkDamageKorean(e.damage);
        m_list.AddString(row.c_str());
    }
    // With the first row selected, Enter reserves the top match without moving the selection
    // first.
    if (!m_shown.empty()) m_list.SetCurSel(0);
    // The syllable being composed shows after what is typed; it narrows the
    // list once it is settled (ㅇ, 여, 옛: half-made syllables would empty
    // the list on the way).
    SetDlgItemText(IDC_FINDER_TYPED, (m_filter.typed + m_composing).c_str());
    // Large enough for the text with two int counts, for example "12곡 / 3400곡".
    char count[48];
    std::snprintf(count, sizeof count, "%d곡 / %d곡", int(m_shown.size()), int(m_book.size()));
    SetDlgItemText(IDC_FINDER_COUNT, count);
}

void CSongFinderDlg::ReserveSelected(bool first) {
    const int row = m_list.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected; a row past m_shown or a missing
    // callback also reserves nothing.
    if (row < 0 || row >= int(m_shown.size()) || !m_reserve) return;
    // The list row goes through m_shown to the book entry, whose number is passed on.
    m_reserve(m_book[size_t(m_shown[size_t(row)])].number, first);
}

BOOL CSongFinderDlg::PreTranslateMessage(MSG* msg) {
    // Key-up is not swallowed, so it continues on to the dialog.
    if (msg->message == WM_KEYUP && msg->wParam == VK_SHIFT) m_shift = false;
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case VK_SHIFT: m_shift = true; return TRUE;
            // Enter is taken here, so Shift+Enter can reserve first; Enter without Shift reserves
            // at the back.
            case VK_RETURN: ReserveSelected(m_shift); return TRUE;
            case VK_BACK:
                // While a syllable is composed the input method takes the key.
                if (!m_composing.empty()) return TRUE;
                if (!m_filter.typed.empty()) {
                    // A double-byte character goes whole.
                    size_t at = 0, last = 0;
                    while (at < m_filter.typed.size()) {
                        last = at;
                        at += (static_cast<unsigned char>(m_filter.typed[at]) & 0x80) ? 2 : 1;
                    }
                    m_filter.typed.erase(last);
                    ApplyFilter();
                }
                return TRUE;
            // The list moves whichever control has the focus.
            case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
                // Sent to the list so the selection moves even while a button has the focus.
                m_list.SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
                return TRUE;
            default: break;
        }
    }
    if (msg->message == WM_IME_STARTCOMPOSITION || msg->message == WM_IME_ENDCOMPOSITION ||
        msg->message == WM_IME_COMPOSITION) {
        // Start and end messages leave this empty, which clears the shown composition.
        std::string composing;
        if (msg->message == WM_IME_COMPOSITION) {
            HIMC ime = ImmGetContext(m_hWnd);
            // The first call, with no buffer, returns the byte length; a negative result is
            // clamped to 0.
            composing.resize(size_t(std::max<LONG>(0, ImmGetCompositionStringA(ime, GCS_COMPSTR, nullptr, 0))));
            composing.resize(size_t(ImmGetCompositionStringA(ime, GCS_COMPSTR, composing.data(), DWORD(composing.size()))));
            ImmReleaseContext(m_hWnd, ime);
        }
        // Refiltering only on change avoids rebuilding the list for every repeated composition
        // message.
        if (composing != m_composing) {
            m_composing = composing;
            ApplyFilter();
        }
        return TRUE;
    }
    if (msg->message == WM_CHAR) {
        const WPARAM c = msg->wParam;
        // Backspace and Enter were already handled as key-downs, so their characters are dropped.
        if (c == VK_BACK || c == VK_RETURN) return TRUE;
        // A byte from 0x81 to 0xFE can start a double-byte character; while m_lead is set, any
        // byte is taken as its second half.
        const bool typable = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' ||
                             (c >= 0x81 && c <= 0xFE) || m_lead;
        if (typable) {
            TypeByte(static_cast<unsigned char>(c));
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CSongFinderDlg::TypeByte(unsigned char c) {
    // A lead byte is held back until its trail byte arrives, so typed never ends in half a
    // character.
    if (!m_lead && (c & 0x80)) {
        m_lead = c;
        return;
    }
    const std::string character = m_lead ? std::string{char(m_lead), char(c)} : std::string(1, char(c));
    // Cleared before the length check, so a character that is dropped leaves no lead byte behind.
    m_lead = 0;
    // A character that would not fit is left out whole.
    if (m_filter.typed.size() + character.size() > size_t(TYPED_MAX)) return;
    m_filter.typed += character;
    ApplyFilter();
}

// The default button: Enter that reached the dialog manager, or a click.
void CSongFinderDlg::OnOK() { ReserveSelected(false); }
void CSongFinderDlg::OnFirst() { ReserveSelected(true); }
void CSongFinderDlg::OnDoubleClick() { ReserveSelected(m_shift); }

void CSongFinderDlg::OnAll() {
    // Clears the typed text as well as the consonant and letter.
    m_filter = songs::SongFilter();
    ApplyFilter();
    m_list.SetFocus();
}

void CSongFinderDlg::OnConsonant(UINT id) {
    // The consonant index runs from 0 to 13, taken from the button id; the letter is cleared but
    // the typed text is kept.
    m_filter.consonant = int(id) - IDC_FINDER_CONSONANT;
    m_filter.letter = 0;
    ApplyFilter();
    m_list.SetFocus();
}

void CSongFinderDlg::OnLetter(UINT id) {
    // For example, id 1432 gives 'C'; the consonant is set to -1 so only one initial applies at a
    // time.
    m_filter.letter = char('A' + (int(id) - IDC_FINDER_LETTER));
    m_filter.consonant = -1;
    ApplyFilter();
    m_list.SetFocus();
}
