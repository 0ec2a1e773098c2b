// What the song finder narrows the song book by: the initial consonant or
// the first letter of a title, and what the singer types.
#pragma once

#include <string>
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

// Whether a title or artist holds the typed text under the rules above.
bool HoldsTyped(const std::string& cp949Text, const std::string& cp949Typed);
// The typed text's whole rule for one song: its four digits begin with the
// text, or its title or artist holds it. The finder and the web remote both
// search with it.
bool MatchesTyped(const std::string& digits, const std::string& title, const std::string& artist,
                  const std::string& typed);

bool Matches(const SongBookEntry& entry, const SongFilter& filter);
// The indexes of the entries the filter keeps, in the book's order.
std::vector<int> FilterSongs(const std::vector<SongBookEntry>& entries, const SongFilter& filter);

}  // namespace songs
