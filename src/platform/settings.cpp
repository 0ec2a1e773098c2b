/*
 * Keeps settings in a file of "key = value" lines. Load reads the file into m_values, and the
 * getters search that list. Each Set re-reads the file, merges it with memory, applies the changes
 * and rewrites the whole file. Values are held as CP949 in memory and converted from and to UTF-8
 * at the file. A file that is too large, is not valid UTF-8, or has a bad key is damaged; Load
 * then moves it aside and the defaults apply.
 */
#include "platform/settings.h"


#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/atomicfile.h"
#include "platform/codepage.h"

namespace platform {
namespace {

// Settings are a few dozen short lines; anything much larger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

// A key is 1 to 64 letters, digits, '_', '.' or '-'. The empty key that a line without '=' yields
// fails here.
bool ValidKey(const std::string& key) {
    if (key.empty() || key.size() > 64) return false;
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
    return true;
}

// Lead bytes C2–DF, E0–EF and F0–F4 need one, two or three continuation bytes of the form
// 10xxxxxx. A NUL byte anywhere is rejected.
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        int more;
        if (c == 0) return false;
        if (c < 0x80) more = 0;
        else if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c >= 0xE0 && c <= 0xEF) more = 2;
        else if (c >= 0xF0 && c <= 0xF4) more = 3;
        else return false;
        // Rejects a sequence that runs past the end. For C3 A9 at i=0, more is 1 and 1 < 2, so it
        // passes.
        if (i + more >= s.size()) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// Strips spaces and tabs from both ends and a '\r' from the end, so CRLF files read like LF files.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// missing is true only when opening fails with ENOENT, which tells an absent file from an
// unreadable one. Reading stops once past kMaxFileBytes, so the caller's size check catches
// oversized files.
bool ReadWhole(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        missing = errno == ENOENT;
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
        if (out.size() > kMaxFileBytes) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

// into is cleared first and cleared again on a bad key, so it is empty on every non-loaded result;
// m_values is untouched.
Settings::State Settings::Read(std::vector<std::pair<std::string, std::string>>& into, int& badLine) const {
    into.clear();
    badLine = 0;
    std::string text;
    bool missing = false;
    if (!ReadWhole(m_path, text, missing)) return missing ? State::missing : State::damaged;
    if (text.size() > kMaxFileBytes || !ValidUtf8(text)) return State::damaged;
    size_t at = 0;
    int lineNo = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        ++lineNo;
        // Skipped lines are still counted, so badLine is the file's own line number.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
        if (!ValidKey(key)) {
            badLine = lineNo;
            into.clear();
            return State::damaged;
        }
        // The value is everything after the first '=', so "a = b=c" gives "b=c".
        const std::string value = Utf8ToCp949(Trim(line.substr(eq + 1)));
        bool replaced = false;
        for (auto& kv : into)
            if (kv.first == key) {
                kv.second = value;  // the last of repeated keys wins, as a reader of the file would expect
                replaced = true;
            }
        if (!replaced) into.emplace_back(key, value);
    }
    return State::loaded;
}

Settings::State Settings::Load() {
    int badLine = 0;
    m_state = Read(m_values, badLine);
    if (m_state == State::damaged) {
        m_values.clear();
        const std::string aside = m_path + ".damaged";
        // If the rename fails, the next Set also finds the file damaged and overwrites it with
        // only the values in memory.
        const bool moved = std::rename(m_path.c_str(), aside.c_str()) == 0;
        std::string where = badLine ? " (line " + std::to_string(badLine) + ")" : std::string();
        std::fprintf(stderr, "sobrelmp3: the settings file %s is damaged%s; %s, and the defaults are used\n",
                     m_path.c_str(), where.c_str(),
                     moved ? ("it was kept as " + aside).c_str() : "it will be replaced at the next change");
    }
    return m_state;
}

bool Settings::Has(const char* key) const {
    for (const auto& kv : m_values)
        if (kv.first == key) return true;
    return false;
}

std::string Settings::Get(const char* key, const char* fallback) const {
    for (const auto& kv : m_values)
        if (kv.first == key) return kv.second;
    return fallback ? fallback : "";
}

// Falls back when the key is missing or empty, on trailing characters ("12x"), on overflow
// (ERANGE), or outside [lo, hi]; "300" with hi 255 gives the fallback.
int Settings::GetInt(const char* key, int fallback, int lo, int hi) const {
    if (!Has(key)) return fallback;
    const std::string text = Get(key);
    if (text.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return fallback;
    return int(v);
}

bool Settings::Set(const char* key, const std::string& value) { return Set({{key, value}}); }

// Any null or invalid key, or any value containing CR, LF or NUL, rejects the whole batch before
// memory or the file changes.
bool Settings::Set(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const auto& [key, value] : values)
        if (!key || !ValidKey(key) || value.find_first_of("\r\n", 0) != std::string::npos ||
            value.find('\0') != std::string::npos)
            return false;
    // Keys written since our Load by another object or by hand are kept.
    std::vector<std::pair<std::string, std::string>> current;
    int badLine = 0;
    // On a clean read, file values win over memory for shared keys, and keys found only in memory
    // are appended in order. A missing or damaged file leaves memory as it is.
    if (!m_path.empty() && Read(current, badLine) == State::loaded) {
        for (const auto& kv : m_values) {
            bool found = false;
            for (const auto& c : current) found = found || c.first == kv.first;
            if (!found) current.push_back(kv);
        }
        m_values = std::move(current);
    }
    for (const auto& [key, value] : values) {
        bool replaced = false;
        for (auto& kv : m_values)
            if (kv.first == key) {
                kv.second = value;
                replaced = true;
            }
        if (!replaced) m_values.emplace_back(key, value);
    }
    // Without a path, the changes stay in memory and the call reports false.
    if (m_path.empty()) return false;
    if (Write()) return true;
    // errno is saved before fprintf can change it.
    const int error = errno;
    // Only the first failure is printed; the callback hears about every failure.
    if (!m_writeFailureReported) {
        m_writeFailureReported = true;
        std::fprintf(stderr, "settings: cannot save %s (%s); the old file is kept\n", m_path.c_str(),
                     std::strerror(error));
    }
    if (m_onWriteFailure) m_onWriteFailure(m_path, error);
    return false;
}

bool Settings::SetInt(const char* key, int value) { return Set(key, std::to_string(value)); }

bool Settings::Write() const {
    if (m_path.empty()) return false;
    std::string text = "# Sobrel MP3 settings: key = value, written by the program on every change.\n";
    // The file is rebuilt from m_values alone in list order, so comments and blank lines added by
    // hand are not carried over.
    for (const auto& kv : m_values) text += kv.first + " = " + Cp949ToUtf8(kv.second) + "\n";
    return WriteFileAtomically(m_path, text);
}

}  // namespace platform
