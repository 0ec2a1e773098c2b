// Seeking the lyric timeline: the page that holds a new position, drawn
// whole, and where an interlude jump lands.
#include <algorithm>

#include "lyrics/GasLyrics.h"

namespace {

bool IsRestEntry(int32_t entry) { return (uint32_t(entry) & CGasLyrics::REST_FLAG) != 0; }

// The line's entry that ends it: its terminator or a page mark.
const SyllableEntry& LineEnd(const SyllableEntry* line) {
    while (CGasLyrics::IsSyllable(*line)) ++line;
    return *line;
}

}  // namespace

void CGasLyrics::Seek(int position) {
    const int32_t running = m_bRunning;
    SetTimelineStart();
    m_bRunning = running;
    m_bPagePending = 1;
    m_curRow = 0;
    m_nextRow = 0;
    m_position = position;

    if (m_timingCount == 0 || m_lineCount <= FIRST_LYRIC_LINE || m_eventTime > position) {
        // Before the first entry: as the intro plays, the title page and
        // after half of it the first page.
        DrawTitle();
        if (m_timingCount > 0 && m_lineCount > FIRST_LYRIC_LINE && m_eventTime / 2 < position) ShowFirstPage();
        return;
    }

    // Every entry up to the position, passed the way Update passes them but
    // without drawing.
    m_bTitleShown = 0;
    m_bPagePending = 0;
    m_curLine = FIRST_LYRIC_LINE;
    m_curSyllable = 0;
    while (!m_bFinished && m_curLine < m_lineCount && m_eventTime <= position) {
        // A page mark passed before this entry: its page was shown before
        // the entry came (it shows a lead time ahead).
        m_bPagePending = 0;
        PassEntry(false);
    }
    ShowSeekPage();
}

void CGasLyrics::ShowSeekPage() {
    m_rowUsed[0] = m_rowUsed[1] = 0;
    m_wipeDone = 0;
    // Nothing of the display before the seek may stay.
    ClearRow(0);
    ClearRow(1);

    // Past the last line the last page stays on display, all sung; a song
    // whose last line closed its page ends on the blank area.
    const bool over = m_curLine >= m_lineCount;
    if (over) m_bFinished = 1;
    const int line = over ? m_lineCount - 1 : m_curLine;
    if ((over && IsPageMark(LineEnd(m_syllables[line]))) ||
        (!over && m_bPagePending && (m_bFinished || m_eventTime >= int64_t(m_position) + PAGE_LEAD_MS))) {
        // Between pages: blank until the lead time before the next one.
        CopyToWindow(0, 0, AREA_WIDTH, AREA_HEIGHT);
        return;
    }
    if (!over && m_bPagePending) {
        ShowPage();
        CopyToWindow(0, 0, AREA_WIDTH, AREA_HEIGHT);  // a row without a line shows blank too
        return;
    }

    // Mid-page. The line being sung goes to row 0 with the next one under
    // it, unless it closes its page; then the line before it, sung, stays
    // above it, as it would have been shown.
    const bool closesPage = over || IsPageMark(LineEnd(m_syllables[line]));
    const bool previousOnPage = line - 1 >= FIRST_LYRIC_LINE && IsTerminator(LineEnd(m_syllables[line - 1]));
    int sungLine = -1;
    if (closesPage && previousOnPage) {
        DrawLine(line - 1, 0);
        DrawLine(line, 1);
        sungLine = line - 1;
        m_curRow = 1;
    } else {
        DrawLine(line, 0);
        if (!closesPage) DrawLine(line + 1, 1);
        m_curRow = 0;
    }
    m_nextRow = 0;
    auto colour = [&](const SyllableEntry& e) {
        for (int k = 0; k < e.width; ++k)
            for (int j = 0; j < ROW_HEIGHT; ++j) MarkSungPixel(e.x + k, e.y + j);
    };
    if (sungLine >= 0)
        for (const SyllableEntry* e = m_syllables[sungLine]; IsSyllable(*e); ++e) colour(*e);
    const int sung = over ? MAX_SYLLABLES : m_curSyllable;
    for (int k = 0; k < sung && IsSyllable(m_syllables[line][k]); ++k) colour(m_syllables[line][k]);
    CopyToWindow(0, 0, AREA_WIDTH, AREA_HEIGHT);
    // The syllable under way, coloured as far as the position.
    if (!m_bFinished) WipeStep();
}

int CGasLyrics::InterludeJumpTarget(int position) const {
    int i = 0;
    while (i < m_timingCount && ToPlayerTime(m_timing[i]) <= position) ++i;
    if (i >= m_timingCount) return -1;
    // The interval ending at entry i is a rest: the intro (no entry before
    // the first), or an entry carrying the rest flag.
    if (i > 0 && !IsRestEntry(m_timing[i])) return -1;
    // A rest may be written as several rest entries in a row.
    int first = i;
    while (first > 0 && IsRestEntry(m_timing[first])) --first;
    // first is now the entry the rest starts at, or 0 with the intro.
    const bool fromStart = first == 0 && (i == 0 || IsRestEntry(m_timing[0]));
    int last = i;
    while (last + 1 < m_timingCount && IsRestEntry(m_timing[last + 1])) ++last;
    const int64_t start = fromStart ? 0 : ToPlayerTime(m_timing[first]);
    const int64_t end = ToPlayerTime(m_timing[last]);
    if (end - start <= INTERLUDE_MIN_MS) return -1;
    const int64_t target = end - INTERLUDE_LEAD_MS;
    return target > position ? int(target) : -1;
}
