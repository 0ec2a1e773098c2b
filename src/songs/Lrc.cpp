#include "songs/Lrc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "songs/TextCp949.h"

namespace songs {

namespace {

// Far beyond the longest song (11 days): a damaged tag.
constexpr long long kMaxOffsetMs = 1000000000;

// "mm:ss", "mm:ss.f..." or "mm:ss:ff" in ms; false when s is no time.
// Seconds past 59 count on into the next minutes, as FFmpeg reads them
// (02:83.375 is 203.375 s): files written that way exist, and their
// players sing them there.
bool ParseTime(const std::string& s, int64_t& ms) {
    size_t p = 0;
    auto digits = [&](int64_t& v) {
        const size_t b = p;
        v = 0;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - b < 9) v = v * 10 + (s[p++] - '0');
        return p > b;
    };
    int64_t minutes, seconds;
    if (!digits(minutes) || p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!digits(seconds)) return false;
    double fraction = 0;
    if (p < s.size() && (s[p] == '.' || s[p] == ':')) {
        ++p;
        const size_t b = p;
        double scale = 0.1;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
            fraction += (s[p++] - '0') * scale;
            scale /= 10;
        }
        if (p == b) return false;
    }
    if (p != s.size()) return false;
    ms = (minutes * 60 + seconds) * 1000 + int64_t(std::llround(fraction * 1000));
    return true;
}

struct Word {
    int64_t time;  // -1: the text before the first word time
    std::string text;
};

struct Entry {
    int64_t time;
    std::vector<Word> words;  // enhanced form; empty for a plain line
    std::string text;         // plain form
    int64_t endTag = -1;      // a word time after the last word
    size_t order;
};

bool IsHangulSyllable(const std::string& s, size_t i, size_t& len) {
    // U+AC00..U+D7A3 in UTF-8: EA B0 80 .. ED 9E A3.
    if (i + 2 >= s.size()) return false;
    const unsigned c = (unsigned(static_cast<unsigned char>(s[i])) & 0x0F) << 12 |
                       (unsigned(static_cast<unsigned char>(s[i + 1])) & 0x3F) << 6 |
                       (unsigned(static_cast<unsigned char>(s[i + 2])) & 0x3F);
    if ((static_cast<unsigned char>(s[i]) & 0xF0) != 0xE0 || c < 0xAC00 || c > 0xD7A3) return false;
    len = 3;
    return true;
}

// The syllables of a plain line: each Hangul syllable, and each word of other letters.
std::vector<SungPiece> SplitLine(const std::string& text) {
    std::vector<SungPiece> out;
    bool space = false;
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            space = true;
            ++i;
            continue;
        }
        SungPiece p;
        p.spaceBefore = space && !out.empty();
        space = false;
        if (IsHangulSyllable(text, i, len)) {
            p.text = text.substr(i, len);
            i += len;
        } else {
            size_t j = i;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && !IsHangulSyllable(text, j, len)) ++j;
            p.text = text.substr(i, j - i);
            i = j;
        }
        out.push_back(p);
    }
    return out;
}

// The file's text as UTF-8: UTF-16 by its byte order mark, else UTF-8 when
// it is, else CP949 when it reads as CP949, else CP1252.
std::string DecodeText(const std::string& bytes) {
    std::string text;
    if (DecodeUtf16(bytes, text)) return text;
    if (IsUtf8(bytes)) return DecodeToUtf8(bytes, SourceEncoding::utf8);
    text = DecodeToUtf8(bytes, SourceEncoding::cp949);
    if (text.find("\xEF\xBF\xBD") != std::string::npos) text = DecodeToUtf8(bytes, SourceEncoding::cp1252);
    return text;
}

// What the phases of ParseLrc work on; a phase that returns false has set
// error.
struct Reading {
    Reading(ImportedSong& s, std::string& e) : song(s), error(e) {}
    ImportedSong& song;
    std::string& error;
    int64_t offset = 0;          // [offset:], ms
    std::vector<Entry> entries;  // one per time tag of a line
    // Lines left out, counted for the warnings: a line is never dropped
    // without a word.
    int badTags = 0, firstBadTag = 0, untimed = 0, firstUntimed = 0;
};

