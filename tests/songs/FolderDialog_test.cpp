// The folder browser wrapper: what it tells the browser while it is open and
// what it hands back.
#include "songs/FolderDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace hl = platform::headless;

namespace {

TEST(FolderDialog, SelectsTheInitialFolderAndTheStatusLineFollowsTheSelection) {
    hl::Reset();
    const std::string initial = "D:\\노래방\\가요\\발라드\\1990년대\\테이프";  // 37 bytes
    const std::string walk1 = "D:\\노래방";
    const std::string walk2 = "D:\\노래방\\가요\\발라드\\1990년대\\새 폴더";
    hl::ScriptFolderDialog(true, walk2, {walk1, walk2});
    CFolderDialog dialog(initial.c_str());
    EXPECT_STREQ(dialog.m_bi.lpszTitle, "Current Selection");
    EXPECT_EQ(dialog.m_bi.ulFlags & BIF_STATUSTEXT, UINT(BIF_STATUSTEXT));
    EXPECT_EQ(dialog.m_bi.hwndOwner, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_NE(dialog.m_hBrowseWnd, nullptr);
    EXPECT_EQ(hl::FolderSelections(), std::vector<std::string>{initial});
    const std::vector<std::string> status = {
        CFolderDialog::ShortenPath(initial.c_str()).str(),
        walk1,
        CFolderDialog::ShortenPath(walk2.c_str()).str(),
    };
    EXPECT_EQ(hl::FolderStatusTexts(), status);
    EXPECT_EQ(status[0], "D:\\노래방\\가요\\발라드\\1990년대\\테이...");
    EXPECT_EQ(dialog.GetPathName().str(), walk2);
    EXPECT_STREQ(dialog.m_szDisplayName, "새 폴더");
}

// Cancelled, or a folder the shell has no file-system path for: both are
// a cancel.
TEST(FolderDialog, CancelledBrowserReturnsCancelAndStatusShowsTheEmptyStart) {
    const bool chosen[] = {false, true};
    for (bool ok : chosen) {
        SCOPED_TRACE(ok);
        hl::Reset();
        hl::ScriptFolderDialog(ok, "");
        CFolderDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.GetPathName().str(), "");
        EXPECT_EQ(hl::FolderStatusTexts(), std::vector<std::string>{""});
    }
}

TEST(FolderDialog, ShortenPathCountsBytesAndNeverHalvesACharacter) {
    const std::string k16 = "가나다라마바사아자차카타파하거너";  // 16 two-byte characters
    struct Case {
        std::string path, want;
    } cases[] = {
        {"", ""},
        {std::string(35, 'a'), std::string(35, 'a')},
        {std::string(36, 'a'), std::string(35, 'a') + "..."},
        {std::string(100, 'a'), std::string(35, 'a') + "..."},
        {"abc" + k16, "abc" + k16},                             // 35 bytes: as it is
        {"a" + k16 + "더", "a" + k16 + "더"},                   // 35 bytes ending in a whole character
        {"ab" + k16 + "더", "ab" + k16 + "..."},                // byte 35 would halve 더
        {"a" + k16 + "더러", "a" + k16 + "더..."},              // the cut falls between characters
        {"C:\\" + k16 + "\\x", "C:\\" + k16 + "..."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const CString got = CFolderDialog::ShortenPath(cases[i].path.c_str());
        EXPECT_EQ(got.str(), cases[i].want);
        EXPECT_LE(got.GetLength(), 38);
    }
}

}  // namespace
