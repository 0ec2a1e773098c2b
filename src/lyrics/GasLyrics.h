// The lyrics of one song: the GAS file (versions 1.0 and 1.1) laid out into
// positioned syllables, the timeline that follows the playing position, and
// the karaoke drawing of the lyric area.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "lyrics/GasFile.h"
#include "lyrics/GasLayout.h"
#include "lyrics/LyricsOwner.h"
#include "platform/afxgdi.h"

// The time in which the timeline colours one syllable, in milliseconds of
// the player, from start up to but not including end.
struct ColourInterval {
    int32_t start;
    int32_t end;
    int32_t line;      // the syllable's line and its index among the line's entries
    int32_t syllable;
};

class CGasLyrics {
public:
    static constexpr int MAX_LINES = GasFile::MAX_LINES;
    static constexpr int LINE_BYTES = GasFile::MAX_LINE_BYTES + 1;  // the text bytes and the zero
    static constexpr int MAX_SYLLABLES = GasLayout::MAX_SYLLABLES;  // per line, terminator included
    static constexpr int MAX_TIMING = GasFile::MAX_TIMING;
    static constexpr int32_t PAGE_MARK = GasLayout::PAGE_MARK;  // every field of a page-mark entry
    static constexpr uint32_t REST_FLAG = GasFile::REST_FLAG;
    static constexpr int FIRST_LYRIC_LINE = GasFile::FIRST_LYRIC_LINE;  // lines 0 to 8 are the header
    static constexpr int AREA_WIDTH = GasLayout::AREA_WIDTH;
    static constexpr int AREA_HEIGHT = 61;
    static constexpr int ROW_HEIGHT = 30;
    static constexpr int NEXT_LINE_X = 150;    // pre-draw the next line past this pen position
    static constexpr int PAGE_LEAD_MS = 3000;  // a new page shows this long before its first entry
    static constexpr COLORREF TEXT_COLOR = 0x00FFFFFF;
    static constexpr COLORREF HIGHLIGHT_COLOR = 0x0000FFFF;
    static constexpr COLORREF TITLE_COLOR = 0x0000FFFF;
    static constexpr COLORREF SUNG_MASK = 0x0033CC00;
    static constexpr int CREDIT_MARGIN = 6;  // keeps the credit block off the area's right edge

    CGasLyrics();
    ~CGasLyrics();
    CGasLyrics(const CGasLyrics&) = delete;
    CGasLyrics& operator=(const CGasLyrics&) = delete;

    // --- file and layout (GasFile.cpp) ---
    // path is CP949. 1 when loaded (GasFile reads the bytes). On 0 the
    // previous lyrics stay when the file cannot be opened or carries neither
    // magic; a bad header after the magic (cut short, a 1.0 timing length
    // not a multiple of 4, a negative 1.1 line count) leaves them empty.
    int Load(const char* path);
    // FALSE when the file cannot be created or fully written.
    BOOL SaveGas11(const char* path) const;
    void Reset();
    // The lyrics of a file read already: Reset, then its lines laid out and
    // the timeline at its start, as a successful Load leaves them.
    void SetFile(const GasFile& file);
    // The lyrics in memory as a file: what SaveGas11 writes.
    GasFile GetFile() const;
    void LayOutLine(int line);

    // An entry is a syllable unless it is a page mark or the terminator.
    static bool IsPageMark(const SyllableEntry& e) { return GasLayout::IsPageMark(e); }
    static bool IsTerminator(const SyllableEntry& e) { return GasLayout::IsTerminator(e); }
    static bool IsSyllable(const SyllableEntry& e) { return GasLayout::IsSyllable(e); }

    // --- timeline (GasTimeline.cpp) ---
    int ToPlayerTime(int32_t value) const;
    void SetTiming(int32_t offset, double scale);
    void Start();
    void Rewind();
    void Update(int position);
    void WipeStep();
    bool IsFinished() const { return m_bFinished != 0; }
    // Columns of a syllable `width` pixels wide that are coloured at
    // `position`, when its interval runs from `prevTime` to `eventTime`
    // (player times): in proportion to the time elapsed, stopping one
    // millisecond short of the end, so the last column waits for the next
    // entry. Every display of the lyrics colours by this, whatever its size.
    static int SungColumns(int width, int64_t prevTime, int64_t eventTime, int64_t position);

