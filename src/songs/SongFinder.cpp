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

// The consonant index of a bare consonant letter, -1 for anything else.
int BareConsonant(char32_t c) { return c >= 0x3131 && c <= 0x314E ? kJamoToButton[c - 0x3131] : -1; }

char32_t UpperCode(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The characters of a CP949 text as code points, blanks left out.
std::vector<char32_t> Characters(const std::string& s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t left = s.size(); left > 0;) {
        const platform::Cp949Char c = platform::DecodeCp949(p, left);
        if (c.code != ' ' && c.code != '\t') out.push_back(c.code);
        p += c.bytes;
        left -= size_t(c.bytes);
    }
    return out;
}

bool HasBareConsonant(const std::string& s) {
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t left = s.size(); left > 0;) {
        const platform::Cp949Char c = platform::DecodeCp949(p, left);
        if (BareConsonant(c.code) >= 0) return true;
        p += c.bytes;
        left -= size_t(c.bytes);
    }
    return false;
}

int ConsonantOf(char32_t c) {
    if (c >= 0xAC00 && c <= 0xD7A3) return kChoseongToButton[(c - 0xAC00) / 588];
    return BareConsonant(c);
}

bool HoldsByInitials(const std::string& text, const std::string& typed) {
    const std::vector<char32_t> t = Characters(text), q = Characters(typed);
    if (q.empty()) return true;
    for (size_t at = 0; at + q.size() <= t.size(); ++at) {
        size_t k = 0;
        for (; k < q.size(); ++k) {
            const int want = BareConsonant(q[k]);
            if (want >= 0 ? ConsonantOf(t[at + k]) != want : UpperCode(t[at + k]) != UpperCode(q[k])) break;
        }
        if (k == q.size()) return true;
    }
    return false;
}

}  // namespace

bool HoldsTyped(const std::string& text, const std::string& typed) {
    return HasBareConsonant(typed) ? HoldsByInitials(text, typed) : Holds(text, typed);
}

int InitialConsonant(const std::string& cp949) {
    return ConsonantOf(FirstCharacter(cp949).code);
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
    return MatchesTyped(entry.digits, entry.title, entry.artist, filter.typed);
}

bool MatchesTyped(const std::string& digits, const std::string& title, const std::string& artist,
                  const std::string& typed) {
    if (typed.empty()) return true;
    return digits.compare(0, typed.size(), typed) == 0 || HoldsTyped(title, typed) || HoldsTyped(artist, typed);
}

std::vector<int> FilterSongs(const std::vector<SongBookEntry>& entries, const SongFilter& filter) {
    std::vector<int> kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (Matches(entries[i], filter)) kept.push_back(int(i));
    return kept;
}

}  // namespace songs
