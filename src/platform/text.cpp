// Fonts and text: faces resolved by fontconfig through the program's own
// configuration, glyphs rendered by FreeType and cached per face, drawn as
// anti-aliased grey coverage over the context's surface.
//
// Metrics follow the Windows rules the system's layout was made with: a
// positive height is the cell height (ascent + descent from the font's
// usWinAscent/usWinDescent), text is placed by its cell top, advances are
// whole pixels and there is no kerning, so a string's width is the plain sum
// of its characters' widths. All of it runs on the one drawing thread.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/userfolders.h"

namespace platform {

namespace {

struct Glyph {
    int advance = 0;           // whole pixels
    int left = 0, top = 0;     // bitmap's top-left from the pen position, top upward from the baseline
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // width * height, 0 = none, 255 = full
};

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

}  // namespace

struct FontFace {
    FT_Face ft = nullptr;
    std::string file;
    int index = 0;
    FontMetrics metrics;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::shared_ptr<FontFace> fallback;  // for characters this face lacks
    bool fallbackTried = false;

    ~FontFace() {
        if (ft) FT_Done_Face(ft);
    }
    const Glyph& GlyphFor(char32_t code);
};

namespace {

// Cell height used for a requested height of 0.
constexpr int kDefaultCellHeight = 12;
// Keeps a silly height from asking FreeType for gigantic bitmaps.
constexpr int kMaxCellHeight = 1024;

FcConfig* Config() {
    static FcConfig* config = [] {
        // An installed program reads the copy in its data folder; one run
        // from the build tree, which has none, the build's copy.
        const std::string file = platform::FindFontsConfig();
        FcConfig* c = file.empty() ? nullptr : FcConfigCreate();
        if (c && FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) &&
            FcConfigBuildFonts(c))
            return c;
        if (c) FcConfigDestroy(c);
        // Without our configuration the system's still finds Korean faces,
        // because every request asks for Korean coverage.
        return FcInitLoadConfigAndFonts();
    }();
    return config;
}

// Finds the font file for a face name (UTF-8; empty for the fallback face).
bool ResolveFace(const std::string& family, int weight, std::string* file, int* index) {
    FcConfig* config = Config();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? FW_NORMAL : std::min(weight, 1000)));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcLangSet* korean = FcLangSetCreate();
    FcLangSetAdd(korean, reinterpret_cast<const FcChar8*>("ko"));
    FcPatternAddLangSet(pattern, FC_LANG, korean);
    FcLangSetDestroy(korean);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            *file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
            found = true;
        }
        FcPatternDestroy(match);
    }
    return found;
}

// Design-unit ascent and descent of the cell: the Windows metrics of the
// OS/2 table, or the horizontal header's when those are missing.
void CellUnits(FT_Face ft, long* ascent, long* descent) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && long(os2->usWinAscent) + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
        return;
    }
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    if (hhea && hhea->Ascender - hhea->Descender > 0) {
        *ascent = hhea->Ascender;
        *descent = -hhea->Descender;
        return;
    }
    *ascent = ft->ascender;
    *descent = -ft->descender;
    if (*ascent + *descent <= 0) {
        *ascent = ft->units_per_EM * 4 / 5;
        *descent = ft->units_per_EM - *ascent;
    }
}

// How a face is sized: by a CreateFontA height, or by an em size given
// outright (a fallback face matched to its primary's glyph size).
struct SizeRequest {
    int height = 0;
    long em26_6 = 0;  // used when non-zero
};

