/*
 * Turns CP949 text into outlined sprites for the screen. FontShelf makes and keeps fonts and
 * measures text. RenderCoverage draws pieces of text white on black into a grey coverage,
 * GrowCoverage spreads that coverage by a disc to get the outline's shape, and OutlinedSprite lays
 * the fill over that outline as premultiplied pixels. TextSprite chains these steps for one plain
 * line. SpriteCache keeps the finished sprites by key within a byte budget, dropping the least
 * recently used first.
 */
#include "screen/ScreenText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/font.h"

namespace screen {

const char kFaceLyric[] = "궁서";
const char kFaceTitle[] = "휴먼태모음T";
const char kFacePlain[] = "굴림";

// The shelf owns every font it lists, so each one is deleted here; fonts evicted earlier were
// already deleted in Get.
FontShelf::~FontShelf() {
    for (Entry& e : m_fonts) DeleteObject(e.font);
}

HFONT FontShelf::Get(const char* face, int height, int weight) {
    // Face, height and weight are joined with newlines, so two requests share a font only when all
    // three match.
    const std::string key = std::string(face) + '\n' + std::to_string(height) + '\n' + std::to_string(weight);
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        if (it->key != key) continue;
        // A hit moves to the front; splice keeps the iterator valid, so its font can still be
        // returned.
        m_fonts.splice(m_fonts.begin(), m_fonts, it);
        return it->font;
    }
    HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, face);
    // A failed creation is not stored, so the next Get with the same key tries again.
    if (!font) return nullptr;
    m_fonts.push_front({key, font});
    // Only entries at the back are deleted, and the font just made is at the front, so it is never
    // the one deleted here.
    while (m_fonts.size() > kKept) {
        DeleteObject(m_fonts.back().font);
        m_fonts.pop_back();
    }
    return font;
}

int FontShelf::Measure(HFONT font, const char* text, int count) {
    if (!font || !text) return 0;
    // Measuring needs a device context; the 1 x 1 scratch surface is enough, since nothing is
    // drawn.
    HDC dc = platform::CreateSurfaceDC(&m_scratch, {0, 0}, {0, 0, 1, 1});
    SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text, count, &size);
    DeleteDC(dc);
    return size.cx;
}

int FontShelf::CellHeight(HFONT font) {
    platform::FontMetrics m;
    return platform::GetFontMetrics(font, &m) ? m.cellHeight : 0;
}

Coverage RenderCoverage(FontShelf& fonts, HFONT font, const std::vector<TextPiece>& pieces, int width, int pad) {
    Coverage c;
    const int cell = fonts.CellHeight(font);
    // A null font, an unknown cell height or no width gives an empty coverage of size 0 x 0, which
    // OutlinedSprite turns into an empty sprite.
    if (!font || cell <= 0 || width <= 0) return c;
    c.pad = pad;
    // Example: width 300, pad 4 and cell 40 give a 308 x 48 coverage, with the text drawn from (4,
    // 4).
    c.width = width + 2 * pad;
    c.height = cell + 2 * pad;
    // White text over black: the red channel is the coverage.
    platform::Surface s(c.width, c.height, 0);
    HDC dc = platform::CreateSurfaceDC(&s, {0, 0}, {0, 0, c.width, c.height});
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x00FFFFFF);
    for (const TextPiece& p : pieces) TextOutA(dc, pad + p.x, pad, p.text, p.count);
    DeleteDC(dc);
    c.alpha.resize(s.pixels.size());
    // With white text all three colour bytes are equal, so each pixel's low byte serves as its
    // coverage; the surface starts at 0, so pixels the text did not touch stay 0.
    for (size_t i = 0; i < s.pixels.size(); ++i) c.alpha[i] = uint8_t(s.pixels[i] & 0xFF);
    return c;
}

// About one seventeenth of the cell, at least 1: a 120 pixel cell gives (120 + 8) / 17 = 7, and a
// 20 pixel cell gives 1.
int OutlineRadius(int cellHeight) { return std::max(1, (cellHeight + 8) / 17); }

