#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

// The sources are UTF-8 and the program's literals CP949; "가" must arrive as
// the two bytes B0 A1.
TEST(Codepage, LiteralsAreCp949) {
    const char* ga = "가";
    ASSERT_EQ(std::strlen(ga), 2u);
    EXPECT_EQ(static_cast<unsigned char>(ga[0]), 0xB0);
    EXPECT_EQ(static_cast<unsigned char>(ga[1]), 0xA1);
}

TEST(Codepage, DecodeTable) {
    struct Case {
        const char* bytes;
        size_t len;
        char32_t code;
        int used;
    } cases[] = {
        {"A", 1, U'A', 1},
        {"\xB0\xA1", 2, U'가', 2},
        {"\xA1\xDA", 2, U'★', 2},
        {"\x81\x41", 2, U'갂', 2},   // extended (UHC) syllable outside KS X 1001
        {"\xB0", 1, 0xFFFD, 1},      // lead byte at the end: never read past it
        {"\xB0\x20", 2, 0xFFFD, 2},  // trail byte outside the code page
        {"\xFF\xA1", 2, 0xFFFD, 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto c = DecodeCp949(reinterpret_cast<const unsigned char*>(cases[i].bytes), cases[i].len);
        EXPECT_EQ(c.code, cases[i].code) << "case " << i;
        EXPECT_EQ(c.bytes, cases[i].used) << "case " << i;
    }
}

TEST(Codepage, RoundTrip) {
    std::string cp = "가사화일 없음 ★ abc";
    std::string utf8 = Cp949ToUtf8(cp);
    EXPECT_EQ(utf8, u8"가사화일 없음 ★ abc" == nullptr ? "" : reinterpret_cast<const char*>(u8"가사화일 없음 ★ abc"));
    EXPECT_EQ(Utf8ToCp949(utf8), cp);
}

TEST(Codepage, PathRule) {
    EXPECT_EQ(NativePath("data\\보드.bmp"), reinterpret_cast<const char*>(u8"data/보드.bmp"));
    EXPECT_EQ(NativePath(".\\video\\bmp/01.bmp"), "./video/bmp/01.bmp");
    EXPECT_EQ(NativePath("/tmp/x"), "/tmp/x");
    // 0x5C as the trail byte of a two-byte character (U+AC6D, "걭" is 0x8A 0x5C)
    // is part of the character, not a separator.
    std::string tricky = "a\x8A\x5C" "b";
    std::string native = NativePath(tricky.c_str());
    EXPECT_EQ(native.find('/'), std::string::npos);
}
