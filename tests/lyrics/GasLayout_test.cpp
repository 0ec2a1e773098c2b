// The lyric area's layout as a public measure: what the importer measures
// without a window is what the lyrics object lays out on the console.
#include "lyrics/GasLayout.h"

#include <algorithm>

#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

TEST(GasLayout, MeasureWithoutAWindowIsTheLyricArea) {
    const std::vector<std::string> lines = {"가나 다라 (마바)", "Hel_lo world@", "(a)b c_d", "@", "",
                                            "가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나"};
    Window w;
    GasFile file;
    file.lines = lines;
    w.lyrics->SetFile(file);
    const GasMeasure measure;
    for (int i = 0; i < int(lines.size()); ++i) {
        SCOPED_TRACE(lines[size_t(i)]);
        const GasMeasure::Line m = measure.MeasureLine(lines[size_t(i)]);
        int entries = 0, syllables = 0, width = 0, rightmost = -1000000;
        for (const SyllableEntry* e = w.lyrics->m_syllables[i]; !CGasLyrics::IsTerminator(*e); ++e) {
            ++entries;
            if (CGasLyrics::IsPageMark(*e)) continue;
            ++syllables;
            width += e->width;
            rightmost = std::max(rightmost, e->x);
        }
        width += measure.LyricWidth(" ") * int(std::count(lines[size_t(i)].begin(), lines[size_t(i)].end(), ' '));
        EXPECT_EQ(m.entries, entries);
        EXPECT_EQ(m.syllables, syllables);
        EXPECT_EQ(m.width, width);
        if (syllables) {
            EXPECT_EQ(m.rightmostX, rightmost);
        }
    }
    // Widths are the lyric font's, on the console's picture too.
    EXPECT_EQ(measure.LyricWidth("가나"), w.lyrics->m_dcPicture.GetTextExtent("가나", 4).cx);
    EXPECT_GT(measure.TitleWidth("가나"), 0);
    EXPECT_LT(measure.CreditWidth("가나"), measure.LyricWidth("가나"));
}

// Another display lays a line out in a font and width of its own: the same
// entries, centred in its width, and the line's width told to it.
TEST(GasLayout, AnyWidthCentresTheSameEntries) {
    const GasMeasure measure;
    const auto width = [&](const char* s, int n) { return measure.LyricWidth(std::string_view(s, size_t(n))); };
    for (const char* line : {"가나 다라 (마바)", "Hel_lo world@", " a  b "}) {
        SCOPED_TRACE(line);
        SyllableEntry area[GasLayout::MAX_SYLLABLES], other[GasLayout::MAX_SYLLABLES];
        int highlight = 0;
        const int count = GasLayout::LayOutLine(line, highlight, width, area);
        for (const int areaWidth : {0, 1920}) {
            int otherHighlight = 0, lineWidth = -1;
            ASSERT_EQ(GasLayout::LayOutLine(line, otherHighlight, width, other, areaWidth, &lineWidth), count);
            EXPECT_EQ(lineWidth, measure.MeasureLine(line).width);
            EXPECT_EQ(otherHighlight, highlight);
            for (int k = 0; k < count; ++k) {
                if (GasLayout::IsPageMark(area[k])) {
                    EXPECT_TRUE(GasLayout::IsPageMark(other[k]));
                    continue;
                }
                EXPECT_EQ(other[k].x - area[k].x,
                          (areaWidth - lineWidth) / 2 - (GasLayout::AREA_WIDTH - lineWidth) / 2) << k;
                EXPECT_EQ(other[k].width, area[k].width);
                EXPECT_EQ(other[k].highlight, area[k].highlight);
            }
        }
    }
}

}  // namespace
