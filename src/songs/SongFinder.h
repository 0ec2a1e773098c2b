// What the song finder narrows the song book by: the initial consonant or
// the first letter of a title, and what the singer types.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "songs/SongBook.h"

namespace songs {

// The fourteen plain initial consonants, in the order of the finder's
// buttons. A doubled consonant files under its plain one (ㄲ under ㄱ, ㄸ
// under ㄷ, ㅃ under ㅂ, ㅆ under ㅅ, ㅉ under ㅈ), as printed song books do.
constexpr int kConsonantCount = 14;
extern const char* const kConsonants[kConsonantCount];  // CP949

// The consonant index (0 to 13) of the first character of a CP949 text that
// is not a blank, when it is a Hangul syllable or a consonant letter; -1
// otherwise.
int InitialConsonant(const std::string& cp949);
// The first character that is not a blank, upper-cased, when it is an ASCII
// letter; 0 otherwise.
char InitialLetter(const std::string& cp949);

struct SongFilter {
    int consonant = -1;  // 0 to 13, or -1
    char letter = 0;     // 'A' to 'Z', or 0
    // Typed text (CP949): an entry stays when its four digits begin with it,
    // or its title or artist holds it (ASCII case ignored). A text with a bare
    // consonant letter in it is read by initials: each bare consonant stands
    // for any syllable that begins with it (under the buttons' rule, so ㄲ and
    // ㄱ are one), other characters for themselves, and blanks are left out on
    // both sides, so ㅇㄹㄹ finds 아리랑 and ㄸㄴㄱㄴㅂ finds 떠나가는 배.
    std::string typed;
};

// The typed text, read once to be matched against many songs. The finder
// and the web remote both search with it.
class TypedText {
public:
    explicit TypedText(std::string cp949);
    // Whether a title or artist holds it under the rules above.
    bool HeldBy(std::string_view cp949Text) const;
    // The whole rule for one song: its four digits begin with the text, or
    // its title or artist holds it. An empty text matches every song.
    bool Matches(std::string_view digits, std::string_view title, std::string_view artist) const;
    // HeldBy for a text already read into code points (SongIndex).
    bool HeldByCharacters(std::string_view cp949Text, const std::vector<char32_t>& characters) const;

private:
    std::string m_text;
    bool m_initials = false;          // it holds a bare consonant
    std::vector<char32_t> m_chars;    // blanks left out, ASCII upper-cased
    std::vector<int> m_consonants;    // for each: the consonant a bare letter stands for, else -1
};

// A song book read once for many searches (the web remote's): each title
// and artist is decoded when added, so a search only compares.
class SongIndex {
public:
    void Add(int number, std::string title, std::string artist);  // number 0 to 9999, texts CP949
    size_t Size() const { return m_rows.size(); }
    // The positions (in the order added) of the songs the text matches.
    std::vector<int> Find(const TypedText& typed) const;

private:
    struct Row {
        char digits[5];
        std::string title, artist;
        std::vector<char32_t> titleChars, artistChars;  // as TypedText reads them
    };
    std::vector<Row> m_rows;
};

// The same for one text or song at a time.
bool HoldsTyped(const std::string& cp949Text, const std::string& cp949Typed);
bool MatchesTyped(const std::string& digits, const std::string& title, const std::string& artist,
                  const std::string& typed);

bool Matches(const SongBookEntry& entry, const SongFilter& filter);
// The indexes of the entries the filter keeps, in the book's order.
std::vector<int> FilterSongs(const std::vector<SongBookEntry>& entries, const SongFilter& filter);

}  // namespace songs
