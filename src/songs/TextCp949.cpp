// Conversions go through iconv one character at a time, so that a character
// CP949 lacks is caught where it stands and the rest of the text is kept.
#include "songs/TextCp949.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"

namespace songs {

using platform::AppendUtf8;

namespace {

// Code points 0x80..0x9F of Windows-1252; 0 where it defines none.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Plain forms of U+00C0..U+017F, two characters per code point ("  " where
// the letter has no plain form of one or two letters).
constexpr const char kLatinPlain[] =
    "A A A A A A AEC E E E E I I I I D N O O O O O x O U U U U Y THss"  // C0-DF
    "a a a a a a aec e e e e i i i i d n o o o o o : o u u u u y thy "  // E0-FF
    "A a A a A a C c C c C c C c D d D d E e E e E e E e E e G g G g "  // 100-11F
    "G g G g H h H h I i I i I i I i I i IJijJ j K k k L l L l L l L "  // 120-13F
    "l L l N n N n N n n N n O o O o O o OEoeR r R r R r S s S s S s "  // 140-15F
    "S s T t T t T t U u U u U u U u U u U u W w Y y Y Z z Z z Z z s ";  // 160-17F

// The code point at s[i], advancing i; U+FFFD for a broken sequence.
char32_t NextUtf8(const std::string& s, size_t& i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
        ++i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

// false when iconv knows no encoding named from. unit: the bytes of the
// encoding's smallest piece, skipped at a piece it cannot read.
bool ViaIconv(const std::string& bytes, const char* from, std::string& out, size_t unit = 1) {
    out.clear();
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1)) return false;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buf[256];
        char* o = buf;
        size_t oLeft = sizeof buf;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, size_t(o - buf));
        if (r == size_t(-1) && errno != E2BIG) {
            // An undefined or cut piece: mark it and go on after it.
            const size_t skip = std::min(unit, inLeft);
            AppendUtf8(out, 0xFFFD);
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

std::string ViaIconv(const std::string& bytes, const char* from) {
    std::string out;
    ViaIconv(bytes, from, out);
    return out;
}

void DropByteOrderMark(std::string& utf8) {
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
}

// Typographic marks that Latin text uses in their ASCII forms: CP949 has
// some of them, but as wide characters that would each stand alone as a
// syllable in the middle of a word.
const char* AsciiForm(char32_t c) {
    switch (c) {
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: return " ";
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: case 0x00B4: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: return "-";
    case 0x2026: return "...";
    default: return nullptr;
    }
}

}  // namespace

bool EncodingByName(const std::string& name, SourceEncoding& encoding) {
    std::string n;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) n += char(std::toupper(static_cast<unsigned char>(c)));
    if (n == "UTF8") encoding = SourceEncoding::utf8;
    else if (n == "CP1252" || n == "WINDOWS1252" || n == "ISO88591" || n == "LATIN1") encoding = SourceEncoding::cp1252;
    else if (n == "CP1250" || n == "WINDOWS1250") encoding = SourceEncoding::cp1250;
    else if (n == "CP949" || n == "EUCKR" || n == "UHC" || n == "KSC5601") encoding = SourceEncoding::cp949;
    else return false;
    return true;
}

bool IsUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t at = i;
        if (NextUtf8(bytes, i) == 0xFFFD && !(bytes.compare(at, 3, "\xEF\xBF\xBD") == 0)) return false;
    }
    return true;
}

std::string DecodeToUtf8(const std::string& bytes, SourceEncoding encoding) {
    std::string out;
    switch (encoding) {
    case SourceEncoding::utf8:
        for (size_t i = 0; i < bytes.size();) AppendUtf8(out, NextUtf8(bytes, i));
        break;
    case SourceEncoding::cp1252:
        for (unsigned char b : bytes) {
            char32_t c = b;
            if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD;
            AppendUtf8(out, c);
        }
        break;
    case SourceEncoding::cp1250: out = ViaIconv(bytes, "CP1250"); break;
    case SourceEncoding::cp949: out = ViaIconv(bytes, "CP949"); break;
    }
    DropByteOrderMark(out);
    return out;
}

bool DecodeNamed(const std::string& bytes, const std::string& name, std::string& utf8) {
    if (name.empty() || !ViaIconv(bytes, name.c_str(), utf8)) return false;
    DropByteOrderMark(utf8);
    return true;
}

bool DecodeUtf16(const std::string& bytes, std::string& utf8) {
    const bool le = bytes.compare(0, 2, "\xFF\xFE") == 0, be = bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!le && !be) return false;
    // The mark is read here, so iconv is told the order and gives no mark back.
    return ViaIconv(bytes.substr(2), le ? "UTF-16LE" : "UTF-16BE", utf8, 2);
}

std::string Utf8ToCp949Text(const std::string& utf8, std::set<std::string>& replaced) {
    std::string out;
    iconv_t cd = iconv_open("CP949", "UTF-8");
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = NextUtf8(utf8, i);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (const char* ascii = AsciiForm(c)) {
            out += ascii;
            continue;
        }
        if (c != 0xFFFD && cd != iconv_t(-1)) {
            char buf[8];
            char* in = const_cast<char*>(utf8.data() + at);
            size_t inLeft = i - at;
            char* o = buf;
            size_t oLeft = sizeof buf;
            if (iconv(cd, &in, &inLeft, &o, &oLeft) != size_t(-1) && o > buf) {
                out.append(buf, size_t(o - buf));
                continue;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        std::string plain;
        if (c >= 0xC0 && c <= 0x17F) {
            const char* p = kLatinPlain + 2 * (c - 0xC0);
            plain.assign(p, p[1] == ' ' ? 1 : 2);
            if (plain == " ") plain.clear();
        }
        char note[48];
        std::snprintf(note, sizeof note, "U+%04X -> %s", unsigned(c), plain.empty() ? "space" : plain.c_str());
        replaced.insert(note);
        out += plain.empty() ? " " : plain;
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    return out;
}

std::string Cp949TextToUtf8(const std::string& cp949) { return platform::Cp949ToUtf8(cp949); }

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

}  // namespace songs
