// Code page 949 is the text of the whole system; these conversions are used
// only where text leaves it (file names, glyph lookup, window titles, GTK).
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// One decoded character of a CP949 string.
struct Cp949Char {
    char32_t code;  // Unicode code point; U+FFFD for a broken sequence
    int bytes;      // bytes consumed: 1 or 2, never past the end
};

// Decodes the character at s[0..len). A byte with its high bit set starts a
// two-byte character; a lead byte at the end, or a pair CP949 does not
// define, gives U+FFFD.
Cp949Char DecodeCp949(const unsigned char* s, size_t len);

// Appends code point c to out in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Whole-string conversions; characters that cannot be converted become
// U+FFFD (to UTF-8) or '?' (to CP949).
std::string Cp949ToUtf8(const std::string& cp949);
std::string Utf8ToCp949(const std::string& utf8);

// The path rule: parts separated by '\' or '/', CP949 bytes; the native
// path is UTF-8 with '/'. Relative paths stay relative to the working
// directory, or take the installed layout's places (platform/userfolders.h).
std::string NativePath(const char* cp949Path);

// The stdio-style open the system's own readers and writers use.
FILE* OpenFile(const char* cp949Path, const char* mode);

}  // namespace platform
