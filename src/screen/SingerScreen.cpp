/*
 * Draws the singer's screen from a ScreenState onto a surface, redrawing only what changed. Render
 * derives a layout from the surface size and keeps the background in m_back, rebuilt only when the
 * picture or its settings change. BuildItems turns the state into a list of items, each with a
 * slot, a content key and a sprite placed on the screen. Comparing that list by slot with the
 * previous frame's list gives the damaged rectangles; these are restored from m_back, and the
 * items overlapping them are drawn again, clipped. Text sprites come from a byte-limited cache and
 * lyric lines from a small cache of LineArt, both emptied when the size changes; over a video
 * nothing is drawn between frames.
 */
#include "screen/SingerScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace screen {

namespace {

constexpr int kMinTextHeight = 8;  // a line is scaled down no further than this
constexpr size_t kLinesKept = 6;   // rendered lyric lines kept: both rows, the next, and a seek back
constexpr int kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kYellow = 0x0000FFFF;

// An empty rectangle adds nothing, so the union of an empty start with r is r itself.
RECT Union(const RECT& a, const RECT& b) {
    if (platform::IsRectEmpty(a)) return b;
    if (platform::IsRectEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The product is taken in long so that the area of a large screen is not computed in int.
long Area(const RECT& r) { return platform::IsRectEmpty(r) ? 0 : long(r.right - r.left) * (r.bottom - r.top); }

std::string Number(int n) {
    char buf[16];
    // Numbers are zero-padded to four digits, so 7 becomes "0007"; numbers with five or more
    // digits print in full.
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// A DIB at its own size as a surface; false for a picture that is no DIB
// the layer can draw.
bool ToSurface(const ScreenPicture& p, platform::Surface& out) {
    if (!p.Present()) return false;
    const BITMAPINFOHEADER& h = p.info->bmiHeader;
    // The absolute value of biHeight is taken because a negative height marks a top-down DIB.
    const int w = h.biWidth, hh = std::abs(h.biHeight);
    // Pictures larger than this are no background anyone ships.
    if (w <= 0 || hh <= 0 || w > 8192 || hh > 8192) return false;
    // The surface is resized only when the size differs, so frames of the same size reuse it.
    if (out.width != w || out.height != hh) out.Resize(w, hh);
    HDC dc = platform::CreateSurfaceDC(&out, {0, 0}, {0, 0, w, hh});
    const int rows = StretchDIBits(dc, 0, 0, w, hh, 0, 0, w, hh, p.bits, p.info, DIB_RGB_COLORS, SRCCOPY);
    DeleteDC(dc);
    // StretchDIBits returns the number of scan lines it copied; 0 means the picture could not be
    // drawn.
    return rows > 0;
}

}  // namespace

ScreenLayout ScreenLayout::For(int width, int height) {
    ScreenLayout l;
    l.width = width;
    l.height = height;
    // Example for 1920 x 1080: margin 76, rowHeight 120, bottom 1013, rowTop {758, 893} with a 15
    // pixel gap between the rows, lineWidth 1768, bannerHeight 66.
    l.margin = std::max(8, width / 25);
    l.rowHeight = std::max(12, height / 9);
    // The lower row ends one sixteenth of the height above the bottom edge.
    const int bottom = height - height / 16;
    l.rowTop[1] = bottom - l.rowHeight;
    l.rowTop[0] = l.rowTop[1] - l.rowHeight - l.rowHeight / 8;
    l.lineWidth = std::max(1, width - 2 * l.margin);
    l.bannerHeight = std::max(10, l.rowHeight * 11 / 20);
    l.bannerSubHeight = std::max(10, l.rowHeight * 2 / 5);
    l.noteHeight = std::max(12, l.rowHeight * 4 / 5);
    l.titleHeight = l.rowHeight;
    l.creditHeight = std::max(10, l.rowHeight * 9 / 20);
    l.nameHeight = l.rowHeight * 6 / 5;
    l.promptHeight = std::max(12, l.rowHeight * 3 / 5);
    l.cornerSide = height / 4;
    l.captionHeight = std::max(10, l.rowHeight * 3 / 10);
    l.scoreHeight = l.rowHeight * 2;
    l.commentHeight = std::max(12, l.rowHeight * 3 / 5);
    return l;
}

// A lyric line rendered at the screen's size, in its unsung and sung colours.
struct SingerScreen::LineArt {
    int fontHeight = 0;
    int cellHeight = 0;
    int width = 0;  // of the text, outline not counted
    int pad = 0;    // outline room around the text in the sprites
    std::vector<SyllableEntry> syllables;  // x from the text's left edge
    Sprite unsung, sung;
};

// One thing on the screen, laid over the background.
struct SingerScreen::Item {
    std::string slot;  // which thing: stays the same from frame to frame
    // Render matches items by slot from frame to frame; a different key, position or size damages
    // both the old box and the new one.
    std::string key;   // its content: a change redraws its place
    SpritePtr sprite;
    std::shared_ptr<const LineArt> line;  // lyric rows
    // Holds one entry per column of the line's sprite, 1 where the column is sung; Render compares
    // these to redraw only the columns that changed.
    std::vector<uint8_t> sung;            // lyric rows: the sprite's columns in sung colours
    int x = 0, y = 0;

    // Line items take their size from the unsung sprite; the sung sprite is made from the same
    // coverage, so both sprites are the same size.
    const Sprite& Picture() const { return line ? line->unsung : *sprite; }
    RECT Box() const {
        const Sprite& s = Picture();
        return {x, y, x + s.width, y + s.height};
    }
    void Draw(const RECT& clip, platform::Surface& out) const {
        if (line) DrawSprite(line->unsung, x, y, clip, out, &line->sung, &sung);
        else if (sprite) DrawSprite(*sprite, x, y, clip, out);
    }
};

// The text cache holds up to 8 << 20 bytes of sprites.
SingerScreen::SingerScreen() : m_textCache(8u << 20) {}

SingerScreen::~SingerScreen() = default;

// The next Render redraws the whole screen instead of only the changed items.
void SingerScreen::Invalidate() { m_full = true; }

// Searches the texts recorded by the last BuildItems; returns null when that slot showed nothing.
const SingerScreen::TextShown* SingerScreen::Text(const std::string& slot) const {
    for (const TextShown& t : m_texts)
        if (t.slot == slot) return &t;
    return nullptr;
}

bool SingerScreen::UpdateBackground(const ScreenState& state) {
    const ScreenPicture& p = state.background;
    // Every setting that changes how the background looks is compared, the screen size included,
    // since m_back is made at that size.
    const bool same = m_backValid && m_backSize.cx == m_layout.width && m_backSize.cy == m_layout.height &&
                      p.bits == m_backBits && p.serial == m_backSerial && p.video == m_video &&
                      p.whole == m_whole && p.crisp == m_crisp && p.surround == m_surround;
    if (same) return false;
    m_backValid = true;
    m_backSize = {m_layout.width, m_layout.height};
    m_backBits = p.bits;
    m_backSerial = p.serial;
    m_video = p.video;
    m_whole = p.whole;
    m_crisp = p.crisp;
    m_surround = p.surround;
    // Any change of background redraws the whole screen, so the next Render does not need to find
    // damage.
    m_full = true;
    const int W = m_layout.width, H = m_layout.height;
    m_pictureShown = ToSurface(p, m_picture);
    if (m_pictureShown && m_whole) {
        PlaceWhole();
    } else if (m_pictureShown) {
        // The picture covers the screen, its aspect kept: cut from its sides
        // or its top and bottom, never bars. Backgrounds are moods, not
        // documents, and a black band beside them would make the room darker.
        const int pw = m_picture.width, ph = m_picture.height;
        m_crop = {0, 0, pw, ph};
        // To cover the screen, the side that is too long is cut evenly at both ends. Example: a
        // 1024 x 768 picture on 1920 x 1080 keeps its full width and rows 96 to 672 (576 = 1024 *
        // 1080 / 1920 rows).
        if (int64_t(pw) * H > int64_t(ph) * W) {
            const int cw = std::max(1, int(int64_t(ph) * W / H));
            m_crop.left = (pw - cw) / 2;
            m_crop.right = m_crop.left + cw;
        } else {
            const int ch = std::max(1, int(int64_t(pw) * H / W));
            m_crop.top = (ph - ch) / 2;
            m_crop.bottom = m_crop.top + ch;
        }
    }
    // For a video, m_back is dropped; PaintBackground scales each frame straight onto the output
    // whenever the whole screen is redrawn.
    if (m_video && m_pictureShown) {
        // Every frame is scaled straight onto the screen; no copy is kept.
        m_back = platform::Surface();
        return true;
    }
    if (m_back.width != W || m_back.height != H) m_back.Resize(W, H);
    PaintBackground(m_back);
    return true;
}

void SingerScreen::PlaceWhole() {
    const int W = m_layout.width, H = m_layout.height;
    const int pw = m_picture.width, ph = m_picture.height;
    // The largest size that fits with the aspect kept...
    int w, h;
    // Example: a 300 x 216 picture fits at 1500 x 1080 on a 1920 x 1080 screen and at 1000 x 720
    // on 1280 x 720, both limited by height.
    if (int64_t(pw) * H > int64_t(ph) * W) {
        w = W;
        h = std::max(1, int(int64_t(ph) * W / pw));
    } else {
        h = H;
        w = std::max(1, int(int64_t(pw) * H / ph));
    }
    // ...or, for square pixels, the largest whole multiple when it fills at
    // least this share of that: CD+G's 300 x 216 at five times on a
    // 1920 x 1080 screen, three times on 1280 x 720. Below that the room
    // would see a small picture in a wide frame, and a picture scaled
    // nearest neighbour by an uneven factor is the lesser harm.
    constexpr int kWholeMultipleShare = 80;  // per cent of the fitting width
    // k is the largest whole multiple that fits both ways. On 1280 x 720, k = min(4, 3) = 3, and
    // 900 * 100 >= 1000 * 80, so the picture is shown at 900 x 648.
    const int k = std::min(W / pw, H / ph);
    if (m_crisp && k >= 1 && int64_t(pw) * k * 100 >= int64_t(w) * kWholeMultipleShare) {
        w = pw * k;
        h = ph * k;
    }
    // The picture is centred; the space left around it is painted in the surround colour.
    m_place = {(W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h};
    m_nearestColumn.resize(size_t(w));
    // m_nearestColumn maps each column of the place to the picture column it shows, so the crisp
    // path does no division per pixel.
    for (int x = 0; x < w; ++x) m_nearestColumn[size_t(x)] = int(int64_t(x) * pw / w);
}

void SingerScreen::PaintBackground(platform::Surface& out) {
    if (m_pictureShown && m_whole) {
        // The top byte is masked off, so the surround pixels carry only colour.
        std::fill(out.pixels.begin(), out.pixels.end(), m_surround & 0x00FFFFFF);
        const RECT to = platform::IntersectRects(m_place, {0, 0, out.width, out.height});
        if (platform::IsRectEmpty(to)) return;
        if (!m_crisp) {
            // Bilinear over the whole place; the place lies inside the screen.
            m_scaler.Scale(m_picture, {0, 0, m_picture.width, m_picture.height}, out, m_place);
            return;
        }
        const int h = m_place.bottom - m_place.top;
        for (int y = to.top; y < to.bottom; ++y) {
            // The source row is chosen once per output row, by the same proportional rule as the
            // columns.
            const uint32_t* src = m_picture.Row(int(int64_t(y - m_place.top) * m_picture.height / h));
            uint32_t* dst = out.Row(y);
            for (int x = to.left; x < to.right; ++x) dst[x] = src[m_nearestColumn[size_t(x - m_place.left)]];
        }
        return;
    }
    // With no picture, or when the scale fails, the screen gets the plain background colour.
    if (!m_pictureShown || !m_scaler.Scale(m_picture, m_crop, out, {0, 0, out.width, out.height}))
        std::fill(out.pixels.begin(), out.pixels.end(), BACKGROUND_COLOR);
}

void SingerScreen::AddText(std::vector<Item>& items, const std::string& slot, const std::string& text,
                           const char* face, int height, int weight, COLORREF color, int x, int y, int align,
                           int maxWidth) {
    // Empty text adds no item and records nothing in m_texts.
    if (text.empty()) return;
    HFONT font = m_fonts.Get(face, height, weight);
    int width = m_fonts.Measure(font, text.c_str(), int(text.size()));
    // Too wide at this size: smaller, never cut.
    while (font && width > maxWidth && height > kMinTextHeight) {
        height = std::max(kMinTextHeight, std::min(height - 1, int(int64_t(height) * maxWidth / width)));
        font = m_fonts.Get(face, height, weight);
        width = m_fonts.Measure(font, text.c_str(), int(text.size()));
    }
    if (!font || width <= 0) return;
    const int radius = OutlineRadius(height);
    char tag[64];
    // The key holds everything that shapes the sprite: text, face, final height, weight and
    // colour; the radius follows from the height.
    std::snprintf(tag, sizeof tag, "\n%s\n%d\n%d\n%06x", face, height, weight, unsigned(color));
    const std::string key = text + tag;
    SpritePtr sprite = m_textCache.Find(key);
    if (!sprite) sprite = m_textCache.Put(key, TextSprite(m_fonts, font, text, color, radius));
    // An empty sprite, where nothing was rendered, adds no item.
    if (sprite->Empty()) return;
    Item item;
    item.slot = slot;
    item.key = key;
    item.sprite = sprite;
    // Depending on align, x is the text's left edge, centre or right edge; the outline room is
    // taken off so the text itself lands there.
    const int left = align == kAlignLeft ? x : align == kAlignCentre ? x - width / 2 : x - width;
    item.x = left - radius;
    item.y = y - radius;
    // m_texts records which text is shown where, with a box that includes the outline.
    m_texts.push_back({slot, text, item.Box()});
    items.push_back(std::move(item));
}

std::shared_ptr<const SingerScreen::LineArt> SingerScreen::LineFor(const CGasLyrics& lyrics, int line) {
    const char* text = lyrics.m_lines[line];
    std::string key(text);
    key += '\n';
    // Besides the text, the key holds the line's highlight flags, the row height and the line
    // width, since each of these changes the colours or size that are drawn.
    for (const SyllableEntry* e = lyrics.m_syllables[line]; CGasLyrics::IsSyllable(*e); ++e)
        key += e->highlight ? '1' : '0';
    key += '\n' + std::to_string(m_layout.rowHeight) + '\n' + std::to_string(m_layout.lineWidth);
    // A hit moves the entry to the front, so the front always holds the line used most recently.
    for (auto it = m_lineCache.begin(); it != m_lineCache.end(); ++it) {
        if (it->first != key) continue;
        auto art = it->second;
        m_lineCache.erase(it);
        m_lineCache.insert(m_lineCache.begin(), {key, art});
        return art;
    }

    auto art = std::make_shared<LineArt>();
    SyllableEntry entries[CGasLyrics::MAX_SYLLABLES];
    int height = m_layout.rowHeight;
    HFONT font = nullptr;
    int total = 0;
    for (;;) {
        font = m_fonts.Get(kFaceLyric, height);
        if (!font) break;
        int highlight = 0;
        // total comes back as the line's width, with each syllable measured in the font currently
        // tried.
        GasLayout::LayOutLine(
            text, highlight, [&](const char* t, int n) { return m_fonts.Measure(font, t, n); }, entries, 0, &total);
        // A line too wide for the screen at the row's size gets a smaller
        // size of its own.
        if (total <= m_layout.lineWidth || height <= kMinTextHeight) break;
        // The same shrinking as in AddText: proportional, at least one pixel a step, and no lower
        // than kMinTextHeight.
        height = std::max(kMinTextHeight,
                          std::min(height - 1, int(int64_t(height) * m_layout.lineWidth / std::max(total, 1))));
    }
    art->fontHeight = height;
    art->cellHeight = m_fonts.CellHeight(font);
    art->width = total;
    art->pad = OutlineRadius(height);
    // Laid out centred on 0: move the pens to the text's left edge.
    const int d = (0 - total) / 2;
    std::vector<TextPiece> pieces;
    for (int k = 0; k < CGasLyrics::MAX_SYLLABLES; ++k) {
        SyllableEntry e = entries[k];
        // Entries end at the first terminator; entries that are not syllables are still kept in
        // art->syllables, but only syllables become pieces of text.
        if (CGasLyrics::IsTerminator(e)) break;
        if (CGasLyrics::IsSyllable(e)) {
            // Example: total 900 gives d = -450, so a syllable laid out at x = -450 moves to 0.
            e.x -= d;
            // The console's layout carries the "(" ... ")" state from line
            // to line; the file order decides it, not this line alone.
            e.highlight = lyrics.m_syllables[line][k].highlight;
            // Each piece is the syllable's own bytes of the line, placed at its pen position.
            pieces.push_back({e.x, text + e.start, e.length});
        }
        art->syllables.push_back(e);
    }
    if (font && total > 0) {
        const Coverage c = RenderCoverage(m_fonts, font, pieces, total, art->pad);
        const std::vector<uint8_t> grown = GrowCoverage(c, art->pad);
        std::vector<COLORREF> fill(c.width, CGasLyrics::TEXT_COLOR);
        // Each column takes the colour of the syllable whose pen it is past.
        size_t k = 0;
        const SyllableEntry* owner = nullptr;
        for (int col = 0; col < c.width; ++col) {
            // The scan passes every syllable whose pen, in coverage columns less the pad, is at or
            // left of this column; the last syllable passed owns the column.
            while (k < art->syllables.size() &&
                   (!CGasLyrics::IsSyllable(art->syllables[k]) || art->syllables[k].x <= col - art->pad)) {
                if (CGasLyrics::IsSyllable(art->syllables[k])) owner = &art->syllables[k];
                ++k;
            }
            const SyllableEntry* e = owner;
            // Columns left of the first pen, such as the outline room, take the first syllable's
            // colour.
            if (!e)
                for (const SyllableEntry& s : art->syllables)
                    if (CGasLyrics::IsSyllable(s)) {
                        e = &s;
                        break;
                    }
            if (e && e->highlight) fill[col] = CGasLyrics::HIGHLIGHT_COLOR;
        }
        art->unsung = OutlinedSprite(c, grown, [&](int col) { return fill[col]; });
        // The sung sprite shares the coverage and the outline with the unsung one; only its fill
        // colours are masked with SUNG_MASK.
        art->sung = OutlinedSprite(c, grown, [&](int col) { return fill[col] & CGasLyrics::SUNG_MASK; });
    }
    m_lineCache.insert(m_lineCache.begin(), {key, art});
    // At most kLinesKept lines stay cached; the least recently used one goes.
    if (m_lineCache.size() > kLinesKept) m_lineCache.pop_back();
    return art;
}

void SingerScreen::AddRows(const ScreenState& state, std::vector<Item>& items) {
    const CGasLyrics& L = *state.lyrics;
    for (int r = 0; r < 2; ++r) {
        const int line = L.m_rowLine[r];
        // A row whose line is before the first lyric line or past the last stays empty.
        if (line < CGasLyrics::FIRST_LYRIC_LINE || line >= L.m_lineCount) continue;
        auto art = LineFor(L, line);
        if (art->unsung.Empty()) continue;
        Item item;
        item.slot = "row" + std::to_string(r);
        // The key holds the font height and the text, so a changed line redraws its place; sung
        // progress is compared separately, through item.sung.
        item.key = std::to_string(line) + '\n' + std::to_string(art->fontHeight) + '\n' + L.m_lines[line];
        item.line = art;
        const int left = (m_layout.width - art->width) / 2;
        // The line is centred on the screen horizontally and within its row vertically, by the
        // font's cell height.
        const int top = m_layout.rowTop[r] + (m_layout.rowHeight - art->cellHeight) / 2;
        item.x = left - art->pad;
        item.y = top - art->pad;
        item.sung.assign(art->unsung.width, 0);

        // Sung as the console's area has it: the lines before the one being
        // sung, that line's syllables before the current one, and the
        // current one in proportion to the time, by the same computation.
        int sungColumns = 0;
        auto colour = [&](const SyllableEntry& e, int columns) {
            // Columns are counted in the sprite from its left edge, outline room included, and
            // clamped to the sprite's width.
            const int from = std::max(0, art->pad + e.x), to = std::min<int>(art->pad + e.x + columns, item.sung.size());
            for (int c = from; c < to; ++c) item.sung[c] = 1;
            sungColumns += std::max(0, columns);
        };
        // Lines before the current one are sung whole; lines after it stay unsung.
        if (line < L.m_curLine) {
            for (const SyllableEntry& e : art->syllables)
                if (CGasLyrics::IsSyllable(e)) colour(e, e.width);
        } else if (line == L.m_curLine) {
            for (int k = 0; k < int(art->syllables.size()); ++k) {
                const SyllableEntry& e = art->syllables[k];
                if (!CGasLyrics::IsSyllable(e)) break;
                if (k < L.m_curSyllable) {
                    colour(e, e.width);
                } else {
                    // The syllable under way is coloured only in part, only while not resting, and
                    // only once a previous timing exists; SungColumns gets the number of columns
                    // from the previous timing's player time, the event time and the position.
                    if (k == L.m_curSyllable && !L.m_bRest && L.m_timingIndex > 0) {
                        const int prev = L.ToPlayerTime(L.m_timing[L.m_timingIndex - 1]);
                        colour(e, CGasLyrics::SungColumns(e.width, prev, L.m_eventTime, L.m_position));
                    }
                    break;
                }
            }
        }
        // m_rows records each row as it was drawn, with its sung columns counted, for callers that
        // inspect the screen.
        RowShown& shown = m_rows[r];
        shown.line = line;
        shown.fontHeight = art->fontHeight;
        shown.box = item.Box();
        shown.left = left;
        shown.width = art->width;
        shown.syllables = art->syllables;
        shown.sungColumns = sungColumns;
        items.push_back(std::move(item));
    }
}

void SingerScreen::AddTitlePage(const CGasLyrics& L, std::vector<Item>& items) {
    const ScreenLayout& l = m_layout;
    const char* titles[2] = {L.m_lines[2], L.m_lines[3]};
    std::vector<const char*> credits;
    for (int i = 5; i <= 7; ++i)
        if (L.m_lines[i][0]) credits.push_back(L.m_lines[i]);
    const int titleLines = titles[1][0] ? 2 : 1;
    const int creditGap = l.creditHeight / 2;
    const int block = titleLines * l.titleHeight + (credits.empty() ? 0 : creditGap) +
                      int(credits.size()) * l.creditHeight * 6 / 5;
    // The title block is centred on two fifths of the height, but never above the margin. Example
    // at 1080 high with two titles and two credits: block = 240 + 27 + 129 = 396, so y = 432 - 198
    // = 234.
    int y = std::max(l.margin, l.height * 2 / 5 - block / 2);
    for (int i = 0; i < titleLines; ++i) {
        AddText(items, "title" + std::to_string(i), titles[i], kFaceTitle, l.titleHeight, FW_NORMAL,
                CGasLyrics::TITLE_COLOR, l.width / 2, y, kAlignCentre, l.lineWidth);
        y += l.titleHeight;
    }
    y += creditGap;
    for (size_t i = 0; i < credits.size(); ++i) {
        AddText(items, "credit" + std::to_string(i), credits[i], kFaceLyric, l.creditHeight, FW_NORMAL,
                CGasLyrics::TITLE_COLOR, l.width / 2, y, kAlignCentre, l.lineWidth);
        y += l.creditHeight * 6 / 5;
    }
}

void SingerScreen::AddCorner(const ScreenState& state, std::vector<Item>& items) {
    const ScreenPicture& p = state.cornerPicture;
    m_cornerHeight = 0;
    if (!p.Present()) {
        m_cornerSprite.reset();
        return;
    }
    // The corner sprite is rebuilt only when the picture's pointer or serial changes, or after
    // Render dropped it for a new size.
    if (!m_cornerSprite || p.bits != m_cornerBits || p.serial != m_cornerSerial) {
        m_cornerBits = p.bits;
        m_cornerSerial = p.serial;
        platform::Surface picture;
        if (!ToSurface(p, picture)) {
            m_cornerSprite.reset();
            return;
        }
        const int side = std::max(picture.width, picture.height);
        // The picture is scaled by a whole factor: cornerSide divided by the picture's longer
        // side, at least 1; with cornerSide 270, a 41 pixel picture gets factor 6.
        m_cornerSprite = std::make_shared<const Sprite>(BlockScaled(picture, std::max(1, m_layout.cornerSide / side)));
    }
    Item item;
    item.slot = "corner";
    item.key = std::to_string(reinterpret_cast<uintptr_t>(p.bits)) + ':' + std::to_string(p.serial) + ':' +
               std::to_string(m_cornerSprite->width);
    item.sprite = m_cornerSprite;
    item.x = m_layout.width - m_layout.margin - m_cornerSprite->width;
    item.y = m_layout.margin;
    // m_cornerHeight tells BuildItems that a corner picture is shown; it is 0 whenever none is.
    m_cornerHeight = m_cornerSprite->height;
    m_texts.push_back({"corner", "", item.Box()});
    items.push_back(item);
    // Caption lines start a third of a caption height below the picture, right-aligned at the
    // margin, each limited to a third of the screen's width.
    int y = item.y + m_cornerSprite->height + m_layout.captionHeight / 3;
    for (size_t i = 0; i < state.cornerCaption.size(); ++i) {
        AddText(items, "caption" + std::to_string(i), state.cornerCaption[i], kFacePlain, m_layout.captionHeight,
                FW_BOLD, kWhite, m_layout.width - m_layout.margin, y, kAlignRight, m_layout.width / 3);
        y += m_layout.captionHeight * 6 / 5;
    }
}

void SingerScreen::BuildItems(const ScreenState& state, std::vector<Item>& items) {
    const ScreenLayout& l = m_layout;
    m_texts.clear();
    // m_texts and m_rows describe only the frame being built, so they start empty on every pass.
    m_rows[0] = m_rows[1] = RowShown{};
    // Words in the song's pictures are not covered with rows of our own.
    const CGasLyrics* lyrics = state.playing && !state.wordsInPicture ? state.lyrics : nullptr;

    if (lyrics) {
        AddRows(state, items);
        // The title page shows only while both rows are empty.
        if (lyrics->m_bTitleShown && lyrics->m_rowLine[0] < 0 && lyrics->m_rowLine[1] < 0)
            AddTitlePage(*lyrics, items);
    } else if (state.playing && !state.wordsInPicture) {
        AddText(items, "nolyrics", NO_LYRICS, kFaceTitle, l.rowHeight, FW_NORMAL, kYellow, l.width / 2,
                l.rowTop[0] + l.rowHeight / 2, kAlignCentre, l.lineWidth);
    }

    // Top left: the next song near the end and between songs, else the
    // song's own number and title at its start.
    const bool nearEnd = state.lengthMs > 0 ? state.positionMs >= state.lengthMs - NEXT_BANNER_MS
                                            : (lyrics && lyrics->IsFinished());
    // nearEnd uses the song's length when it is known, and otherwise whether the lyrics have
    // finished.
    const int bannerWidth = l.width * 3 / 5;
    // AddCorner runs before the note, so m_cornerHeight is current when noteRight is computed.
    AddCorner(state, items);
    // The next-song banner takes precedence over the song's own title; the reservation count goes
    // under it only when songs are waiting.
    if (state.next.number >= 0 && (!state.playing || nearEnd)) {
        std::string text = "다음 곡 " + Number(state.next.number);
        if (!state.next.title.empty()) text += " " + state.next.title;
        if (!state.next.singer.empty()) text += " (" + state.next.singer + ")";
        AddText(items, "banner", text, kFacePlain, l.bannerHeight, FW_BOLD, kWhite, l.margin, l.margin,
                kAlignLeft, bannerWidth);
        if (state.waiting > 0) {
            char count[32];
            std::snprintf(count, sizeof count, "예약 %d곡", state.waiting);
            AddText(items, "banner2", count, kFacePlain, l.bannerSubHeight, FW_BOLD, kYellow, l.margin,
                    l.margin + l.bannerHeight * 6 / 5, kAlignLeft, bannerWidth);
        }
    } else if (state.playing &&
               (state.positionMs < START_BANNER_MS || (lyrics && lyrics->m_bTitleShown))) {
        // When the console gives no title, the lyrics' one or two title lines are joined with a
        // space.
        std::string title = state.songTitle;
        if (title.empty() && lyrics) {
            title = lyrics->m_lines[2];
            if (lyrics->m_lines[3][0]) title += std::string(" ") + lyrics->m_lines[3];
        }
        std::string text = state.songNumber >= 0 ? Number(state.songNumber) : std::string();
        // An opened file has no number, so its banner is the title alone.
        if (!title.empty()) text += (text.empty() ? "" : " ") + title;
        AddText(items, "banner", text, kFacePlain, l.bannerHeight, FW_BOLD, kWhite, l.margin, l.margin,
                kAlignLeft, bannerWidth);
    }

    // Top right (left of the corner picture): the console's short note.
    const int noteRight = m_cornerHeight > 0 ? l.width - l.margin - l.cornerSide - l.margin / 2 : l.width - l.margin;
    // An empty note adds nothing, since AddText ignores empty text.
    AddText(items, "note", state.note, kFacePlain, l.noteHeight, FW_BOLD, kYellow, noteRight, l.margin,
            kAlignRight, l.width * 2 / 5);

    // A score being shown replaces the idle name and prompt.
    if (state.scoreShown) {
        const int y = l.height / 5;
        AddText(items, "score", std::to_string(state.score), kFacePlain, l.scoreHeight, FW_BOLD, kYellow,
                l.width / 2, y, kAlignCentre, l.lineWidth);
        AddText(items, "comment", state.scoreComment, kFacePlain, l.commentHeight, FW_BOLD, kWhite, l.width / 2,
                y + l.scoreHeight, kAlignCentre, l.lineWidth);
    } else if (!state.playing) {
        const int y = l.height * 9 / 25;
        AddText(items, "name", state.playerName, kFaceTitle, l.nameHeight, FW_NORMAL, kYellow, l.width / 2, y,
                kAlignCentre, l.lineWidth);
        AddText(items, "prompt", IDLE_PROMPT, kFacePlain, l.promptHeight, FW_BOLD, kWhite, l.width / 2,
                y + l.nameHeight * 4 / 3, kAlignCentre, l.lineWidth);
    }
}

RECT SingerScreen::Render(const ScreenState& state, platform::Surface& out) {
    if (out.width <= 0 || out.height <= 0) return {0, 0, 0, 0};
    // A new size makes every cached sprite the wrong size, so the caches are emptied and the whole
    // screen is drawn again.
    if (out.width != m_layout.width || out.height != m_layout.height) {
        m_layout = ScreenLayout::For(out.width, out.height);
        m_lineCache.clear();
        m_textCache.Clear();
        m_cornerSprite.reset();
        m_full = true;
    }
    UpdateBackground(state);
    // Over a video everything is drawn with the next frame, which redraws
    // the whole screen anyway.
    const bool overVideo = m_video && m_pictureShown;
    // Between video frames nothing is drawn; the empty rectangle tells the caller that nothing
    // changed.
    if (overVideo && !m_full) return {0, 0, 0, 0};
    std::vector<Item> items;
    BuildItems(state, items);

    const RECT screenRect{0, 0, out.width, out.height};
    std::vector<RECT> damage;
    // A full redraw damages the whole screen; otherwise the damage comes from comparing this
    // frame's items with the previous frame's, slot by slot.
    if (m_full) {
        damage.push_back(screenRect);
    } else {
        auto find = [](const std::vector<Item>& in, const std::string& slot) -> const Item* {
            for (const Item& i : in)
                if (i.slot == slot) return &i;
            return nullptr;
        };
        for (const Item& old : m_items)
            if (!find(items, old.slot)) damage.push_back(old.Box());
        for (const Item& now : items) {
            const Item* old = find(m_items, now.slot);
            if (!old) {
                damage.push_back(now.Box());
            } else if (old->key != now.key || old->x != now.x || old->y != now.y ||
                       old->Box().right != now.Box().right || old->Box().bottom != now.Box().bottom) {
                damage.push_back(old->Box());
                damage.push_back(now.Box());
            } else if (now.line && old->sung != now.sung) {
                // The wipe: only the columns that changed colour.
                int first = -1, last = -1;
                for (size_t c = 0; c < now.sung.size(); ++c)
                    if (c >= old->sung.size() || old->sung[c] != now.sung[c]) {
                        if (first < 0) first = int(c);
                        last = int(c);
                    }
                // Example: columns 100 to 139 newly sung give the rectangle from x + 100 to x +
                // 140, over the item's full height.
                if (first >= 0) damage.push_back({now.x + first, now.y, now.x + last + 1, now.Box().bottom});
            }
        }
    }

    long area = 0;
    for (RECT& r : damage) {
        r = platform::IntersectRects(r, screenRect);
        area += Area(r);
    }
    // Much of the screen changed: once over all is cheaper than in pieces.
    if (area * 2 > Area(screenRect)) damage.assign(1, screenRect);

    RECT changed{0, 0, 0, 0};
    for (const RECT& r : damage) {
        if (platform::IsRectEmpty(r)) continue;
        if (overVideo) {
            // Over a video this runs only on a full redraw, whose damage is the single screen
            // rectangle, so the frame is scaled once.
            PaintBackground(out);  // the whole screen: the only change drawn over a video
        } else {
            // Without a video, each damaged rectangle is restored from m_back, four bytes per
            // pixel, before the items are drawn over it.
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(out.Row(y) + r.left, m_back.Row(y) + r.left, size_t(r.right - r.left) * 4);
        }
        for (const Item& item : items)
            if (!platform::IsRectEmpty(platform::IntersectRects(item.Box(), r))) item.Draw(r, out);
        out.MarkDirty(r);
        changed = Union(changed, r);
    }
    // This frame's items become what the next Render compares against.
    m_items = std::move(items);
    m_full = false;
    // Returns the union of the rectangles drawn, for the caller to present; it is empty when
    // nothing changed.
    return changed;
}

}  // namespace screen
