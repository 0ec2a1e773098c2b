// Text of imported lyrics: reading a source's bytes in the encoding it is
// written in, and bringing the text into code page 949 without losing a
// character silently.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace songs {

// Source encodings an importer can name.
enum class SourceEncoding { utf8, cp1252, cp1250, cp949 };

// The encoding an UltraStar #ENCODING value names ("UTF8", "CP1252", ...);
// false for a value that names none of them (AUTO, LOCALE, unknown).
bool EncodingByName(const std::string& name, SourceEncoding& encoding);

// Whether bytes are well-formed UTF-8 (a leading byte order mark allowed).
bool IsUtf8(const std::string& bytes);

// bytes in the given encoding as UTF-8; a byte order mark is dropped.
// Bytes the encoding does not define become U+FFFD.
std::string DecodeToUtf8(const std::string& bytes, SourceEncoding encoding);

// bytes in the encoding that iconv knows by name (CP865, KOI8-R,
// ISO-8859-2, ...) as UTF-8, as DecodeToUtf8 does; false when iconv knows
// no encoding of that name.
bool DecodeNamed(const std::string& bytes, const std::string& name, std::string& utf8);

// bytes that begin with a UTF-16 byte order mark (either byte order) as
// UTF-8, without the mark; false, utf8 untouched, when they begin with none.
bool DecodeUtf16(const std::string& bytes, std::string& utf8);

// Converts UTF-8 text to CP949. A character CP949 lacks is written in its
// plain form where there is one (e with acute accent becomes e) and as a
// space otherwise. Each such character is added to replaced once, as
// "U+00E9 -> e" or "U+1F600 -> space".
std::string Utf8ToCp949Text(const std::string& utf8, std::set<std::string>& replaced);

// s without leading and trailing white space.
std::string Trim(const std::string& s);

// CP949 text as UTF-8, for text that leaves the system (JSON, CSV, HTML).
std::string Cp949TextToUtf8(const std::string& cp949);

}  // namespace songs
