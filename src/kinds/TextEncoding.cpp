#include "kinds/TextEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace kinds {

namespace {

bool IsAscii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsWellFormedUtf8(const std::string& s) {
    size_t i = 0;
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int extra;
        char32_t c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, c = b & 0x07;
        } else {
            return false;
        }
        if (s.size() - i <= size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// How bytes read in one of the two-byte code pages.
struct Reading {
    int typical = 0;  // two-byte characters of the kinds that code page's texts are made of
    int other = 0;    // other characters outside ASCII
    int broken = 0;   // bytes the code page does not allow there
};

Reading ReadCp949(const std::string& s) {
    Reading r;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= s.size()) {
            ++r.broken;
            ++i;
            continue;
        }
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        const bool ksx1001 = b >= 0xA1 && b <= 0xFE && t >= 0xA1 && t <= 0xFE;
        // The extension (unified Hangul code) before and beside KS X 1001.
        const bool extension = b <= 0xC6 && ((t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE));
        if (ksx1001) {
            ++r.typical;
        } else if (extension) {
            ++r.other;
        } else {
            ++r.broken;
            ++i;
            continue;
        }
        i += 2;
    }
    return r;
}

Reading ReadShiftJis(const std::string& s) {
    Reading r;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana, one byte each
            ++r.other;
            ++i;
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const unsigned char t = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        if (!lead || t < 0x40 || t == 0x7F || t > 0xFC) {
            ++r.broken;
            ++i;
            continue;
        }
        // Symbols and kana (0x81-0x84), kanji of JIS levels 1 and 2.
        if (b <= 0x84 || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA))
            ++r.typical;
        else
            ++r.other;
        i += 2;
    }
    return r;
}

// A score for a reading: -1 when it does not fit the bytes.
int Score(const Reading& r) {
    const int total = r.typical + r.other;
    // A stray broken byte in 50 characters is damage, not another code page.
    if (r.broken * 50 > total) return -1;
    if (r.typical * 2 <= total) return -1;
    return r.typical;
}

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

std::string ViaIconv(const std::string& bytes, const char* from) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1)) {
        for (char c : bytes)
            if (static_cast<unsigned char>(c) < 0x80) out += c; else AppendReplacement(out);
        return out;
    }
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, size_t(o - buffer));
        if (r != size_t(-1)) break;
        if (errno == E2BIG) continue;
        // A byte the code page does not define (EILSEQ), or a character cut
        // short at the end (EINVAL): one replacement, and on after it.
        AppendReplacement(out);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

std::string RepairUtf8(const std::string& s) {
    // Well-formed input passes whole; otherwise each bad byte is replaced.
    if (IsWellFormedUtf8(s)) return s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0xC2 && b <= 0xF4) len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b >= 0x80 && (i + len > s.size() || !IsWellFormedUtf8(s.substr(i, len)))) {
            AppendReplacement(out);
            ++i;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
    return out;
}

}  // namespace

const char* TextEncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::ascii: return "ASCII";
    case TextEncoding::utf8: return "UTF-8";
    case TextEncoding::cp949: return "CP949";
    case TextEncoding::shiftJis: return "Shift-JIS";
    case TextEncoding::cp1252: return "CP1252";
    }
    return "?";
}

TextEncoding DetectTextEncoding(const std::string& bytes) {
    if (IsAscii(bytes)) return TextEncoding::ascii;
    if (IsWellFormedUtf8(bytes)) return TextEncoding::utf8;
    const int korean = Score(ReadCp949(bytes));
    const int japanese = Score(ReadShiftJis(bytes));
    if (korean < 0 && japanese < 0) return TextEncoding::cp1252;
    return korean >= japanese ? TextEncoding::cp949 : TextEncoding::shiftJis;
}

std::string TextToUtf8(const std::string& bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::ascii:
    case TextEncoding::utf8: return RepairUtf8(bytes);
    case TextEncoding::cp949: return ViaIconv(bytes, "CP949");
    // Windows' Shift-JIS: the form Japanese files are written in, with
    // NEC and IBM extensions.
    case TextEncoding::shiftJis: return ViaIconv(bytes, "CP932");
    case TextEncoding::cp1252: return ViaIconv(bytes, "CP1252");
    }
    return bytes;
}

}  // namespace kinds
