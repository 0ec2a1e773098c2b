// The lyric timeline: follows the playing position through the timing table,
// colours the current syllable and orders lines and pages.
#include <algorithm>
#include <climits>
#include <cmath>

#include "lyrics/GasLyrics.h"

namespace {

int32_t TimingValue(int32_t entry) { return entry & 0x7FFFFFFF; }

int32_t IsRestEntry(int32_t entry) { return (uint32_t(entry) & CGasLyrics::REST_FLAG) ? 1 : 0; }

}  // namespace

int CGasLyrics::ToPlayerTime(int32_t value) const {
    const double t = (double(TimingValue(value)) + m_timeOffset) * m_timeScale;
    // A scale read from a damaged file must not make the conversion undefined.
    if (std::isnan(t)) return 0;
    if (t >= double(INT_MAX)) return INT_MAX;
    if (t <= double(INT_MIN)) return INT_MIN;
    return int(t);
}

void CGasLyrics::SetTiming(int32_t offset, double scale) {
    m_timeOffset = offset;
    m_timeScale = scale;
}

void CGasLyrics::Start() {
    if (m_bRunning) return;
    m_bRunning = 1;
    m_bPagePending = 1;
}

void CGasLyrics::Rewind() {
    m_bRunning = 0;
    m_bPagePending = 1;
    SetTimelineStart();
    m_curRow = 0;
    DrawTitle();
}

void CGasLyrics::ShowFirstPage() {
    // The page that Start asked for is this one.
    m_bPagePending = 0;
    m_bTitleShown = 0;
    m_curLine = FIRST_LYRIC_LINE;
    m_curSyllable = 0;
    m_wipeDone = 0;
    m_curRow = 0;
    DrawLine(FIRST_LYRIC_LINE, 0);
    DrawLine(FIRST_LYRIC_LINE + 1, 1);
    m_nextRow = 0;
}

void CGasLyrics::ShowPage() {
    m_bPagePending = 0;
    m_curSyllable = 0;
    m_wipeDone = 0;
    m_curRow = 0;
    DrawLine(m_curLine, 0);
    DrawLine(m_curLine + 1, 1);
    m_nextRow = 0;
}

void CGasLyrics::Update(int position) {
    if (!m_bRunning || m_bFinished) return;
    if (m_curLine >= m_lineCount) {
        m_bFinished = 1;
        return;
    }
    m_position = position;
    WipeStep();

    if (m_eventTime <= position) {
        // An entry reached while the title page still shows (the position
        // jumped past the intro): the lyrics begin at the first page, never
        // in the header lines.
        if (m_curLine < FIRST_LYRIC_LINE) ShowFirstPage();
        PassEntry(true);
    }

    if (m_curLine < FIRST_LYRIC_LINE) {
        if (m_eventTime / 2 < position) ShowFirstPage();
    } else if (m_bPagePending && m_eventTime < int64_t(position) + PAGE_LEAD_MS) {
        ShowPage();
    }
    if (m_curLine >= m_lineCount) m_bFinished = 1;
}

void CGasLyrics::PassEntry(bool draw) {
    if (!m_bRest) {
        // A line with no syllable here (empty, or a page mark first) does
        // not colour anything; its entry moves on through its own end or page mark.
        if (IsSyllable(m_syllables[m_curLine][m_curSyllable])) ++m_curSyllable;
        m_wipeDone = 0;
        const SyllableEntry& e = m_syllables[m_curLine][m_curSyllable];
        if (IsPageMark(e)) {
            m_bPagePending = 1;
            m_curLine += 1;
            m_curSyllable = 0;
            // The whole area is cleared, so neither row holds a line any
            // more; the next page draws both.
            m_rowUsed[0] = m_rowUsed[1] = 0;
            if (draw) ClearPage();
        } else if (IsTerminator(e)) {
            m_rowUsed[m_curRow] = 0;
            m_curLine += 1;
            m_curSyllable = 0;
            m_curRow = 1 - m_curRow;
        }
    }
    if (m_timingIndex + 1 < m_timingCount) {
        ++m_timingIndex;
        m_eventTime = ToPlayerTime(m_timing[m_timingIndex]);
        m_bRest = IsRestEntry(m_timing[m_timingIndex]);
    } else {
        // Also for a file without entries: the empty table's entry 0 was the last.
        m_bFinished = 1;
    }
}

int CGasLyrics::SungColumns(int width, int64_t prevTime, int64_t eventTime, int64_t position) {
    int64_t now = position;
    if (eventTime <= position) now = eventTime - 1;
    int64_t span = eventTime - prevTime;
    if (span == 0) span = 1;
    const int64_t elapsed = now - prevTime;
    // Kept inside the syllable whatever the times do (equal times, a changed
    // offset, entries out of order).
    return int(std::clamp<int64_t>(int64_t(width) * elapsed / span, 0, std::max(width, 0)));
}

// Whether the interval that ends at the current entry colours the current
// syllable.
bool CGasLyrics::Colouring() const {
    // The first entry has no entry before it to start its interval: a rest.
    if (m_bRest || m_timingIndex == 0) return false;
    if (m_curLine < FIRST_LYRIC_LINE || m_curLine >= m_lineCount) return false;
    return IsSyllable(m_syllables[m_curLine][m_curSyllable]);
}

void CGasLyrics::WipeStep() {
    if (!Colouring()) return;
    SyllableEntry& e = m_syllables[m_curLine][m_curSyllable];

    const int target = SungColumns(e.width, ToPlayerTime(m_timing[m_timingIndex - 1]), m_eventTime, m_position);
    for (int k = std::max(m_wipeDone, 0); k < target; ++k)
        for (int j = 0; j < ROW_HEIGHT; ++j) MarkSungPixel(e.x + k, e.y + j);
    m_wipeDone = target;
    CopyToWindow(e.x, e.y, e.width, ROW_HEIGHT);

    if (!m_bPagePending && e.x > NEXT_LINE_X) {
        const SyllableEntry* s = m_syllables[m_curLine];
        while (IsSyllable(*s)) ++s;
        if (IsTerminator(*s) && !m_rowUsed[m_nextRow]) {
            DrawLine(m_curLine + 1, m_nextRow);
            m_rowUsed[m_nextRow] = 1;
            m_nextRow = 1 - m_nextRow;
        }
    }
}
