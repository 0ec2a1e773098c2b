#include "songs/SongFinder.h"

#include <cstring>

#include "platform/codepage.h"

namespace songs {

const char* const kConsonants[kConsonantCount] = {"ㄱ", "ㄴ", "ㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅅ",
                                                  "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};

namespace {

// The nineteen initial consonants of a syllable, in Unicode order, mapped to
// the fourteen buttons.
constexpr int kChoseongToButton[19] = {0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13};

// The compatibility letters U+3131 to U+314E, consonants only; -1 for the
// ones that never begin a syllable (ㄳ and the like).
constexpr int kJamoToButton[30] = {0,  0,  -1, 1,  -1, -1, 2,  2,  3,  -1, -1, -1, -1, -1, -1,
                                   -1, 4,  5,  5,  -1, 6,  6,  7,  8,  8,  9,  10, 11, 12, 13};

platform::Cp949Char FirstCharacter(const std::string& s) {
    size_t at = 0;
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    if (at == s.size()) return {0, 0};
    return platform::DecodeCp949(reinterpret_cast<const unsigned char*>(s.data() + at), s.size() - at);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// ASCII case ignored; CP949 pairs are compared whole, so a trail byte never
// starts a match.
bool Holds(const std::string& text, const std::string& part) {
    if (part.empty()) return true;
    for (size_t at = 0; at + part.size() <= text.size();) {
        size_t k = 0;
        while (k < part.size() && Upper(text[at + k]) == Upper(part[k])) ++k;
        if (k == part.size()) return true;
        at += (static_cast<unsigned char>(text[at]) & 0x80) ? 2 : 1;
    }
    return false;
}

}  // namespace

int InitialConsonant(const std::string& cp949) {
    const char32_t c = FirstCharacter(cp949).code;
    if (c >= 0xAC00 && c <= 0xD7A3) return kChoseongToButton[(c - 0xAC00) / 588];
    if (c >= 0x3131 && c <= 0x314E) return kJamoToButton[c - 0x3131];
    return -1;
}

char InitialLetter(const std::string& cp949) {
    const char32_t c = FirstCharacter(cp949).code;
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return char(c);
    return 0;
}

bool Matches(const SongBookEntry& entry, const SongFilter& filter) {
    if (filter.consonant >= 0 && InitialConsonant(entry.title) != filter.consonant) return false;
    if (filter.letter && InitialLetter(entry.title) != filter.letter) return false;
    if (filter.typed.empty()) return true;
    return entry.digits.compare(0, filter.typed.size(), filter.typed) == 0 || Holds(entry.title, filter.typed) ||
           Holds(entry.artist, filter.typed);
}

std::vector<int> FilterSongs(const std::vector<SongBookEntry>& entries, const SongFilter& filter) {
    std::vector<int> kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (Matches(entries[i], filter)) kept.push_back(int(i));
    return kept;
}

}  // namespace songs
