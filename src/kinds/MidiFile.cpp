/*
 * Parses a standard MIDI file into a MidiSong. ReadMidi strips an RMID wrapper, checks the header
 * and division, and then feeds every track chunk to one TrackReader. That reader appends events by
 * tick and gathers tempo changes and the latest ticks into locals shared across tracks. Only after
 * all tracks are read are the tempo map built, the lists sorted and times set, because a tempo
 * change in one track moves every track's times. Damage stops the current track with a warning.
 */
#include "kinds/MidiFile.h"

#include <algorithm>
#include <cstring>

#include "kinds/FileBytes.h"

namespace kinds {

namespace {

// The largest MIDI karaoke files are a few hundred KB.
constexpr uint64_t kMaxFileBytes = uint64_t(16) << 20;
// Times beyond this (about 290 years) are damage; they are held here so
// that no sum overflows.
constexpr int64_t kMaxTimeUs = int64_t(1) << 53;
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute

// Big-endian, as MIDI stores its numbers; GetLe32 is little-endian, for RIFF chunk lengths.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t GetLe32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

int64_t Clamp(__int128 v) { return v > kMaxTimeUs ? kMaxTimeUs : int64_t(v); }

struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    bool Byte(uint8_t& b) {
        if (p >= end) return false;
        b = *p++;
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool Number(uint32_t& v) {
        v = 0;
        // Seven bits per byte, with the high bit set on all but the last: 0x81 0x00 is 128. A
        // fifth byte is refused and reported like a cut.
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool Bytes(uint32_t n, std::string& out) {
        // The length is checked against the bytes left before copying, so a length past the end
        // fails instead of reading on.
        if (uint64_t(end - p) < n) return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        return true;
    }
};

struct Tempo {
    uint64_t tick;
    uint32_t usPerQuarter;
};

class TrackReader {
public:
    // The references let one reader gather tempo changes and the latest ticks of every track for
    // ReadMidi.
    TrackReader(MidiSong& song, std::vector<Tempo>& tempos, uint64_t& endTick, uint64_t& lastTick)
        : m_song(song), m_tempos(tempos), m_endTick(endTick), m_lastTick(lastTick) {}

    void Read(const uint8_t* data, size_t size, uint16_t track) {
        Reader r{data, data + size};
        uint64_t tick = 0;
        // running 0 means no channel status yet; meta and system exclusive events leave it as it
        // is.
        uint8_t running = 0;
        bool named = false;
        const std::string where = "track " + std::to_string(track + 1) + ": ";
        while (r.p < r.end) {
            uint32_t delta;
            if (!r.Number(delta)) return Cut(where + "cut short inside an event's time");
            tick += delta;
            // Updated before the event is read, so an end-of-track event moves the song's length
            // but not lastTick.
            m_endTick = std::max(m_endTick, tick);
            uint8_t status;
            if (!r.Byte(status)) return Cut(where + "cut short after an event's time");
            if (status == 0xFF) {
                uint8_t type;
                uint32_t length;
                std::string bytes;
                if (!r.Byte(type) || !r.Number(length) || !r.Bytes(length, bytes))
                    return Cut(where + "cut short inside a meta event");
                if (type == 0x2F) return;  // end of track
                m_lastTick = std::max(m_lastTick, tick);
                if (type == 0x51) {
                    if (length < 3) {
                        m_song.warnings.push_back(where + "a tempo event too short, left out");
                        continue;
                    }
                    const uint8_t* t = reinterpret_cast<const uint8_t*>(bytes.data());
                    // Three big-endian bytes of microseconds per quarter; a longer event uses only
                    // its first three.
                    const uint32_t us = uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
                    ++m_song.tempoEvents;
                    if (us == 0) {
                        m_song.warnings.push_back(where + "a tempo of 0 (time would stand still), left out");
                        continue;
                    }
                    m_tempos.push_back({tick, us});
                } else if (type >= 0x01 && type <= 0x0F) {
                    // Only a track's first name event names it; the slot exists because ReadMidi
                    // adds an entry before each Read.
                    if (type == 0x03 && !named) {
                        m_song.trackNames[track] = bytes;
                        named = true;
                    }
                    // timeUs stays 0 until ReadMidi has the tempo map.
                    m_song.texts.push_back({0, tick, track, type, std::move(bytes)});
                }
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t length;
                std::string bytes;
                if (!r.Number(length) || !r.Bytes(length, bytes)) return Cut(where + "cut short inside a system exclusive message");
                m_song.sysex.push_back({0, tick, track, status == 0xF7, std::move(bytes)});
                m_lastTick = std::max(m_lastTick, tick);
                continue;
            }
            uint8_t first;
            if (status & 0x80) {
                // FF, F0 and F7 are handled above, so any other byte from 0xF0 on cannot start an
                // event here and the track stops.
                if (status >= 0xF0) return Cut(where + "a byte no event starts with (" + Hex(status) + "); the rest is left out");
                running = status;
                if (!r.Byte(first)) return Cut(where + "cut short inside a channel message");
            } else {
                // A data byte reuses the last channel status and is itself the first data byte.
                if (!running) return Cut(where + "a data byte without a status before it; the rest is left out");
                first = status;
            }
            MidiEvent e;
            e.tick = tick;
            e.track = track;
            e.status = running;
            e.data1 = first;
            const int message = running & 0xF0;
            if (message != 0xC0 && message != 0xD0 && !r.Byte(e.data2)) return Cut(where + "cut short inside a channel message");
            if ((e.data1 | e.data2) & 0x80) return Cut(where + "a channel message with a status byte for data; the rest is left out");
            m_song.events.push_back(e);
            m_lastTick = std::max(m_lastTick, tick);
        }
    }

private:
    // Cut only warns; each caller returns right after it, which drops the rest of the track and
    // keeps what was read.
    void Cut(const std::string& warning) { m_song.warnings.push_back(warning); }
    static std::string Hex(uint8_t b) {
        static const char* digits = "0123456789ABCDEF";
        return std::string("0x") + digits[b >> 4] + digits[b & 15];
    }

    MidiSong& m_song;
    std::vector<Tempo>& m_tempos;
    uint64_t& m_endTick;   // the latest tick reached in any track
    uint64_t& m_lastTick;  // the latest event that is not an end of track
};

// The MIDI data inside a RIFF RMID file, or the input itself.
bool Unwrap(const uint8_t*& data, size_t& size) {
    // Anything that is not RIFF with an RMID form is taken as plain MIDI data and returned
    // unchanged.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "RMID", 4) != 0) return true;
    size_t p = 12;
    while (size - p >= 8) {
        const uint32_t length = GetLe32(data + p + 4);
        if (std::memcmp(data + p, "data", 4) == 0) {
            data += p + 8;
            // The data chunk's body becomes the input, clipped to what the file holds.
            size = std::min<size_t>(length, size - p - 8);
            return true;
        }
        // Chunks are padded to an even length; the pad byte may be missing
        // after the last one.
        const uint64_t next = uint64_t(p) + 8 + length + (length & 1);
        // A chunk reaching to or past the end stops the search without a data chunk, and the file
        // is refused.
        if (next >= size) break;
        p = size_t(next);
    }
    return false;
}

}  // namespace

int64_t MidiSong::TickToUs(uint64_t tick) const {
    if (framesPerSecond) {
        // 29 stands for 30 frames in 1.001 s (NTSC colour).
        const __int128 us = framesPerSecond == 29 ? __int128(tick) * 1001000000 / (30000 * __int128(ticksPerFrame))
                                                  : __int128(tick) * 1000000 / (__int128(framesPerSecond) * ticksPerFrame);
        return Clamp(us);
    }
    if (ticksPerQuarter <= 0) return 0;
    // upper_bound finds the first stretch starting after tick, and the one before it holds the
    // tempo. An empty map falls back to MidiTempo's defaults: 500000 us per quarter from tick 0.
    auto it = std::upper_bound(tempoMap.begin(), tempoMap.end(), tick,
                               [](uint64_t t, const MidiTempo& m) { return t < m.tick; });
    const MidiTempo base = it == tempoMap.begin() ? MidiTempo{} : *(it - 1);
    return Clamp(base.timeUs + __int128(tick - base.tick) * base.usPerQuarter / ticksPerQuarter);
}

bool ReadMidi(const uint8_t* data, size_t size, MidiSong& song, std::string& error) {
    song = MidiSong();
    if (!Unwrap(data, size)) {
        error = "a RIFF file without MIDI data";
        return false;
    }
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || Get32(data + 4) < 6) {
        error = "not a MIDI file";
        return false;
    }
    const uint32_t headerLength = Get32(data + 4);
    song.format = Get16(data + 8);
    const int announced = Get16(data + 10);
    const uint16_t division = Get16(data + 12);
    if (song.format > 1) {
        error = song.format == 2 ? "a MIDI file of format 2 (independent sequences; not supported)"
                                 : "a MIDI file of unknown format " + std::to_string(song.format);
        return false;
    }
    if (division & 0x8000) {
        // The high byte holds the frame rate negated in two's complement, so 0xE7 is -25, which
        // means 25 frames per second.
        song.framesPerSecond = -int(int8_t(division >> 8));
        song.ticksPerFrame = division & 0xFF;
        const int fps = song.framesPerSecond;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || song.ticksPerFrame == 0) {
            error = "a MIDI file with an unknown SMPTE time division";
            return false;
        }
    } else {
        song.ticksPerQuarter = division;
        if (division == 0) {
            error = "a MIDI file with a time division of 0";
            return false;
        }
    }

