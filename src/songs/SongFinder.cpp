/*
 * Matches what a singer types against song numbers, titles and artists. TypedText decodes the
 * typed CP949 text once into uppercased code points and notes which are bare consonant letters;
 * with none it searches bytes ignoring ASCII case, with any it compares character by character,
 * letting each typed consonant stand for any character with that initial. SongIndex decodes each
 * row's characters ahead of time so a search over many titles decodes nothing per title. The
 * filter functions add the consonant and letter buttons, tested on a title's first character.
 */
#include "songs/SongFinder.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/codepage.h"

namespace songs {

// Labels of the fourteen buttons; a button's index is the value ConsonantOf returns and
// filter.consonant is compared with.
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

// Skips leading spaces and tabs; an empty or blank string yields code 0, which maps to no
// consonant and no letter.
platform::Cp949Char FirstCharacter(const std::string& s) {
    size_t at = 0;
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    if (at == s.size()) return {0, 0};
    return platform::DecodeCp949(reinterpret_cast<const unsigned char*>(s.data() + at), s.size() - at);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The consonant index of a bare consonant letter, -1 for anything else.
int BareConsonant(char32_t c) { return c >= 0x3131 && c <= 0x314E ? kJamoToButton[c - 0x3131] : -1; }

char32_t UpperCode(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int ConsonantOf(char32_t c) {
    // A precomposed syllable's initial is found from its offset from the first syllable; any other
    // character is tried as a bare consonant letter, giving -1 if it is not one.
    if (c >= 0xAC00 && c <= 0xD7A3) return kChoseongToButton[(c - 0xAC00) / 588];
    return BareConsonant(c);
}

// The characters of a CP949 text as code points, blanks left out.
void Characters(std::string_view s, std::vector<char32_t>& out) {
    // Cleared first so a reused buffer holds only this text.
    out.clear();
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t left = s.size(); left > 0;) {
        const platform::Cp949Char c = platform::DecodeCp949(p, left);
        if (c.code != ' ' && c.code != '\t') out.push_back(c.code);
        // Advances by the decoded length, so a double-byte character becomes one code point.
        p += c.bytes;
        left -= size_t(c.bytes);
    }
}

}  // namespace

TypedText::TypedText(std::string cp949) : m_text(std::move(cp949)) {
    Characters(m_text, m_chars);
    for (char32_t& c : m_chars) {
        const int consonant = BareConsonant(c);
        // Any bare consonant in the typed text switches matching to the character-by-character
        // mode.
        m_initials = m_initials || consonant >= 0;
        m_consonants.push_back(consonant);
        // Uppercased only after the consonant test; m_consonants keeps -1 at positions that must
        // match exactly.
        c = UpperCode(c);
    }
}

bool TypedText::HeldBy(std::string_view text) const {
    // Empty typed text is held by every text.
    if (m_text.empty()) return true;
    if (!m_initials) {
        // ASCII case ignored; CP949 pairs are compared whole, so a trail
        // byte never starts a match.
        const std::string& part = m_text;
        // Example: typed "ab" against "XAB" fails at 0 and matches at 1, case ignored.
        for (size_t at = 0; at + part.size() <= text.size();) {
            size_t k = 0;
            while (k < part.size() && Upper(text[at + k]) == Upper(part[k])) ++k;
            if (k == part.size()) return true;
            // A byte with the high bit set is taken as a lead byte and skips two, so the next try
            // starts on a character boundary.
            at += (static_cast<unsigned char>(text[at]) & 0x80) ? 2 : 1;
        }
        return false;
    }
    // Read once per search for thousands of titles: no allocation per title.
    thread_local std::vector<char32_t> t;
    Characters(text, t);
    return HeldByCharacters(text, t);
}

bool TypedText::HeldByCharacters(std::string_view text, const std::vector<char32_t>& t) const {
    // Without consonants the byte search in HeldBy is used and the decoded characters are ignored.
    if (!m_initials) return HeldBy(text);
    const size_t n = m_chars.size();
    // Slides the typed characters over the text's; blanks are absent from both sides, so spaces
    // never decide a match.
    for (size_t at = 0; at + n <= t.size(); ++at) {
        size_t k = 0;
        for (; k < n; ++k) {
            const int want = m_consonants[k];
            // A consonant position compares the text character's initial; any other position
            // compares uppercased code points.
            if (want >= 0 ? ConsonantOf(t[at + k]) != want : UpperCode(t[at + k]) != m_chars[k]) break;
        }
        if (k == n) return true;
    }
    return false;
}

bool TypedText::Matches(std::string_view digits, std::string_view title, std::string_view artist) const {
    if (m_text.empty()) return true;
    // The number matches when it starts with the typed text, so typed "01" matches 0123; otherwise
    // the title or the artist must hold it.
    return digits.substr(0, m_text.size()) == m_text || HeldBy(title) || HeldBy(artist);
}

bool HoldsTyped(const std::string& text, const std::string& typed) { return TypedText(typed).HeldBy(text); }

void SongIndex::Add(int number, std::string title, std::string artist) {
    Row row;
    // Four digits, zero-padded, as Matches compares them.
    std::snprintf(row.digits, sizeof row.digits, "%04d", number);
    row.title = std::move(title);
    row.artist = std::move(artist);
    Characters(row.title, row.titleChars);
    Characters(row.artist, row.artistChars);
    // Uppercased once here, so HeldByCharacters compares with the typed characters directly.
    for (char32_t& c : row.titleChars) c = UpperCode(c);
    for (char32_t& c : row.artistChars) c = UpperCode(c);
    m_rows.push_back(std::move(row));
}

std::vector<int> SongIndex::Find(const TypedText& typed) const {
    std::vector<int> found;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        // Digits alone go through Matches with empty title and artist; the prepared characters
        // then serve title and artist without decoding again.
        if (typed.Matches(std::string_view(r.digits, 4), std::string_view(), std::string_view()) ||
            typed.HeldByCharacters(r.title, r.titleChars) || typed.HeldByCharacters(r.artist, r.artistChars))
            found.push_back(int(i));
    }
    return found;
}

int InitialConsonant(const std::string& cp949) {
    return ConsonantOf(FirstCharacter(cp949).code);
}

char InitialLetter(const std::string& cp949) {
    const char32_t c = FirstCharacter(cp949).code;
    // Either case of the first letter compares with the uppercase letter button.
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return char(c);
    return 0;
}

namespace {

bool MatchesWith(const SongBookEntry& entry, const SongFilter& filter, const TypedText& typed) {
    // The consonant button, then the letter button, then the typed text must all pass; a negative
    // consonant or a zero letter means that button is not used.
    if (filter.consonant >= 0 && InitialConsonant(entry.title) != filter.consonant) return false;
    if (filter.letter && InitialLetter(entry.title) != filter.letter) return false;
    return typed.Matches(entry.digits, entry.title, entry.artist);
}

}  // namespace

bool Matches(const SongBookEntry& entry, const SongFilter& filter) {
    return MatchesWith(entry, filter, TypedText(filter.typed));
}

bool MatchesTyped(const std::string& digits, const std::string& title, const std::string& artist,
                  const std::string& typed) {
    return TypedText(typed).Matches(digits, title, artist);
}

std::vector<int> FilterSongs(const std::vector<SongBookEntry>& entries, const SongFilter& filter) {
    // One TypedText serves every entry, where Matches builds a new one per call.
    const TypedText typed(filter.typed);
    std::vector<int> kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (MatchesWith(entries[i], filter, typed)) kept.push_back(int(i));
    return kept;
}

}  // namespace songs
