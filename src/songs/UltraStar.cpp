#include "songs/UltraStar.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "songs/TextCp949.h"

namespace songs {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A decimal number with a point or a comma; false when it is none.
bool ParseDecimal(std::string s, double& value) {
    s = Trim(s);
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.empty()) return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

bool ParseInt(const std::string& s, size_t& at, long long& value) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    const size_t begin = at;
    if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    if (at == begin || !std::isdigit(static_cast<unsigned char>(s[at - 1]))) return false;
    value = std::strtoll(s.substr(begin, at - begin).c_str(), nullptr, 10);
    return true;
}

// Beats far beyond any song (a day at the fastest tempo is well under this)
// are a damaged number; keeping them out keeps the beat arithmetic exact.
constexpr long long kMaxBeats = 1000000000;
constexpr double kFarMs = 1e15;
bool InBeatRange(long long beats) { return beats >= -kMaxBeats && beats <= kMaxBeats; }

std::string At(int line, const char* what) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "line %d: %s", line, what);
    return buf;
}

// The raw #ENCODING value, read before the text is decoded (the tag itself is ASCII).
std::string EncodingTag(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        line = Trim(line);
        if (!line.empty() && line[0] != '#') break;  // the header is over
        if (Upper(line).compare(0, 10, "#ENCODING:") == 0) return Trim(line.substr(10));
        at = end + 1;
    }
    return "";
}

// The file's text as UTF-8: UTF-16 by its byte order mark, else in the
// encoding #ENCODING names, else guessed (UTF-8 when it is, else CP1252).
std::string DecodeText(const std::string& bytes, ImportedSong& song) {
    std::string text;
    if (DecodeUtf16(bytes, text)) return text;
    const std::string tag = EncodingTag(bytes);
    const bool guess = tag.empty() || Upper(tag) == "AUTO" || Upper(tag) == "LOCALE";
    SourceEncoding encoding;
    if (!guess && EncodingByName(tag, encoding)) return DecodeToUtf8(bytes, encoding);
    if (!guess && DecodeNamed(bytes, tag, text)) return text;
    if (!guess) song.warnings.push_back("unknown #ENCODING " + tag + "; the encoding is guessed");
    return DecodeToUtf8(bytes, IsUtf8(bytes) ? SourceEncoding::utf8 : SourceEncoding::cp1252);
}

struct Note {
    long long beat, length;  // absolute beats
    bool golden;
    std::string text;        // as written, spaces included
    char type;               // ':', '*', 'F', 'R' or 'G'
    long long pitch;         // semitones from the middle C
};

// Freestyle and rap notes are spoken, not sung to a pitch.
bool Pitched(char type) { return type == ':' || type == '*'; }

// UltraStar counts pitches in semitones from the middle C, MIDI's 60.
constexpr long long kMiddleC = 60;

// What the phases of ParseUltraStar work on, line by line; a phase that
// returns false has set error.
struct Reading {
    Reading(ImportedSong& s, std::string& e) : song(s), error(e) {}
    ImportedSong& song;
    std::string& error;
    int number = 0;  // the line being read, from 1
    double bpm = 0, gap = 0;
    bool haveBpm = false, relative = false, inNotes = false, duet = false, ended = false;
    int player = 0;              // 0 before any P line
    long long offset = 0;        // relative mode: beats added to each note
    long long lastNoteEnd = 0;   // the beat where the last note read ends
    int bareBreaks = 0, firstBareBreak = 0;
    std::string mp3, audio;
    std::vector<std::vector<Note>> lines = std::vector<std::vector<Note>>(1);

    // Whether the singer of the notes now read is the one taken.
    bool Taken() const { return player == 0 || player == 1 || player == 3; }
};

// A header line "#KEY:value".
bool ReadTag(Reading& rd, const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return true;
    const std::string key = Upper(Trim(line.substr(1, colon - 1)));
    const std::string value = Trim(line.substr(colon + 1));
    if (key == "TITLE") rd.song.title = value;
    else if (key == "ARTIST") rd.song.artist = value;
    else if (key == "MP3") rd.mp3 = value;
    else if (key == "AUDIO") rd.audio = value;
    else if (key == "RELATIVE") rd.relative = Upper(value) == "YES";
    else if (key == "BPM") {
        if (!ParseDecimal(value, rd.bpm)) {
            rd.error = At(rd.number, "#BPM is not a number");
            return false;
        }
        rd.haveBpm = true;
    } else if (key == "GAP") {
        if (!ParseDecimal(value, rd.gap)) {
            rd.error = At(rd.number, "#GAP is not a number");
            return false;
        }
    }
    return true;
}

// "- beat [beat]": the line ends there.
bool ReadLineBreak(Reading& rd, const std::string& line) {
    size_t p = 1;
    long long first = 0, second = 0;
    if (!ParseInt(line, p, first)) {
        if (Trim(line) != "-") {
            rd.error = At(rd.number, "a line break without its beat");
            return false;
        }
        // A bare mark still ends the line: it is taken where the note
        // before it ends, which in relative mode is also where the next
        // notes count from.
        if (!rd.bareBreaks++) rd.firstBareBreak = rd.number;
        if (rd.relative) rd.offset = rd.lastNoteEnd;
    } else {
        const bool two = ParseInt(line, p, second);
        if (!InBeatRange(first) || (two && !InBeatRange(second))) {
            rd.error = At(rd.number, "a line break's beat is out of range");
            return false;
        }
        if (rd.relative) rd.offset += two ? second : first;
    }
    if (rd.Taken() && !rd.lines.back().empty()) rd.lines.emplace_back();
    return true;
}

