// Dialog 130 on the headless backend: its buttons clicked through the
// message queue, the folder browser and message boxes answered by script,
// and mpklist.txt checked byte for byte afterwards.
#include "songs/SetMPKDir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/userfolders.h"
#include "songs_fixture.h"

using namespace songs_test;
namespace hl = platform::headless;

namespace {

// One step the test takes once the dialog is up. Clicks and selections are
// sent, so each has finished before the next: a click posted behind "추가"
// would run inside the folder browser, whose loop serves our queue. Keys
// and the close box go through the queue as input does, so they come last.
struct Step {
    enum Kind { click, select, escape, closeBox } kind;
    int value = 0;  // control id to click, or list index to select
};

Step Click(int id) { return {Step::click, id}; }
Step Select(int index) { return {Step::select, index}; }
const Step kAdd = Click(CSetMPKDir::IDC_MPK_ADD), kDelete = Click(CSetMPKDir::IDC_MPK_DELETE),
           kReset = Click(CSetMPKDir::IDC_MPK_RESET), kClose = Click(IDOK), kEscape = {Step::escape},
           kCloseBox = {Step::closeBox};

class SetMpkDir : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        hl::Reset();
    }

    // Runs the dialog as the console's button does, taking the steps.
    INT_PTR Run(std::vector<Step> steps) {
        hl::ScriptDialog([steps](HWND dialog) {
            HWND list = GetDlgItem(dialog, CSetMPKDir::IDC_MPK_LIST);
            for (const Step& s : steps) {
                switch (s.kind) {
                    case Step::click:
                        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(s.value, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, s.value)));
                        break;
                    case Step::select: SendMessageA(list, LB_SETCURSEL, WPARAM(s.value), 0); break;
                    case Step::escape: PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0); break;
                    case Step::closeBox: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
                }
            }
        });
        CSetMPKDir dialog(nullptr);
        return dialog.DoModal();
    }

    // A folder that exists, as the browser hands it back: its CP949 path.
    std::string Folder(const std::string& cp949Relative) {
        fs::create_directories(m_dir / platform::Cp949ToUtf8(cp949Relative));
        return Cp949Dir() + "/" + cp949Relative;
    }

    std::vector<hl::ModalRecord> Boxes() const {
        std::vector<hl::ModalRecord> out;
        for (const auto& m : hl::Modals())
            if (m.kind == "messagebox") out.push_back(m);
        return out;
    }
    int Browsers() const {
        int n = 0;
        for (const auto& m : hl::Modals()) n += m.kind == "folder";
        return n;
    }

    static std::string Lines(const std::vector<std::string>& entries) {
        std::string s;
        for (const auto& e : entries) s += e + "\r\n";
        return s;
    }
};

TEST_F(SetMpkDir, TemplateHasTheControlsAtTheirPlaces) {
    CSetMPKDir::RegisterTemplate();
    const platform::DialogTemplate* t = platform::FindDialogTemplate(CSetMPKDir::IDD);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "MPK화일 디렉토리 설정");
    EXPECT_EQ(t->fontFace, "굴림");
    EXPECT_EQ(t->pointSize, 10);
    EXPECT_EQ((std::array<int, 4>{t->x, t->y, t->cx, t->cy}), (std::array<int, 4>{0, 0, 382, 162}));
    EXPECT_EQ(t->style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    struct Want {
        int id;
        const char* text;
        std::array<int, 4> box;  // x, y, cx, cy
    } want[] = {
        {IDOK, "닫기", {320, 17, 50, 12}},
        {1041, "", {7, 14, 306, 126}},
        {1042, "추가", {320, 45, 50, 12}},
        {1043, "삭제", {320, 59, 50, 12}},
        {1045, "처음상태로", {320, 74, 50, 12}},
        {-1, "MPK화일 디렉토리", {7, 6, 66, 8}},
        {-1, "MP3,GAS화일을 로드할 디렉토리 설정", {14, 146, 133, 8}},
    };
    ASSERT_EQ(t->items.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const auto& item = t->items[i];
        EXPECT_EQ(item.id, want[i].id);
        EXPECT_EQ(item.text, want[i].text);
        EXPECT_EQ((std::array<int, 4>{item.x, item.y, item.cx, item.cy}), want[i].box);
    }
    const DWORD list = t->items[1].style;
    EXPECT_EQ(list & LBS_SORT, 0u);
    EXPECT_EQ(list & (LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER),
              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER);
    EXPECT_EQ(t->items[0].style & BS_DEFPUSHBUTTON, DWORD(BS_DEFPUSHBUTTON));
}

