/*
 * Decodes a CD+G subcode stream into a screen of 4-bit colour indices, a 16-entry palette, a
 * border colour and scroll offsets, all kept in one State. RenderTo turns a song time into a
 * packet count. It restores a snapshot or rewinds when that is needed, and Advance then runs the
 * packets in order through Execute, which hands each graphics instruction to the helper that
 * changes the State. Advance copies the State every kSnapshotPackets packets, so a later seek
 * replays only a few packets. ShownIndices, RenderRgb and Rgb read the State without changing it.
 */
#include "kinds/CdgDecoder.h"

#include <algorithm>
#include <cstring>

#include "kinds/FileBytes.h"

namespace kinds {

namespace {

// A subcode packet is CD+G graphics when its command (the low six bits of
// byte 0; the two high bits belong to the P and Q channels) is 9.
constexpr uint8_t kCommandGraphics = 0x09;
// Every byte read from a packet is masked to its low six bits, so the P and Q bits never reach an
// instruction, a colour or a position.
constexpr uint8_t kMask = 0x3F;

enum Instruction : uint8_t {
    kMemoryPreset = 1,
    kBorderPreset = 2,
    kTileNormal = 6,
    kScrollPreset = 20,
    kScrollCopy = 24,
    kTransparent = 28,
    kColoursLow = 30,
    kColoursHigh = 31,
    kTileXor = 38,
};

constexpr int kTileWidth = 6;
constexpr int kTileHeight = 12;
constexpr int kTileRows = CdgDecoder::kHeight / kTileHeight;    // 18
constexpr int kTileColumns = CdgDecoder::kWidth / kTileWidth;   // 50
constexpr int kMaxHOffset = kTileWidth - 1;
constexpr int kMaxVOffset = kTileHeight - 1;

// A disc of 74 minutes holds 32 MB of subcode; anything much larger is not
// a CD+G file.
constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;

}  // namespace

// With no snapshots yet, Rewind zeroes the state here, and the revision starts at 1.
CdgDecoder::CdgDecoder() { Rewind(); }

bool CdgDecoder::LoadFile(const char* cp949Path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(cp949Path, kMaxFileBytes, bytes, error)) return false;
    Load(std::move(bytes));
    return true;
}

void CdgDecoder::Load(std::vector<uint8_t> bytes) {
    m_stream = std::move(bytes);
    // Snapshots of the old stream are dropped first, so that Rewind zeroes the state instead of
    // restoring one of them.
    m_snapshots.clear();
    Rewind();
}

void CdgDecoder::Append(const uint8_t* data, size_t size) {
    // The packets already there do not change, so the snapshots stay good.
    if (size) m_stream.insert(m_stream.end(), data, data + size);
}

void CdgDecoder::Rewind() {
    if (!m_snapshots.empty()) {
        m_state = m_snapshots.front()->state;
    } else {
        std::memset(m_state.memory, 0, sizeof m_state.memory);
        std::memset(m_state.palette, 0, sizeof m_state.palette);
        m_state.border = 0;
        m_state.transparent = -1;
        m_state.hOffset = m_state.vOffset = 0;
        m_state.presetDone = -1;
    }
    m_done = 0;
    ++m_revision;
}

void CdgDecoder::RenderTo(int64_t timeMs) {
    const int64_t count = PacketCount();
    int64_t target = 0;
    // A packet counts once it has ended, so t = 5 ms gives 5 * 3 / 10 = 1 packet, and t = 1000 ms
    // gives 300. Times at least a second past the end take every packet without multiplying, so
    // very large times cannot overflow.
    if (timeMs > 0) target = timeMs >= DurationMs() + 1000 ? count : std::min(count, timeMs * 3 / 10);
    // Snapshot k holds the state after k * kSnapshotPackets packets, the last one at or before the
    // target; with 3000 a snapshot, target 7000 gives k = 2.
    const size_t k = size_t(target / kSnapshotPackets);
    // Backward, or forward past a snapshot already made on an earlier pass.
    if (k < m_snapshots.size() && (target < m_done || m_snapshots[k]->done > m_done)) {
        m_state = m_snapshots[k]->state;
        m_done = m_snapshots[k]->done;
        ++m_revision;
    } else if (target < m_done) {
        // Without a usable snapshot, going backward restarts from the first snapshot or from the
        // zero state.
        Rewind();
    }
    m_lastReplayed = target - m_done;
    Advance(target);
}

