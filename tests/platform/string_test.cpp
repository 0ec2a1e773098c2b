#include "platform/String.h"

#include <gtest/gtest.h>

TEST(CString, SlicesClamp) {
    CString s("ZZ_0123.mp3");
    EXPECT_STREQ(s.Left(3), "ZZ_");
    EXPECT_STREQ(s.Right(3), "mp3");
    EXPECT_STREQ(s.Mid(3, 4), "0123");
    EXPECT_STREQ(s.Mid(7), ".mp3");
    EXPECT_STREQ(s.Left(99), "ZZ_0123.mp3");
    EXPECT_STREQ(s.Right(99), "ZZ_0123.mp3");
    EXPECT_STREQ(s.Mid(99), "");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_EQ(s.GetLength(), 11);
}

TEST(CString, FormatAndCompare) {
    CString s;
    s.Format("%sZZ_%d%d%d%d.mpk", "songs\\", 0, 1, 10, 3);
    EXPECT_STREQ(s, "songs\\ZZ_01103.mpk");
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_TRUE(CString("x") + "y" == "xy");
}

TEST(CString, UpperCaseLeavesTwoByteCharactersAlone) {
    // "걭" is 0x8A 0x5C and "갂" is 0x81 0x41: the trail byte 0x41 looks like 'A'
    // and a trail byte 0x61..0x7A like a lower-case letter; both must survive.
    CString s("a\x81\x61" "b");
    s.MakeUpper();
    EXPECT_STREQ(s, "A\x81\x61" "B");
}

TEST(CString, CompareNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(CString("C:\\Songs\\").CompareNoCase("c:\\songs\\"), 0);
    // 0x81 0x41 and 0x81 0x61 are two different syllables.
    EXPECT_NE(CString("\x81\x41").CompareNoCase("\x81\x61"), 0);
    EXPECT_EQ(CString("\x81\x41" "A").CompareNoCase("\x81\x41" "a"), 0);
}

TEST(CString, Buffer) {
    CString s;
    char* p = s.GetBuffer(16);
    std::snprintf(p, 16, "%d", 1234);
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "1234");
    EXPECT_EQ(s.GetLength(), 4);
}
