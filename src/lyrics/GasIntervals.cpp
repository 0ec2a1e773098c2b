// The colouring intervals of a whole song, for scoring the singer against
// them: taken from the timeline's own steps so that they are exactly the
// times the lyric area colours each syllable.
#include "lyrics/GasLyrics.h"

std::vector<ColourInterval> CGasLyrics::ColourIntervals() {
    struct Saved {
        int32_t running, pagePending, titleShown, finished, timingIndex, eventTime, rest, curLine, curSyllable, curRow,
            nextRow, rowUsed0, rowUsed1, wipeDone, position;
    };
    const Saved saved{m_bRunning,    m_bPagePending, m_bTitleShown, m_bFinished,   m_timingIndex,
                      m_eventTime,   m_bRest,        m_curLine,     m_curSyllable, m_curRow,
                      m_nextRow,     m_rowUsed[0],   m_rowUsed[1],  m_wipeDone,    m_position};

    std::vector<ColourInterval> out;
    SetTimelineStart();
    // As Seek walks: the first page is up before the first entry is reached.
    m_curLine = FIRST_LYRIC_LINE;
    while (m_timingCount > 0 && !m_bFinished && m_curLine < m_lineCount) {
        if (Colouring()) {
            const int32_t start = ToPlayerTime(m_timing[m_timingIndex - 1]);
            if (m_eventTime > start) out.push_back({start, m_eventTime, m_curLine, m_curSyllable});
        }
        PassEntry(false);
    }

    m_bRunning = saved.running;
    m_bPagePending = saved.pagePending;
    m_bTitleShown = saved.titleShown;
    m_bFinished = saved.finished;
    m_timingIndex = saved.timingIndex;
    m_eventTime = saved.eventTime;
    m_bRest = saved.rest;
    m_curLine = saved.curLine;
    m_curSyllable = saved.curSyllable;
    m_curRow = saved.curRow;
    m_nextRow = saved.nextRow;
    m_rowUsed[0] = saved.rowUsed0;
    m_rowUsed[1] = saved.rowUsed1;
    m_wipeDone = saved.wipeDone;
    m_position = saved.position;
    return out;
}