TEST_F(SetMpkDir, AddAtTwentyShowsTheLimitAndOpensNoBrowser) {
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(Folder("d" + std::to_string(i)) + "\\");
    WriteBytes("mpklist.txt", Lines(twenty));
    hl::ScriptFolderDialog(true, Folder("extra"));
    EXPECT_EQ(Run({kAdd, kClose}), IDOK);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "최대 20개를 설정 할수 있습니다.");
    EXPECT_EQ(Boxes()[0].type, UINT(MB_OK));
    EXPECT_EQ(Browsers(), 0);
    EXPECT_EQ(ReadBytes("mpklist.txt"), Lines(twenty));
}

TEST_F(SetMpkDir, AddRefusesTheSameFolderInOtherCaseOnly) {
    const std::string old = Folder("Songs/Old") + "\\";
    struct Case {
        std::string chosen;  // what the browser hands back
        bool added;
        std::string stored;
    } cases[] = {
        {Folder("songs/old"), false, ""},
        {Folder("SONGS/OLD") + "\\", false, ""},
        {Folder("Songs"), true, Folder("Songs") + "\\"},
        {Folder("Songs/Old/New"), true, Folder("Songs/Old/New") + "\\"},
        // Already ending with a backslash (a drive root on the desktop): unchanged.
        {Folder("노래") + "\\", true, Folder("노래") + "\\"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].chosen);
        hl::Reset();
        WriteBytes("mpklist.txt", Lines({old}));
        hl::ScriptFolderDialog(true, cases[i].chosen);
        EXPECT_EQ(Run({kAdd, kClose}), IDOK);
        EXPECT_EQ(Browsers(), 1);
        if (cases[i].added) {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({old, cases[i].stored}));
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, "이미 디렉토리가 있습니다.");
            EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({old}));
        }
    }
}

TEST_F(SetMpkDir, TwoKoreanNamesThatDifferOnlyInATrailByteLetterAreNotDuplicates) {
    // 0x81 0x41 and 0x81 0x61 are two different syllables; folding the
    // trail byte as a letter would make them one.
    const std::string a = Folder("\x81\x41") + "\\";
    WriteBytes("mpklist.txt", Lines({a}));
    hl::ScriptFolderDialog(true, Folder("\x81\x61"));
    EXPECT_EQ(Run({kAdd, kClose}), IDOK);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({a, Folder("\x81\x61") + "\\"}));
}