// ": beat length pitch text" and the other note types.
bool ReadNote(Reading& rd, const std::string& line, char type) {
    size_t p = 1;
    long long beat = 0, length = 0, pitch = 0;
    if (!ParseInt(line, p, beat) || !ParseInt(line, p, length) || !ParseInt(line, p, pitch) || p >= line.size() ||
        (line[p] != ' ' && line[p] != '\t')) {
        rd.error = At(rd.number, "a note needs its beat, length, pitch and text (the file may be cut short)");
        return false;
    }
    if (!InBeatRange(beat) || !InBeatRange(length)) {
        rd.error = At(rd.number, "a note's beat or length is out of range");
        return false;
    }
    rd.lastNoteEnd = beat + rd.offset + length;
    if (rd.Taken())
        rd.lines.back().push_back({beat + rd.offset, length, type == '*' || type == 'G', line.substr(p + 1), type, pitch});
    return true;
}

// One line of the body: a note, a line break, a singer's mark or the end.
bool ReadBodyLine(Reading& rd, const std::string& line) {
    const char type = line[0];
    if (type == 'E' && Trim(line) == "E") {
        rd.ended = true;
        return true;
    }
    if (type == 'P' && (line.size() == 1 || line[1] == ' ' || std::isdigit(static_cast<unsigned char>(line[1])))) {
        size_t p = 1;
        long long who = 0;
        if (!ParseInt(line, p, who)) {
            rd.error = At(rd.number, "a duet part mark without its singer");
            return false;
        }
        rd.player = int(who);
        if (rd.player != 1 && rd.player != 3) rd.duet = true;
        if (!rd.lines.back().empty()) rd.lines.emplace_back();
        return true;
    }
    if (type == '-') return ReadLineBreak(rd, line);
    if ((type == ':' || type == '*' || type == 'F' || type == 'R' || type == 'G') &&
        (line.size() == 1 || line[1] == ' ' || line[1] == '\t'))
        return ReadNote(rd, line, type);
    rd.error = At(rd.number, "not a note, a line break or the end mark");
    return false;
}

// The sung notes' pitches, in order of start: a "~" note that holds a
// syllable on to another pitch is a note of the melody of its own. Notes
// outside MIDI's range or the player's clock are left out.
void KeepMelody(Reading& rd, const std::function<int64_t(long long)>& ms) {
    for (const auto& notes : rd.lines)
        for (const Note& n : notes) {
            if (!Pitched(n.type) || n.pitch < -kMiddleC || n.pitch > 127 - kMiddleC) continue;
            const int64_t start = ms(n.beat), end = ms(n.beat + n.length);
            if (start < 0 || end <= start || end > INT32_MAX) continue;
            rd.song.melody.push_back({int32_t(start), int32_t(end), int32_t(n.pitch + kMiddleC)});
        }
    std::stable_sort(rd.song.melody.begin(), rd.song.melody.end(),
                     [](const MelodyNote& a, const MelodyNote& b) { return a.startMs < b.startMs; });
}

// The notes read as timed pieces: beat b at GAP + b * 60000 / (BPM * 4) ms;
// a "~" note holds the piece before it.
void TimeNotes(Reading& rd) {
    const double beatMs = 60000.0 / (rd.bpm * 4);
    // A tiny #BPM or a huge #GAP can put a note past any clock; such times
    // are held to a bound that the lyrics builder then refuses with a message.
    auto ms = [&](long long beat) {
        const double t = rd.gap + double(beat) * beatMs;
        return int64_t(std::llround(std::clamp(t, -kFarMs, kFarMs)));
    };
    bool spaceNext = false;
    for (const auto& notes : rd.lines) {
        SourceLine out;
        for (const Note& n : notes) {
            const std::string t = Trim(n.text);
            if (t == "~" && !out.pieces.empty()) {
                out.pieces.back().endMs = std::max(out.pieces.back().endMs, ms(n.beat + n.length));
                continue;
            }
            SungPiece piece;
            piece.text = t;
            piece.startMs = ms(n.beat);
            piece.endMs = ms(n.beat + n.length);
            piece.golden = n.golden;
            piece.spaceBefore = spaceNext || (!n.text.empty() && std::isspace(static_cast<unsigned char>(n.text[0])));
            spaceNext = !n.text.empty() && std::isspace(static_cast<unsigned char>(n.text.back()));
            out.pieces.push_back(piece);
        }
        spaceNext = false;
        if (!out.pieces.empty()) rd.song.lines.push_back(out);
    }
    KeepMelody(rd, ms);
}

}  // namespace

bool ParseUltraStar(const std::string& bytes, ImportedSong& song, std::string& error) {
    const std::string text = DecodeText(bytes, song);
    Reading rd(song, error);
    for (size_t at = 0; at <= text.size() && !rd.ended;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++rd.number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trim(line).empty()) continue;
        if (!rd.inNotes && line[0] == '#') {
            if (!ReadTag(rd, line)) return false;
            continue;
        }
        rd.inNotes = true;
        if (!ReadBodyLine(rd, line)) return false;
    }

    if (!rd.haveBpm || !(rd.bpm > 0)) {
        error = rd.haveBpm ? "#BPM must be above 0" : "the file has no #BPM";
        return false;
    }
    if (rd.duet) song.warnings.push_back("a duet: only the first singer's part (P1) is taken");
    if (rd.bareBreaks)
        song.warnings.push_back("line breaks without their beat, taken where the note before ends: " +
                                std::to_string(rd.bareBreaks) + " (the first is line " + std::to_string(rd.firstBareBreak) + ")");
    song.audio = rd.audio.empty() ? rd.mp3 : rd.audio;
    TimeNotes(rd);
    if (song.lines.empty()) {
        error = "the file has no notes";
        return false;
    }
    return true;
}

}  // namespace songs