void CdgDecoder::Advance(int64_t target) {
    while (m_done < target) {
        // A snapshot is added only when it is the next one in order, so replaying ground already
        // covered neither duplicates one nor puts them out of order.
        if (m_done % kSnapshotPackets == 0 && m_snapshots.size() == size_t(m_done / kSnapshotPackets)) {
            std::unique_ptr<Snapshot> snapshot(new Snapshot);  // no need to clear what is copied over
            snapshot->done = m_done;
            snapshot->state = m_state;
            m_snapshots.push_back(std::move(snapshot));
        }
        // The target never exceeds PacketCount, so each packet read lies whole inside the stream;
        // a partial packet left by Append waits until its rest arrives.
        Execute(&m_stream[size_t(m_done) * kPacketBytes]);
        ++m_done;
    }
}

void CdgDecoder::Execute(const uint8_t* packet) {
    // Packets of other commands change nothing: no revision bump, and a preset's repeat run
    // continues.
    if ((packet[0] & kMask) != kCommandGraphics) return;
    // The 16 data bytes start at byte 4; bytes 2 and 3 are skipped.
    const uint8_t* data = packet + 4;
    const uint8_t instruction = packet[1] & kMask;
    switch (instruction) {
    // Returning here keeps the presetDone that MemoryPreset just set; every instruction below
    // falls through and clears it.
    case kMemoryPreset: MemoryPreset(data); return;
    case kBorderPreset: BorderPreset(data); break;
    case kTileNormal: TileBlock(data, false); break;
    case kTileXor: TileBlock(data, true); break;
    case kScrollPreset: Scroll(data, false); break;
    case kScrollCopy: Scroll(data, true); break;
    case kTransparent: m_state.transparent = int8_t(data[0] & 0x0F); break;
    case kColoursLow: LoadColours(data, 0); break;
    case kColoursHigh: LoadColours(data, 8); break;
    default: return;  // not an instruction: changes nothing, not even a preset's repeats
    }
    m_state.presetDone = -1;
    ++m_revision;
}

void CdgDecoder::MemoryPreset(const uint8_t* data) {
    const int colour = data[0] & 0x0F;
    const int repeat = data[1] & 0x0F;
    // Repeat 0 always executes. After colour 3 with repeat 0, a colour-3 packet with repeat 1 is
    // skipped, but a colour-5 repeat executes, and so does any repeat after a tile instruction.
    if (repeat != 0 && m_state.presetDone == colour) return;
    std::memset(m_state.memory, colour, sizeof m_state.memory);
    m_state.hOffset = m_state.vOffset = 0;
    m_state.presetDone = int8_t(colour);
    ++m_revision;
}

void CdgDecoder::BorderPreset(const uint8_t* data) {
    const uint8_t colour = data[0] & 0x0F;
    m_state.border = colour;
    // Rows 0..11 and 204..215 are filled across the whole width; the rows between get only columns
    // 0..5 and 294..299.
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = m_state.memory + y * kWidth;
        if (y < kBorderY || y >= kHeight - kBorderY) {
            std::memset(row, colour, kWidth);
        } else {
            std::memset(row, colour, kBorderX);
            std::memset(row + kWidth - kBorderX, colour, kBorderX);
        }
    }
}

void CdgDecoder::TileBlock(const uint8_t* data, bool exclusiveOr) {
    const uint8_t colours[2] = {uint8_t(data[0] & 0x0F), uint8_t(data[1] & 0x0F)};
    const int row = data[2] & 0x1F;
    const int column = data[3] & kMask;
    // Row has 5 bits (0..31) and column 6 bits (0..63); tiles outside the 18 x 50 grid are
    // ignored. Row 17, column 49 is the hidden bottom-right corner of the frame.
    if (row >= kTileRows || column >= kTileColumns) return;
    for (int i = 0; i < kTileHeight; ++i) {
        const uint8_t bits = data[4 + i] & kMask;
        uint8_t* p = m_state.memory + (row * kTileHeight + i) * kWidth + column * kTileWidth;
        for (int j = 0; j < kTileWidth; ++j) {
            // Bit 5 is the leftmost pixel: bits 0x21 puts colours[1] at pixels 0 and 5 and
            // colours[0] elsewhere. XOR of two 4-bit indices stays within 0..15.
            const uint8_t c = colours[(bits >> (kTileWidth - 1 - j)) & 1];
            p[j] = exclusiveOr ? uint8_t(p[j] ^ c) : c;
        }
    }
}

