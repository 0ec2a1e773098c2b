// CD+G decoding: streams written packet by packet, each picture compared
// pixel for pixel with one drawn here the plain way, and the CD+Graphics
// Magic example of the third-party suite against what players show of it.
#include <map>
#include <random>

#include "kinds/CdgDecoder.h"
#include "kinds_fixture.h"

using namespace kinds_test;
using kinds::CdgDecoder;

namespace {

constexpr int W = CdgDecoder::kWidth;
constexpr int H = CdgDecoder::kHeight;

// A screen memory drawn the plain way: one pixel at a time.
struct Screen {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H, 0);
    uint8_t& At(int x, int y) { return px[size_t(y) * W + x]; }
    void Fill(int colour) { std::fill(px.begin(), px.end(), uint8_t(colour)); }
    void Tile(int row, int column, int c0, int c1, const std::vector<uint8_t>& rows, bool exclusiveOr = false) {
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 6; ++j) {
                const int c = (rows[size_t(i)] & (0x20 >> j)) ? c1 : c0;
                uint8_t& p = At(column * 6 + j, row * 12 + i);
                p = exclusiveOr ? uint8_t(p ^ c) : uint8_t(c);
            }
    }
    void Frame(int colour) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x < 6 || x >= W - 6 || y < 12 || y >= H - 12) At(x, y) = uint8_t(colour);
    }
    // What a player shows of this memory: the frame in the border colour, the
    // inside moved by the offsets.
    std::vector<uint8_t> Shown(int border, int h = 0, int v = 0) const {
        std::vector<uint8_t> out(px.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out[size_t(y) * W + x] = (x < 6 || x >= W - 6 || y < 12 || y >= H - 12)
                                             ? uint8_t(border)
                                             : px[size_t(y + v) * W + x + h];
        return out;
    }
};

// The first pixel where two pictures differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "x " + std::to_string(i % W) + " y " + std::to_string(i / W) + ": " + std::to_string(got[i]) +
                   ", expected " + std::to_string(want[i]);
    return "";
}

#define EXPECT_PICTURE(got, want) EXPECT_EQ(FirstDifference(got, want), "")

CdgDecoder Decode(const std::string& packets) {
    CdgDecoder d;
    d.Load(Bytes(packets));
    d.RenderTo(d.DurationMs() + 1000);
    return d;
}

const std::vector<uint8_t> kArrow = {0x0C, 0x1E, 0x3F, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x2D, 0x1E, 0x0C, 0x00};
const std::vector<uint8_t> kChecker = {0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x15, 0x2A, 0x15};

// A memory of distinct tiles everywhere, the frame included, so that any
// shift shows.
std::string Landmarks(Screen& s) {
    std::string packets = CdgMemoryPreset(0);
    s.Fill(0);
    for (int row = 0; row < 18; ++row)
        for (int column = 0; column < 50; ++column) {
            if ((row * 7 + column * 3) % 5 == 0) continue;
            const int c0 = (row + column) % 16, c1 = (row * 5 + column + 3) % 16;
            const std::vector<uint8_t>& rows = (row + column) % 2 ? kArrow : kChecker;
            packets += CdgTile(row, column, c0, c1, rows);
            s.Tile(row, column, c0, c1, rows);
        }
    return packets;
}

}  // namespace

TEST(CdgDecoder, IsBlackBeforeAnyInstruction) {
    CdgDecoder d;
    d.Load(Bytes(CdgNothing() + CdgNothing()));
    d.RenderTo(1000);
    EXPECT_EQ(d.Rgb(), std::vector<uint8_t>(size_t(W) * H * 3, 0));
    EXPECT_EQ(d.BorderRgb(), 0u);
    EXPECT_EQ(d.TransparentIndex(), -1);
}

TEST(CdgDecoder, TilesAppearInsideTheBorderAndTheFrameHidesTilesDrawnThere) {
    Screen s;
    s.Fill(2);
    s.Frame(5);
    std::string packets = CdgMemoryPreset(2) + CdgBorderPreset(5);
    for (auto [row, column] : {std::pair{1, 1}, {1, 48}, {16, 1}, {9, 25}, {0, 0}, {17, 49}, {8, 0}}) {
        packets += CdgTile(row, column, 1, 4, kArrow);
        s.Tile(row, column, 1, 4, kArrow);
    }
    // Out of range: 18 rows and 50 columns only.
    packets += CdgTile(18, 3, 7, 7, kArrow) + CdgTile(3, 50, 7, 7, kArrow);
    const CdgDecoder d = Decode(packets);
    EXPECT_PICTURE(d.ShownIndices(), s.Shown(5));
    EXPECT_EQ(std::vector<uint8_t>(d.Memory(), d.Memory() + W * H), s.px);
    EXPECT_EQ(d.ShownIndices()[0], 5);  // the tile at row 0, column 0 is under the frame
}