    // --- seeking (GasSeek.cpp) ---
    static constexpr int INTERLUDE_MIN_MS = 8000;   // a rest longer than this may be skipped
    static constexpr int INTERLUDE_LEAD_MS = 3000;  // the jump lands this long before the singing
    // The timeline moved to position, in either direction: the area shows
    // what playing up to there would show, the syllables before it already
    // coloured; before half the intro, the title page. Keeps running or not.
    void Seek(int position);
    // Where an interlude jump from position lands: INTERLUDE_LEAD_MS before
    // the next sung line when position lies in the intro or in a rest longer
    // than INTERLUDE_MIN_MS; -1 elsewhere.
    int InterludeJumpTarget(int position) const;

    // --- colouring intervals (GasIntervals.cpp) ---
    // Every syllable's colouring interval, in the order the timeline colours
    // them when the song plays from its start: the timeline's own walk
    // through the entries, without drawing; it is left as it was. Nothing
    // is coloured outside these intervals (the intro, rests, page turns).
    std::vector<ColourInterval> ColourIntervals();

    // --- drawing (GasDraw.cpp) ---
    // owner draws the window; area is in its coordinates; the board is the
    // picture the owner paints at its origin (may be null: black).
    void Init(LyricsOwner* owner, const RECT& area, const void* boardBits, const BITMAPINFO* boardInfo);
    void DrawTitle();
    void DrawLine(int line, int row);
    void ClearRow(int row);
    void ClearPage();
    void MarkSungPixel(int x, int y);
    // Draws the area again as it was last shown on the window: for the
    // owner's painting, after a cover, a restore or a dialog wiped it.
    void Repaint();
    // Shows a part of the picture (area coordinates) on the window; what
    // Repaint shows follows it. The owner's own texts in the area (the
    // no-lyrics note) go this way, so that a repaint brings back exactly
    // what the area showed.
    void CopyToWindow(int x, int y, int width, int height);

    // File contents.
    char m_lines[MAX_LINES][LINE_BYTES];
    int32_t m_lineCount;
    int32_t m_timing[MAX_TIMING];
    int32_t m_timingCount;
    int32_t m_timeOffset;
    double m_timeScale;
    SyllableEntry m_syllables[MAX_LINES][MAX_SYLLABLES];

    // Timeline.
    int32_t m_bRunning;
    int32_t m_bPagePending;
    int32_t m_bTitleShown;
    int32_t m_bFinished;
    int32_t m_timingIndex;
    int32_t m_eventTime;
    int32_t m_bRest;
    int32_t m_curLine;
    int32_t m_curSyllable;
    int32_t m_curRow;
    int32_t m_nextRow;
    int32_t m_rowUsed[2];
    int32_t m_wipeDone;
    int32_t m_position;
    // The line each row of the picture holds (DrawLine), -1 when the row is
    // blank or holds the title page; other displays follow the area by it.
    int32_t m_rowLine[2];

    // Drawing.
    LyricsOwner* m_pOwner;
    CRect m_rcArea;
    CDC m_dcPicture;
    CBitmap m_bmpPicture;
    CDC m_dcMask;
    CBitmap m_bmpMask;
    CDC m_dcShown;  // what the window's area shows: each copy to the window also lands here
    CBitmap m_bmpShown;
    CFont m_fontLyric;
    CFont m_fontTitle;
    CFont m_fontCredit;
    const BITMAPINFO* m_pBoardInfo;
    const void* m_pBoardBits;

private:
    void SetTimelineStart();
    bool Colouring() const;
    void ShowFirstPage();
    void PassEntry(bool draw);
    void ShowSeekPage();
    void ShowPage();
    int TextWidth(const char* text, int count) const;
    int m_layoutHighlight;  // "(" ... ")" state, carried from line to line during a load
};
