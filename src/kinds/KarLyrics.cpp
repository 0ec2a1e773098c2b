/*
 * Turns the text events of a parsed MIDI song into timed karaoke lyrics. ReadKarLyrics works in a
 * fixed order: it picks the event type and track that carry the words, reads the '@' headers,
 * guesses one encoding for all the text, splits events into marks and syllables to build lines,
 * and only then times the syllables, since the melody pick needs their starts. KarToImportedSong
 * just converts the finished result to milliseconds.
 */
#include "kinds/KarLyrics.h"

#include <algorithm>
#include <map>

#include "kinds/MelodyChannel.h"

namespace kinds {

namespace {

constexpr uint8_t kText = 0x01;
constexpr uint8_t kLyric = 0x05;
// A syllable without a melody note lasts at least this long when the next
// one is that far away.
constexpr int64_t kMinCapUs = 500000;

bool IsHeader(const std::string& b) { return !b.empty() && b[0] == '@'; }

// One event's text split into its marks and the sung text. Marks are ASCII
// and a two-byte character never begins or ends with one of their bytes, so
// this works on the bytes of any of the encodings.
struct Marked {
    bool newPage = false;
    bool newLine = false;
    bool spaceBefore = false;
    std::string core;  // in the file's encoding
    bool spaceAfter = false;
    bool endLine = false;
    bool endPage = false;
};

// Marks are consumed from the front and then from the back until a byte that is no mark. For "\/
// la /" this gives newPage, newLine, spaceBefore, core "la", spaceAfter and endLine. An event of
// marks only is used up by the first loop, so it sets only the leading flags.
Marked Split(const std::string& b) {
    Marked m;
    size_t i = 0, j = b.size();
    for (; i < j; ++i) {
        const char c = b[i];
        if (c == '\\') {
            m.newPage = m.newLine = true;
        } else if (c == '/' || c == '\r' || c == '\n') {
            m.newLine = true;
        } else if (c == ' ' || c == '\t') {
            m.spaceBefore = true;
        } else {
            break;
        }
    }
    for (; j > i; --j) {
        const char c = b[j - 1];
        if (c == '\\') {
            m.endLine = m.endPage = true;
        } else if (c == '/' || c == '\r' || c == '\n') {
            m.endLine = true;
        } else if (c == ' ' || c == '\t') {
            m.spaceAfter = true;
        } else {
            break;
        }
    }
    m.core = b.substr(i, j - i);
    return m;
}

bool Blank(const std::string& b) { return Split(b).core.empty(); }

// Events of one type that hold something to sing, counted per track.
std::map<int, int> SungPerTrack(const MidiSong& song, uint8_t type) {
    std::map<int, int> count;
    for (const MidiText& t : song.texts)
        if (t.type == type && !IsHeader(t.bytes) && !Blank(t.bytes)) ++count[t.track];
    return count;
}

std::pair<int, int> Busiest(const std::map<int, int>& count) {
    std::pair<int, int> best{-1, 0};
    for (const auto& [track, n] : count)
        if (n > best.second) best = {track, n};
    return best;
}

// Takes v by value because nth_element reorders it. For an even count this is the upper middle
// value, so {100, 200, 300, 400} gives 300; no values give 0.
int64_t Median(std::vector<int64_t> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

size_t CountReplacements(const std::string& utf8) {
    size_t n = 0;
    for (size_t p = 0; (p = utf8.find("\xEF\xBF\xBD", p)) != std::string::npos; p += 3) ++n;
    return n;
}

}  // namespace

KarLyrics ReadKarLyrics(const MidiSong& song, bool textIsLyrics) {
    KarLyrics k;
    // Text events starting with '@' in any track mark a .kar file, which lets text events compete
    // with lyric events.
    bool headers = false;
    for (const MidiText& t : song.texts)
        if (t.type == kText && IsHeader(t.bytes)) headers = true;

    // Lyric events win unless they are a stray few beside a whole text-event song.
    const auto lyricTrack = Busiest(SungPerTrack(song, kLyric));
    const auto textTrack = (headers || textIsLyrics) ? Busiest(SungPerTrack(song, kText)) : std::pair<int, int>{-1, 0};
    // Example: 10 sung lyric events against 40 text events gives 10 * 4 >= 40, so the lyric events
    // are used; 9 against 40 uses the text track. With no sung event of either kind, track stays
    // -1 and nothing is sung.
    if (lyricTrack.second > 0 && lyricTrack.second * 4 >= textTrack.second) {
        k.track = lyricTrack.first;
        k.eventType = kLyric;
        if (textTrack.second > 0) k.warnings.push_back("the file has lyric events and text events; the lyric events are used");
    } else if (textTrack.second > 0) {
        k.track = textTrack.first;
        k.eventType = kText;
    }

    std::vector<const MidiText*> headerEvents, sung;
    for (const MidiText& t : song.texts) {
        const bool ours = t.track == k.track && t.type == k.eventType;
        // Headers come from text events of every track and also from the chosen events, so "@T"
        // lines among lyric events still give a title. Everything else of the chosen track and
        // type is sung.
        if (IsHeader(t.bytes) && (t.type == kText || ours))
            headerEvents.push_back(&t);
        else if (ours)
            sung.push_back(&t);
    }
    // Headers and sung events are joined for a single guess, so titles and syllables are converted
    // alike.
    std::string sample;
    for (const MidiText* t : headerEvents) sample += t->bytes + '\n';
    for (const MidiText* t : sung) sample += t->bytes + '\n';
    k.encoding = DetectTextEncoding(sample);
    size_t replaced = 0;
    auto text = [&](const std::string& bytes) {
        std::string s = TextToUtf8(bytes, k.encoding);
        replaced += CountReplacements(s);
        return s;
    };

    for (const MidiText* t : headerEvents) {
        // A header needs its '@' and letter; its value is what follows them, with trailing line
        // breaks and spaces dropped.
        if (t->bytes.size() < 2) continue;
        std::string value = text(t->bytes.substr(2));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
        switch (t->bytes[1]) {
        case 'T': k.titleLines.push_back(value); break;
        case 'I': k.info.push_back(value); break;
        case 'K': k.kind = value; break;
        case 'V': k.version = value; break;
        case 'L': k.language = value; break;
        default: break;
        }
    }
    if (!k.titleLines.empty()) k.title = k.titleLines[0];
    if (k.titleLines.size() > 1) k.artist = k.titleLines[1];

    // Lines of syllables.
    bool pendingSpace = false, pendingLine = false, pendingPage = false;
    // Reuses a last line that is still empty, so several marks in a row give one line break; a
    // page mark on any of them sticks.
    auto startLine = [&](bool page) {
        if (k.lines.empty() || !k.lines.back().syllables.empty()) k.lines.emplace_back();
        if (page) k.lines.back().newPage = true;
    };
    for (const MidiText* t : sung) {
        const Marked m = Split(t->bytes);
        // A line ended by the previous event is only opened here, when another event follows, so
        // an end mark on the last syllable leaves no empty line. A space pending across a line
        // break is dropped.
        if (m.newLine || pendingLine) {
            startLine(m.newPage || pendingPage);
            pendingLine = pendingPage = false;
            pendingSpace = false;
        }
        if (m.core.empty()) {
            pendingSpace = pendingSpace || m.spaceBefore || m.spaceAfter;
        } else {
            // The first syllable needs a line even when no mark opened one.
            if (k.lines.empty()) startLine(m.newPage);
            KarSyllable s;
            s.text = text(m.core);
            s.startUs = t->timeUs;
            s.spaceBefore = pendingSpace || m.spaceBefore;
            k.lines.back().syllables.push_back(std::move(s));
            pendingSpace = m.spaceAfter;
        }
        if (m.endLine) pendingLine = true;
        if (m.endPage) pendingPage = true;
    }
    // A line opened by marks after the last syllable holds nothing and is removed.
    if (!k.lines.empty() && k.lines.back().syllables.empty()) k.lines.pop_back();
    if (replaced) k.warnings.push_back("bytes that are no " + std::string(TextEncodingName(k.encoding)) +
                                       " text, shown as U+FFFD: " + std::to_string(replaced));

    // How long each syllable is sung.
    std::vector<KarSyllable*> all;
    for (KarLine& line : k.lines)
        for (KarSyllable& s : line.syllables) all.push_back(&s);
    if (all.empty()) return k;
    std::vector<int64_t> starts, gaps;
    for (size_t i = 0; i < all.size(); ++i) {
        starts.push_back(all[i]->startUs);
        if (i + 1 < all.size() && all[i + 1]->startUs > all[i]->startUs) gaps.push_back(all[i + 1]->startUs - all[i]->startUs);
    }
    // Only rising starts make gaps, so syllables on one tick do not pull the median to 0. A median
    // gap of 300 ms gives a cap of 600 ms; one of 200 ms gives 400 ms, raised to the 500 ms floor.
    const int64_t cap = std::max(kMinCapUs, 2 * Median(gaps));
    k.melodyChannel = PickMelodyChannel(song, starts);
    std::vector<MidiNote> notes;
    if (k.melodyChannel >= 0) notes = ChannelNotes(song, k.melodyChannel);
    size_t n = 0;  // the first note that may belong to the syllable
    for (size_t i = 0; i < all.size(); ++i) {
        KarSyllable& s = *all[i];
        // The last syllable may run to the song's end, but at least cap past its start.
        const int64_t next = i + 1 < all.size() ? all[i + 1]->startUs : std::max(song.lengthUs, s.startUs + cap);
        while (n < notes.size() && notes[n].startUs < s.startUs - kMelodyToleranceUs) ++n;
        int64_t end = -1;
        // The end is the latest end among notes starting between just before this syllable and
        // just before the next. With a start of 1000 ms, the next at 1400 ms and a note from 1000
        // to 1300 ms, the end is 1300 ms; a note lasting to 1600 ms is cut to 1400 ms.
        for (size_t j = n; j < notes.size() && notes[j].startUs < next - kMelodyToleranceUs; ++j)
            end = std::max(end, notes[j].endUs);
        // No such note, or only notes over before the start, falls back to cap.
        if (end <= s.startUs) end = s.startUs + cap;
        s.endUs = std::max(s.startUs, std::min(end, next));
    }
    return k;
}

songs::ImportedSong KarToImportedSong(const KarLyrics& lyrics) {
    songs::ImportedSong song;
    song.title = lyrics.title;
    song.artist = lyrics.artist;
    song.warnings = lyrics.warnings;
    // Rounds to the nearest millisecond: 1499 us gives 1 ms, 1500 us gives 2 ms.
    auto ms = [](int64_t us) { return (us + 500) / 1000; };
    for (const KarLine& line : lyrics.lines) {
        songs::SourceLine out;
        for (const KarSyllable& s : line.syllables) {
            songs::SungPiece p;
            p.text = s.text;
            p.startMs = ms(s.startUs);
            p.endMs = ms(s.endUs);
            p.spaceBefore = s.spaceBefore;
            out.pieces.push_back(std::move(p));
        }
        song.lines.push_back(std::move(out));
    }
    return song;
}

}  // namespace kinds
