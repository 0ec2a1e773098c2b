// The song finder on the headless console: reserving from it with Enter and
// Shift+Enter. What its filters keep is tested with the song library.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console_driver.h"
#include "console/SobrelMP3.h"
#include "console/SobrelMP3Dlg.h"
#include "console/SongFinderDlg.h"
#include "console/resource.h"
#include "platform/headless/headless.h"
#include "songs/SongFinder.h"

namespace fs = std::filesystem;
namespace hl = platform::headless;

namespace {

// One application object serves every test in this file; each fixture hands it to its
// ConsoleDriver in the constructor below.
CKaraokeApp gApp;

// A GAS 1.1 file whose header names the title and the singer.
std::string Gas(const std::string& title, const std::string& singer) {
    // Ten lines, so n below is 10. The title sits at index 2, the singer at index 5 and the lyric
    // last, with the others left empty.
    const std::vector<std::string> lines = {"#0001", "", title, "", "", singer, "", "", "", "라라라"};
    // The explicit length keeps the terminating NUL, giving 8 bytes; built from the literal alone
    // the string would stop at the NUL and hold 7.
    std::string out("GAS 1.1\0", 8);
    const int32_t offset = 0, n = int32_t(lines.size());
    const double scale = 1.0;
    const uint32_t timing[] = {1000u | 0x80000000u, 1200, 1400, 1600};
    // Four 32-bit words, so 16 bytes.
    const uint32_t bytes = sizeof timing;
    // The fields go in host byte order: offset (4), scale (8), line count (4) and timing size (4).
    // That is 20 bytes after the 8-byte magic, so the lines start at byte 28.
    out.append(reinterpret_cast<const char*>(&offset), 4);
    out.append(reinterpret_cast<const char*>(&scale), 8);
    out.append(reinterpret_cast<const char*>(&n), 4);
    out.append(reinterpret_cast<const char*>(&bytes), 4);
    // Each line is written with its NUL, so every empty line becomes a single zero byte.
    for (const std::string& l : lines) out.append(l.c_str(), l.size() + 1);
    out.append(reinterpret_cast<const char*>(timing), bytes);
    return out;
}

// Each test gets a fresh folder of four songs and a console opened on it, both undone in TearDown.
class FinderTest : public ::testing::Test, public ConsoleDriver {
protected:
    FinderTest() : ConsoleDriver(gApp) {}
    fs::path root;

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The process id keeps parallel test processes apart. remove_all clears what an earlier
        // run with the same id left behind.
        root = fs::temp_directory_path() / ("finder_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path runtime = SOBREL_RUNTIME_DIR;
        fs::create_directories(root / "songs");
        fs::create_directories(root / "temp");
        // Links rather than copies make the runtime's data and video folders reachable under root.
        fs::create_directory_symlink(runtime / "data", root / "data");
        fs::create_directory_symlink(runtime / "video", root / "video");
        const fs::path tone = fs::path(SOBREL_TEST_DATA) / "audio" / "tone440_mono_1s.mp3";
        const struct {
            const char* number;
            const char* title;
        } songs[] = {{"0042", "아리랑"}, {"0005", "Yesterday"}, {"0007", "옛사랑"}, {"0300", "꽃밭에서"}};
        // Every song is the same one-second tone with its own GAS header, so only the number and
        // the title tell the four apart.
        for (const auto& s : songs) {
            fs::copy_file(tone, root / "songs" / (std::string("ZZ_") + s.number + ".mp3"));
            std::ofstream(root / "songs" / (std::string("ZZ_") + s.number + ".gas"), std::ios::binary)
                << Gas(s.title, "가수");
        }
        // The list names the songs folder in the console's own form: a trailing backslash and a
        // CRLF line end.
        std::ofstream(root / "mpklist.txt", std::ios::binary) << "songs\\\r\n";
        // The folder named in mpklist.txt is relative, so root must be the current directory
        // before the console opens.
        fs::current_path(root);
        OpenConsole();
        // An ASSERT in SetUp keeps the test body from running on a console that did not start.
        ASSERT_TRUE(dlg->IsStarted());
    }
    void TearDown() override {
        CloseConsole();
        // The test steps out of root before deleting it.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(root);
    }
    // Queue reads elements 1 to 4 of each entry as digit values and skips element 0. For example,
    // digits 0, 3, 0, 0 give "0300".
    std::vector<std::string> Queue() const {
        std::vector<std::string> q;
        for (int i = 0; i < dlg->m_queue.Count(); ++i) {
            std::string s;
            for (int k = 1; k <= 4; ++k) s += char('0' + dlg->m_queue[i][k]);
            q.push_back(s);
        }
        return q;
    }
};

// The message is sent, not posted, so the click is handled before ClickIn returns. lParam carries
// the control's handle, as a real button click does.
void ClickIn(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The 256-byte buffer must hold the longest row with its NUL.
std::vector<std::string> Rows(HWND dialog) {
    HWND list = GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST);
    std::vector<std::string> rows;
    char text[256];
    for (int i = 0; i < int(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
        SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        rows.push_back(text);
    }
    return rows;
}

// The snapshots are taken at once through SendMessage. The posted keys wait in the queue and are
// handled in order once the finder runs its own loop.
TEST_F(FinderTest, EnterReservesShiftEnterReservesFirst) {
    std::vector<std::string> all, underIeung;
    // The script is registered before F3 opens the finder, and it receives the finder's handle.
    hl::ScriptDialog([&](HWND dialog) {
        all = Rows(dialog);
        ClickIn(dialog, CSongFinderDlg::IDC_FINDER_CONSONANT + 7);  // ㅇ
        underIeung = Rows(dialog);
        HWND list = GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST);
        // The second row under ㅇ (아리랑), reserved with Enter.
        PostMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
        // Typed digits narrow everything to 0300 (꽃밭에서), Shift+Enter puts it first.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CSongFinderDlg::IDC_FINDER_ALL, BN_CLICKED), 0);
        for (char c : std::string("0300")) PostMessageA(list, WM_CHAR, WPARAM(c), 0);
        // Shift is held by a key-down before Enter and released by a key-up after it.
        PostMessageA(list, WM_KEYDOWN, VK_SHIFT, 0);
        PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(list, WM_KEYUP, VK_SHIFT, 0);
        // A double click reserves as Enter does.
        for (int i = 0; i < 4; ++i) PostMessageA(list, WM_KEYDOWN, VK_BACK, 0);
        for (char c : std::string("yES")) PostMessageA(list, WM_CHAR, WPARAM(c), 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CSongFinderDlg::IDC_FINDER_LIST, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(list));
        // Escape closes the finder once the double click has been handled.
        PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    hl::Key(VK_F1 + 2);  // F3
    Drain();
    // The rows are in number order, each "number, two spaces, title - singer".
    EXPECT_EQ(all, (std::vector<std::string>{"0005  Yesterday - 가수", "0007  옛사랑 - 가수", "0042  아리랑 - 가수",
                                             "0300  꽃밭에서 - 가수"}));
    EXPECT_EQ(underIeung, (std::vector<std::string>{"0007  옛사랑 - 가수", "0042  아리랑 - 가수"}));
    // 0300 was reserved after 0042, yet Shift+Enter put it first; the double click added 0005 at
    // the end.
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0300", "0042", "0005"}));
}

// Steps run one after another inside the finder's own loop, on timers of
// the test clock: each sees what the one before it left on the screen.
std::vector<std::function<void()>> gSteps;
// The steps live in globals because the timer callback captures nothing, which lets the lambda
// convert to a plain function pointer.
size_t gNextStep = 0;
void RunSteps(HWND dialog, std::vector<std::function<void()>> steps) {
    gSteps = std::move(steps);
    gNextStep = 0;
    // Timer 77 runs one step every 10 ms of the test clock. After the last step it keeps firing
    // but does nothing.
    SetTimer(dialog, 77, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (gNextStep < gSteps.size()) gSteps[gNextStep++]();
    });
}

std::string Typed(HWND dialog) {
    char text[64];
    GetWindowTextA(GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_TYPED), text, sizeof text);
    return text;
}

// The UTF-8 bytes of a u8 literal are reused as char, since std::string cannot be built from a
// char8_t pointer.
std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Hangul through the desktop's input method: the syllable being composed
// shows beside what is typed, and what settles narrows the list.
TEST_F(FinderTest, HangulTypedThroughTheInputMethodNarrowsTheList) {
    const std::vector<std::string> all = {"0005  Yesterday - 가수", "0007  옛사랑 - 가수", "0042  아리랑 - 가수",
                                          "0300  꽃밭에서 - 가수"};
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    hl::ScriptDialog([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST);
        // The handle is captured by value, and seen by reference so that every step's snapshot
        // lands in the test's vector.
        auto look = [&, dialog] { seen.push_back({Typed(dialog), Rows(dialog)}); };
        RunSteps(dialog, {
                             [] { hl::Composition(U(u8"ㅇ")); },
                             look,
                             [] { hl::Composition(U(u8"아")); },
                             look,
                             [] {
                                 hl::Text(U(u8"아"));
                                 hl::Composition(U(u8"ㄹ"));
                             },
                             look,
                             [] { hl::Composition(U(u8"리")); },
                             look,
                             [] { hl::Text(U(u8"리")); },
                             look,
                             [list] { PostMessageA(list, WM_KEYDOWN, VK_BACK, 0); },
                             look,
                             [list] { PostMessageA(list, WM_KEYDOWN, VK_BACK, 0); },
                             look,
                             [] { hl::Text(U(u8"사랑")); },
                             look,
                             [list] {
                                 PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
                                 PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
                             },
                         });
    });
    hl::Key(VK_F1 + 2);  // F3
    Drain();
    using Rows_ = std::vector<std::string>;
    // A syllable still being composed shows in the typed text but does not narrow the list; only
    // settled text does, which is why "ㅇ" and "아" alone leave all four rows.
    const std::vector<std::pair<std::string, Rows_>> expected = {
        {"ㅇ", all},
        {"아", all},
        {"아ㄹ", {"0042  아리랑 - 가수"}},
        {"아리", {"0042  아리랑 - 가수"}},
        {"아리", {"0042  아리랑 - 가수"}},
        {"아", {"0042  아리랑 - 가수"}},  // a syllable goes whole
        {"", all},
        {"사랑", {"0007  옛사랑 - 가수"}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0007"}));
}

// A double click on a row reserves its song; two clicks too far apart in
// time only choose it.
TEST_F(FinderTest, DoubleClickOnARowReservesItsSong) {
    hl::ScriptDialog([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST);
        RECT r;
        GetWindowRect(list, &r);
        // An offset of 6 pixels down the list's top edge lands on the first row, and 40 pixels in
        // lands on its text.
        const int x = r.left + 40, y = r.top + 6;  // the first row: 0005
        RunSteps(dialog, {
                             [=] {
                                 hl::MouseDown(x, y);
                                 hl::MouseUp(x, y);
                                 // Waiting longer than the double-click time makes the next press
                                 // a fresh single click. This pair only chooses the row.
                                 hl::Advance(GetDoubleClickTime() + 1);
                                 hl::MouseDown(x, y);
                                 hl::MouseUp(x, y);
                             },
                             [=] {
                                 // A further wait first keeps the click below from pairing with
                                 // the last click of the step before.
                                 hl::Advance(GetDoubleClickTime() + 1);
                                 hl::MouseDown(x, y);
                                 hl::MouseUp(x, y);
                                 hl::Advance(100);
                                 // These clicks are 100 ms and one pixel from the previous ones,
                                 // inside both limits of a double click, so this pair reserves
                                 // 0005.
                                 hl::MouseDown(x + 1, y + 1);
                                 hl::MouseUp(x + 1, y + 1);
                             },
                             [list] { PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0); },
                         });
    });
    hl::Key(VK_F1 + 2);  // F3
    Drain();
    // A single 0005 shows that the slow pair reserved nothing.
    EXPECT_EQ(Queue(), (std::vector<std::string>{"0005"}));
}

