// The layout of the lyric area: how a text line of a GAS file becomes
// positioned syllables, in the fonts the area draws with. The lyrics object
// lays out its lines with it; the importer measures the lines it writes with
// it, so that they fit the area exactly as the console will show them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/afxgdi.h"

// One syllable of a laid-out line. All fields are pixels of the lyric area or
// byte offsets in the text line.
struct SyllableEntry {
    int32_t x;          // left edge after centring; may be negative
    int32_t y;          // top of the row the line was last drawn into (0 or 30)
    int32_t start;      // first byte in the text line
    int32_t width;      // extent in the lyric font
    int32_t highlight;  // 1 inside "(" ... ")"
    int32_t length;     // bytes of text
};

struct GasLayout {
    static constexpr int AREA_WIDTH = 427;      // pixels
    static constexpr int MAX_SYLLABLES = 64;    // entries of a line, terminator included
    static constexpr int32_t PAGE_MARK = 9999;  // every field of a page-mark entry

    // An entry is a syllable unless it is a page mark or the terminator.
    static bool IsPageMark(const SyllableEntry& e) { return e.length == PAGE_MARK; }
    static bool IsTerminator(const SyllableEntry& e) { return e.length == 0; }
    static bool IsSyllable(const SyllableEntry& e) { return !IsPageMark(e) && !IsTerminator(e); }

    // The width in pixels of count bytes of text in the lyric font.
    using TextWidth = std::function<int(const char* text, int count)>;

    // Lays out one zero-terminated text line: a two-byte character is a
    // syllable, a space a gap of a space's width, "(" and ")" turn the
    // highlight on and off, "@" is a page mark, "_" joins two syllables
    // without a gap, and any other run of bytes up to one of those is a
    // syllable. out gets the entries (at most MAX_SYLLABLES - 1) and a
    // terminator; the syllables are centred in areaWidth pixels (x may be
    // negative when the line is wider): the lyric area's width, or another
    // display's measuring in a font of its own. highlight carries the
    // "(" ... ")" state from the line before and keeps it for the line after.
    // lineWidth, when given, gets the line's width in pixels, the spaces'
    // included. Returns the number of entries before the terminator.
    static int LayOutLine(const char* line, int& highlight, const TextWidth& width, SyllableEntry* out,
                          int areaWidth = AREA_WIDTH, int* lineWidth = nullptr);

    // The area's three fonts: the lyric lines, the title, the credits.
    static void CreateFonts(CFont& lyric, CFont& title, CFont& credit);
};

// Measures text as the lyric area lays it out, without a window: the area's
// fonts, each on a device context of its own.
class GasMeasure {
public:
    GasMeasure();
    GasMeasure(const GasMeasure&) = delete;
    GasMeasure& operator=(const GasMeasure&) = delete;
    ~GasMeasure();

    int LyricWidth(std::string_view text) const { return Width(m_lyricDC, text); }
    int TitleWidth(std::string_view text) const { return Width(m_titleDC, text); }
    int CreditWidth(std::string_view text) const { return Width(m_creditDC, text); }

    struct Line {
        int entries = 0;     // syllables and page marks
        int syllables = 0;
        int width = 0;       // pixels, the spaces' included
        int rightmostX = 0;  // the largest x of a syllable after centring
    };
    // A text line of at most 63 bytes laid out as the lyric area lays it out,
    // the highlight off at its start.
    Line MeasureLine(std::string_view text) const;

private:
    static int Width(const CDC& dc, std::string_view text);
    CDC m_lyricDC, m_titleDC, m_creditDC;
    CFont m_lyric, m_title, m_credit;
};
