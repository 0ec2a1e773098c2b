#include "songs/GasBuild.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include "lyrics/GasFile.h"
#include "lyrics/GasLayout.h"
#include "lyrics/GasLyrics.h"
#include "songs/TextCp949.h"

namespace songs {

namespace {

constexpr int kMaxLineBytes = GasFile::MAX_LINE_BYTES;         // 63
constexpr int kMaxEntries = GasLayout::MAX_SYLLABLES - 1;      // 63 before the terminator
constexpr int kMaxWidth = GasLayout::AREA_WIDTH - 2;           // centring leaves x >= 1
constexpr int kHeaderLines = GasFile::FIRST_LYRIC_LINE;

// One GAS syllable: a two-byte character, or a run of other bytes.
struct Atom {
    std::string text;
    int64_t start = 0, end = 0;
    bool golden = false;
    bool spaceBefore = false;
    bool twoByte = false;  // one two-byte character standing alone
    int source = 0;        // 1-based source line, for messages
};

std::string Printf(const char* format, int a, int b = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Bytes that are markup in a lyric line, and what stands for them.
char PlainFor(char c) {
    switch (c) {
    case '(': return '[';
    case ')': return ']';
    case '@': return 'a';
    case '_': return '-';
    default: return (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    }
}

// Splits CP949 text into the syllables that the lyrics' layout will find.
std::vector<Atom> Segment(const std::string& text) {
    std::vector<Atom> out;
    bool space = false;
    for (size_t p = 0; p < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[p]);
        Atom a;
        if (b == ' ') {
            space = true;
            ++p;
            continue;
        }
        if (b >= 0x80) {
            const size_t len = p + 1 < text.size() ? 2 : 1;
            a.text = text.substr(p, len);
            a.twoByte = true;
            p += len;
        } else {
            size_t end = p;
            while (end < text.size() && text[end] != ' ') end += static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1;
            end = std::min(end, text.size());
            a.text = text.substr(p, end - p);
            p = end;
        }
        a.spaceBefore = space;
        space = false;
        out.push_back(a);
    }
    return out;
}

// A run too wide for the area (or too long for a line) cut into pieces that fit,
// between characters.
std::vector<Atom> CutRun(const Atom& run, const GasMeasure& measure) {
    std::vector<Atom> out;
    Atom piece = run;
    piece.text.clear();
    for (size_t p = 0; p < run.text.size();) {
        const size_t len = static_cast<unsigned char>(run.text[p]) >= 0x80 && p + 1 < run.text.size() ? 2 : 1;
        const std::string next = piece.text + run.text.substr(p, len);
        if (!piece.text.empty() && (next.size() > 40 || measure.LyricWidth(next) > kMaxWidth)) {
            out.push_back(piece);
            piece.text.clear();
            piece.spaceBefore = false;
            continue;
        }
        piece.text = next;
        p += len;
    }
    if (!piece.text.empty()) out.push_back(piece);
    return out;
}

// The text of a GAS line of atoms; golden atoms inside "(" ... ")".
std::string Render(const std::vector<Atom>& atoms, size_t from, size_t to) {
    std::string s;
    bool open = false;
    bool afterRun = false;  // the last thing written is a run that would absorb what follows
    for (size_t i = from; i < to; ++i) {
        const Atom& a = atoms[i];
        const bool space = i > from && a.spaceBefore;
        if (open && (!a.golden || space)) {
            s += ')';
            open = false;
            afterRun = false;
        }
        if (space) {
            s += ' ';
            afterRun = false;
        }
        if (a.golden && !open) {
            s += '(';
            open = true;
            afterRun = false;
        }
        if (afterRun) s += '_';
        s += a.text;
        afterRun = !a.twoByte;
    }
    if (open) s += ')';
    return s;
}

bool CanBreakBefore(const std::vector<Atom>& atoms, size_t i) {
    return atoms[i].spaceBefore || (atoms[i - 1].twoByte && atoms[i].twoByte);
}

// Cuts text to at most maxBytes bytes and width pixels, never inside a
// two-byte character.
std::string Fit(const std::string& text, size_t maxBytes, int width, int (GasMeasure::*extent)(std::string_view) const,
                const GasMeasure& measure) {
    std::string out;
    for (size_t p = 0; p < text.size();) {
        const size_t len = static_cast<unsigned char>(text[p]) >= 0x80 && p + 1 < text.size() ? 2 : 1;
        const std::string next = text.substr(0, p + len);
        if (next.size() > maxBytes || (measure.*extent)(next) > width) break;
        out = next;
        p += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// What the phases of BuildGas work on, each taking it on from the one
// before; a phase that returns false has set result.error.
struct Build {
    Build(const ImportedSong& s, GasBuildResult& r) : song(s), result(r) {}
    const ImportedSong& song;
    GasBuildResult& result;
    GasMeasure measure;
    std::vector<Atom> atoms;
    std::vector<size_t> lineStarts;  // first atom of each source line, and the end
    std::set<std::string> replaced;  // characters code page 949 lacks, as noted
    struct Line {
        size_t from, to;  // atoms
    };
    std::vector<Line> lines;         // GAS lyric lines, after wrapping
    std::vector<std::string> texts;  // their text, page marks included
    std::vector<uint32_t> timing;
    std::vector<std::string> header;
};

// Pieces into syllables: CP949 text without markup bytes, cut where the
// lyrics' layout will find syllables, each piece's time shared out.
bool SplitIntoSyllables(Build& b) {
    GasBuildResult& r = b.result;
    std::set<char> markup;
    int emptyPieces = 0;
    for (size_t li = 0; li < b.song.lines.size(); ++li) {
        b.lineStarts.push_back(b.atoms.size());
        for (const SungPiece& piece : b.song.lines[li].pieces) {
            std::string text = Utf8ToCp949Text(piece.text, b.replaced);
            for (char& c : text) {
                const char plain = PlainFor(c);
                if (plain != c && plain != ' ') markup.insert(c);
                c = plain;
            }
            std::vector<Atom> parts;
            for (Atom& a : Segment(text)) {
                a.golden = piece.golden;
                a.source = int(li) + 1;
                if (!a.twoByte && (a.text.size() > 40 || b.measure.LyricWidth(a.text) > kMaxWidth)) {
                    r.warnings.push_back(Printf("line %d: a run of letters too wide for the lyric area is cut", int(li) + 1));
                    for (Atom& cut : CutRun(a, b.measure)) parts.push_back(cut);
                } else {
                    parts.push_back(a);
                }
            }
            if (parts.empty()) {
                ++emptyPieces;
                continue;
            }
            parts[0].spaceBefore = parts[0].spaceBefore || piece.spaceBefore;
            const int64_t n = int64_t(parts.size());
            const int64_t length = std::max<int64_t>(piece.endMs - piece.startMs, 0);
            for (int64_t k = 0; k < n; ++k) {
                parts[k].start = piece.startMs + length * k / n;
                parts[k].end = piece.startMs + length * (k + 1) / n;
                b.atoms.push_back(parts[k]);
            }
        }
    }
    b.lineStarts.push_back(b.atoms.size());
    if (b.atoms.empty()) {
        r.error = "the source holds no sung text";
        return false;
    }
    if (emptyPieces) r.warnings.push_back(Printf("timed pieces without text, left out (their time is a rest): %d", emptyPieces));
    for (const std::string& note : b.replaced) r.warnings.push_back("character not in code page 949: " + note);
    if (!markup.empty()) {
        std::string list;
        for (char c : markup) list += std::string(list.empty() ? "" : " ") + c;
        r.warnings.push_back("lyrics markup characters written as plain ones ( ) @ _ -> [ ] a -: " + list);
    }
    return true;
}

// Times that only go forward, each repair counted in a warning.
bool MakeTimesGoForward(Build& b) {
    GasBuildResult& r = b.result;
    std::vector<Atom>& atoms = b.atoms;
    int negative = 0, cut = 0, moved = 0, stretched = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        Atom& a = atoms[i];
        if (a.start < 0 || a.end < 0) {
            ++negative;
            a.start = std::max<int64_t>(a.start, 0);
            a.end = std::max<int64_t>(a.end, 0);
        }
        if (i > 0) {
            Atom& prev = atoms[i - 1];
            if (a.start < prev.end) {
                if (a.start > prev.start) {
                    prev.end = a.start;
                    ++cut;
                } else {
                    const int64_t length = a.end - a.start;
                    a.start = prev.end;
                    a.end = std::max(a.end, a.start + std::max<int64_t>(length, 1));
                    ++moved;
                }
            }
        }
        if (a.end <= a.start) {
            a.end = a.start + 1;
            ++stretched;
        }
    }
    // Stretching may have pushed a syllable into the next; one more pass
    // moves those along (each at least 1 ms after the one before).
    for (size_t i = 1; i < atoms.size(); ++i)
        if (atoms[i].start < atoms[i - 1].end) {
            const int64_t length = std::max<int64_t>(atoms[i].end - atoms[i].start, 1);
            atoms[i].start = atoms[i - 1].end;
            atoms[i].end = std::max(atoms[i].end, atoms[i].start + length);
        }
    // A time takes 31 bits (the top one marks a rest); a later one would
    // wrap round to the start of the song. The repairs only move times on,
    // so the last end is the latest.
    if (!atoms.empty() && atoms.back().end >= int64_t(GasFile::REST_FLAG)) {
        r.error = "a time lies beyond what GAS can store";
        return false;
    }
    if (negative) r.warnings.push_back(Printf("syllables timed before the start of the audio, now beginning at 0 ms: %d", negative));
    if (cut) r.warnings.push_back(Printf("syllables overlapping the next, cut short where it begins: %d", cut));
    if (moved) r.warnings.push_back(Printf("syllables beginning before the one before them, moved after it: %d", moved));
    if (stretched) r.warnings.push_back(Printf("syllables without length, now lasting 1 ms: %d", stretched));
    return true;
}

// Wrapping, one source line at a time, into lines that fit the area.
bool WrapLines(Build& b) {
    GasBuildResult& r = b.result;
    const std::vector<Atom>& atoms = b.atoms;
    int forced = 0;
    auto fits = [&](size_t from, size_t to, int width) {
        const std::string text = Render(atoms, from, to) + "@";
        if (text.size() > size_t(kMaxLineBytes)) return false;
        const GasMeasure::Line l = b.measure.MeasureLine(text);
        return l.entries <= kMaxEntries && l.width <= width;
    };
    // Greedy breaking of one source line at the given width; the number of
    // words broken for want of a place to break is added to forcedHere.
    auto wrap = [&](size_t from, size_t end, int width, int& forcedHere) {
        std::vector<Build::Line> out;
        size_t to = from + 1;
        while (to < end) {
            if (fits(from, to + 1, width)) {
                ++to;
                continue;
            }
            // Break at the last place allowed before the atom that does not fit.
            size_t at = to;
            while (at > from + 1 && !CanBreakBefore(atoms, at)) --at;
            if (at == from + 1 && !CanBreakBefore(atoms, at)) {
                at = to;
                ++forcedHere;
            } else if (!atoms[at].spaceBefore) {
                // Between two Hangul syllables: a space not far before it
                // keeps the word whole.
                size_t space = at;
                while (space > from + 1 && !atoms[space].spaceBefore) --space;
                if (atoms[space].spaceBefore && space > from &&
                    b.measure.MeasureLine(Render(atoms, from, space)).width * 10 >= width * 6)
                    at = space;
            }
            out.push_back({from, at});
            from = at;
            to = from + 1;
        }
        out.push_back({from, end});
        return out;
    };
    for (size_t li = 0; li + 1 < b.lineStarts.size(); ++li) {
        const size_t from = b.lineStarts[li];
        const size_t end = b.lineStarts[li + 1];
        if (from == end) continue;  // a line without syllables: its time is a rest
        int forcedHere = 0;
        std::vector<Build::Line> best = wrap(from, end, kMaxWidth, forcedHere);
        if (best.size() > 1 && forcedHere == 0) {
            // As many lines, but of even widths: the narrowest width that
            // needs no more lines than the widest does.
            // The extent of the whole text is a little more than what it
            // draws (markup bytes are measured too), so start below it.
            const int total = b.measure.LyricWidth(Render(atoms, from, end));
            for (int width = total * 9 / 10 / int(best.size()); width < kMaxWidth; width += 8) {
                int f = 0;
                std::vector<Build::Line> even = wrap(from, end, width, f);
                if (even.size() == best.size() && f == 0) {
                    best = even;
                    break;
                }
            }
        }
        forced += forcedHere;
        b.lines.insert(b.lines.end(), best.begin(), best.end());
    }
    if (forced) r.warnings.push_back(Printf("words too wide for the lyric area, broken between syllables: %d", forced));
    if (b.lines.size() > size_t(GasFile::MAX_LINES - kHeaderLines)) {
        r.error = Printf("the lyrics need %d lines; a GAS file holds at most %d", int(b.lines.size()),
                         GasFile::MAX_LINES - kHeaderLines);
        return false;
    }
    return true;
}

// Page marks: where the singer pauses long enough, and after a line the
// timeline would give no time to draw the next one.
void MarkPages(Build& b) {
    for (size_t i = 0; i < b.lines.size(); ++i) {
        const Build::Line& l = b.lines[i];
        std::string text = Render(b.atoms, l.from, l.to);
        if (i + 1 < b.lines.size()) {
            const int64_t pause = b.atoms[b.lines[i + 1].from].start - b.atoms[l.to - 1].end;
            const bool noPredraw = b.measure.MeasureLine(text).rightmostX <= CGasLyrics::NEXT_LINE_X;
            if (pause >= kPagePauseMs || noPredraw) text += '@';
        }
        b.texts.push_back(text);
    }
}

// Timing: a rest entry where singing starts after a pause, then the end of
// every syllable.
bool TimeSyllables(Build& b) {
    int64_t sungUntil = -1;
    for (const Atom& a : b.atoms) {
        if (a.start != sungUntil) b.timing.push_back(uint32_t(a.start) | GasFile::REST_FLAG);
        b.timing.push_back(uint32_t(a.end));
        sungUntil = a.end;
    }
    if (b.timing.size() > size_t(GasFile::MAX_TIMING)) {
        b.result.error = Printf("the lyrics need %d timing entries; a GAS file holds at most %d", int(b.timing.size()),
                                GasFile::MAX_TIMING);
        return false;
    }
    return true;
}

// Header: number, title (one or two lines in the title font), credits, and
// the line of what the importer keeps.
void WriteHeader(Build& b, const std::string& number, const std::string& sourceLine) {
    GasBuildResult& r = b.result;
    std::vector<std::string>& header = b.header;
    header.assign(kHeaderLines, "");
    header[0] = "#" + number;
    header[kSourceLine] = sourceLine.substr(0, kMaxLineBytes);
    std::set<std::string> headerReplaced;
    std::string title = Utf8ToCp949Text(b.song.title, headerReplaced);
    std::string artist = Utf8ToCp949Text(b.song.artist, headerReplaced);
    for (const std::string& note : headerReplaced)
        if (!b.replaced.count(note)) r.warnings.push_back("character not in code page 949: " + note);
    for (std::string* s : {&title, &artist})
        for (char& c : *s)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const int W = GasLayout::AREA_WIDTH;
    const std::string line2 = Fit(title, kMaxLineBytes, W, &GasMeasure::TitleWidth, b.measure);
    header[2] = line2;
    if (line2.size() < title.size()) {
        // Two title lines: break at the last space that keeps the first line
        // inside the area, so that no word is split (a Latin letter of code
        // page 949 is a two-byte character like a Hangul syllable, and the
        // title page shows its lines as one title). Only a first word wider
        // than the area is cut.
        size_t at = line2.size();
        const size_t space = line2.rfind(' ');
        if (title[line2.size()] != ' ' && space != std::string::npos && space > 0) at = space;
        header[2] = title.substr(0, at);
        while (!header[2].empty() && header[2].back() == ' ') header[2].pop_back();
        std::string rest = title.substr(at);
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
        header[3] = Fit(rest, kMaxLineBytes, W, &GasMeasure::TitleWidth, b.measure);
        if (header[3].size() < rest.size()) r.warnings.push_back("the title is too long for the title page and is cut");
    }
    header[5] = Fit(artist, kMaxLineBytes, W, &GasMeasure::CreditWidth, b.measure);
    if (header[5].size() < artist.size()) r.warnings.push_back("the artist is too long for the title page and is cut");
    r.title = header[3].empty() ? header[2] : header[2] + " " + header[3];
    r.artist = header[5];
}

// The file: GAS 1.1 in player milliseconds (offset 0, scale 1).
void WriteFile(Build& b) {
    GasFile file;
    file.timeOffset = 0;
    file.timeScale = 1.0;
    file.lines = b.header;
    file.lines.insert(file.lines.end(), b.texts.begin(), b.texts.end());
    for (uint32_t v : b.timing) file.timing.push_back(int32_t(v));
    b.result.gas = file.Serialize();
    b.result.lines = int(b.texts.size());
    b.result.syllables = int(b.atoms.size());
}

}  // namespace

GasBuildResult BuildGas(const ImportedSong& song, const std::string& number, const std::string& sourceLine) {
    GasBuildResult r;
    r.warnings = song.warnings;
    Build b(song, r);
    if (!SplitIntoSyllables(b) || !MakeTimesGoForward(b) || !WrapLines(b)) return r;
    MarkPages(b);
    if (!TimeSyllables(b)) return r;
    WriteHeader(b, number, sourceLine);
    WriteFile(b);
    r.ok = true;
    return r;
}

}  // namespace songs