    std::vector<Tempo> tempos;
    uint64_t endTick = 0, lastTick = 0;
    TrackReader reader(song, tempos, endTick, lastTick);
    // Tracks start after the header's stated length, clipped to the input, so any extra header
    // bytes are skipped.
    size_t p = 8 + size_t(std::min<uint64_t>(headerLength, size - 8));
    int skipped = 0;
    while (size - p >= 8) {
        const uint8_t* chunk = data + p;
        uint64_t length = Get32(chunk + 4);
        p += 8;
        if (length > size - p) {
            song.warnings.push_back("a chunk runs past the end of the file; it is read up to there");
            length = size - p;
        }
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            song.trackNames.emplace_back();
            reader.Read(data + p, size_t(length), uint16_t(song.tracks));
            // Reading stops at 0xFFFF tracks, which keeps every track index within uint16_t.
            if (++song.tracks == 0xFFFF) break;
        } else {
            ++skipped;
        }
        p += size_t(length);
    }
    if (skipped) song.warnings.push_back("chunks that are no tracks, skipped: " + std::to_string(skipped));
    if (song.tracks == 0) {
        error = "a MIDI file without tracks";
        return false;
    }
    if (song.tracks != announced)
        song.warnings.push_back("the header announces " + std::to_string(announced) + " tracks, the file holds " +
                                std::to_string(song.tracks));
    if (song.format == 0 && song.tracks > 1) song.warnings.push_back("a format 0 file with more than one track");

    // The tempo map: changes in time order (of one tick, the last one holds).
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    song.tempoMap.push_back({0, 0, kDefaultTempo});
    for (const Tempo& t : tempos) {
        MidiTempo& last = song.tempoMap.back();
        // Of several changes on one tick, the last in sort order wins, and stable_sort keeps that
        // as track order. A change to the tempo already in force adds no entry.
        if (t.tick == last.tick) {
            last.usPerQuarter = t.usPerQuarter;
            continue;
        }
        if (t.usPerQuarter == last.usPerQuarter) continue;
        // TickToUs uses only the entries already pushed, all at earlier ticks, which is all the
        // new entry's time depends on. SMPTE files ignore the map, so their entries get time 0.
        const int64_t at = song.ticksPerQuarter ? song.TickToUs(t.tick) : 0;
        song.tempoMap.push_back({t.tick, at, t.usPerQuarter});
    }

    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    // Stable sorts keep, within a tick, the order of tracks and of the file, since events were
    // appended in that order.
    std::stable_sort(song.events.begin(), song.events.end(), byTick);
    std::stable_sort(song.sysex.begin(), song.sysex.end(), byTick);
    std::stable_sort(song.texts.begin(), song.texts.end(), byTick);
    for (MidiEvent& e : song.events) e.timeUs = song.TickToUs(e.tick);
    for (MidiSysex& e : song.sysex) e.timeUs = song.TickToUs(e.tick);
    for (MidiText& e : song.texts) e.timeUs = song.TickToUs(e.tick);
    // endTick counts end-of-track events and lastTick does not, so lengthUs can be the larger.
    song.lengthUs = song.TickToUs(endTick);
    song.lastEventUs = song.TickToUs(lastTick);
    return true;
}

bool ReadMidiFile(const char* cp949Path, MidiSong& song, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(cp949Path, kMaxFileBytes, bytes, error)) {
        song = MidiSong();
        return false;
    }
    return ReadMidi(bytes.data(), bytes.size(), song, error);
}

}  // namespace kinds
