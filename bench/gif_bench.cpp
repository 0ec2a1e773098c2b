// Picture decoding against the plain libraries: CGifReader::GIFRead against
// giflib's DGifSlurp on one 1000 x 1000 GIF, and CImageFile::Load of a JPEG
// against decoding it with libjpeg-turbo alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

#include "image/gifread.h"
#include "image/imagefile.h"

namespace {

// Both benchmarks read the same 1000 x 1000 picture, once as GIF and once as JPEG, from the test
// data folder.
const std::string kGif = std::string(SOBREL_TEST_DATA) + "/image/bench_1000.gif";
const std::string kJpg = std::string(SOBREL_TEST_DATA) + "/image/bench_1000.jpg";

void BM_GIFRead(benchmark::State& state) {
    for (auto _ : state) {
        CGifReader reader;
        int w = 0, h = 0;
        // GIFRead sets w and h and returns a buffer that is released with std::free.
        BYTE* rgb = reader.GIFRead(kGif.c_str(), w, h);
        if (!rgb) state.SkipWithError("GIFRead failed");
        benchmark::DoNotOptimize(rgb);
        std::free(rgb);
    }
}
BENCHMARK(BM_GIFRead)->Unit(benchmark::kMillisecond);

// giflib's decode to colour indices only.
void BM_DGifSlurp(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        // The file is opened inside the loop so that, as with GIFRead, opening and reading it are
        // part of the time.
        GifFileType* gif = DGifOpenFileName(kGif.c_str(), &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        // Only the first image's colour indices are kept from being optimised away.
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
}
BENCHMARK(BM_DGifSlurp)->Unit(benchmark::kMillisecond);

// giflib's decode followed by the same colour lookup GIFRead does, so both
// end with an RGB buffer.
void BM_DGifSlurpToRgb(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(kGif.c_str(), &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour map is used before the file's global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // The product is taken in size_t: 1000 x 1000 pixels need 3 000 000 bytes of RGB.
        const size_t pixels = size_t(image.ImageDesc.Width) * image.ImageDesc.Height;
        BYTE* rgb = static_cast<BYTE*>(std::malloc(pixels * 3));
        for (size_t i = 0; i < pixels; ++i) {
            // Each colour index selects an entry in the map, which is written out as three bytes
            // in red, green, blue order.
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            rgb[i * 3] = c.Red;
            rgb[i * 3 + 1] = c.Green;
            rgb[i * 3 + 2] = c.Blue;
        }
        benchmark::DoNotOptimize(rgb);
        std::free(rgb);
        DGifCloseFile(gif, &error);
    }
}
BENCHMARK(BM_DGifSlurpToRgb)->Unit(benchmark::kMillisecond);

// The whole GIF load as the console would do it (decode, swap, align, flip).
void BM_LoadGif(benchmark::State& state) {
    // One CImageFile is created outside the loop and loaded again on every pass.
    CImageFile picture;
    for (auto _ : state) {
        if (!picture.Load(kGif.c_str())) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(picture.m_bits);
    }
}
BENCHMARK(BM_LoadGif)->Unit(benchmark::kMillisecond);

void BM_LoadJpeg(benchmark::State& state) {
    CImageFile picture;
    for (auto _ : state) {
        if (!picture.Load(kJpg.c_str())) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(picture.m_bits);
    }
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: decode to packed RGB, top row first.
void BM_LibjpegPlain(benchmark::State& state) {
    for (auto _ : state) {
        FILE* f = std::fopen(kJpg.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // libjpeg's standard error manager ends the process on a fatal error instead of returning.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // The rows are packed with no padding, unlike a DIB, whose lines are rounded up to four
        // bytes.
        const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
        std::vector<JSAMPLE> rgb(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            // output_scanline counts from 0, so each line goes to its own offset and the top row
            // comes first.
            JSAMPROW row = rgb.data() + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        // The decompressor is destroyed before the file it reads from is closed.
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_LibjpegPlain)->Unit(benchmark::kMillisecond);

}  // namespace