TEST(CdgDecoder, XorTilesCombineWithWhatIsThere) {
    Screen s;
    s.Fill(9);
    std::string packets = CdgMemoryPreset(9);
    packets += CdgTile(5, 10, 3, 12, kChecker);
    s.Tile(5, 10, 3, 12, kChecker);
    packets += CdgTile(5, 10, 0, 6, kArrow, true) + CdgTile(6, 10, 1, 2, kArrow, true);
    s.Tile(5, 10, 0, 6, kArrow, true);
    s.Tile(6, 10, 1, 2, kArrow, true);
    // The same XOR twice undoes itself.
    packets += CdgTile(7, 11, 5, 10, kChecker, true) + CdgTile(7, 11, 5, 10, kChecker, true);
    EXPECT_PICTURE(Decode(packets).ShownIndices(), s.Shown(0));
}

TEST(CdgDecoder, ColourTablesGiveTheirTwelveBitColoursInRgb) {
    const std::vector<uint16_t> low = {0x000, 0xFFF, 0x090, 0x099, 0x09E, 0x338, 0xF70, 0x123};
    const std::vector<uint16_t> high = {0x456, 0x789, 0xABC, 0xDEF, 0xF00, 0x0F0, 0x00F, 0x888};
    std::string packets = CdgColours(false, low) + CdgColours(true, high) + CdgMemoryPreset(6) + CdgBorderPreset(11);
    packets += CdgTile(10, 20, 14, 8, kChecker);
    const CdgDecoder d = Decode(packets);
    auto expand = [](uint16_t c) { return uint32_t((c >> 8) * 17) << 16 | uint32_t(((c >> 4) & 15) * 17) << 8 | (c & 15) * 17; };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.Colour(i), expand(low[size_t(i)])) << i;
        EXPECT_EQ(d.Colour(8 + i), expand(high[size_t(i)])) << 8 + i;
    }
    EXPECT_EQ(d.BorderRgb(), 0xDDEEFFu);
    const std::vector<uint8_t> rgb = d.Rgb();
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(0, 0), 0xDDEEFFu);
    EXPECT_EQ(pixel(50, 50), 0xFF7700u);
    EXPECT_EQ(pixel(120, 120), 0x445566u);  // a set bit: colour 8
    EXPECT_EQ(pixel(121, 120), 0x0000FFu);  // a clear bit: colour 14
}

// Scrolls move the whole memory, the frame's part too, by a tile; preset
// fills the strip it uncovers, copy brings in what went out at the other side.
struct ScrollCase {
    const char* name;
    bool copy;
    int h, v;    // commands: 1 right/down, 2 left/up
    int dx, dy;  // pixels the picture moves
};

class CdgScrolls : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(CdgScrolls, MovesTheMemoryByOneTile) {
    const ScrollCase& c = GetParam();
    Screen before;
    std::string packets = Landmarks(before);
    packets += CdgScroll(c.copy, 11, c.h, 0, c.v, 0);
    Screen after;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = x - c.dx, sy = y - c.dy;
            const bool outside = sx < 0 || sx >= W || sy < 0 || sy >= H;
            after.At(x, y) = outside && !c.copy ? 11 : before.At((sx + W) % W, (sy + H) % H);
        }
    const CdgDecoder d = Decode(packets);
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>(d.Memory(), d.Memory() + W * H), after.px), "");
    EXPECT_PICTURE(d.ShownIndices(), after.Shown(0));
}

