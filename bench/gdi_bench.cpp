// DIB copies as the console makes them: the whole 640 x 600 board on every
// erase, and pieces of it behind the lyric area and the buttons.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"

namespace {

constexpr int kBoardWidth = 640, kBoardHeight = 600;

struct Picture {
    std::vector<BYTE> info;  // header and colour table
    std::vector<BYTE> bits;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// A bottom-up board with some texture, at 24 bits or with an 8-bit palette.
Picture MakeBoard(int bitCount) {
    Picture p;
    const int colours = bitCount == 8 ? 256 : 0;
    p.info.resize(sizeof(BITMAPINFOHEADER) + 4 * colours);
    const int stride = (kBoardWidth * bitCount / 8 + 3) & ~3;
    BITMAPINFOHEADER h{sizeof h, kBoardWidth, kBoardHeight, 1, WORD(bitCount), BI_RGB,
                       DWORD(stride * kBoardHeight), 0, 0, DWORD(colours), 0};
    std::memcpy(p.info.data(), &h, sizeof h);
    for (int i = 0; i < colours; ++i) {
        const RGBQUAD q{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
        std::memcpy(p.info.data() + sizeof h + 4 * i, &q, 4);
    }
    p.bits.resize(size_t(stride) * kBoardHeight);
    for (int y = 0; y < kBoardHeight; ++y)
        for (int x = 0; x < stride; ++x) p.bits[size_t(y) * stride + x] = BYTE(x * 31 + y * 17);
    return p;
}

void CopyPiece(benchmark::State& state, int bitCount, int width, int height, int left, int top) {
    const Picture board = MakeBoard(bitCount);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    SelectObject(dc, bitmap);
    for (auto _ : state) {
        const int lines = StretchDIBits(dc, 0, 0, width, height, left, kBoardHeight - top - height, width, height,
                                        board.bits.data(), board.Info(), DIB_RGB_COLORS, SRCCOPY);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(dc->surface->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

void BM_StretchDIBits_Board24(benchmark::State& state) { CopyPiece(state, 24, 640, 600, 0, 0); }
BENCHMARK(BM_StretchDIBits_Board24);

// The lyric area's background: 427 x 61 from the board's columns 106.. and rows 354..
void BM_StretchDIBits_Strip24(benchmark::State& state) { CopyPiece(state, 24, 427, 61, 106, 354); }
BENCHMARK(BM_StretchDIBits_Strip24);

void BM_StretchDIBits_Board8(benchmark::State& state) { CopyPiece(state, 8, 640, 600, 0, 0); }
BENCHMARK(BM_StretchDIBits_Board8);

}  // namespace
