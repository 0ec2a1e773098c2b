/*
 * Reads a standard MIDI file, or one wrapped in RIFF, into an xaudio::MidiSong whose channel
 * events are timed in microseconds. Each MTrk chunk is walked with a bounded Reader, collecting
 * channel events with their absolute tick and tempo changes separately; the events are then
 * stable-sorted by tick, and each tick is converted through the tempo map or SMPTE rate. Errors
 * come back as false with a message in error.
 */
#include "midi_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mpktool {
namespace {

// Events of one tick keep the order they were read in, so an earlier track comes first.
struct Timed {
    int64_t tick;
    size_t order;  // in the file, for events of one tick
    xaudio::MidiEvent event;
};

// Reads big-endian values between at and end; reading past end returns 0 and clears ok instead of
// going further, so callers check ok once after a run of reads.
struct Reader {
    const std::string& b;
    size_t at;
    size_t end;
    bool ok = true;
    uint8_t Byte() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return uint8_t(b[at++]);
    }
    // Number(3) on 07 A1 20 gives 500000.
    uint32_t Number(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
        return v;
    }
    // Seven bits a byte while the high bit is set: 81 48 gives 200. A fifth continuation byte
    // clears ok.
    uint32_t Variable() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = Byte();
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        ok = false;
        return v;
    }
};

}  // namespace

bool ReadMidiFile(const std::string& bytes, xaudio::MidiSong& song, std::string& error) {
    // A RIFF MIDI file (.rmi) holds the same file in its "data" chunk.
    size_t start = bytes.compare(0, 4, "RIFF") == 0 ? bytes.find("MThd") : 0;
    if (start == std::string::npos || bytes.compare(start, 4, "MThd") != 0) {
        error = "not a MIDI file";
        return false;
    }
    // Bounded to the header's six bytes: format, track count and division.
    Reader header{bytes, start + 8, std::min(bytes.size(), start + 14)};
    header.Number(2);  // the format: tracks of all three are read alike
    const uint32_t tracks = header.Number(2);
    const uint16_t division = uint16_t(header.Number(2));
    // A division of 0 would divide by zero in toUs.
    if (!header.ok || division == 0) {
        error = "the MIDI file's header is damaged";
        return false;
    }
    std::vector<Timed> events;
    std::vector<std::pair<int64_t, uint32_t>> tempos;  // tick, microseconds a quarter
    int64_t lastTick = 0;
    size_t at = start + 8 + (uint32_t(uint8_t(bytes[start + 4])) << 24 | uint32_t(uint8_t(bytes[start + 5])) << 16 |
                             uint32_t(uint8_t(bytes[start + 6])) << 8 | uint8_t(bytes[start + 7]));
    // The loop stops when fewer than eight bytes remain for a chunk header.
    for (uint32_t t = 0; t < tracks && at + 8 <= bytes.size(); ++t) {
        Reader chunk{bytes, at + 4, at + 8};
        const uint32_t length = chunk.Number(4);
        const bool isTrack = bytes.compare(at, 4, "MTrk") == 0;
        // A truncated chunk is read as far as the file goes.
        Reader r{bytes, at + 8, std::min<size_t>(bytes.size(), at + 8 + size_t(length))};
        at = r.end;
        if (!isTrack) {
            // Unsigned wrap-around makes --t followed by ++t a no-op, so unknown chunks do not
            // count towards the track count.
            --t;  // an unknown chunk is passed over
            continue;
        }
        int64_t tick = 0;
        uint8_t running = 0;
        while (r.ok && r.at < r.end) {
            tick += r.Variable();
            uint8_t status = r.Byte();
            // Running status: the byte is stepped back over and read again as data under the last
            // channel status. With no earlier status, the track stops.
            if (status < 0x80) {  // running status: this byte is data
                if (!running) break;
                --r.at;
                status = running;
            }
            if (status == 0xFF) {
                const uint8_t type = r.Byte();
                const uint32_t len = r.Variable();
                // Only three-byte tempo events are kept; other meta events are skipped by their
                // length.
                if (type == 0x51 && len == 3) tempos.push_back({tick, r.Number(3)});
                else r.at += len;
                if (type == 0x2F) break;
            } else if (status == 0xF0 || status == 0xF7) {
                r.at += r.Variable();
            } else if (status >= 0x80 && status < 0xF0) {
                running = status;
                const uint8_t d1 = r.Byte();
                const uint8_t kind = status & 0xF0;
                // Program change and channel pressure carry one data byte.
                const uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : r.Byte();
                // An event is kept only if all its bytes were read.
                if (r.ok) events.push_back({tick, events.size(), {0, status, d1, d2}});
            } else {
                break;  // a system message the file should not hold: the track ends here
            }
        }
        lastTick = std::max(lastTick, tick);
    }
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end());
    // Ticks to microseconds: by the tempo in force (120 beats a minute until
    // the first), or at a fixed rate for SMPTE time.
    auto toUs = [&](int64_t tick) -> int64_t {
        // For SMPTE time, the high byte is minus the frames a second: 0xE728 gives 25 frames of 40
        // ticks, 1000 ticks a second, so tick 500 is 500000 us.
        if (division & 0x8000) {
            const int fps = -int8_t(division >> 8), perFrame = division & 0xFF;
            return fps > 0 && perFrame > 0 ? tick * 1000000 / (int64_t(fps) * perFrame) : 0;
        }
        int64_t us = 0, from = 0;
        uint32_t tempo = 500000;
        // The tempo segments are summed: at division 480 with 250000 from tick 960, tick 1440
        // gives 1000000 plus 250000 us.
        for (const auto& [at, value] : tempos) {
            if (at >= tick) break;
            us += (at - from) * tempo / division;
            from = at;
            tempo = value;
        }
        return us + (tick - from) * tempo / division;
    };
    song.events.clear();
    song.events.reserve(events.size());
    for (const Timed& e : events) {
        xaudio::MidiEvent m = e.event;
        m.timeUs = toUs(e.tick);
        song.events.push_back(m);
    }
    song.endUs = toUs(lastTick);
    // Only channel events count, so a file with nothing but meta events fails.
    if (song.events.empty()) {
        error = "the MIDI file holds no notes";
        return false;
    }
    return true;
}

}  // namespace mpktool
