/*
 * Works out a song's title and artist from three sources: a file name in the "Artist - Title"
 * style, a sound's title and artist tags, or a KAR song's "@T" lines with the file name as their
 * fallback. Tag text whose characters all fit in one byte is re-read through DetectTextEncoding
 * and converted when those bytes are UTF-8, CP949 or Shift-JIS. Before splitting, a file name
 * loses its folder and any extension of up to four letters or digits, and underscores become
 * spaces when it holds no space. A ZZ_ name gives nothing, and a leading disc code or track number
 * is dropped. An empty title means none was found.
 */
#include "kinds/SongTitle.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "kinds/TextEncoding.h"

namespace kinds {

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The bytes of a UTF-8 text whose characters are all below U+0100, one
// byte each; false when any is above, or the text is not UTF-8.
bool Latin1Bytes(const std::string& utf8, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = uint8_t(utf8[i]);
        if (c < 0x80) {
            bytes += char(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() && (uint8_t(utf8[i + 1]) & 0xC0) == 0x80) {
            // U+0080..U+00FF arrive as C2 or C3 followed by a continuation byte: C3 A9 gives (3 <<
            // 6) | 0x29 = 0xE9.
            bytes += char(((c & 0x03) << 6) | (uint8_t(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

std::string RepairLegacyTag(const std::string& utf8) {
    std::string bytes;
    // The text is kept as it is when any character is above U+00FF or when it is plain ASCII,
    // since then the bytes equal the text.
    if (!Latin1Bytes(utf8, bytes) || bytes == utf8) return utf8;
    const TextEncoding encoding = DetectTextEncoding(bytes);
    if (encoding == TextEncoding::utf8 || encoding == TextEncoding::cp949 || encoding == TextEncoding::shiftJis)
        return TextToUtf8(bytes, encoding);
    return utf8;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A disc and track code such as "SC8123-05", "SF001-01", "CB_30221" or
// "01": up to six letters, then numbers joined by '-', '_' or '.'.
bool IsCode(const std::string& s) {
    // "SC8123-05" passes: it has the letters SC, the digits 8123, then "-05". "Blink" fails
    // because no digit follows the letters.
    size_t i = 0;
    while (i < s.size() && IsLetter(s[i]) && i < 6) ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '_') && i > 0) ++i;
    if (i >= s.size() || !IsDigit(s[i])) return false;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            ++i;
        } else if ((s[i] == '-' || s[i] == '_' || s[i] == '.') && i + 1 < s.size() && IsDigit(s[i + 1])) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

SongTitle TitleFromFileName(const std::string& fileName) {
    std::string name = fileName;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 5) {
        bool extension = true;
        for (size_t i = dot + 1; i < name.size(); ++i)
            extension = extension && (IsLetter(name[i]) || IsDigit(name[i]));
        if (extension) name.erase(dot);
    }
    // "ZZ_0042" has a four-digit code after ZZ_, so it gives an empty title.
    if (name.size() == 7 && name.compare(0, 3, "ZZ_") == 0 && IsCode(name.substr(3))) return {};
    if (name.find(' ') == std::string::npos)
        for (char& c : name)
            if (c == '_') c = ' ';

    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t at = name.find(" - ", from);
        const std::string part = Trim(name.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (!part.empty()) parts.push_back(part);
        if (at == std::string::npos) break;
        from = at + 3;
    }
    // A code only counts before an artist and a title: "Blink-182 - Song" has none.
    if (parts.size() >= 3 && IsCode(parts[0])) parts.erase(parts.begin());
    SongTitle t;
    if (parts.empty()) return t;
    if (parts.size() == 1) {
        // "01. Title" or "01 Title": a track number in front.
        std::string only = parts[0];
        size_t i = 0;
        while (i < only.size() && IsDigit(only[i])) ++i;
        // "01. Title" and "01 Title" both give "Title", while "1984" is kept because four digits
        // are more than three.
        if (i > 0 && i <= 3 && i + 1 < only.size() && (only.compare(i, 2, ". ") == 0 || only[i] == ' '))
            only = Trim(only.substr(only[i] == '.' ? i + 1 : i));
        t.title = only;
        return t;
    }
    t.artist = parts[0];
    {
        std::string& a = t.artist;
        size_t i = 0;
        while (i < a.size() && IsDigit(a[i])) ++i;
        if (i > 0 && i <= 3 && a.compare(i, 2, ". ") == 0) a = Trim(a.substr(i + 1));
    }
    // The parts after the artist are joined again: "A - B - C" gives the artist "A" and the title
    // "B - C".
    for (size_t i = 1; i < parts.size(); ++i) t.title += (i > 1 ? " - " : "") + parts[i];
    return t;
}

SongTitle TitleFromTags(const std::string& tagTitle, const std::string& tagArtist) {
    const std::string title = Trim(RepairLegacyTag(tagTitle));
    // With no title tag the artist tag is dropped too, and the caller falls back.
    if (title.empty()) return {};
    return {title, Trim(RepairLegacyTag(tagArtist))};
}

SongTitle ChooseSongTitle(const std::string& karTitle, const std::string& karArtist, const std::string& fileName) {
    if (!Trim(karTitle).empty()) return {Trim(karTitle), Trim(karArtist)};
    return TitleFromFileName(fileName);
}

}  // namespace kinds