// One line of the file: its leading tags (times and metadata), then its
// text, into one entry per time.
bool ReadLine(Reading& rd, const std::string& line, int number) {
    std::vector<int64_t> times;
    bool badTag = false;
    size_t p = 0;
    while (p < line.size() && line[p] == '[') {
        const size_t close = line.find(']', p);
        if (close == std::string::npos) break;
        const std::string inside = line.substr(p + 1, close - p - 1);
        int64_t t;
        if (ParseTime(Trim(inside), t)) {
            times.push_back(t);
        } else {
            const size_t colon = inside.find(':');
            if (colon == std::string::npos) break;
            std::string key = Trim(inside.substr(0, colon));
            // Digits before the colon make a time tag, only one that
            // cannot be read; no line is sung at a guessed time.
            if (!key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                badTag = true;
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            const std::string value = Trim(inside.substr(colon + 1));
            if (key == "ti") rd.song.title = value;
            else if (key == "ar") rd.song.artist = value;
            else if (key == "offset") {
                char* e = nullptr;
                const long long v = std::strtoll(value.c_str(), &e, 10);
                if (!e || *e != 0 || value.empty()) {
                    rd.error = "line " + std::to_string(number) + ": [offset:] is not a whole number of ms";
                    return false;
                }
                if (v < -kMaxOffsetMs || v > kMaxOffsetMs) {
                    rd.error = "line " + std::to_string(number) + ": [offset:] is out of range";
                    return false;
                }
                rd.offset = v;
            }
        }
        p = close + 1;
    }
    if (badTag) {
        if (!rd.badTags++) rd.firstBadTag = number;
        return true;
    }
    if (times.empty()) {
        if (p < line.size() && !rd.untimed++) rd.firstUntimed = number;
        return true;
    }
    const std::string body = line.substr(p);

    Entry e;
    // Word times: <mm:ss.xx> (the enhanced form) or [mm:ss.xx] inside the
    // line (as foobar2000 writes them). Brackets that hold no time are text.
    size_t q = 0;
    std::string before;
    bool enhanced = false;
    auto addText = [&](const std::string& text) { (enhanced ? e.words.back().text : before) += text; };
    while (q < body.size()) {
        const size_t open = body.find_first_of("<[", q);
        if (open == std::string::npos) {
            addText(body.substr(q));
            break;
        }
        const size_t close = body.find(body[open] == '<' ? '>' : ']', open + 1);
        int64_t t;
        if (close == std::string::npos || !ParseTime(Trim(body.substr(open + 1, close - open - 1)), t)) {
            addText(body.substr(q, open + 1 - q));
            q = open + 1;
            continue;
        }
        addText(body.substr(q, open - q));
        e.words.push_back({t, ""});
        enhanced = true;
        q = close + 1;
    }
    if (enhanced) {
        if (!Trim(before).empty()) e.words.insert(e.words.begin(), Word{-1, before});
        if (Trim(e.words.back().text).empty()) {
            e.endTag = e.words.back().time;
            e.words.pop_back();
        }
    } else {
        e.text = body;
    }
    for (int64_t t : times) {
        e.time = t;
        rd.entries.push_back(e);
        rd.entries.back().order = rd.entries.size();
    }
    return true;
}

// The entries in time order as timed pieces: word times as they are, a
// plain line shared out up to the next line (the last one to the end of the
// audio, at most kLrcLastLineMs).
void TimeEntries(Reading& rd, int64_t audioMs) {
    std::vector<Entry>& entries = rd.entries;
    const int64_t offset = rd.offset;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const int64_t start = e.time - offset;
        int64_t end;
        if (i + 1 < entries.size()) {
            end = entries[i + 1].time - offset;
        } else {
            end = start + kLrcLastLineMs;
            if (audioMs >= 0) end = std::min(end, audioMs);
        }
        if (e.endTag >= 0) end = std::min(end, e.endTag - offset);
        SourceLine line;
        if (!e.words.empty()) {
            for (size_t k = 0; k < e.words.size(); ++k) {
                const Word& w = e.words[k];
                SungPiece piece;
                piece.text = Trim(w.text);
                if (piece.text.empty()) continue;
                piece.startMs = w.time < 0 ? start : w.time - offset;
                piece.endMs = k + 1 < e.words.size() ? e.words[k + 1].time - offset : std::max(end, piece.startMs);
                piece.spaceBefore = !line.pieces.empty() &&
                                    (std::isspace(static_cast<unsigned char>(w.text[0])) ||
                                     (k > 0 && !e.words[k - 1].text.empty() &&
                                      std::isspace(static_cast<unsigned char>(e.words[k - 1].text.back()))));
                line.pieces.push_back(piece);
            }
        } else {
            line.pieces = SplitLine(Trim(e.text));
            const int64_t n = int64_t(line.pieces.size());
            const int64_t length = std::max<int64_t>(end - start, 0);
            for (int64_t k = 0; k < n; ++k) {
                line.pieces[k].startMs = start + length * k / n;
                line.pieces[k].endMs = start + length * (k + 1) / n;
            }
        }
        if (!line.pieces.empty()) rd.song.lines.push_back(line);
    }
}

}  // namespace

bool ParseLrc(const std::string& bytes, int64_t audioMs, ImportedSong& song, std::string& error) {
    const std::string text = DecodeText(bytes);
    Reading rd(song, error);
    int number = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (!ReadLine(rd, line, ++number)) return false;
    }
    if (rd.badTags)
        song.warnings.push_back("lines whose time tag cannot be read, left out: " + std::to_string(rd.badTags) +
                                " (the first is line " + std::to_string(rd.firstBadTag) + ")");
    if (rd.untimed)
        song.warnings.push_back("lines of text without a time tag, left out: " + std::to_string(rd.untimed) +
                                " (the first is line " + std::to_string(rd.firstUntimed) + ")");
    if (rd.entries.empty()) {
        error = "the file has no timed lines";
        return false;
    }
    TimeEntries(rd, audioMs);
    if (song.lines.empty()) {
        error = "the file has timed lines but no text";
        return false;
    }
    return true;
}

}  // namespace songs
