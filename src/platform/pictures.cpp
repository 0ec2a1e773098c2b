#include "platform/pictures.h"

#include <algorithm>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/atomicfile.h"
#include "platform/module.h"
#include "platform/video/video_module.h"

namespace platform {

namespace {

const VideoPictureModule* Module() {
    static const VideoPictureModule* module = [] {
        auto entry = reinterpret_cast<SobrelVideoPicturesFn>(ModuleSymbol("video", "SobrelVideoPictures"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

bool Inside(const RECT& r, const Surface& s) {
    return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height && r.right > r.left &&
           r.bottom > r.top;
}

// a * (256 - f) + b * f, over 256 and rounded, per channel; f is 0..255.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t rb = ((a & 0x00FF00FF) * (256 - f) + (b & 0x00FF00FF) * f + 0x00800080) >> 8;
    const uint32_t g = ((a & 0x0000FF00) * (256 - f) + (b & 0x0000FF00) * f + 0x00008000) >> 8;
    return (rb & 0x00FF00FF) | (g & 0x0000FF00);
}

// Where destination pixel i of n samples a source of `size` pixels: the
// source pixel left of its centre and the weight of the one right of it.
void Sample(int i, int n, int size, int* left, uint32_t* weight) {
    int64_t p = ((int64_t(i) * 2 + 1) * size * 256) / (int64_t(2) * n) - 128;  // 1/256 pixel
    p = std::clamp<int64_t>(p, 0, int64_t(size - 1) * 256);
    *left = int(p >> 8);
    *weight = uint32_t(p & 255);
}

// A source row scaled across: each destination pixel mixes the source
// pixels left and right of its centre. `pairs` is scratch room for 8
// numbers a source column; `weights` holds 8 a destination column
// (256 - w four times, then w four times).
void AcrossRow(const uint32_t* src, int srcWidth, const int* left, const int* right, const uint32_t* weight,
               const uint16_t* weights, uint16_t* pairs, uint32_t* out, int n) {
    int x = 0;
#ifdef __SSE2__
    // Each source column's pixel and its right neighbour, widened to 16
    // bits once; a destination pixel is then one multiply of its pair by
    // its weights and a sum of the halves.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    for (int c = 0; c < srcWidth; ++c) {
        const __m128i two = _mm_set_epi32(0, 0, int(src[std::min(c + 1, srcWidth - 1)]), int(src[c]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 8 * c), _mm_unpacklo_epi8(two, zero));
    }
    auto mixed = [&](int i) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 8 * left[i]));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * i));
        const __m128i m = _mm_mullo_epi16(p, w);
        // At most 255 * 256 + 128 in each sum: it fits 16 bits.
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), half), 8);
    };
    for (; x + 2 <= n; x += 2) {
        const __m128i packed = _mm_packus_epi16(_mm_unpacklo_epi64(mixed(x), mixed(x + 1)), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), packed);
    }
#else
    (void)srcWidth;
    (void)weights;
    (void)pairs;
#endif
    for (; x < n; ++x) out[x] = Lerp(src[left[x]], src[right[x]], weight[x]);
}

// The row between two rows: every byte of a and b mixed by f. Most of the
// scaling's work is here, so it takes eight byte lanes at a time where the
// processor has them (every x86-64 does).
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t f) {
    int i = 0;
#ifdef __SSE2__
    const __m128i wa = _mm_set1_epi16(short(256 - f)), wb = _mm_set1_epi16(short(f)), zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Each sum is at most 255 * 256 + 128, so it fits 16 bits.
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, half), 8),
                                          _mm_srli_epi16(_mm_add_epi16(hi, half), 8)));
    }
#endif
    for (; i < n; ++i) out[i] = Lerp(a[i], b[i], f);
}

}  // namespace

bool SurfaceScaler::Scale(const Surface& src, const RECT& from, Surface& dst, const RECT& to) {
    if (!Inside(from, src) || !Inside(to, dst)) return false;
    const int sw = from.right - from.left, sh = from.bottom - from.top;
    const int dw = to.right - to.left, dh = to.bottom - to.top;
    if (sw != m_srcWidth || dw != m_dstWidth) {
        m_srcWidth = sw;
        m_dstWidth = dw;
        m_column.resize(dw);
        m_right.resize(dw);
        m_weight.resize(dw);
        m_weights.resize(size_t(dw) * 8);
        for (int x = 0; x < dw; ++x) {
            Sample(x, dw, sw, &m_column[x], &m_weight[x]);
            m_right[x] = std::min(m_column[x] + 1, sw - 1);
            for (int k = 0; k < 4; ++k) {
                m_weights[size_t(x) * 8 + k] = uint16_t(256 - m_weight[x]);
                m_weights[size_t(x) * 8 + 4 + k] = uint16_t(m_weight[x]);
            }
        }
        m_pairs.resize(size_t(sw) * 8);
        for (auto& row : m_rows) row.resize(dw);
    }
    // The source rows in the two buffers, scaled across; each is made once
    // however many destination rows lie between it and the next.
    int held[2] = {-1, -1};
    auto across = [&](int sy) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == sy) return m_rows[k].data();
        const int k = held[0] == sy - 1 ? 1 : 0;  // keep the row above when it is the other one
        uint32_t* out = m_rows[k].data();
        AcrossRow(src.Row(from.top + sy) + from.left, sw, m_column.data(), m_right.data(), m_weight.data(),
                  m_weights.data(), m_pairs.data(), out, dw);
        held[k] = sy;
        return out;
    };
    for (int y = 0; y < dh; ++y) {
        int sy = 0;
        uint32_t f = 0;
        Sample(y, dh, sh, &sy, &f);
        const uint32_t* upper = across(sy);
        const uint32_t* lower = f ? across(std::min(sy + 1, sh - 1)) : upper;
        MixRows(upper, lower, dst.Row(to.top + y) + to.left, dw, f);
    }
    dst.MarkDirty(to);
    return true;
}

bool WriteSurfacePng(const Surface& surface, const char* nativePath) {
    const VideoPictureModule* m = Module();
    if (!m || surface.width <= 0 || surface.height <= 0) return false;
    std::string bytes;
    auto sink = [](void* context, const uint8_t* data, size_t size) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    };
    if (!m->encodePng(surface.pixels.data(), surface.width * 4, surface.width, surface.height, sink, &bytes))
        return false;
    return WriteFileAtomically(nativePath, bytes);
}

}  // namespace platform