void CdgDecoder::Scroll(const uint8_t* data, bool copy) {
    const uint8_t colour = data[0] & 0x0F;
    const int hCommand = (data[1] >> 4) & 3;
    const int vCommand = (data[2] >> 4) & 3;
    // The offsets are set even when nothing moves. The clamps keep ShownIndices inside memory: row
    // 203 + 11 = 214 and column 11 + 287 = 298.
    m_state.hOffset = uint8_t(std::min(data[1] & 0x07, kMaxHOffset));
    m_state.vOffset = uint8_t(std::min(data[2] & 0x0F, kMaxVOffset));
    // Command 1 moves the picture right (or down), 2 left (or up); 3 is
    // undefined and moves nothing.
    const int dx = hCommand == 1 ? kTileWidth : hCommand == 2 ? -kTileWidth : 0;
    const int dy = vCommand == 1 ? kTileHeight : vCommand == 2 ? -kTileHeight : 0;
    if (dx == 0 && dy == 0) return;
    // Rows are read from this unchanged copy, since a moved row would otherwise overwrite its own
    // source rows.
    uint8_t old[kWidth * kHeight];
    std::memcpy(old, m_state.memory, sizeof old);
    const int shift = dx < 0 ? -dx : dx;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* to = m_state.memory + y * kWidth;
        // Moving down by 12 means row y takes old row y - 12. Rows 0..11 then wrap from rows
        // 204..215 when copying; otherwise they are filled with the colour.
        const int sy = y - dy;
        if ((sy < 0 || sy >= kHeight) && !copy) {
            std::memset(to, colour, kWidth);
            continue;
        }
        const uint8_t* from = old + ((sy + kHeight) % kHeight) * kWidth;
        if (dx == 0) {
            std::memcpy(to, from, kWidth);
        } else if (dx > 0) {
            // Moving right, pixels 6..299 come from 0..293, and the uncovered pixels 0..5 wrap
            // from 294..299 or take the colour.
            std::memcpy(to + shift, from, kWidth - shift);
            if (copy)
                std::memcpy(to, from + kWidth - shift, shift);
            else
                std::memset(to, colour, shift);
        } else {
            std::memcpy(to, from + shift, kWidth - shift);
            if (copy)
                std::memcpy(to + kWidth - shift, from, shift);
            else
                std::memset(to + kWidth - shift, colour, shift);
        }
    }
}

void CdgDecoder::LoadColours(const uint8_t* data, int first) {
    for (int i = 0; i < 8; ++i) {
        // Two six-bit bytes: RRRRGG and GGBBBB.
        const int hi = data[2 * i] & kMask;
        const int lo = data[2 * i + 1] & kMask;
        const int r = hi >> 2;
        // hi 0x3F with lo 0x00 gives r 15, g 12, b 0, stored as 0x0FC0.
        const int g = ((hi & 3) << 2) | (lo >> 4);
        const int b = lo & 0x0F;
        m_state.palette[first + i] = uint16_t(r << 8 | g << 4 | b);
    }
}

uint32_t CdgDecoder::Colour(int index) const {
    const uint16_t c = m_state.palette[index & 0x0F];
    const uint32_t r = (c >> 8) & 0x0F, g = (c >> 4) & 0x0F, b = c & 0x0F;
    // Multiplying by 17 spreads 0..15 over 0..255: 15 becomes 255, 8 becomes 136.
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

std::vector<uint8_t> CdgDecoder::ShownIndices() const {
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = out.data() + size_t(y) * kWidth;
        if (y < kBorderY || y >= kHeight - kBorderY) {
            std::memset(row, m_state.border, kWidth);
            continue;
        }
        std::memset(row, m_state.border, kBorderX);
        // Each inner row reads memory row y + vOffset from column 6 + hOffset, so the window
        // slides over the frame's part of memory.
        std::memcpy(row + kBorderX, m_state.memory + (y + m_state.vOffset) * kWidth + kBorderX + m_state.hOffset,
                    kWidth - 2 * kBorderX);
        std::memset(row + kWidth - kBorderX, m_state.border, kBorderX);
    }
    return out;
}

void CdgDecoder::RenderRgb(uint8_t* rgb) const {
    // The palette is expanded once per call, not once per pixel.
    uint8_t table[16][3];
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = Colour(i);
        table[i][0] = uint8_t(c >> 16);
        table[i][1] = uint8_t(c >> 8);
        table[i][2] = uint8_t(c);
    }
    const std::vector<uint8_t> shown = ShownIndices();
    // rgb must have room for kWidth * kHeight * 3 bytes.
    for (uint8_t index : shown) {
        *rgb++ = table[index][0];
        *rgb++ = table[index][1];
        *rgb++ = table[index][2];
    }
}

std::vector<uint8_t> CdgDecoder::Rgb() const {
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    RenderRgb(out.data());
    return out;
}

}  // namespace kinds
