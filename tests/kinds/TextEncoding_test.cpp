// Guessing the encoding of unlabelled lyrics, and converting them.
#include <iconv.h>

#include "kinds/TextEncoding.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::TextEncoding;

namespace {

// UTF-8 text in another encoding, through iconv.
std::string Encode(const std::string& utf8, const char* to) {
    // Encode turns UTF-8 text into the named encoding through iconv. A name iconv does not know
    // fails the test.
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << to;
    // The output buffer is sized at four bytes for each input byte plus 16, so one iconv call has
    // room for the whole text.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    // A failed conversion is flagged, but whatever was written so far is still returned.
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), size_t(-1)) << to;
    iconv_close(cd);
    // oLeft is the unused space left in the buffer, so the result is trimmed to the bytes iconv
    // actually wrote.
    out.resize(out.size() - oLeft);
    return out;
}

}  // namespace

TEST(TextEncoding, GuessesPerText) {
    const std::string korean = U(u8"아리랑 아리랑 아라리요 아리랑 고개로 넘어간다 나를 버리고 가시는 님은");
    const std::string japanese = U(u8"さくら さくら やよいの空は 見わたすかぎり かすみか雲か");
    const std::string latin = U(u8"Crème brûlée, naïve café für Müller à Noël");
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    } cases[] = {
        {"ascii", "Twinkle, twinkle little star", TextEncoding::ascii},
        {"utf8 Korean", korean, TextEncoding::utf8},
        {"utf8 Japanese", japanese, TextEncoding::utf8},
        // Also well-formed Shift-JIS, byte for byte.
        {"utf8 kana that read as Shift-JIS", U(u8"どれみふぁそらしど"), TextEncoding::utf8},
        {"utf8 with a byte order mark", "\xEF\xBB\xBF" + latin, TextEncoding::utf8},
        {"cp949", Encode(korean, "CP949"), TextEncoding::cp949},
        {"cp949 extension syllables", Encode(U(u8"똠방각하 햏햏 쓩 아리랑 노래방 사랑해요"), "CP949"), TextEncoding::cp949},
        {"euc-kr", Encode(korean, "EUC-KR"), TextEncoding::cp949},
        {"shift-jis", Encode(japanese, "SHIFT_JIS"), TextEncoding::shiftJis},
        {"shift-jis kana only", Encode(U(u8"どれみふぁそらしど"), "SHIFT_JIS"), TextEncoding::shiftJis},
        {"shift-jis katakana", Encode(U(u8"カラオケ ボックス テスト"), "SHIFT_JIS"), TextEncoding::shiftJis},
        {"cp1252", Encode(latin, "CP1252"), TextEncoding::cp1252},
        {"cp1252 quotes", Encode(U(u8"“Don’t stop” – 1€"), "CP1252"), TextEncoding::cp1252},
        {"cp949 with one broken byte", Encode(korean, "CP949") + "\xFF" + Encode(korean + korean, "CP949"), TextEncoding::cp949},
    };
    // The cases expect EUC-KR input to be reported as cp949. Kana that are also valid Shift-JIS
    // stay utf8. A single stray 0xFF among CP949 text still gives cp949.
    for (const Case& c : cases) EXPECT_EQ(kinds::DetectTextEncoding(c.bytes), c.expected) << c.name;
}

TEST(TextEncoding, ConvertsToUtf8AndMarksWhatItCannot) {
    const std::string korean = U(u8"노래방 사랑");
    EXPECT_EQ(kinds::TextToUtf8(Encode(korean, "CP949"), TextEncoding::cp949), korean);
    EXPECT_EQ(kinds::TextToUtf8(Encode(U(u8"さくら①"), "CP932"), TextEncoding::shiftJis), U(u8"さくら①"));
    const std::string euro = U(u8"café €");  // outside the macro: its text is no CP949
    // Under cp1252, 0xE9 and 0x80 come out as é and €, which matches the expected string.
    EXPECT_EQ(kinds::TextToUtf8("caf\xE9 \x80", TextEncoding::cp1252), euro);
    EXPECT_EQ(kinds::TextToUtf8("\xEF\xBB\xBF" "abc", TextEncoding::utf8), "abc");
    const std::string bad = U(u8"\uFFFD");
    // A lead byte at the end, a byte the code page lacks, broken UTF-8.
    EXPECT_EQ(kinds::TextToUtf8(Encode(U(u8"노래"), "CP949") + "\xB3", TextEncoding::cp949), U(u8"노래") + bad);
    // 0x81 has no character in CP1252, so it becomes one U+FFFD and the letters around it are
    // kept.
    EXPECT_EQ(kinds::TextToUtf8("a\x81z", TextEncoding::cp1252), "a" + bad + "z");
    // 0xC3 followed by '(' gives one U+FFFD and keeps the '('. The cut-off E2 82 at the end gives
    // one U+FFFD for each of its two bytes.
    EXPECT_EQ(kinds::TextToUtf8("a\xC3(b\xE2\x82", TextEncoding::utf8), "a" + bad + "(b" + bad + bad);
}
