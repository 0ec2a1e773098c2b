/*
 * Turns a zero-terminated GAS text line into syllable entries and builds the lyric area's fonts.
 * LayOutLine walks the line byte by byte, asks the caller's width callback for each syllable's
 * extent, then centres the syllables by shifting their x by half the leftover width. GasMeasure
 * creates the fonts once and selects each into a memory device context of its own. It measures
 * through those contexts, so MeasureLine gives the area's layout without a window.
 */
#include "lyrics/GasLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "lyrics/GasFile.h"

namespace {

const char kFaceLyric[] = "궁서";
const char kFaceTitle[] = "휴먼태모음T";

BOOL MakeFont(CFont& font, int height, const char* face) {
    return font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, face);
}

}  // namespace

int GasLayout::LayOutLine(const char* s, int& highlight, const TextWidth& width, SyllableEntry* out, int areaWidth,
                          int* lineWidth) {
    // Measured once: every space adds this width to the pen without making an entry.
    const int spaceWidth = width(" ", 1);
    int p = 0, k = 0, pen = 0, spaces = 0;
    // 63 text bytes make at most 63 entries, so the terminator always fits.
    while (s[p] != 0 && k < MAX_SYLLABLES - 1) {
        const unsigned char b = static_cast<unsigned char>(s[p]);
        if (b >= 0x80) {
            // A lead byte just before the terminator becomes a one-byte syllable, so reading never
            // passes the end.
            const int len = s[p + 1] != 0 ? 2 : 1;
            const int w = width(s + p, len);
            out[k++] = {pen, 0, p, w, highlight, len};
            pen += w;
            p += len;
        } else if (b == ' ') {
            pen += spaceWidth;
            ++spaces;
            ++p;
        } else if (b == '(') {
            highlight = 1;
            ++p;
        } else if (b == ')') {
            highlight = 0;
            ++p;
        } else if (b == '_') {
            ++p;
        } else if (b == '@') {
            // Page marks take no width and leave the pen where it is; centring skips them.
            out[k++] = {PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK};
            ++p;
        } else {
            int end = p;
            while (s[end] != 0 && !std::strchr(" ()@_", s[end])) ++end;
            const int w = width(s + p, end - p);
            out[k++] = {pen, 0, p, w, highlight, end - p};
            pen += w;
            p = end;
        }
    }
    out[k] = SyllableEntry{0, 0, 0, 0, 0, 0};

    int total = spaces * spaceWidth;
    for (int j = 0; j < k; ++j)
        if (!IsPageMark(out[j])) total += out[j].width;
    // Example: an areaWidth of 427 and a total of 227 give d = 100; a line wider than the area
    // gives a negative d.
    const int d = (areaWidth - total) / 2;
    for (int j = 0; j < k; ++j)
        if (!IsPageMark(out[j])) out[j].x += d;
    if (lineWidth) *lineWidth = total;
    return k;
}

void GasLayout::CreateFonts(CFont& lyric, CFont& title, CFont& credit) {
    MakeFont(lyric, 30, kFaceLyric);
    MakeFont(title, 30, kFaceTitle);
    MakeFont(credit, 14, kFaceLyric);
}

GasMeasure::GasMeasure() {
    GasLayout::CreateFonts(m_lyric, m_title, m_credit);
    m_lyricDC.CreateCompatibleDC(nullptr);
    m_titleDC.CreateCompatibleDC(nullptr);
    m_creditDC.CreateCompatibleDC(nullptr);
    m_lyricDC.SelectObject(&m_lyric);
    m_titleDC.SelectObject(&m_title);
    m_creditDC.SelectObject(&m_credit);
}

GasMeasure::~GasMeasure() {
    // The contexts go before the fonts they hold.
    m_lyricDC.DeleteDC();
    m_titleDC.DeleteDC();
    m_creditDC.DeleteDC();
    m_lyric.DeleteObject();
    m_title.DeleteObject();
    m_credit.DeleteObject();
}

int GasMeasure::Width(const CDC& dc, std::string_view text) {
    if (text.empty() || text.size() > size_t(INT_MAX)) return 0;
    return dc.GetTextExtent(text.data(), int(text.size())).cx;
}

GasMeasure::Line GasMeasure::MeasureLine(std::string_view text) const {
    Line out;
    // A longer line gives an all-zero Line rather than one cut to fit.
    if (text.size() > size_t(GasFile::MAX_LINE_BYTES)) return out;
    const std::string line(text);  // zero-terminated
    SyllableEntry entries[GasLayout::MAX_SYLLABLES];
    int highlight = 0;
    const int count = GasLayout::LayOutLine(
        line.c_str(), highlight, [this](const char* s, int n) { return n > 0 ? Width(m_lyricDC, std::string_view(s, size_t(n))) : 0; },
        entries);
    // Spaces counted over the whole line give the same share of the width as LayOutLine's total.
    out.width = LyricWidth(" ") * int(std::count(line.begin(), line.end(), ' '));
    // Stays at this value when the line holds no syllable.
    out.rightmostX = -1000000;
    for (int i = 0; i < count; ++i) {
        ++out.entries;
        if (GasLayout::IsPageMark(entries[i])) continue;
        ++out.syllables;
        out.width += entries[i].width;
        out.rightmostX = std::max(out.rightmostX, entries[i].x);
    }
    return out;
}
