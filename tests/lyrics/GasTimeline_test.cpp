// The timeline: player times, colouring in time, lines, pages, the end.
#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

// A song with offset 0 and scale 1, so timing values are player times.
struct Timeline : Window {
    explicit Timeline(const std::vector<std::string>& lyrics, const std::vector<uint32_t>& timing) {
        EXPECT_EQ(Load(Gas11(Song(lyrics), timing)), 1);
        this->lyrics->DrawTitle();
        this->lyrics->Start();
    }
    CGasLyrics& L() { return *lyrics; }
    // Makes syllable k of a line a solid 40-pixel block of text at x, in the
    // picture and its mask, so that colouring is visible pixel by pixel.
    void SolidSyllable(int line, int k, int x, int width = 40) {
        SyllableEntry& e = L().m_syllables[line][k];
        e.x = x;
        e.width = width;
        RECT rc{x, e.y, x + width, e.y + 30};
        ::FillSolidRect(L().m_dcPicture, rc, 0x00FFFFFF);
        ::FillSolidRect(L().m_dcMask, rc, 0x00FFFFFF);
    }
    int SungColumns(int x, int y, int width) const {
        int n = 0;
        for (int k = 0; k < width; ++k) n += AreaPixel(x + k, y + 10) == CGasLyrics::SUNG_MASK;
        return n;
    }
};

}  // namespace

TEST(GasTimeline, ToPlayerTime) {
    Window w;
    const struct {
        int32_t value;
        int expected;
    } cases[] = {{100, 796}, {0, 697}, {1, 698}, {int32_t(REST | 100), 796}};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(w.lyrics->ToPlayerTime(cases[i].value), cases[i].expected) << i;
    w.lyrics->SetTiming(0, 1e300);  // no undefined conversion, whatever the scale
    EXPECT_EQ(w.lyrics->ToPlayerTime(5), INT32_MAX);
}

TEST(GasTimeline, FirstPageAfterHalfTheIntro) {
    Timeline t({"가나", "다라", "마바"}, {REST | 1000, 1500});
    ASSERT_EQ(t.L().m_bTitleShown, 1);
    t.L().Update(500);  // 1000 / 2 is not less than 500
    EXPECT_EQ(t.L().m_bTitleShown, 1);
    EXPECT_EQ(t.L().m_rowUsed[0], 0);
    t.L().Update(501);
    EXPECT_EQ(t.L().m_bTitleShown, 0);
    EXPECT_EQ(t.L().m_curLine, 9);
    EXPECT_EQ(t.L().m_rowUsed[0], 1);
    EXPECT_EQ(t.L().m_rowUsed[1], 1);
    EXPECT_EQ(t.L().m_syllables[10][0].y, 30);
    // The first page is the page Start asked for.
    t.L().Update(502);
    EXPECT_EQ(t.L().m_bPagePending, 0);
    EXPECT_EQ(t.L().m_curLine, 9);
}

TEST(GasTimeline, WipeOfA40PixelSyllable) {
    Timeline t({"가나", "다라"}, {REST | 1000, 1500, 2000});
    t.L().Update(600);
    t.SolidSyllable(9, 0, 100);
    t.L().Update(1000);  // the intro rest ends
    EXPECT_EQ(t.SungColumns(100, 0, 40), 0);
    const struct {
        int position, columns;
    } steps[] = {{1250, 20}, {1499, 39}, {1499, 39}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        t.L().Update(steps[i].position);
        EXPECT_EQ(t.L().m_wipeDone, steps[i].columns) << i;
        EXPECT_EQ(t.SungColumns(100, 0, 40), steps[i].columns) << i;
        EXPECT_EQ(t.AreaPixel(100 + steps[i].columns, 10), 0x00FFFFFFu) << i;
    }
    t.L().Update(1700);  // reaches 1500: still 39 columns, then the next syllable
    EXPECT_EQ(t.SungColumns(100, 0, 40), 39);
    EXPECT_EQ(t.L().m_curSyllable, 1);
    EXPECT_EQ(t.L().m_wipeDone, 0);
}

TEST(GasTimeline, EqualTimesLeaveTheSyllableUncoloured) {
    Timeline t({"가나다", "라"}, {REST | 1000, 1500, 1500, 2000});
    t.L().Update(600);
    t.L().Update(1000);
    t.L().Update(1500);  // ends the first syllable
    ASSERT_EQ(t.L().m_curSyllable, 1);
    t.SolidSyllable(9, 1, 300);
    t.L().Update(1500);  // span 1, elapsed -1
    EXPECT_EQ(t.SungColumns(300, 0, 40), 0);
    EXPECT_EQ(t.L().m_curSyllable, 2);
}

