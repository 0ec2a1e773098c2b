// What the song finder and the web remote narrow the song book by: initial
// consonant and first letter of a title, typed digits and text, and typed
// initials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songs/SongFinder.h"

namespace {

songs::SongBookEntry Entry(const char* digits, const char* title, const char* artist = "") {
    songs::SongBookEntry e;
    e.number = std::stoi(digits);
    e.digits = digits;
    e.title = title;
    e.artist = artist;
    return e;
}

std::vector<std::string> Kept(const std::vector<songs::SongBookEntry>& book, const songs::SongFilter& f) {
    std::vector<std::string> out;
    for (int i : songs::FilterSongs(book, f)) out.push_back(book[size_t(i)].digits);
    return out;
}

TEST(SongFilter, ConsonantLetterAndTypedText) {
    const std::vector<songs::SongBookEntry> book = {
        Entry("0001", "가시나무", "조성모"), Entry("0002", "꽃밭에서", "조관우"), Entry("0003", "  아리랑"),
        Entry("0004", "옛사랑", "이문세"),   Entry("0005", "yesterday", "Beatles"), Entry("0006", "Yellow"),
        Entry("0107", "12월 32일", "별"),    Entry("1200", "떠나가는 배"),         Entry("0009", "ㅎㅎㅎ"),
        Entry("0010", "한계령", "양희은"),   Entry("0011", ""),
    };
    struct Case {
        const char* name;
        int consonant;
        char letter;
        const char* typed;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"nothing narrows", -1, 0, "", {"0001", "0002", "0003", "0004", "0005", "0006", "0107", "1200", "0009", "0010", "0011"}},
        {"ㄱ holds ㄲ", 0, 0, "", {"0001", "0002"}},
        {"ㄷ holds ㄸ", 2, 0, "", {"1200"}},
        {"ㅇ past leading blanks", 7, 0, "", {"0003", "0004"}},
        {"ㅎ: syllable and bare letter", 13, 0, "", {"0009", "0010"}},
        {"ㅋ: none", 10, 0, "", {}},
        {"Y ignores case", -1, 'Y', "", {"0005", "0006"}},
        {"typed digits: number prefix or in the title", -1, 0, "12", {"0107", "1200"}},
        {"typed digits: whole number", -1, 0, "0004", {"0004"}},
        {"typed letters in title or artist, case ignored", -1, 0, "bEaT", {"0005"}},
        {"consonant and typed together", 0, 0, "0002", {"0002"}},
        {"typed Hangul bytes match whole characters", -1, 0, "사랑", {"0004"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        songs::SongFilter f;
        f.consonant = c.consonant;
        f.letter = c.letter;
        f.typed = c.typed;
        EXPECT_EQ(Kept(book, f), c.kept);
    }
}

TEST(SongFilter, InitialConsonantOfEverySyllableStart) {
    // The nineteen initial consonants in syllable order, each with 아 (ㅏ).
    const char* const syllables[19] = {"가", "까", "나", "다", "따", "라", "마", "바", "빠", "사",
                                       "싸", "아", "자", "짜", "차", "카", "타", "파", "하"};
    const int expected[19] = {0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(songs::InitialConsonant(syllables[i]), expected[i]) << i;
    EXPECT_EQ(songs::InitialConsonant("힣"), 13);
    EXPECT_EQ(songs::InitialConsonant("ㄳ"), -1);
    EXPECT_EQ(songs::InitialConsonant("Abc"), -1);
    EXPECT_EQ(songs::InitialLetter("abc"), 'A');
    EXPECT_EQ(songs::InitialLetter("가"), 0);
}


TEST(SongFilter, TypedInitialsStandForSyllables) {
    const std::vector<songs::SongBookEntry> book = {
        Entry("0001", "아리랑", "민요"),        Entry("0002", "  떠나가는 배", "정태춘"),
        Entry("0003", "꽃밭에서", "조관우"),    Entry("0004", "옛사랑", "이문세"),
        Entry("0005", "사랑 Love", "ㅇㅇ"),     Entry("0006", "Yesterday", "Beatles"),
        Entry("0007", "어머나 어머나"),
    };
    const struct {
        const char* typed;
        std::vector<std::string> kept;
    } cases[] = {
        {"ㅇㄹㄹ", {"0001"}},
        {"ㄹㄹ", {"0001"}},                    // anywhere in the title, as typed text is
        {"ㄸㄴㄱㄴㅂ", {"0002"}},              // blanks of the title left out
        {"ㄷㄴ ㄱㄴ", {"0002"}},               // ㄸ under ㄷ, and the typed blank left out
        {"ㄲㅂ", {"0003"}},
        {"ㄱㅂ", {"0003"}},                    // ㄱ stands for 꽃 too
        {"ㅇㅁㅅ", {"0004"}},                  // the artist's initials
        {"ㅅㄹL", {"0005"}},                   // initials then a letter, case ignored
        {"ㅇㄹ랑", {"0001"}},                  // a whole syllable stands for itself
        {"ㅇㅇ", {"0005"}},                    // a bare letter in the artist is its own initial
        {"ㅋ", {}},
        {"ㅇㅁㄴㅇㅁㄴ", {"0007"}},
        {"ㅇㅁㄴㅇㅁㄴㅇ", {}},                // longer than the title
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        songs::SongFilter f;
        f.typed = c.typed;
        EXPECT_EQ(Kept(book, f), c.kept);
        // The remote's index of the same book finds the same songs.
        songs::SongIndex index;
        for (const songs::SongBookEntry& e : book) index.Add(e.number, e.title, e.artist);
        std::vector<std::string> found;
        for (int i : index.Find(songs::TypedText(c.typed))) found.push_back(book[size_t(i)].digits);
        EXPECT_EQ(found, c.kept);
    }
}

TEST(SongFilter, TextWithoutConsonantsKeepsItsBlanks) {
    EXPECT_TRUE(songs::HoldsTyped("떠나가는 배", "는 배"));
    EXPECT_FALSE(songs::HoldsTyped("떠나가는 배", "는배"));
    EXPECT_TRUE(songs::HoldsTyped("떠나가는 배", "ㄴㅂ"));
    EXPECT_TRUE(songs::HoldsTyped("anything", ""));
    // A broken CP949 pair is one unknown character, not a match for anything.
    EXPECT_FALSE(songs::HoldsTyped(std::string("\xff\xff", 2), "ㅎ"));
}

}  // namespace
