/*
 * Implements CString over std::string, counting in bytes. Each null char pointer is read as an
 * empty string. Case changes and case-blind comparison fold only ASCII letters. A byte of 0x80 or
 * more takes the byte after it along unchanged, so the trail byte of a CP949 character is never
 * folded. Positions and counts out of range are clamped rather than rejected.
 */
#include "platform/String.h"

#include <cstdio>
#include <cstring>

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

int CString::Compare(const char* s) const { return std::strcmp(m_s.c_str(), s ? s : ""); }

// Only ASCII letters fold. The trail byte of a two-byte character can look
// like a letter, so it is compared as it stands.
int CString::CompareNoCase(const char* s) const {
    const char* a = m_s.c_str();
    const char* b = s ? s : "";
    bool trail = false;
    // For example, 0xB0 0x41 against 0xB0 0x61 returns -1, whereas "A" against "a" returns 0.
    for (;; ++a, ++b) {
        unsigned char ca = *a, cb = *b;
        if (!trail) {
            ca = AsciiLower(char(ca));
            cb = AsciiLower(char(cb));
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
        // ca equals cb here, so one byte decides for both strings. Only a lead byte, never a trail
        // byte, starts a new pair.
        trail = !trail && ca >= 0x80;
    }
}

CString CString::Left(int count) const {
    if (count < 0) count = 0;
    return CString(m_s.substr(0, size_t(count)));
}

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    // If count is at least the length, the whole string comes back, so Right(10) on "abc" gives
    // "abc".
    if (size_t(count) >= m_s.size()) return *this;
    return CString(m_s.substr(m_s.size() - count));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // substr clamps the count, so Mid(1, 10) on "abc" gives "bc".
    if (size_t(first) >= m_s.size()) return CString();
    return CString(m_s.substr(first, count));
}

// Trail bytes of two-byte characters can look like ASCII letters (0x41..0x7A),
// so case changes step over whole characters.
void CString::MakeUpper() {
    for (size_t i = 0; i < m_s.size(); ++i) {
        // A lead byte at the very end moves i past the size, which ends the loop.
        if (static_cast<unsigned char>(m_s[i]) >= 0x80) { ++i; continue; }
        m_s[i] = AsciiUpper(m_s[i]);
    }
}

void CString::MakeLower() {
    for (size_t i = 0; i < m_s.size(); ++i) {
        if (static_cast<unsigned char>(m_s[i]) >= 0x80) { ++i; continue; }
        m_s[i] = AsciiLower(m_s[i]);
    }
}

void CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i])) ++i;
    m_s.erase(0, i);
}

void CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsSpace(m_s[n - 1])) --n;
    m_s.resize(n);
}

int CString::Find(char ch, int start) const {
    if (start < 0) start = 0;
    size_t pos = m_s.find(ch, start);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Find(const char* sub, int start) const {
    if (start < 0) start = 0;
    size_t pos = m_s.find(sub ? sub : "", start);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::ReverseFind(char ch) const {
    size_t pos = m_s.rfind(ch);
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Replace(const char* from, const char* to) {
    if (!from || !*from) return 0;
    std::string f(from), t(to ? to : "");
    int count = 0;
    // pos moves past the text just inserted, so it is never searched again. Replace("a", "aa") on
    // "aa" gives "aaaa" and returns 2.
    for (size_t pos = 0; (pos = m_s.find(f, pos)) != std::string::npos; pos += t.size()) {
        m_s.replace(pos, f.size(), t);
        ++count;
    }
    return count;
}

void CString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // The first pass measures on a copy, because a va_list can be read only once. A negative n (an
    // encoding error) leaves the string empty.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) { m_s.clear(); return; }
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    // The buffer had room for n bytes plus the terminating zero, which is dropped here.
    out.resize(n);
    m_s = std::move(out);
}

char* CString::GetBuffer(int minLength) {
    // The buffer only grows, and new bytes are zero, so ReleaseBuffer(-1) stops where the writer's
    // text ends.
    if (minLength > 0 && size_t(minLength) > m_s.size()) m_s.resize(minLength);
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) newLength = int(std::strlen(m_s.c_str()));
    m_s.resize(newLength);
}
