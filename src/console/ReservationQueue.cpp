/*
 * Keeps up to CAPACITY entries packed from place 0, with every place from Count() on holding
 * kBlankEntry. Push, PushFront, RemoveAt and TakeOldest shift entries to keep that packing, and
 * each entry stored is rebuilt through Entry::Of, so slot 0 is blank and the singer is cut to
 * SINGER_BYTES. Save writes the playing entry and the queue as space-separated words, and Restore
 * reads them back through Words, ParseNumber and Unescape into Push.
 */
#include "console/ReservationQueue.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const ReservationQueue::Entry kBlankEntry = ReservationQueue::Entry::Of(SongNumber::Blank());

// Only slots 1..4 are compared; slot 0 plays no part.
bool SameDigits(const SongNumber& a, const SongNumber& b) {
    for (int k = 1; k <= 4; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Four digits, or empty for a number that names no song (a blank slot).
std::string NumberText(const SongNumber& n) {
    std::string s;
    for (int k = 1; k <= 4; ++k) {
        // Any digit outside 0..9, such as a blank slot, makes the whole text empty, so Save writes
        // nothing for that entry.
        if (n[k] < 0 || n[k] > 9) return std::string();
        s += char('0' + n[k]);
    }
    return s;
}

bool ParseNumber(const std::string& text, SongNumber& n) {
    if (text.size() != 4) return false;
    n = SongNumber::Blank();
    for (int k = 0; k < 4; ++k) {
        if (text[size_t(k)] < '0' || text[size_t(k)] > '9') return false;
        n[k + 1] = text[size_t(k)] - '0';
    }
    return true;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        // Runs of spaces give no empty words: "a  b" yields "a" and "b", because end == at is
        // skipped.
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The settings hold one line per key and the words are blank-separated.
std::string Escape(const char* name) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // Space becomes "%20" and '%' becomes "%25", so an escaped name never splits a word or
        // starts a false escape.
        if (*p <= ' ' || *p == '%' || *p == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", *p);
            out += hex;
        } else {
            out += char(*p);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two hex digits after it: "%4" at the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Copies a CP949 name into the entry's field, cut before a character that
// would not fit whole.
void CopySinger(char (&to)[ReservationQueue::SINGER_BYTES + 1], const char* from) {
    size_t n = 0;
    if (from) {
        const size_t length = std::strlen(from);
        while (n < length) {
            // A high-bit byte counts as two bytes with its trail byte, unless it is the last byte.
            // With 20 Hangul characters and then "a", n reaches 40, and 41 > 40 stops the copy.
            const size_t step = (static_cast<unsigned char>(from[n]) & 0x80) && n + 1 < length ? 2 : 1;
            if (n + step > size_t(ReservationQueue::SINGER_BYTES)) break;
            n += step;
        }
        std::memcpy(to, from, n);
    }
    to[n] = 0;
}

}  // namespace

ReservationQueue::Entry ReservationQueue::Entry::Of(const SongNumber& number, const char* singer) {
    Entry e;
    e.number = number;
    e.number[0] = BLANK_DIGIT;
    CopySinger(e.singer, singer);
    return e;
}

ReservationQueue::ReservationQueue() : m_reservedCount(0) {
    for (Entry& e : m_reserved) e = kBlankEntry;
}

bool ReservationQueue::Push(const Entry& entry) {
    if (Full()) return false;
    // Rebuilding through Of means the caller's slot 0 and singer terminator do not matter.
    m_reserved[m_reservedCount++] = Entry::Of(entry.number, entry.singer);
    return true;
}

bool ReservationQueue::PushFront(const Entry& entry) {
    if (Full()) return false;
    // The copy runs from the back so that no entry is overwritten before it moves. Full() has
    // ruled out place CAPACITY.
    for (int i = m_reservedCount; i > 0; --i) m_reserved[i] = m_reserved[i - 1];
    m_reserved[0] = Entry::Of(entry.number, entry.singer);
    ++m_reservedCount;
    return true;
}

bool ReservationQueue::TakeOldest(Entry& out) {
    if (m_reservedCount == 0) return false;
    out = m_reserved[0];
    RemoveAt(0);
    return true;
}

void ReservationQueue::RemoveAt(int place) {
    if (place < 0 || place >= m_reservedCount) return;
    for (int i = place; i + 1 < m_reservedCount; ++i) m_reserved[i] = m_reserved[i + 1];
    // The freed last place is reset so that places from Count() on stay blank.
    m_reserved[m_reservedCount - 1] = kBlankEntry;
    --m_reservedCount;
}

int ReservationQueue::Find(const SongNumber& number) const {
    for (int i = 0; i < m_reservedCount; ++i)
        if (SameDigits(m_reserved[i].number, number)) return i;
    return -1;
}

void ReservationQueue::Clear() {
    for (Entry& e : m_reserved) e = kBlankEntry;
    m_reservedCount = 0;
}

ReservationQueue::Saved ReservationQueue::Save(const Entry& playing) const {
    Saved saved;
    bool anySinger = false;
    auto add = [&](std::string& to, const Entry& e) {
        const std::string digits = NumberText(e.number);
        if (digits.empty()) return;
        if (!to.empty()) to += ' ';
        to += digits;
        if (!saved.singers.empty()) saved.singers += ' ';
        // Every number written gets a singers word, even a nameless one such as "0042=", so the
        // two lists stay in step.
        saved.singers += digits + "=" + Escape(e.singer);
        anySinger = anySinger || e.singer[0];
    };
    add(saved.playing, playing);
    for (int i = 0; i < m_reservedCount; ++i) add(saved.numbers, m_reserved[i]);
    if (!anySinger) saved.singers.clear();  // files stay as they were while nobody gives names
    return saved;
}

int ReservationQueue::Restore(const Saved& saved) {
    Clear();
    std::vector<std::string> numbers = Words(saved.playing);
    // The playing song comes first, so it becomes the oldest entry.
    for (const std::string& w : Words(saved.numbers)) numbers.push_back(w);
    const std::vector<std::string> singers = Words(saved.singers);
    size_t nextSinger = 0;
    for (const std::string& word : numbers) {
        if (Full()) break;
        SongNumber n;
        if (!ParseNumber(word, n)) continue;
        // A singer belongs to a song of its own number, and the singers are
        // in queue order: the next word that names this number. Songs that
        // an older player took from the front, or reserved without a name,
        // leave words to skip or none to find.
        std::string singer;
        for (size_t i = nextSinger; i < singers.size(); ++i) {
            // The search starts after the last match, so a number reserved twice gets its names in
            // order. With "0042= 1001=김", the word "1001" skips "0042=" and takes 김.
            if (singers[i].compare(0, 5, word + "=") == 0) {
                singer = Unescape(singers[i].substr(5));
                nextSinger = i + 1;
                break;
            }
        }
        Push(Entry::Of(n, singer.c_str()));
    }
    // This can be less than the words given, since bad words are skipped and the count stops at
    // CAPACITY.
    return m_reservedCount;
}