TEST(GasTimeline, RestColoursNothingAndDoesNotAdvance) {
    Timeline t({"가나", "다라"}, {REST | 1000, 1500, REST | 2000, 2500});
    t.L().Update(600);
    t.L().Update(1000);
    t.L().Update(1500);
    ASSERT_EQ(t.L().m_curSyllable, 1);
    t.SolidSyllable(9, 1, 300);
    t.L().Update(1800);
    EXPECT_EQ(t.SungColumns(300, 0, 40), 0);
    t.L().Update(2000);  // the rest ends here
    EXPECT_EQ(t.L().m_curSyllable, 1);
    EXPECT_EQ(t.L().m_curLine, 9);
    t.L().Update(2250);
    EXPECT_EQ(t.SungColumns(300, 0, 40), 20);
}

TEST(GasTimeline, AJumpConsumesOneEntryPerCall) {
    Timeline t({"가나다라", "마"}, {REST | 1000, 1500, 2000, 2500, 3000, 3500});
    t.L().Update(600);
    for (int call = 1; call <= 4; ++call) {
        t.L().Update(10000);
        EXPECT_EQ(t.L().m_timingIndex, call) << call;
    }
    EXPECT_EQ(t.L().m_curSyllable, 3);
}

TEST(GasTimeline, PositionPastTheIntroStillStartsAtTheFirstPage) {
    // The first call already lies past the first entry: the header lines are
    // never taken for lyrics.
    Timeline t({"가나", "다라"}, {1000, 1500, 2000});
    t.L().Update(1200);
    EXPECT_EQ(t.L().m_curLine, 9);
    EXPECT_EQ(t.L().m_curSyllable, 1);
    EXPECT_EQ(t.L().m_rowUsed[0], 1);
}

TEST(GasTimeline, PageMarkClearsAndTheNextPageComesWithin3000) {
    Timeline t({"가나@", "다라", "마바"}, {REST | 1000, 1500, 2000, 9000, 9500});
    t.L().Update(600);
    t.L().Update(1000);
    t.L().Update(1500);
    t.L().Update(2000);  // the page mark after the second syllable
    EXPECT_EQ(t.L().m_curLine, 10);
    EXPECT_EQ(t.L().m_bPagePending, 1);
    // The area shows the board only.
    for (int y = 0; y < 61; y += 5)
        for (int x = 0; x < 427; x += 7)
            ASSERT_EQ(t.AreaPixel(x, y), Window::BoardColor(106 + x, 324 + y)) << x << "," << y;
    t.L().Update(6000);  // 9000 is not less than 9000
    EXPECT_EQ(t.L().m_bPagePending, 1);
    t.L().Update(6001);
    EXPECT_EQ(t.L().m_bPagePending, 0);
    EXPECT_EQ(t.L().m_syllables[10][0].y, 0);
    EXPECT_EQ(t.L().m_syllables[11][0].y, 30);
    EXPECT_EQ(t.L().m_rowUsed[0] + t.L().m_rowUsed[1], 2);
}

TEST(GasTimeline, NextLineGoesIntoTheFreeRowPast150) {
    Timeline t({"가나", "다라", "마바"}, {REST | 1000, 1500, 2000, 2500, 3000, 3500});
    t.L().Update(600);  // lines 9 and 10 in rows 0 and 1
    t.L().m_syllables[10][0].x = 100;
    t.L().m_syllables[10][1].x = 151;
    t.L().Update(1000);
    t.L().Update(1500);
    t.L().Update(2000);  // line 9 ends: row 0 is free, line 10 current
    EXPECT_EQ(t.L().m_curLine, 10);
    EXPECT_EQ(t.L().m_curRow, 1);
    EXPECT_EQ(t.L().m_rowUsed[0], 0);
    t.L().Update(2200);  // first syllable of line 10 starts left of 151
    EXPECT_EQ(t.L().m_rowUsed[0], 0);
    t.L().Update(2500);
    t.L().Update(2600);  // its second syllable starts at 151
    EXPECT_EQ(t.L().m_rowUsed[0], 1);
    EXPECT_EQ(t.L().m_syllables[11][0].y, 0);
    EXPECT_EQ(t.L().m_nextRow, 1);
}

