// Standard dialogs through the headless script, and starting programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/afxdlgs.h"
#include "platform/headless/headless.h"
#include "platform/shlobj.h"

namespace hl = platform::headless;

namespace {

TEST(FileDialog, RequestCarriesFiltersFlagsAndFolderAndTimersRunMeanwhile) {
    hl::Reset();
    // The window procedure is a lambda without captures so that it can convert to a plain function
    // pointer; the counter must therefore be static.
    static int ticks = 0;
    ticks = 0;
    WNDCLASSA wc{};
    wc.lpszClassName = "TickCounter";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) ++ticks;
        return DefWindowProcA(h, m, w, l);
    };
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "TickCounter", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetTimer(hwnd, 1, 100, nullptr);
    // Moves the headless clock one timer period ahead, so one WM_TIMER is due when DoModal starts
    // running the message queue.
    hl::Advance(100);
    hl::ScriptFileDialog(true, "C:\\songs\\0001");
    // Filters are pairs of text and patterns separated by "|" and ended by "||", which gives two
    // filters here; the first pattern list splits on ";" into five patterns.
    CFileDialog dlg(TRUE, "mpk", nullptr, 0x8100C,
                    "MPK or MPEG Audio Files {*.mpk;*.mpg;*.mp1;*.mp2;*.mp3}|*.mpk;*.mpg;*.mp1;*.mp2;*.mp3|All Files {*.*}|*.*||");
    dlg.m_ofn.lpstrInitialDir = ".\\mpk\\";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(ticks, 1);  // the queue was served while the dialog was up
    EXPECT_STREQ(dlg.GetPathName(), "C:\\songs\\0001.mpk");  // default extension
    EXPECT_STREQ(dlg.GetFileExt(), "mpk");
    ASSERT_EQ(hl::FileRequests().size(), 1u);
    const auto& r = hl::FileRequests()[0];
    EXPECT_TRUE(r.open);
    EXPECT_TRUE(r.mustExist);
    EXPECT_FALSE(r.overwritePrompt);
    EXPECT_EQ(r.initialDir, ".\\mpk\\");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].patterns.size(), 5u);
    EXPECT_EQ(r.filters[0].patterns[4], "*.mp3");
    EXPECT_EQ(r.filters[1].text, "All Files {*.*}");
    // A cancelled script still records a request, which becomes the second entry.
    hl::ScriptFileDialog(false);
    CFileDialog save(FALSE, "mpk", "0001.mpk", OFN_OVERWRITEPROMPT, "MPK|*.mpk||");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_TRUE(hl::FileRequests()[1].overwritePrompt);
    EXPECT_EQ(hl::FileRequests()[1].initialName, "0001.mpk");
}

// The default extension completes a typed name; it must not turn an
// existing file without one into a name that is not there.
TEST(FileDialog, DefaultExtensionJoinsOnlyNamesWithoutAnExistingFile) {
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
    char dir[] = "/tmp/sobrel-fdXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string existing = std::string(dir) + "/0001";
    std::FILE* f = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // An open dialog keeps a chosen name that exists or already has an extension, and adds mpk to
    // a name that does not exist. A save dialog always adds it.
    struct Case {
        BOOL open;
        std::string chosen;
        std::string want;
    } cases[] = {
        {TRUE, existing, existing},
        {TRUE, std::string(dir) + "/0002", std::string(dir) + "/0002.mpk"},
        {FALSE, existing, existing + ".mpk"},  // a save names a new file
        {TRUE, std::string(dir) + "/0003.mp3", std::string(dir) + "/0003.mp3"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        hl::Reset();
        hl::ScriptFileDialog(true, cases[i].chosen);
        CFileDialog dlg(cases[i].open, "mpk", nullptr, OFN_HIDEREADONLY, "MPK|*.mpk||");
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(std::string(dlg.GetPathName()), cases[i].want);
    }
    std::remove(existing.c_str());
    rmdir(dir);
}

struct Browser {
    std::string initial;
    std::string selected;
    // The test's object arrives through the data parameter. On start the callback sets the
    // selection and the status text to the initial folder. On each selection change it records the
    // path and shows it as the status text.
    static int Callback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
        auto* self = reinterpret_cast<Browser*>(data);
        char path[MAX_PATH];
        if (message == BFFM_INITIALIZED) {
            SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(self->initial.c_str()));
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(self->initial.c_str()));
        } else if (message == BFFM_SELCHANGED && SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
            self->selected = path;
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
        }
        return 0;
    }
};

TEST(FolderBrowser, CallbacksSetSelectionAndStatusAndThePathComesBack) {
    hl::Reset();
    Browser b{"C:\\start\\", {}};
    char display[MAX_PATH];
    BROWSEINFOA bi{nullptr, nullptr, display, "Current Selection", BIF_STATUSTEXT, Browser::Callback,
                   reinterpret_cast<LPARAM>(&b), 0};
    // Scripts the folder that is finally chosen and the folders the user steps through first. The
    // status texts are therefore the initial folder followed by each step, and display receives
    // only the last path component.
    hl::ScriptFolderDialog(true, "D:\\노래\\새 폴더", {"D:\\노래", "D:\\노래\\새 폴더"});
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    ASSERT_NE(item, nullptr);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, "D:\\노래\\새 폴더");
    EXPECT_STREQ(display, "새 폴더");
    EXPECT_EQ(b.selected, "D:\\노래\\새 폴더");
    EXPECT_EQ(hl::FolderSelections(), std::vector<std::string>{"C:\\start\\"});
    EXPECT_EQ(hl::FolderStatusTexts(), (std::vector<std::string>{"C:\\start\\", "D:\\노래", "D:\\노래\\새 폴더"}));
    LPMALLOC shell = nullptr;
    ASSERT_EQ(SHGetMalloc(&shell), S_OK);
    // The returned item list is freed with the shell allocator.
    shell->Free(item);
    shell->Release();
    hl::ScriptFolderDialog(false, "");
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
}

// A backslash is literal unless it comes before a quote. Two backslashes before a quote give one
// backslash, and the quote still opens or closes a quoted part; one backslash before a quote gives
// a literal quote. "" gives an empty argument, and an empty line gives no arguments.
TEST(CommandLine, SplitsByTheDesktopRules) {
    struct Case {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"notepad.exe mp3연주기사용법.txt", {"notepad.exe", "mp3연주기사용법.txt"}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p C:\\dir\\", {"p", "C:\\dir\\"}},
        {"p \"\" x", {"p", "", "x"}},
        {"", {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platform::SplitCommandLine(cases[i].line), cases[i].want);
    }
}

TEST(StartProgram, ReportsMissingProgramsFilesAndDirectories) {
    struct Case {
        const char* line;
        const char* directory;
        BOOL ok;
        DWORD error;
    } cases[] = {
        {"no-such-program-sobrel arg", nullptr, FALSE, 2},
        {"true", "/no/such/directory", FALSE, 267},
        {"notepad.exe no-such-file-sobrel.txt", nullptr, FALSE, 2},
        {"true \"a b\"", nullptr, TRUE, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        char line[200];
        // CreateProcessA may write into its command line, so each case gets a writable copy.
        std::snprintf(line, sizeof line, "%s", cases[i].line);
        STARTUPINFOA si{};
        si.cb = 68;
        PROCESS_INFORMATION pi{};
        // Clearing the last error first means the value checked below can only come from this
        // call.
        SetLastError(0);
        BOOL ok = CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                 cases[i].directory, &si, &pi);
        EXPECT_EQ(ok, cases[i].ok);
        if (!ok) {
            EXPECT_EQ(GetLastError(), cases[i].error);
        } else {
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
}

}  // namespace