INSTANTIATE_TEST_SUITE_P(Directions, CdgScrolls,
                         ::testing::Values(ScrollCase{"PresetLeft", false, 2, 0, -6, 0},
                                           ScrollCase{"PresetRight", false, 1, 0, 6, 0},
                                           ScrollCase{"PresetUp", false, 0, 2, 0, -12},
                                           ScrollCase{"PresetDown", false, 0, 1, 0, 12},
                                           ScrollCase{"PresetLeftAndUp", false, 2, 2, -6, -12},
                                           ScrollCase{"CopyLeft", true, 2, 0, -6, 0},
                                           ScrollCase{"CopyRight", true, 1, 0, 6, 0},
                                           ScrollCase{"CopyUp", true, 0, 2, 0, -12},
                                           ScrollCase{"CopyDown", true, 0, 1, 0, 12},
                                           ScrollCase{"CopyRightAndDown", true, 1, 1, 6, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CdgDecoder, ScrollOffsetsMoveTheShownWindowNotTheMemory) {
    Screen s;
    const std::string drawn = Landmarks(s);
    for (auto [h, v] : {std::pair{3, 7}, {5, 11}, {0, 1}, {1, 0}, {0, 0}}) {
        for (bool copy : {false, true}) {
            const CdgDecoder d = Decode(drawn + CdgScroll(copy, 4, 0, h, 0, v));
            EXPECT_EQ(d.HOffset(), h);
            EXPECT_EQ(d.VOffset(), v);
            EXPECT_PICTURE(d.ShownIndices(), s.Shown(0, h, v)) << "h " << h << " v " << v;
        }
    }
    // Offsets beyond a tile are held at its last pixel.
    const CdgDecoder d = Decode(drawn + CdgScroll(false, 4, 0, 7, 0, 15));
    EXPECT_PICTURE(d.ShownIndices(), s.Shown(0, 5, 11));
}

TEST(CdgDecoder, SmoothScrollUpEndsWhereATileScrollLeavesIt) {
    // Authoring tools scroll text up a row at a time with the offset, then
    // move the memory by a tile with the offset back at 0.
    Screen s;
    std::string packets = Landmarks(s);
    for (int v = 1; v < 12; ++v) packets += CdgScroll(true, 0, 0, 0, 0, v);
    CdgDecoder partway = Decode(packets);
    EXPECT_PICTURE(partway.ShownIndices(), s.Shown(0, 0, 11));
    packets += CdgScroll(true, 0, 0, 0, 2, 0);
    Screen moved;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) moved.At(x, y) = s.At(x, (y + 12) % H);
    EXPECT_PICTURE(Decode(packets).ShownIndices(), moved.Shown(0));
}

// FFmpeg's decoder keeps the offsets of the last scroll through a memory
// preset, so a new screen shows shifted.
TEST(CdgDecoder, MemoryPresetStartsAnUnshiftedScreen) {
    std::string packets = CdgMemoryPreset(1) + CdgScroll(false, 1, 0, 4, 0, 9) + CdgMemoryPreset(3) +
                          CdgTile(1, 1, 3, 15, kArrow) + CdgTile(8, 30, 3, 15, kChecker);
    Screen s;
    s.Fill(3);
    s.Tile(1, 1, 3, 15, kArrow);
    s.Tile(8, 30, 3, 15, kChecker);
    const CdgDecoder d = Decode(packets);
    EXPECT_EQ(d.HOffset(), 0);
    EXPECT_EQ(d.VOffset(), 0);
    EXPECT_PICTURE(d.ShownIndices(), s.Shown(0));
}

TEST(CdgDecoder, MemoryPresetRepeatsClearOnceAndStandInForALostFirst) {
    Screen s;
    s.Fill(6);
    s.Tile(4, 4, 6, 2, kArrow);
    std::string packets = CdgMemoryPreset(6);
    for (int r = 1; r < 16; ++r) packets += CdgMemoryPreset(6, r);
    packets += CdgTile(4, 4, 6, 2, kArrow);
    EXPECT_PICTURE(Decode(packets).ShownIndices(), s.Shown(0));
    // Repeats that follow drawing clear it, as the first preset would
    // have: the disc lost that one.
    packets = CdgMemoryPreset(6) + CdgTile(4, 4, 6, 2, kArrow) + CdgMemoryPreset(8, 3);
    Screen cleared;
    cleared.Fill(8);
    EXPECT_PICTURE(Decode(packets).ShownIndices(), cleared.Shown(0));
    // A repeat of the same preset after drawing in between clears too.
    packets = CdgMemoryPreset(6) + CdgTile(4, 4, 6, 2, kArrow) + CdgMemoryPreset(6, 1);
    Screen plain;
    plain.Fill(6);
    EXPECT_PICTURE(Decode(packets).ShownIndices(), plain.Shown(0));
}

TEST(CdgDecoder, BorderPresetSetsTheFrameAndTheMemoryUnderIt) {
    Screen s;
    std::string packets = Landmarks(s) + CdgBorderPreset(7);
    s.Frame(7);
    const CdgDecoder d = Decode(packets);
    EXPECT_EQ(d.BorderIndex(), 7);
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>(d.Memory(), d.Memory() + W * H), s.px), "");
    EXPECT_PICTURE(d.ShownIndices(), s.Shown(7));
}