TEST(GasTimeline, FinishKeepsTheDisplayAndRewindShowsTheTitle) {
    Timeline t({"가", "나"}, {REST | 1000, 1500, 2000});
    t.L().Update(600);
    for (int p : {1000, 1500, 2000}) t.L().Update(p);
    EXPECT_TRUE(t.L().IsFinished());
    const auto shown = t.AreaPixels();
    const int index = t.L().m_timingIndex;
    t.L().Update(5000);
    t.L().Update(90000);
    EXPECT_EQ(t.AreaPixels(), shown);
    EXPECT_EQ(t.L().m_timingIndex, index);

    t.L().Rewind();
    EXPECT_EQ(t.L().m_bRunning, 0);
    EXPECT_EQ(t.L().m_bTitleShown, 1);
    EXPECT_EQ(t.L().m_timingIndex, 0);
    EXPECT_FALSE(t.L().IsFinished());
    t.L().Update(600);  // not running
    EXPECT_EQ(t.L().m_bTitleShown, 1);
    t.L().Start();
    t.L().Update(600);
    EXPECT_EQ(t.L().m_curLine, 9);
}

TEST(GasTimeline, SongWithoutTimingShowsItsFirstPageThenStops) {
    Window w;
    ASSERT_EQ(w.Load(Gas10(Song({"가나", "다라"}), {})), 1);  // entry 0 of the empty table: 697 ms
    w.lyrics->DrawTitle();
    w.lyrics->Start();
    w.lyrics->Update(348);
    EXPECT_EQ(w.lyrics->m_bTitleShown, 1);
    w.lyrics->Update(349);
    EXPECT_EQ(w.lyrics->m_bTitleShown, 0);
    EXPECT_EQ(w.lyrics->m_rowUsed[0] + w.lyrics->m_rowUsed[1], 2);
    EXPECT_FALSE(w.lyrics->IsFinished());
    const auto shown = w.AreaPixels();
    w.lyrics->Update(697);
    EXPECT_TRUE(w.lyrics->IsFinished());
    w.lyrics->Update(5000);
    EXPECT_EQ(w.AreaPixels(), shown);
}

TEST(GasTimeline, StartWhileRunningChangesNothing) {
    Timeline t({"가", "나"}, {REST | 1000, 1500});
    t.L().Update(600);
    t.L().Update(601);
    ASSERT_EQ(t.L().m_bPagePending, 0);
    t.L().Start();
    EXPECT_EQ(t.L().m_bPagePending, 0);
}

TEST(GasTimeline, SetTimingKeepsTheCurrentEntry) {
    Timeline t({"가나", "다"}, {REST | 1000, 1500, 2000});
    t.L().Update(600);
    t.L().Update(1000);
    ASSERT_EQ(t.L().m_eventTime, 1500);
    t.L().SetTiming(100, 2.0);
    EXPECT_EQ(t.L().m_eventTime, 1500);
    t.L().Update(1500);
    EXPECT_EQ(t.L().m_eventTime, (2000 + 100) * 2);
}

TEST(GasTimeline, LineWithoutSyllablesMovesOnWithoutColouring) {
    Timeline t({"가", "", "나"}, {REST | 1000, 1500, 2000, 2500});
    t.L().Update(600);
    for (int p : {1000, 1500}) t.L().Update(p);
    ASSERT_EQ(t.L().m_curLine, 10);
    t.L().Update(1800);
    EXPECT_EQ(t.L().m_wipeDone, 0);
    t.L().Update(2000);
    EXPECT_EQ(t.L().m_curLine, 11);
    EXPECT_EQ(t.L().m_curSyllable, 0);
}

TEST(GasTimeline, SyllableAtTheAreaEdgeIsNoTerminator) {
    // A wide line can put a syllable exactly at x = 0; it is still sung.
    Timeline t({"가나다", "라"}, {REST | 1000, 1500, 2000, 2500});
    t.L().Update(600);
    t.L().m_syllables[9][1].x = 0;
    t.L().Update(1000);
    t.L().Update(1500);
    EXPECT_EQ(t.L().m_curLine, 9);
    EXPECT_EQ(t.L().m_curSyllable, 1);
}

// The wipe's computation on its own, as other displays of the lyrics use it
// at their widths: the same share of the syllable at the same moment.
TEST(GasTimeline, SungColumnsAtAnyWidth) {
    const struct {
        int width;
        int64_t prev, event, position;
        int columns;
    } cases[] = {
        {40, 1000, 1500, 1250, 20},  {160, 1000, 1500, 1250, 80},  // half way
        {40, 1000, 1500, 1500, 39},  {160, 1000, 1500, 9000, 159},  // reached or passed: one short
        {40, 1000, 1500, 900, 0},    {40, 1500, 1500, 1500, 0},     // before it; equal times
        {0, 1000, 1500, 1250, 0},                                   // no width
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(CGasLyrics::SungColumns(c.width, c.prev, c.event, c.position), c.columns) << i;
    }
}