// The rows of the disc are horizontal runs, so each run width's maxima are
// made once along the rows and the disc takes the largest of its rows' runs.
std::vector<uint8_t> GrowCoverage(const Coverage& c, int radius) {
    const int w = c.width, h = c.height;
    if (radius <= 0) return c.alpha;
    // half[dy] is the disc's half width dy rows from its centre: radius 3 gives {3, 3, 2, 0}, from
    // round(sqrt(9 - dy * dy)).
    std::vector<int> half(radius + 1);
    for (int dy = 0; dy <= radius; ++dy)
        half[dy] = int(std::lround(std::sqrt(double(radius) * radius - double(dy) * dy)));
    std::vector<std::vector<uint8_t>> runs(radius + 1);
    runs[0] = c.alpha;
    // runs[k][x] is the largest coverage within k columns of x on the same row; it is built from
    // runs[k - 1] by adding the two columns k away.
    for (int k = 1; k <= radius; ++k) {
        runs[k] = runs[k - 1];
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = c.alpha.data() + size_t(y) * w;
            uint8_t* dst = runs[k].data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                uint8_t m = dst[x];
                if (x - k >= 0) m = std::max(m, src[x - k]);
                if (x + k < w) m = std::max(m, src[x + k]);
                dst[x] = m;
            }
        }
    }
    std::vector<uint8_t> out(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.data() + size_t(y) * w;
        // Each output row takes, for every row within the radius, that row's run of the matching
        // half width, which together give the maximum over the disc.
        for (int dy = -radius; dy <= radius; ++dy) {
            const int sy = y + dy;
            if (sy < 0 || sy >= h) continue;
            const uint8_t* src = runs[half[std::abs(dy)]].data() + size_t(sy) * w;
            for (int x = 0; x < w; ++x) dst[x] = std::max(dst[x], src[x]);
        }
    }
    return out;
}

namespace {

// Example: Mul(255, 255) = 255 and Mul(128, 255) = 128; the shift and add take the place of a
// division by 255.
inline unsigned Mul(unsigned a, unsigned b) {  // a * b / 255, rounded
    const unsigned x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace

Sprite OutlinedSprite(const Coverage& c, const std::vector<uint8_t>& grown, const std::function<COLORREF(int)>& fillAt,
                      COLORREF outline) {
    Sprite s;
    // A grown vector of another size gives an empty sprite instead of being read past its end.
    if (c.width <= 0 || c.height <= 0 || grown.size() != c.alpha.size()) return s;
    s.width = c.width;
    s.height = c.height;
    s.pixels.assign(size_t(s.width) * s.height, 0);
    // fillAt is called once per column, not once per pixel.
    std::vector<COLORREF> fill(c.width);
    for (int x = 0; x < c.width; ++x) fill[x] = fillAt(x);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const size_t i = size_t(y) * c.width + x;
            const unsigned fa = c.alpha[i], oa = std::max(grown[i], c.alpha[i]);
            if (oa == 0) continue;
            // Fill over outline: the outline shows where the fill does not.
            const unsigned under = Mul(oa, 255 - fa);
            // fa is the fill's coverage and under is the outline's share that the fill leaves
            // uncovered, so their sum stays within 255. Example: fa 128 over a full outline gives
            // under = Mul(255, 127) = 127 and alpha 255, so each channel is about half fill and
            // half outline.
            const unsigned alpha = fa + under;
            uint32_t px = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const unsigned ch = Mul((fill[x] >> shift) & 0xFF, fa) + Mul((outline >> shift) & 0xFF, under);
                // Channels are premultiplied and clamped to alpha, so rounding cannot lift a
                // channel above the pixel's alpha; alpha sits in the top byte.
                px |= std::min(ch, alpha) << shift;
            }
            s.pixels[i] = px;
        }
    }
    s.FindSpans();
    return s;
}

Sprite TextSprite(FontShelf& fonts, HFONT font, const std::string& text, COLORREF fill, int radius) {
    const int width = fonts.Measure(font, text.c_str(), int(text.size()));
    // Nothing to measure (empty text, or no font) gives a default empty sprite.
    if (width <= 0) return {};
    // The outline radius is also the coverage's pad, so the grown outline fits inside the sprite.
    Coverage c = RenderCoverage(fonts, font, {{0, text.c_str(), int(text.size())}}, width, radius);
    return OutlinedSprite(c, GrowCoverage(c, radius), [fill](int) { return fill; });
}

SpritePtr SpriteCache::Find(const std::string& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    // splice moves the node without invalidating iterators, so the iterator stored in the map
    // stays correct.
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return it->second->sprite;
}

SpritePtr SpriteCache::Put(const std::string& key, Sprite sprite) {
    auto it = m_index.find(key);
    // Putting a key that is already there replaces its entry, taking that entry's bytes off the
    // total before the new ones are added.
    if (it != m_index.end()) {
        m_bytes -= it->second->sprite->Bytes();
        m_entries.erase(it->second);
        m_index.erase(it);
    }
    auto ptr = std::make_shared<const Sprite>(std::move(sprite));
    m_entries.push_front({key, ptr});
    m_index[key] = m_entries.begin();
    m_bytes += ptr->Bytes();
    // The newest entry stays even when it alone is over the limit.
    while (m_bytes > m_maxBytes && m_entries.size() > 1) {
        // Eviction takes from the back, which holds the entry least recently found or put.
        m_bytes -= m_entries.back().sprite->Bytes();
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
    return ptr;
}

void SpriteCache::Clear() {
    // Sprites are handed out as shared pointers, so any still held outlive this clearing.
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

}  // namespace screen
