// Text speed: one lyric line of 20 syllables in the lyric face, drawn into a
// picture the size of the lyric area, and measured.
#include <benchmark/benchmark.h>

#include "platform/gdi.h"

namespace {

const char kLine[] = "동해물과 백두산이 마르고 닳도록 하느님이 보우하사";

struct LyricPicture {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 427, 61);
    HFONT font = CreateFontA(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "궁서");
    LyricPicture() {
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0x00FFFFFF);
    }
    ~LyricPicture() {
        DeleteDC(dc);
        DeleteObject(font);
        DeleteObject(bitmap);
    }
};

void BM_DrawLyricLine(benchmark::State& state) {
    LyricPicture p;
    RECT row{0, 0, 427, 30};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawTextA(p.dc, kLine, -1, &row, 0));
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_DrawLyricLine);

void BM_DrawLyricLineCentred(benchmark::State& state) {
    LyricPicture p;
    RECT area{0, 0, 427, 61};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawTextA(p.dc, kLine, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE));
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_DrawLyricLineCentred);

void BM_MeasureLyricLine(benchmark::State& state) {
    LyricPicture p;
    SIZE size;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetTextExtentPoint32A(p.dc, kLine, -1, &size));
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_MeasureLyricLine);

// The first use of a face renders every glyph: what a new song's first
// line costs.
void BM_FirstDrawWithColdGlyphs(benchmark::State& state) {
    RECT row{0, 0, 427, 30};
    for (auto _ : state) {
        state.PauseTiming();
        // Nothing else holds a face of this size, so each font starts empty.
        HFONT font = CreateFontA(31, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 VARIABLE_PITCH, "궁서");
        LyricPicture p;
        SelectObject(p.dc, font);
        state.ResumeTiming();
        benchmark::DoNotOptimize(DrawTextA(p.dc, kLine, -1, &row, 0));
        state.PauseTiming();
        DeleteObject(font);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstDrawWithColdGlyphs)->Iterations(100);

}  // namespace