TEST(CdgDecoder, TransparentColourIsKeptAndOtherPacketsChangeNothing) {
    std::string packets = CdgMemoryPreset(2) + CdgPacket(28, {9});
    // Other subcode (command 0), other commands and unknown instructions.
    std::string noise = CdgNothing() + CdgPacket(3, {1, 2, 3});
    noise[24] = 0x08;
    noise += CdgPacket(7, {5, 5, 5, 5, 0x3F, 0x3F});
    noise[24 * 2 + 1] = 7;
    const CdgDecoder d = Decode(packets + noise);
    EXPECT_EQ(d.TransparentIndex(), 9);
    Screen s;
    s.Fill(2);
    EXPECT_PICTURE(d.ShownIndices(), s.Shown(0));
    // The P and Q bits of a packet's bytes are no part of its data.
    std::string withPq = CdgMemoryPreset(2) + CdgTile(3, 3, 1, 4, kArrow);
    for (char& c : withPq) c = char(uint8_t(c) | 0xC0);
    s.Tile(3, 3, 1, 4, kArrow);
    EXPECT_PICTURE(Decode(withPq).ShownIndices(), s.Shown(0));
}

TEST(CdgDecoder, PacketsCountAtThreeHundredASecondFromTheEndOfTheirSlot) {
    std::string packets;
    for (int i = 0; i < 600; ++i) packets += i == 299 ? CdgMemoryPreset(5) : CdgNothing();
    CdgDecoder d;
    d.Load(Bytes(packets));
    EXPECT_EQ(d.DurationMs(), 2000);
    d.RenderTo(996);
    EXPECT_EQ(d.PacketsDone(), 298);
    d.RenderTo(999);
    EXPECT_EQ(d.ShownIndices()[W * 100 + 100], 0);
    d.RenderTo(1000);
    EXPECT_EQ(d.PacketsDone(), 300);
    EXPECT_EQ(d.ShownIndices()[W * 100 + 100], 5);
    d.RenderTo(999999);
    EXPECT_EQ(d.PacketsDone(), 600);
    d.RenderTo(-5);
    EXPECT_EQ(d.PacketsDone(), 0);
    EXPECT_EQ(d.ShownIndices()[W * 100 + 100], 0);
}

// A long stream of drawing, scrolling, presets and colour changes; the
// picture at any time is the same whether played through or reached by
// seeking back and forth, and a seek replays at most one snapshot's span.
TEST(CdgDecoder, SeekingGivesThePictureOfPlayingThrough) {
    std::mt19937 random(7);
    std::string packets;
    const int count = int(CdgDecoder::kSnapshotPackets) * 3 + 500;
    for (int i = 0; i < count; ++i) {
        const unsigned r = random() % 100;
        if (r < 50) {
            std::vector<uint8_t> rows(12);
            for (uint8_t& b : rows) b = uint8_t(random() & 0x3F);
            packets += CdgTile(int(random() % 18), int(random() % 50), int(random() % 16), int(random() % 16), rows, r < 20);
        } else if (r < 53) {
            packets += CdgScroll(r == 51, int(random() % 16), int(random() % 3), int(random() % 6), int(random() % 3),
                                 int(random() % 12));
        } else if (r < 54) {
            packets += CdgMemoryPreset(int(random() % 16));
        } else if (r < 56) {
            std::vector<uint16_t> colours(8);
            for (uint16_t& c : colours) c = uint16_t(random() & 0xFFF);
            packets += CdgColours(r == 55, colours);
        } else {
            packets += CdgNothing();
        }
    }
    std::vector<int64_t> times;
    for (int64_t t = 0; t <= count * 10 / 3 + 10; t += 977) times.push_back(t);
    std::vector<std::vector<uint8_t>> through;
    CdgDecoder player;
    player.Load(Bytes(packets));
    for (int64_t t : times) {
        player.RenderTo(t);
        through.push_back(player.Rgb());
    }
    CdgDecoder seeker;
    seeker.Load(Bytes(packets));
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i : order) {
            seeker.RenderTo(times[i]);
            EXPECT_TRUE(seeker.Rgb() == through[i]) << "at " << times[i] << " ms";
        }
    // After a pass to the end, any seek starts from a snapshot at most
    // kSnapshotPackets before its target.
    seeker.RenderTo(times.back());
    for (int64_t t : {int64_t(100), times.back() / 2, int64_t(5000)}) {
        seeker.RenderTo(t);
        const int64_t target = t * 3 / 10;
        EXPECT_EQ(seeker.PacketsDone(), target);
        EXPECT_GE(seeker.LastReplayed(), 0);
        EXPECT_LE(seeker.LastReplayed(), CdgDecoder::kSnapshotPackets);
    }
}

