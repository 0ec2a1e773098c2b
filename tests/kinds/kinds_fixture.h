// Shared pieces of the karaoke kind tests: MIDI files, CD+G packets and zip
// archives written byte by byte, and where the third-party suites live.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kinds/Inflate.h"

namespace kinds_test {

namespace fs = std::filesystem;

// Turns a u8 literal, which is char8_t since C++20, into a std::string of the same bytes.
inline std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Both paths come from macros the build must define; without them this header does not compile.
inline const fs::path kKaraokeSuite = fs::path(SOBREL_TESTSUITES) / "karaoke";
inline const fs::path kData = fs::path(SOBREL_TEST_DATA) / "kinds";

// A file that cannot be opened gives an empty vector, with no error.
inline std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Be16(uint16_t v) { return {char(v >> 8), char(v)}; }
// Zip fields are little-endian and MIDI ones big-endian; each char keeps the low 8 bits of its
// shifted value.
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// Seven bits per byte, most significant first, with 0x80 on every byte but the last. 200 = 1 × 128
// + 72 gives 0x81 0x48, and 0 gives the single byte 0x00.
inline std::string Vlq(uint32_t v) {
    std::string out(1, char(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

// One MIDI track: events at absolute ticks, written in tick order (those of
// one tick in the order they were added) with an end-of-track event.
class Track {
public:
    // Returns the track so calls can be chained; events may be added in any tick order.
    Track& Add(uint64_t tick, std::string bytes) {
        m_events.push_back({tick, std::move(bytes)});
        return *this;
    }
    Track& Meta(uint64_t tick, uint8_t type, const std::string& data) {
        // A meta event: 0xFF, its type, the data length as a VLQ, then the data.
        return Add(tick, std::string{char(0xFF), char(type)} + Vlq(uint32_t(data.size())) + data);
    }
    // A tempo event carries 3 bytes, so the top byte of the 32-bit value is dropped; any value
    // over 0xFFFFFF loses it.
    Track& Tempo(uint64_t tick, uint32_t usPerQuarter) { return Meta(tick, 0x51, Be32(usPerQuarter).substr(1)); }
    // Rounds to the nearest microsecond: 120 gives 60000000 / 120 + 0.5 = 500000.5, which the cast
    // cuts to 500000.
    Track& Bpm(uint64_t tick, double bpm) { return Tempo(tick, uint32_t(60000000.0 / bpm + 0.5)); }
    Track& Text(uint64_t tick, const std::string& s) { return Meta(tick, 0x01, s); }
    Track& Lyric(uint64_t tick, const std::string& s) { return Meta(tick, 0x05, s); }
    Track& Name(const std::string& s) { return Meta(0, 0x03, s); }
    Track& Note(uint64_t tick, uint64_t length, int channel, int key, int velocity = 100) {
        // A note-on at tick and a note-off with velocity 0 at tick + length. Channel and key are
        // not masked, so they must already be in range.
        Add(tick, {char(0x90 | channel), char(key), char(velocity)});
        return Add(tick + length, {char(0x80 | channel), char(key), char(0)});
    }
    std::string Chunk(bool endOfTrack = true) const {
        // Sorts a copy, so Chunk can be called again and the added order is kept; stable_sort
        // keeps events of one tick in the order they were added.
        std::vector<std::pair<uint64_t, std::string>> events = m_events;
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string body;
        uint64_t last = 0;
        for (const auto& [tick, bytes] : events) {
            // Each delta is measured from the previous event, so the first one is its absolute
            // tick; the cast cuts any delta over 32 bits.
            body += Vlq(uint32_t(tick - last)) + bytes;
            last = tick;
        }
        // Adds delta 0 and the end-of-track meta event; without it the chunk simply ends at the
        // last event.
        if (endOfTrack) body += std::string("\x00\xFF\x2F\x00", 4);
        // The chunk length counts the body only, not the 8 bytes of "MTrk" and the length itself.
        return "MTrk" + Be32(uint32_t(body.size())) + body;
    }

private:
    std::vector<std::pair<uint64_t, std::string>> m_events;
};

inline std::string Smf(int format, uint16_t division, const std::vector<Track>& tracks) {
    // The track count in the header comes from the vector, so it always matches the chunks that
    // follow.
    std::string out = "MThd" + Be32(6) + Be16(uint16_t(format)) + Be16(uint16_t(tracks.size())) + Be16(division);
    for (const Track& t : tracks) out += t.Chunk();
    return out;
}

// CD+G packets.
inline std::string CdgPacket(uint8_t instruction, const std::vector<uint8_t>& data) {
    // Byte 0 is 0x09, byte 1 the instruction and bytes 4 to 19 the data. Data past 16 bytes is
    // dropped, and every other byte stays zero.
    std::string p(24, '\0');
    p[0] = 0x09;
    p[1] = char(instruction);
    for (size_t i = 0; i < data.size() && i < 16; ++i) p[4 + i] = char(data[i]);
    return p;
}
inline std::string CdgMemoryPreset(int colour, int repeat = 0) { return CdgPacket(1, {uint8_t(colour), uint8_t(repeat)}); }
inline std::string CdgBorderPreset(int colour) { return CdgPacket(2, {uint8_t(colour)}); }
// rows: 12 six-bit rows of the tile, the leftmost pixel in bit 5.
inline std::string CdgTile(int row, int column, int c0, int c1, const std::vector<uint8_t>& rows, bool exclusiveOr = false) {
    std::vector<uint8_t> data = {uint8_t(c0), uint8_t(c1), uint8_t(row), uint8_t(column)};
    data.insert(data.end(), rows.begin(), rows.end());
    // Four bytes of colours and place come first, then the rows; resize pads missing rows with
    // zero and drops any past 12.
    data.resize(16);
    return CdgPacket(exclusiveOr ? 38 : 6, data);
}
// hCommand/vCommand: 0 none, 1 right/down, 2 left/up.
inline std::string CdgScroll(bool copy, int colour, int hCommand, int hOffset, int vCommand, int vOffset) {
    // The command goes in the high four bits and the offset in the low four; an offset over 15
    // would spill into the command bits.
    return CdgPacket(copy ? 24 : 20, {uint8_t(colour), uint8_t(hCommand << 4 | hOffset), uint8_t(vCommand << 4 | vOffset)});
}
// colours: 8 entries of 0xRGB (4 bits each).
inline std::string CdgColours(bool high, const std::vector<uint16_t>& colours) {
    std::vector<uint8_t> data;
    for (uint16_t c : colours) {
        const int r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
        // Two bytes per colour: 0xF80 (r 15, g 8, b 0) gives 15 << 2 | 8 >> 2 = 62 and (8 & 3) <<
        // 4 | 0 = 0. Eight colours fill the 16 data bytes.
        data.push_back(uint8_t(r << 2 | g >> 2));
        data.push_back(uint8_t((g & 3) << 4 | b));
    }
    return CdgPacket(high ? 31 : 30, data);
}
// 24 zero bytes, so unlike every CdgPacket its first byte is not 0x09.
inline std::string CdgNothing() { return std::string(24, '\0'); }

// Zip archives.
struct ZipItem {
    ZipItem(std::string name, std::string data, std::string packed = "", bool descriptor = false)
        : name(std::move(name)), data(std::move(data)), packed(std::move(packed)), descriptor(descriptor) {}
    std::string name;
    std::string data;        // what the entry unpacks to
    std::string packed;      // the deflate stream; empty: stored
    bool descriptor = false; // sizes and CRC after the data, zero in the local header
    // 0xFFFFFFFF stands for "use data.size()", so that value itself cannot be declared.
    uint32_t declaredSize = 0xFFFFFFFF;  // in the central directory; default: data.size()
    uint32_t crc = 0;                    // default: that of data
    bool badCrc = false;
    // 0xFFFF likewise stands for "choose by whether packed is empty".
    uint16_t method = 0xFFFF;   // default: 8 when packed, else 0
    uint16_t moreFlags = 0;     // e.g. 1: encrypted
    int32_t offsetShift = 0;    // moves the local header offset in the central directory
};

inline std::string Zip(const std::vector<ZipItem>& items, const std::string& prefix = "") {
    std::string out = prefix, directory;
    for (const ZipItem& it : items) {
        // An empty packed stream makes a stored entry, whose body is the data itself.
        const bool deflated = !it.packed.empty();
        const std::string& body = deflated ? it.packed : it.data;
        // The CRC is always that of the unpacked data, not of the body written to disk.
        uint32_t crc = kinds::Crc32(reinterpret_cast<const uint8_t*>(it.data.data()), it.data.size());
        if (it.badCrc) crc ^= 1;
        const uint32_t size = it.declaredSize == 0xFFFFFFFF ? uint32_t(it.data.size()) : it.declaredSize;
        // Bit 3 (8) marks that the sizes and CRC come after the data.
        const uint16_t flags = uint16_t((it.descriptor ? 8 : 0) | it.moreFlags);
        const uint16_t method = it.method != 0xFFFF ? it.method : deflated ? 8 : 0;
        // Offsets count from the end of the prefix, so an archive behind other bytes records
        // offsets from its own start.
        const uint32_t offset = uint32_t(out.size() - prefix.size());
        // Time and date are zero and there is no extra field. With a descriptor, the CRC and both
        // sizes are written here as zero.
        out += Le32(0x04034b50) + Le16(20) + Le16(flags) + Le16(method) + Le32(0) +
               Le32(it.descriptor ? 0 : crc) + Le32(it.descriptor ? 0 : uint32_t(body.size())) +
               Le32(it.descriptor ? 0 : size) + Le16(uint16_t(it.name.size())) + Le16(0) + it.name + body;
        if (it.descriptor) out += Le32(0x08074b50) + Le32(crc) + Le32(uint32_t(body.size())) + Le32(size);
        // The central entry always carries the real CRC and sizes, even for an entry with a
        // descriptor; only its offset takes offsetShift.
        directory += Le32(0x02014b50) + Le16(0x031E) + Le16(20) + Le16(flags) + Le16(method) + Le32(0) + Le32(crc) +
                     Le32(uint32_t(body.size())) + Le32(size) + Le16(uint16_t(it.name.size())) + Le16(0) + Le16(0) +
                     Le16(0) + Le16(0) + Le32(0) + Le32(uint32_t(int64_t(offset) + it.offsetShift)) + it.name;
    }
    const uint32_t at = uint32_t(out.size() - prefix.size());
    out += directory;
    // Both disk numbers are zero and there is no comment, so the end record is always the last 22
    // bytes, which tests patch by position. Counts over 65535 would be cut.
    out += Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(uint16_t(items.size())) + Le16(uint16_t(items.size())) +
           Le32(uint32_t(directory.size())) + Le32(at) + Le16(0);
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace kinds_test
