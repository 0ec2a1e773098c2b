// CD+G graphics: the subcode packets of a karaoke disc, 300 per second of
// the song, drawn into the 300 x 216 picture that players show.
//
// What is shown: the whole 300 x 216 screen, its outer frame (6 columns at
// each side, 12 rows at top and bottom) in the border colour, and inside it
// the 288 x 192 window of the screen memory, moved by the scroll offsets
// (h 0..5 pixels, v 0..11 rows) of the last scroll instruction. Tiles drawn
// into the frame's part of the memory are not shown until a scroll brings
// them in, as on a disc player.
//
// Timing: packet n (from 0) belongs to the 1/300 s from n/300 s, and the
// picture at t ms holds the packets that have ended by then (t * 3 / 10 of
// them).
//
// Interpretations:
// - A memory preset clears the screen memory and also the scroll offsets: a
//   new screen starts unshifted. Its repeats (repeat 1..15, sent in case the
//   first packet was lost on the disc) are skipped after the first one that
//   was executed, until another instruction comes between.
// - A border preset sets the border colour and also clears the frame's part
//   of the memory, so that a later scroll brings in that colour.
// - Scroll preset fills the strip it uncovers with its colour; scroll copy
//   wraps the strip round from the other side.
// - The transparent colour is kept for callers that overlay the picture;
//   the picture itself is opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kinds {

class CdgDecoder {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 216;
    static constexpr int kBorderX = 6;   // pixels of frame at the left and right
    static constexpr int kBorderY = 12;  // rows of frame at the top and bottom
    static constexpr int kPacketBytes = 24;
    static constexpr int kPacketsPerSecond = 300;

    CdgDecoder();

    // The packet stream: a whole file, or pieces as they arrive (a piece may
    // end inside a packet). Loading replaces the stream and rewinds.
    bool LoadFile(const char* cp949Path, std::string& error);
    void Load(std::vector<uint8_t> bytes);
    void Append(const uint8_t* data, size_t size);

    // Brings the picture to the given song time: forward by executing the
    // packets in between, backward from the nearest snapshot kept on the
    // way (one every kSnapshotPackets packets), so a seek costs at most that
    // many packets.
    void RenderTo(int64_t timeMs);
    // Executes one packet at once (not part of the stream).
    void Execute(const uint8_t* packet);

    int64_t PacketCount() const { return int64_t(m_stream.size() / kPacketBytes); }
    int64_t PacketsDone() const { return m_done; }
    // Packets the last RenderTo executed: what the seek cost.
    int64_t LastReplayed() const { return m_lastReplayed; }
    int64_t DurationMs() const { return PacketCount() * 1000 / kPacketsPerSecond; }

    // The picture as shown: colour indices (kWidth * kHeight, row by row),
    // the frame already in the border index.
    std::vector<uint8_t> ShownIndices() const;
    // The picture as shown in RGB, 3 bytes a pixel, row by row.
    void RenderRgb(uint8_t* rgb) const;
    std::vector<uint8_t> Rgb() const;

    // 0xRRGGBB of a colour table entry (the 4-bit levels expanded to 8 bits).
    uint32_t Colour(int index) const;
    int BorderIndex() const { return m_state.border; }
    uint32_t BorderRgb() const { return Colour(m_state.border); }
    // -1 until an instruction names one.
    int TransparentIndex() const { return m_state.transparent; }
    int HOffset() const { return m_state.hOffset; }
    int VOffset() const { return m_state.vOffset; }
    // The screen memory itself (kWidth * kHeight indices), frame included.
    const uint8_t* Memory() const { return m_state.memory; }
    // Changes whenever what is shown may have changed.
    uint64_t Revision() const { return m_revision; }

private:
    struct State {
        uint8_t memory[kWidth * kHeight];
        uint16_t palette[16];  // 0x0RGB, 4 bits each
        uint8_t border = 0;
        int8_t transparent = -1;
        uint8_t hOffset = 0, vOffset = 0;
        // The colour of a memory preset that has just been executed, or -1.
        int8_t presetDone = -1;
    };
    struct Snapshot {
        int64_t done;
        State state;
    };

    void Rewind();
    void Advance(int64_t target);
    void MemoryPreset(const uint8_t* data);
    void BorderPreset(const uint8_t* data);
    void TileBlock(const uint8_t* data, bool exclusiveOr);
    void Scroll(const uint8_t* data, bool copy);
    void LoadColours(const uint8_t* data, int first);

    std::vector<uint8_t> m_stream;
    State m_state;
    int64_t m_done = 0;  // packets of the stream executed
    int64_t m_lastReplayed = 0;
    // In order of done, every kSnapshotPackets; held by pointer so that
    // adding one never moves the others.
    std::vector<std::unique_ptr<Snapshot>> m_snapshots;
    uint64_t m_revision = 0;

public:
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr int64_t kSnapshotPackets = 50;
#else
    static constexpr int64_t kSnapshotPackets = 3000;  // 10 s, 65 KB each
#endif
};

}  // namespace kinds
