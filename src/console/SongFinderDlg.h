// "노래찾기": the song book of the console's folders as a list to pick from,
// narrowed by initial consonant, first letter or typed digits and letters,
// Hangul too (through the desktop's input method, the syllable being
// composed showing as it is typed).
// Enter or a double click reserves the chosen song, Shift+Enter puts it
// first in the queue; the dialog stays open for more until Esc or "닫기".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "songs/SongFinder.h"

class CSongFinderDlg : public CDialog {
public:
    enum { IDD = 140 };
    static constexpr int IDC_FINDER_LIST = 1401;
    static constexpr int IDC_FINDER_TYPED = 1402;
    static constexpr int IDC_FINDER_COUNT = 1403;
    static constexpr int IDC_FINDER_ALL = 1404;
    static constexpr int IDC_FINDER_FIRST = 1405;  // 우선예약
    static constexpr int IDC_FINDER_CONSONANT = 1410;  // 14 buttons, ㄱ to ㅎ
    static constexpr int IDC_FINDER_LETTER = 1430;     // 26 buttons, A to Z
    static constexpr int TYPED_MAX = 16;  // bytes of CP949

    // Called with the chosen song's number (0 to 9999) and whether it goes
    // to the front of the queue.
    using Reserve = std::function<void(int number, bool first)>;

    CSongFinderDlg(std::vector<std::string> folders, Reserve reserve, CWnd* parent = nullptr);
    static void RegisterTemplate();

    // The book as read when the dialog opened, and what the list shows of it.
    std::vector<songs::SongBookEntry> m_book;
    std::vector<int> m_shown;
    songs::SongFilter m_filter;
    CListBox m_list;

    // Refills the list from m_book under m_filter; the selection goes to the first row.
    void ApplyFilter();
    // Reserves the selected row; nothing when the list is empty.
    void ReserveSelected(bool first);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    afx_msg void OnFirst();
    afx_msg void OnAll();
    afx_msg void OnDoubleClick();
    afx_msg void OnConsonant(UINT id);
    afx_msg void OnLetter(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    // Takes one typed byte: ASCII, or either half of a double-byte character.
    void TypeByte(unsigned char c);

    std::vector<std::string> m_folders;
    Reserve m_reserve;
    bool m_shift = false;
    unsigned char m_lead = 0;  // the first byte of a double-byte character, until its second comes
    std::string m_composing;   // what the input method is composing (CP949)
};
