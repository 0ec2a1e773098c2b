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

}  // namespace