// A package that cannot play is listed as damaged, with what is wrong,
// before anyone reserves it.
TEST_F(FinderTest, DamagedPackagesAreListedWithTheReason) {
    // An empty package gives row 0008 its "file is empty" reason.
    std::ofstream(root / "songs" / "ZZ_0008.mpk", std::ios::binary);  // empty
    std::string bytes(Gas("잘린 노래", "가수"));
    // Bytes 0 and 1 of the 8-byte header take the GAS length, low byte first. A 300-byte GAS, for
    // example, gives 44 and 1.
    std::string package(8, '\0');
    package[0] = char(bytes.size());
    package[1] = char(bytes.size() >> 8);
    package[4] = char(0x10);  // 4096 bytes of music that never came
    std::ofstream(root / "songs" / "ZZ_0009.mpk", std::ios::binary) << package + bytes;
    std::vector<std::string> rows;
    hl::ScriptDialog([&](HWND dialog) {
        rows = Rows(dialog);
        PostMessageA(GetDlgItem(dialog, CSongFinderDlg::IDC_FINDER_LIST), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    hl::Key(VK_F1 + 2);  // F3
    Drain();
    // There are six rows: the four songs and the two packages. In number order, 0008 and 0009 come
    // third and fourth, after 0005 and 0007.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], "0008  ※ 망가진 화일: 화일이 비어 있습니다");
    EXPECT_EQ(rows[3], "0009  잘린 노래 - 가수  ※ 망가진 화일: 화일이 중간에 잘렸습니다");
}

}  // namespace