std::shared_ptr<FontFace> LoadFace(const std::string& file, int index, SizeRequest request) {
    // Faces are shared between fonts of the same file and size, so their
    // glyph caches are too.
    static auto* cache = new std::map<std::string, std::weak_ptr<FontFace>>;
    std::string key = file + '\n' + std::to_string(index) + '\n' + std::to_string(request.height) + '\n' +
                      std::to_string(request.em26_6);
    auto it = cache->find(key);
    if (it != cache->end()) {
        if (auto face = it->second.lock()) return face;
    }
    FT_Library lib = Library();
    if (!lib) return nullptr;
    auto face = std::make_shared<FontFace>();
    if (FT_New_Face(lib, file.c_str(), index, &face->ft) != 0) {
        face->ft = nullptr;
        return nullptr;
    }
    FT_Face ft = face->ft;
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) return nullptr;
    face->file = file;
    face->index = index;
    long a = 0, d = 0;
    CellUnits(ft, &a, &d);
    const long upem = ft->units_per_EM;
    FontMetrics& m = face->metrics;
    if (request.em26_6 > 0) {
        m.emSize26_6 = request.em26_6;
        m.ascent = int(std::lround(double(request.em26_6) * a / upem / 64.0));
        m.descent = int(std::lround(double(request.em26_6) * d / upem / 64.0));
        m.cellHeight = m.ascent + m.descent;
    } else if (request.height >= 0) {
        int cell = request.height == 0 ? kDefaultCellHeight : std::min(request.height, kMaxCellHeight);
        m.cellHeight = cell;
        m.ascent = int(std::lround(double(cell) * a / (a + d)));
        m.descent = cell - m.ascent;
        m.emSize26_6 = std::lround(64.0 * cell * upem / (a + d));
    } else {
        int em = std::min(-request.height, kMaxCellHeight);
        m.emSize26_6 = long(em) * 64;
        m.ascent = int(std::lround(double(em) * a / upem));
        m.descent = int(std::lround(double(em) * d / upem));
        m.cellHeight = m.ascent + m.descent;
    }
    m.emSize26_6 = std::max(m.emSize26_6, 64L);
    if (FT_Set_Char_Size(ft, 0, m.emSize26_6, 72, 72) != 0) return nullptr;
    (*cache)[key] = face;
    return face;
}

void RenderGlyph(FT_Face ft, FT_UInt index, Glyph* g) {
    // Hinted outlines give whole-pixel advances; embedded bitmaps are
    // skipped so every size is grey anti-aliased alike.
    if (FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return;
    FT_GlyphSlot slot = ft->glyph;
    g->advance = int((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = int(bm.width);
    g->height = int(bm.rows);
    g->coverage.resize(size_t(g->width) * g->height);
    const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int y = 0; y < g->height; ++y) {
        const unsigned char* src = bm.buffer + (bm.pitch >= 0 ? ptrdiff_t(y) * bm.pitch
                                                              : ptrdiff_t(g->height - 1 - y) * -bm.pitch);
        uint8_t* dst = g->coverage.data() + size_t(y) * g->width;
        for (int x = 0; x < g->width; ++x) dst[x] = levels == 255 ? src[x] : uint8_t(src[x] * 255 / levels);
    }
}

}  // namespace

const Glyph& FontFace::GlyphFor(char32_t code) {
    auto it = glyphs.find(code);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    // Control characters (line breaks a single line keeps, NULs inside a
    // counted string) take no room and draw nothing.
    if (code >= 0x20 && code != 0x7F) {
        FT_UInt glyphIndex = FT_Get_Char_Index(ft, code);
        FT_Face from = ft;
        if (glyphIndex == 0) {
            if (!fallbackTried) {
                fallbackTried = true;
                std::string file2;
                int index2 = 0;
                if (ResolveFace("", FW_NORMAL, &file2, &index2) && (file2 != file || index2 != index))
                    fallback = LoadFace(file2, index2, {0, metrics.emSize26_6});
            }
            if (fallback) {
                if (FT_UInt i2 = FT_Get_Char_Index(fallback->ft, code)) {
                    from = fallback->ft;
                    glyphIndex = i2;
                }
            }
        }
        // Index 0 left here is the face's own .notdef box, which also stands
        // for broken CP949 sequences (U+FFFD) in faces without that character.
        RenderGlyph(from, glyphIndex, &g);
    }
    return glyphs.emplace(code, std::move(g)).first->second;
}

std::string FontFilePath(HFONT font) { return font && font->face ? font->face->file : std::string(); }

bool GetFontMetrics(HFONT font, FontMetrics* metrics) {
    if (!font || !font->face || !metrics) return false;
    *metrics = font->face->metrics;
    return true;
}

HFONT StockFont() {
    static HFONT stock = [] {
        HFONT f = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "굴림");
        // A permanent selection keeps DeleteObject from ever freeing it.
        if (f) f->selectedCount = 1;
        return f;
    }();
    return stock;
}

}  // namespace platform

using platform::FontFace;
using platform::Glyph;
using platform::IntersectRects;
using platform::IsRectEmpty;

