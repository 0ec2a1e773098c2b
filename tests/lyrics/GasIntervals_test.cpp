// The colouring intervals of a whole song against the timeline playing it:
// every column the lyric area colours is coloured inside its syllable's
// interval, and every interval colours its syllable.
#include <map>
#include <utility>

#include "lyrics_fixture.h"

namespace {

using namespace lyrics_test;

TEST(GasIntervals, EverySyllableIsColouredInItsIntervalAndNowhereElse) {
    Window w;
    // Rests, equal times, a page mark, a line without syllables, an intro
    // that is no rest, and an offset and scale to apply.
    ASSERT_EQ(w.Load(Gas11(Song({"가나다", "라마@", "", "바사 AB", "아"}),
                           {900, 1500, 1500, 2000, REST | 2600, 3000, 3400, 3600, REST | 5000, 5400, 5900, 6300, 6800},
                           100, 0.98)),
              1);
    const std::vector<ColourInterval> intervals = w.lyrics->ColourIntervals();
    std::map<std::pair<int, int>, ColourInterval> bySyllable;
    for (const ColourInterval& c : intervals) {
        EXPECT_LT(c.start, c.end);
        EXPECT_TRUE(bySyllable.emplace(std::make_pair(c.line, c.syllable), c).second) << c.line << "/" << c.syllable;
    }
    const struct {
        int line, syllable, start, end;
    } expected[] = {
        {9, 1, 980, 1568},    // the first entry ends the first syllable, which nothing coloured
        {10, 0, 1568, 2058},  // the equal times left syllable 2 of line 9 no time
        {10, 1, 2646, 3038},  // after the rest
        {12, 0, 3430, 3626},  // the page mark and the empty line move on without colouring
        {12, 1, 4998, 5390},
        {12, 2, 5390, 5880},
        {13, 0, 5880, 6272},  // the last line ends the song: the last entry is never reached
    };
    ASSERT_EQ(intervals.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(intervals[i].line, expected[i].line) << i;
        EXPECT_EQ(intervals[i].syllable, expected[i].syllable) << i;
        EXPECT_EQ(intervals[i].start, expected[i].start) << i;
        EXPECT_EQ(intervals[i].end, expected[i].end) << i;
    }

    // The timeline plays the song millisecond by millisecond; whenever it
    // colours columns of a syllable, the position lies in its interval.
    w.lyrics->Start();
    std::map<std::pair<int, int>, int> coloured;
    for (int ms = 0; ms <= 7000; ++ms) {
        const int line = w.lyrics->m_curLine, syllable = w.lyrics->m_curSyllable, before = w.lyrics->m_wipeDone;
        w.lyrics->Update(ms);
        if (w.lyrics->m_curLine == line && w.lyrics->m_curSyllable == syllable && w.lyrics->m_wipeDone > before) {
            const auto found = bySyllable.find({line, syllable});
            ASSERT_NE(found, bySyllable.end()) << "coloured at " << ms << ": " << line << "/" << syllable;
            EXPECT_GE(ms, found->second.start) << line << "/" << syllable;
            EXPECT_LT(ms, found->second.end) << line << "/" << syllable;
            coloured[{line, syllable}] += 1;
        }
        // Asking for the intervals in the middle of the song leaves the timeline where it was.
        if (ms == 3200) {
            EXPECT_EQ(w.lyrics->ColourIntervals().size(), intervals.size());
        }
    }
    for (const auto& [key, c] : bySyllable) {
        if (w.lyrics->m_syllables[key.first][key.second].width > 1) {
            EXPECT_GT(coloured[key], 0) << key.first << "/" << key.second;
        }
    }
}

}  // namespace