TEST(CdgDecoder, StreamFedInPiecesPlaysAsTheWholeFile) {
    Screen s;
    const std::string packets = Landmarks(s) + CdgScroll(true, 0, 2, 2, 2, 5) + CdgBorderPreset(3);
    const CdgDecoder whole = Decode(packets);
    CdgDecoder fed;
    for (size_t at = 0; at < packets.size(); at += 17) {
        const std::string piece = packets.substr(at, 17);
        fed.Append(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        fed.RenderTo(fed.DurationMs());
    }
    EXPECT_EQ(fed.PacketCount(), whole.PacketCount());
    EXPECT_PICTURE(fed.ShownIndices(), whole.ShownIndices());
}

TEST(CdgDecoder, LoadFileRefusesWhatIsNoFile) {
    CdgDecoder d;
    std::string error;
    EXPECT_FALSE(d.LoadFile("/nonexistent/song.cdg", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(d.LoadFile(SOBREL_TEST_DATA, error));
    EXPECT_EQ(error, "a folder, not a file");
}

// sample_project_04.cdg, as its SOURCES.md describes what a correct player shows.
TEST(CdgSuite, SampleProjectShowsWhatPlayersShow) {
    const fs::path file = kKaraokeSuite / "karaoke-composer" / "sample_project_04.cdg";
    if (!fs::exists(file)) GTEST_SKIP() << file << " is absent";
    CdgDecoder d;
    std::string error;
    ASSERT_TRUE(d.LoadFile(file.c_str(), error)) << error;
    EXPECT_EQ(d.PacketCount(), 18000);
    EXPECT_EQ(d.DurationMs(), 60000);
    // Colours of the whole picture (frame included) at a time.
    auto colours = [&](int64_t ms) {
        d.RenderTo(ms);
        const std::vector<uint8_t> rgb = d.Rgb();
        std::map<uint32_t, int> count;
        for (size_t i = 0; i < rgb.size(); i += 3) ++count[uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]];
        return count;
    };
    using Count = std::map<uint32_t, int>;
    const Count black = {{0x000000, W * H}};
    EXPECT_EQ(colours(1000), black);
    EXPECT_EQ(colours(1990), black);
    const Count sky = colours(5000);
    EXPECT_GT(sky.count(0x0099EE) ? sky.at(0x0099EE) : 0, 15000);  // the sky
    EXPECT_GT(sky.count(0x009900) ? sky.at(0x009900) : 0, 1000);   // the ground
    EXPECT_GT(sky.count(0xFFFFFF) ? sky.at(0xFFFFFF) : 0, 500);    // the text
    EXPECT_EQ(d.BorderRgb(), 0x000000u);
    EXPECT_EQ(colours(10000), (Count{{0x333388, W * H}}));  // the whole frame dark blue
    const Count lines = colours(20000);
    for (uint32_t c : {0x333388u, 0xFFFFFFu, 0x000000u, 0xFF7700u}) EXPECT_GT(lines.count(c) ? lines.at(c) : 0, 1000) << std::hex << c;
    const Count faded = colours(30000);
    for (uint32_t c : {0x111144u, 0x995544u}) EXPECT_GT(faded.count(c) ? faded.at(c) : 0, 1000) << std::hex << c;
    EXPECT_EQ(colours(37000), black);
    // The END box across the width, rows 60 to 95, then only its left end.
    auto whiteExtent = [&](int64_t ms) {
        d.RenderTo(ms);
        const std::vector<uint8_t> rgb = d.Rgb();
        int left = W, right = -1, top = H, bottom = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (rgb[(size_t(y) * W + x) * 3] == 0xFF) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        return std::vector<int>{left, right, top, bottom};
    };
    EXPECT_EQ(whiteExtent(38500), (std::vector<int>{6, 293, 60, 95}));
    EXPECT_EQ(whiteExtent(40300), (std::vector<int>{6, 71, 60, 95}));
    EXPECT_EQ(colours(40400), black);
    EXPECT_EQ(colours(59999), black);
    // Back again: the same pictures.
    EXPECT_EQ(colours(10000), (Count{{0x333388, W * H}}));
    EXPECT_EQ(colours(1000), black);
}