namespace {

FontFace* FaceOf(HDC hdc) {
    HFONT font = hdc->font ? hdc->font : platform::StockFont();
    return font ? font->face.get() : nullptr;
}

// The face whose glyphs a context's device pixels take: on a scaled surface
// the font's face at that many times its size. Widths and places still
// come from the font's own face, so text lays out as it does unscaled.
FontFace* DeviceFaceOf(HDC hdc) {
    const int s = platform::ContextScale(hdc);
    HFONT font = hdc->font ? hdc->font : platform::StockFont();
    if (!font || !font->face) return nullptr;
    if (s == 1) return font->face.get();
    if (!font->scaledFace || font->scaledBy != s) {
        const int height = font->height == 0 ? platform::kDefaultCellHeight : font->height;
        font->scaledFace = platform::LoadFace(font->face->file, font->face->index, {height * s, 0});
        font->scaledBy = s;
    }
    return font->scaledFace ? font->scaledFace.get() : font->face.get();
}

// Resolves a text/count pair: -1 means up to the NUL; other negative counts
// are refused.
bool TextLength(LPCSTR text, int count, size_t* length) {
    if (count == -1) {
        if (!text) return false;
        *length = std::strlen(text);
        return true;
    }
    if (count < 0 || (count > 0 && !text)) return false;
    *length = size_t(count);
    return true;
}

int Measure(FontFace& face, const unsigned char* s, size_t n) {
    int width = 0;
    for (size_t i = 0; i < n;) {
        platform::Cp949Char c = platform::DecodeCp949(s + i, n - i);
        i += c.bytes;
        width += face.GlyphFor(c.code).advance;
    }
    return width;
}

inline uint32_t Blend(uint32_t dst, uint32_t color, unsigned a) {
    const unsigned na = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned x = ((color >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * na + 128;
        out |= ((x + (x >> 8)) >> 8) << shift;  // x / 255, rounded
    }
    return out;
}

// Lays a colour over count pixels through a glyph's coverage (0 to 255).
// Apart from DrawLine so that fuzz builds can leave the per-pixel loop out
// of the coverage feedback.
void BlendCoverageSpan(uint32_t* dst, const uint8_t* cov, int count, uint32_t color) {
    for (int col = 0; col < count; ++col) {
        const unsigned a = cov[col];
        if (a == 255) dst[col] = color;
        else if (a != 0) dst[col] = Blend(dst[col], color, a);
    }
}

RECT Union(const RECT& a, const RECT& b) {
    if (IsRectEmpty(a)) return b;
    if (IsRectEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Draws one line with its cell's top-left at (x, y) in surface coordinates,
// limited to clip (surface coordinates). Returns what it changed. The pen
// moves by the face's advances times the context's scale; the glyphs are
// the device face's.
RECT DrawLine(HDC hdc, FontFace& face, const unsigned char* s, size_t n, int x, int y, const RECT& clip) {
    platform::Surface& surface = *hdc->surface;
    RECT written{0, 0, 0, 0};
    const int scale = platform::ContextScale(hdc);
    FontFace& device = scale == 1 ? face : *DeviceFaceOf(hdc);
    const int cell = face.metrics.cellHeight * scale;
    if (hdc->bkMode == OPAQUE) {
        RECT box = IntersectRects({x, y, x + Measure(face, s, n) * scale, y + cell}, clip);
        if (!IsRectEmpty(box)) {
            for (int row = box.top; row < box.bottom; ++row)
                std::fill(surface.Row(row) + box.left, surface.Row(row) + box.right, hdc->bkColor);
            written = box;
        }
    }
    // Glyphs are cut to their cell, as usWinAscent/usWinDescent promise:
    // a row of text never reaches into the row above or below it.
    const RECT glyphClip = IntersectRects(clip, {clip.left, y, clip.right, y + cell});
    const uint32_t color = hdc->textColor & 0x00FFFFFF;
    const int baseline = y + (scale == 1 ? face.metrics.ascent : device.metrics.ascent);
    int pen = x;
    for (size_t i = 0; i < n;) {
        platform::Cp949Char c = platform::DecodeCp949(s + i, n - i);
        i += c.bytes;
        const Glyph& g = device.GlyphFor(c.code);
        const int gx = pen + g.left, gy = baseline - g.top;
        pen += (scale == 1 ? g.advance : face.GlyphFor(c.code).advance * scale);
        if (g.coverage.empty()) continue;
        RECT box = IntersectRects({gx, gy, gx + g.width, gy + g.height}, glyphClip);
        if (IsRectEmpty(box)) continue;
        for (int row = box.top; row < box.bottom; ++row)
            BlendCoverageSpan(surface.Row(row) + box.left,
                              g.coverage.data() + size_t(row - gy) * g.width + (box.left - gx), box.right - box.left,
                              color);
        written = Union(written, box);
    }
    return written;
}

// Calls fn(start, length) for each line: lines end at CR, LF or CR LF; a
// break at the very end opens no further line.
template <typename Fn>
int ForEachLine(const unsigned char* s, size_t n, bool singleLine, Fn fn) {
    if (singleLine) {
        fn(size_t(0), n);
        return 1;
    }
    int lines = 0;
    size_t start = 0;
    for (size_t i = 0; i < n;) {
        if (s[i] == '\r' || s[i] == '\n') {
            fn(start, i - start);
            ++lines;
            i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            start = i;
            continue;
        }
        // Step over whole characters so a trail byte is never taken for a break.
        i += s[i] >= 0x80 ? std::max(platform::DecodeCp949(s + i, n - i).bytes, 1) : 1;
    }
    if (start < n || lines == 0) {
        fn(start, n - start);
        ++lines;
    }
    return lines;
}

}  // namespace

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR faceName) {
    // Face names are at most 31 bytes, as in a LOGFONT.
    std::string name = faceName ? platform::Cp949ToUtf8(std::string(faceName, strnlen(faceName, 31))) : "";
    std::string file;
    int index = 0;
    if (!platform::ResolveFace(name, weight, &file, &index)) return nullptr;
    auto face = platform::LoadFace(file, index, {height, 0});
    if (!face) return nullptr;
    auto* font = new FontObject;
    font->face = std::move(face);
    font->height = height;
    return font;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
    size_t n = 0;
    if (!hdc || !TextLength(text, count, &n)) return FALSE;
    FontFace* face = FaceOf(hdc);
    if (!face || !hdc->surface) return FALSE;
    if (n == 0) return TRUE;
    const int sc = platform::ContextScale(hdc);
    RECT written = DrawLine(hdc, *face, reinterpret_cast<const unsigned char*>(text), n, hdc->origin.x + x * sc,
                            hdc->origin.y + y * sc, hdc->clip);
    hdc->surface->MarkDirty(written);
    return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format) {
    size_t n = 0;
    if (!hdc || !rect || !TextLength(text, count, &n)) return 0;
    FontFace* face = FaceOf(hdc);
    if (!face) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const bool single = format & DT_SINGLELINE;
    const int cell = face->metrics.cellHeight;
    const int width = rect->right - rect->left;

    if (format & DT_CALCRECT) {
        int widest = 0;
        int lines = ForEachLine(s, n, single, [&](size_t start, size_t len) {
            widest = std::max(widest, Measure(*face, s + start, len));
        });
        rect->right = rect->left + widest;
        rect->bottom = rect->top + lines * cell;
        return lines * cell;
    }
    if (!hdc->surface) return 0;

    int top = rect->top;
    if (single && (format & DT_VCENTER)) top = rect->top + (rect->bottom - rect->top - cell) / 2;
    else if (single && (format & DT_BOTTOM)) top = rect->bottom - cell;

    const int sc = platform::ContextScale(hdc);
    RECT clip = hdc->clip;
    if (!(format & DT_NOCLIP)) {
        clip = IntersectRects(clip, {rect->left * sc + hdc->origin.x, rect->top * sc + hdc->origin.y,
                                     rect->right * sc + hdc->origin.x, rect->bottom * sc + hdc->origin.y});
    }
    RECT written{0, 0, 0, 0};
    int y = top;
    int lines = ForEachLine(s, n, single, [&](size_t start, size_t len) {
        int x = rect->left;
        if (format & (DT_CENTER | DT_RIGHT)) {
            int w = Measure(*face, s + start, len);
            // Truncating division, as the original centring does.
            x = (format & DT_CENTER) ? rect->left + (width - w) / 2 : rect->right - w;
        }
        if (!IsRectEmpty(clip) && len > 0)
            written = Union(written,
                            DrawLine(hdc, *face, s + start, len, x * sc + hdc->origin.x, y * sc + hdc->origin.y, clip));
        y += cell;
    });
    hdc->surface->MarkDirty(written);
    // With vertical placement the result reaches from the rectangle's top
    // to the bottom of the text.
    return (top - rect->top) + lines * cell;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
    size_t n = 0;
    if (!hdc || !size || !TextLength(text, count, &n)) return FALSE;
    FontFace* face = FaceOf(hdc);
    if (!face) return FALSE;
    size->cx = Measure(*face, reinterpret_cast<const unsigned char*>(text), n);
    size->cy = face->metrics.cellHeight;
    return TRUE;
}