TEST_F(SetMpkDir, FolderNamesCp949CannotSpellAreRefusedNotStoredGarbled) {
    // What the desktop's browser hands back for a folder whose native name
    // holds a character outside code page 949: '?' in its place.
    const fs::path native = m_dir / (platform::Cp949ToUtf8("노래") + "\xF0\x9F\x8E\xB5");
    fs::create_directories(native);
    const std::string garbled = platform::Utf8ToCp949(native.string());
    ASSERT_NE(garbled.find('?'), std::string::npos);
    const std::string cases[] = {
        garbled,
        Cp949Dir() + "/\xC7",       // a lead byte with no trail byte
        Cp949Dir() + "/\xFF\xFF",   // bytes that are no CP949 at all
    };
    const std::string before = Lines({".\\mpk\\"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        WriteBytes("mpklist.txt", before);
        hl::ScriptFolderDialog(true, cases[i]);
        EXPECT_EQ(Run({kAdd, kClose}), IDOK);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_NE(Boxes()[0].text.find("쓸 수 없는 글자"), std::string::npos) << Boxes()[0].text;
        EXPECT_EQ(ReadBytes("mpklist.txt"), before);
    }
}

TEST_F(SetMpkDir, EntriesLongerThan254BytesAreRefusedWhole) {
    // Parent folders so that the chosen folder's CP949 path is `length`
    // bytes; the stored entry gets one more for the backslash.
    auto FolderOfLength = [&](size_t length) {
        std::string rel;
        const size_t base = Cp949Dir().size() + 1;
        while (base + rel.size() + 101 < length) rel += std::string(100, 'a') + "/";
        rel += std::string(length - base - rel.size(), 'b');
        std::string path = Folder(rel);
        EXPECT_EQ(path.size(), length);
        return path;
    };
    struct Case {
        size_t length;
        bool added;
    } cases[] = {{253, true}, {254, false}, {258, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].length);
        hl::Reset();
        WriteBytes("mpklist.txt", "");
        const std::string path = FolderOfLength(cases[i].length);
        hl::ScriptFolderDialog(true, path);
        EXPECT_EQ(Run({kAdd, kClose}), IDOK);
        if (cases[i].added) {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({path + "\\"}));
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_NE(Boxes()[0].text.find("254"), std::string::npos);
            EXPECT_EQ(ReadBytes("mpklist.txt"), "");
        }
    }
}

TEST_F(SetMpkDir, CancelledBrowserAddsNothing) {
    WriteBytes("mpklist.txt", Lines({"a\\"}));
    hl::ScriptFolderDialog(false, "");
    EXPECT_EQ(Run({kAdd, kClose}), IDOK);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({"a\\"}));
}

