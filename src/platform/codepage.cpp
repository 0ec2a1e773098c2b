/*
 * Converts between CP949, the system's text, and Unicode. A table of every lead/trail byte pair is
 * filled once through iconv, and DecodeCp949 reads characters from it, so Cp949ToUtf8, NativePath
 * and OpenFile walk strings one character at a time without calling iconv again. UTF-8 back to
 * CP949 goes straight through iconv, one call per conversion, with '?' for what it cannot take.
 * NativePath turns a CP949 path with either separator into UTF-8 with '/' and hands it to
 * MapRelativePath; OpenFile passes that result to fopen.
 */
#include "platform/codepage.h"

#include "platform/userfolders.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace platform {
namespace {

// Lead bytes 0x81..0xFE, trail bytes 0x41..0xFE: every pair CP949 can hold,
// converted once through iconv and kept, so drawing text never calls iconv.
constexpr int kLeadFirst = 0x81, kLeadCount = 0xFE - 0x81 + 1;
// 0xFE - 0x41 + 1 = 190 trail bytes and 126 lead bytes, so the table holds 126 * 190 = 23940 code
// points.
constexpr int kTrailFirst = 0x41, kTrailCount = 0xFE - 0x41 + 1;

// std::call_once lets the first caller on any thread fill the table while the others wait. The
// index is lead offset * 190 + trail offset: bytes 0x81 0x41 are entry 0, bytes 0x82 0x41 are
// entry 190. If iconv_open fails, every entry keeps U+FFFD.
const std::array<char32_t, kLeadCount * kTrailCount>& PairTable() {
    static std::array<char32_t, kLeadCount * kTrailCount> table;
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t cd = iconv_open("UTF-32LE", "CP949");
        for (int lead = 0; lead < kLeadCount; ++lead) {
            for (int trail = 0; trail < kTrailCount; ++trail) {
                char in[2] = {char(kLeadFirst + lead), char(kTrailFirst + trail)};
                unsigned char out[8];
                char* pin = in;
                char* pout = reinterpret_cast<char*>(out);
                size_t inLeft = 2, outLeft = sizeof out;
                char32_t code = 0xFFFD;
                if (cd != iconv_t(-1)) {
                    // Resets the conversion state before each pair so that a pair which failed
                    // earlier leaves nothing behind for the next one.
                    iconv(cd, nullptr, nullptr, nullptr, nullptr);
                    // A pair counts only when both input bytes were consumed and exactly four
                    // output bytes, one UTF-32 unit, were written; anything else keeps U+FFFD.
                    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) != size_t(-1) && inLeft == 0 &&
                        outLeft == sizeof out - 4) {
                        // Assembled low byte first, matching the "UTF-32LE" target that iconv was
                        // opened with.
                        code = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
                               char32_t(out[3]) << 24;
                    }
                }
                table[lead * kTrailCount + trail] = code;
            }
        }
        if (cd != iconv_t(-1)) iconv_close(cd);
    });
    return table;
}


}  // namespace

// Picks the length by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
// four. For example, U+AC00 gives 0xEA 0xB0 0x80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Empty input consumes nothing; only callers that stop at zero bytes left are safe to loop on it.
// An ASCII byte is its own code. A high byte in last place gives U+FFFD for one byte. Any other
// high byte takes its follower even when the pair is out of range: 0x80 0x41 and 0xFF 0x41 each
// give U+FFFD for two bytes.
Cp949Char DecodeCp949(const unsigned char* s, size_t len) {
    if (len == 0) return {0xFFFD, 0};
    if (s[0] < 0x80) return {s[0], 1};
    if (len < 2) return {0xFFFD, 1};
    int lead = s[0] - kLeadFirst, trail = s[1] - kTrailFirst;
    if (lead < 0 || lead >= kLeadCount || trail < 0 || trail >= kTrailCount) return {0xFFFD, 2};
    return {PairTable()[lead * kTrailCount + trail], 2};
}

std::string Cp949ToUtf8(const std::string& cp949) {
    std::string out;
    // A guess at the size: a two-byte character whose code point lies in U+0800..U+FFFF becomes
    // three UTF-8 bytes.
    out.reserve(cp949.size() * 3 / 2);
    auto p = reinterpret_cast<const unsigned char*>(cp949.data());
    size_t left = cp949.size();
    // Each step consumes one or two bytes and never more than are left, so the loop ends.
    while (left > 0) {
        Cp949Char c = DecodeCp949(p, left);
        AppendUtf8(out, c.code);
        p += c.bytes;
        left -= c.bytes;
    }
    return out;
}

std::string Utf8ToCp949(const std::string& utf8) {
    std::string out;
    // Opened anew on each call; when iconv cannot open, the input comes back unchanged.
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == iconv_t(-1)) return utf8;
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char buf[256];
    while (inLeft > 0) {
        char* pout = buf;
        size_t outLeft = sizeof buf;
        // Converts in chunks of up to 256 bytes. E2BIG only means the buffer filled: its contents
        // are already appended and the loop goes on.
        size_t r = iconv(cd, &in, &inLeft, &pout, &outLeft);
        out.append(buf, pout - buf);
        // On any other error, one '?' stands for the bad character. The skip covers its first byte
        // and the UTF-8 continuation bytes (10xxxxxx) after it; for example, a lone 0xC3 followed
        // by 'a' skips only the 0xC3.
        if (r == size_t(-1) && errno != E2BIG) {
            // Skip one undecodable or unrepresentable UTF-8 character.
            out += '?';
            size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
            in += skip;
            inLeft -= skip;
            // Clears iconv's state after the skip so the next character starts fresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// A null path gives an empty string. A single '\' or '/' byte becomes '/', other ASCII is copied,
// and two-byte characters (and U+FFFD for broken ones) are written as UTF-8. For example,
// "maps\town.mpk" becomes "maps/town.mpk" before MapRelativePath sees it.
std::string NativePath(const char* cp949Path) {
    if (!cp949Path) return {};
    std::string path;
    auto p = reinterpret_cast<const unsigned char*>(cp949Path);
    size_t left = std::char_traits<char>::length(cp949Path);
    while (left > 0) {
        // Walk by characters: the trail byte of a two-byte character may be
        // 0x5C, which is not a separator there.
        Cp949Char c = DecodeCp949(p, left);
        if (c.bytes == 1 && (*p == '\\' || *p == '/')) {
            path += '/';
        } else if (c.bytes == 1 && *p < 0x80) {
            path += char(*p);
        } else {
            AppendUtf8(path, c.code);
        }
        p += c.bytes;
        left -= c.bytes;
    }
    return MapRelativePath(path);
}

// An empty native path, whether from a null or empty argument or from the mapping, returns null
// without calling fopen.
FILE* OpenFile(const char* cp949Path, const char* mode) {
    std::string native = NativePath(cp949Path);
    if (native.empty()) return nullptr;
    return std::fopen(native.c_str(), mode);
}

}  // namespace platform
