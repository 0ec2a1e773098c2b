// The encoding of texts that carry no label (MIDI lyrics): guessed per file
// from all of its texts together, then converted to UTF-8.
//
// The guess: plain ASCII; else UTF-8 when the bytes are well-formed UTF-8
// (they almost never are by chance); else CP949 or Shift-JIS when the bytes
// read as that code page and most of their two-byte characters are of the
// kinds its texts are made of (KS X 1001 Hangul, symbols and Hanja; kana and
// JIS level 1 and 2 kanji); the one with more such characters wins, CP949 on
// a tie. Anything else is CP1252, which defines nearly every byte.
#pragma once

#include <string>

namespace kinds {

enum class TextEncoding { ascii, utf8, cp949, shiftJis, cp1252 };

const char* TextEncodingName(TextEncoding encoding);

TextEncoding DetectTextEncoding(const std::string& bytes);

// The bytes as UTF-8 (ASCII and UTF-8 as they are, a byte order mark
// dropped); a byte the encoding does not define, or a two-byte character
// cut short, becomes U+FFFD.
std::string TextToUtf8(const std::string& bytes, TextEncoding encoding);

}  // namespace kinds