TEST_F(SetMpkDir, DeleteAsksAndRemovesOnlyOnYes) {
    const std::vector<std::string> three = {"a\\", "b\\", "c\\"};
    struct Case {
        std::vector<Step> steps;
        std::vector<int> answers;  // scripted replies to the question
        std::vector<std::string> left;
        size_t questions;
    } cases[] = {
        {{Select(1), kDelete, kClose}, {IDYES}, {"a\\", "c\\"}, 1},
        {{Select(1), kDelete, kClose}, {IDNO}, three, 1},
        {{kDelete, kClose}, {}, three, 0},  // nothing selected: no question
        // The selection does not move on: a second delete asks nothing.
        {{Select(0), kDelete, kDelete, kClose}, {IDYES}, {"b\\", "c\\"}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        WriteBytes("mpklist.txt", Lines(three));
        for (int a : cases[i].answers) hl::ScriptMessageBox(a);
        EXPECT_EQ(Run(cases[i].steps), IDOK);
        ASSERT_EQ(Boxes().size(), cases[i].questions);
        for (const auto& b : Boxes()) {
            EXPECT_EQ(b.text, "정말로 삭제 하시겠습니까?");
            EXPECT_EQ(b.caption, "삭제 여부");
            EXPECT_EQ(b.type, UINT(MB_YESNO));
        }
        EXPECT_EQ(ReadBytes("mpklist.txt"), Lines(cases[i].left));
    }
}

TEST_F(SetMpkDir, ResetThenEscapeOrCloseBoxKeepsTheFileAndTheTable) {
    const std::string before = Lines({"x\\", "y\\"}) + "tail without CR LF";
    struct Case {
        const char* name;
        Step end;
        INT_PTR result;  // what the dialog ends with
        std::string after;
    } cases[] = {
        {"Escape", kEscape, IDCANCEL, before},
        {"close box", kCloseBox, IDCANCEL, before},
        {"닫기", kClose, IDOK, ".\\mpk\\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::Reset();
        WriteBytes("mpklist.txt", before);
        CMpkDirs table;
        hl::ScriptDialog([&](HWND dialog) {
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CSetMPKDir::IDC_MPK_RESET, BN_CLICKED), 0);
            HWND list = GetDlgItem(dialog, CSetMPKDir::IDC_MPK_LIST);
            if (c.end.kind == Step::escape) PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
            else if (c.end.kind == Step::closeBox) PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            else SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        EditMpkDirs(table);
        EXPECT_EQ(ReadBytes("mpklist.txt"), c.after);
        CMpkDirs fromFile;
        fromFile.LoadMpkDirs();
        ASSERT_EQ(table.m_mpkDirCount, fromFile.m_mpkDirCount);
        for (int i = 0; i < table.m_mpkDirCount; ++i) EXPECT_STREQ(table.m_mpkDirs[i], fromFile.m_mpkDirs[i]);
        EXPECT_EQ(hl::Modals().back().kind, "dialog");
    }
    // The dialog's own result, for each way out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hl::Reset();
        WriteBytes("mpklist.txt", before);
        EXPECT_EQ(Run({kReset, c.end}), c.result);
    }
}

TEST_F(SetMpkDir, CloseWritesTheListAndTheConsoleTableIsReadAgain) {
    const std::string kept = Folder("old") + "\\";
    WriteBytes("mpklist.txt", Lines({kept}) + "\r\n");  // an empty line goes
    CMpkDirs table;
    for (int i = 0; i < MAX_MPK_DIRS; ++i) table.m_mpkDirs[i] = "stale\\";
    table.m_mpkDirCount = MAX_MPK_DIRS;
    const std::string added = Folder("새 노래");
    hl::ScriptFolderDialog(true, added);
    hl::ScriptDialog([](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CSetMPKDir::IDC_MPK_ADD, BN_CLICKED), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EditMpkDirs(table);
    EXPECT_EQ(ReadBytes("mpklist.txt"), Lines({kept, added + "\\"}));
    ASSERT_EQ(table.m_mpkDirCount, 2);
    EXPECT_EQ(table.m_mpkDirs[0].str(), kept);
    EXPECT_EQ(table.m_mpkDirs[1].str(), added + "\\");
}

TEST_F(SetMpkDir, MissingListShowsTheDefaultEntry) {
    EXPECT_EQ(Run({kClose}), IDOK);
    EXPECT_EQ(ReadBytes("mpklist.txt"), ".\\mpk\\\r\n");
}

TEST_F(SetMpkDir, AListThatCannotBeWrittenIsReportedAndKeptAsItWas) {
    const std::string before = Lines({"a\\"});
    WriteBytes("mpklist.txt", before);
    {
        FileSizeLimit none(0);
        // The failed close keeps the dialog open; Escape then leaves.
        EXPECT_EQ(Run({kReset, kClose, kEscape}), IDCANCEL);
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("mpklist.txt"), std::string::npos);
    EXPECT_EQ(ReadBytes("mpklist.txt"), before);
    EXPECT_TRUE(PartFiles(m_dir).empty());
}

}  // namespace

// Installed, the list starts with the shipped songs and the user's own
// folder; "처음상태로" gives back both rather than dropping the user's songs.
TEST_F(SetMpkDir, ResetInTheInstalledLayoutKeepsTheUsersOwnFolder) {
    platform::UserFolders f;
    f.layout = platform::Layout::installed;
    f.data = (m_dir / "share").string();
    f.config = (m_dir / "config").string();
    f.songs = (m_dir / platform::Cp949ToUtf8("노래")).string();
    fs::create_directories(f.config);
    platform::UseFolders(f);
    WriteBytes(m_dir / "config/mpklist.txt", Lines({"x\\"}));
    EXPECT_EQ(Run({kReset, kClose}), IDOK);
    platform::UseFolders({});
    EXPECT_EQ(ReadBytes(m_dir / "config/mpklist.txt"), Lines({".\\mpk\\", Cp949Dir() + "/노래/"}));
}
