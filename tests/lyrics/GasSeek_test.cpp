// Seeking the timeline: after a seek in either direction the area shows what
// playing straight to that position shows, and the timeline goes on from
// there; where an interlude jump lands.
#include <unistd.h>

#include "lyrics_fixture.h"

using namespace lyrics_test;

namespace {

// Test folders are named after the test and /tmp is shared: another build's
// run of the same test must not rewrite the file between write and load.
std::string Own(const char* name) { return std::to_string(getpid()) + "_" + name; }

// Two pages with a long interlude between them, then a one-line page.
//   line 9  가나다   entries 4500 5000 5500 (intro rest to 4000)
//   line 10 라마@    rest to 6000, entries 6500 7000, page mark
//   (rest 7000 .. 20000)
//   line 11 바사아   entries 20500 21000 21500
//   line 12 자차@    entries 22000 22500, page mark
//   line 13 카타     rest to 25000, entries 25500 26000
const std::vector<std::string> kLyrics = {"가나다", "라마@", "바사아", "자차@", "카타"};
const std::vector<uint32_t> kTiming = {REST | 4000, 4500,  5000,  5500,  REST | 6000, 6500,  7000,         REST | 20000,
                                       20500,       21000, 21500, 22000, 22500,       REST | 25000, 25500, 26000};

struct Playing : Window {
    explicit Playing(const std::vector<uint32_t>& timing = kTiming) {
        EXPECT_EQ(Load(Gas11(Song(kLyrics), timing), Own("song.gas")), 1);
        lyrics->DrawTitle();
        lyrics->Start();
    }
    // Plays on from `from` to `to` the way the console's idle step does.
    void PlayTo(int from, int to) {
        for (int p = from; p <= to; p += 10) lyrics->Update(p);
        lyrics->Update(to);
    }
};

enum Kind { kBoard, kText, kSung };

Kind KindOf(COLORREF c) {
    const COLORREF rgb = c & 0xFFFFFF;
    if (rgb == CGasLyrics::TEXT_COLOR || rgb == CGasLyrics::HIGHLIGHT_COLOR || rgb == CGasLyrics::TITLE_COLOR)
        return kText;
    if (rgb == (CGasLyrics::TEXT_COLOR & CGasLyrics::SUNG_MASK) || rgb == (CGasLyrics::HIGHLIGHT_COLOR & CGasLyrics::SUNG_MASK))
        return kSung;
    return kBoard;
}

// The two areas agree pixel by pixel in what they show (board, text not yet
// sung, sung text), but for the last column of sung syllables, which
// straight play leaves uncoloured.
::testing::AssertionResult SameDisplay(const Window& a, const Window& b) {
    int text = 0, differ = 0, sung = 0;
    for (int y = 0; y < CGasLyrics::AREA_HEIGHT; ++y)
        for (int x = 0; x < CGasLyrics::AREA_WIDTH; ++x) {
            const Kind ka = KindOf(a.AreaPixel(x, y)), kb = KindOf(b.AreaPixel(x, y));
            text += ka != kBoard;
            sung += ka == kSung;
            differ += ka != kb;
        }
    if (differ * 100 > text * 8 + 4)
        return ::testing::AssertionFailure() << differ << " of " << text << " text pixels differ (" << sung
                                             << " sung)";
    return ::testing::AssertionSuccess() << text << " text pixels, " << sung << " sung";
}

}  // namespace

TEST(GasSeek, ShowsWhatPlayingThereShowsInBothDirections) {
    const int positions[] = {1000, 2500, 4700, 5200, 5800, 6700, 10000, 18000, 21200, 22200, 23000, 25700, 30000};
    for (int target : positions) {
        for (int from : {0, 40000}) {
            SCOPED_TRACE("seek from " + std::to_string(from) + " to " + std::to_string(target));
            Playing straight;
            straight.PlayTo(0, target);
            Playing sought;
            sought.PlayTo(0, from);
            sought.lyrics->Seek(target);
            sought.lyrics->Update(target);
            EXPECT_TRUE(SameDisplay(straight, sought));
            EXPECT_EQ(sought.lyrics->m_bTitleShown, straight.lyrics->m_bTitleShown);
            EXPECT_EQ(sought.lyrics->m_curLine, straight.lyrics->m_curLine);
            EXPECT_EQ(sought.lyrics->m_curSyllable, straight.lyrics->m_curSyllable);
            EXPECT_EQ(sought.lyrics->IsFinished(), straight.lyrics->IsFinished());
            // And it plays on from there as if it had never jumped.
            straight.PlayTo(target, target + 3000);
            sought.PlayTo(target, target + 3000);
            EXPECT_TRUE(SameDisplay(straight, sought)) << "3 s later";
            EXPECT_EQ(sought.lyrics->m_curLine, straight.lyrics->m_curLine);
        }
    }
}

TEST(GasSeek, BeforeHalfTheIntroIsTheTitlePage) {
    Playing p;
    p.PlayTo(0, 12000);
    ASSERT_EQ(p.lyrics->m_bTitleShown, 0);
    p.lyrics->Seek(1500);
    EXPECT_EQ(p.lyrics->m_bTitleShown, 1);
    Playing fresh;
    EXPECT_EQ(p.AreaPixels(), fresh.AreaPixels());
    EXPECT_EQ(p.lyrics->m_bRunning, 1);  // a seek keeps the timeline running
}

TEST(GasSeek, InterludeJumpOnlyDuringALongRest) {
    Window w;
    ASSERT_EQ(w.Load(Gas11(Song(kLyrics), kTiming), Own("song.gas")), 1);
    const struct {
        int position, target;
    } cases[] = {
        {1000, -1},      // intro of 4 s: too short
        {4700, -1},      // singing
        {7000, 17000},   // the interlude's first moment
        {12000, 17000},  // in the interlude
        {16999, 17000},
        {17000, -1},     // already within 3 s of the singing
        {19000, -1},
        {22700, -1},     // a rest of 2.5 s
        {26000, -1},     // after the last entry
    };
    for (const auto& c : cases) EXPECT_EQ(w.lyrics->InterludeJumpTarget(c.position), c.target) << c.position;

    // A long intro written as two rest entries counts from the song's start.
    Window intro;
    ASSERT_EQ(intro.Load(Gas11(Song({"가나"}), {REST | 5000, REST | 12000, 12500, 13000}, 0, 1.0), Own("intro.gas")), 1);
    EXPECT_EQ(intro.lyrics->InterludeJumpTarget(0), 9000);
    EXPECT_EQ(intro.lyrics->InterludeJumpTarget(6000), 9000);
    // An intro without a rest flag is a rest all the same.
    Window plain;
    ASSERT_EQ(plain.Load(Gas11(Song({"가나"}), {10000, 10500}, 0, 1.0), Own("plain.gas")), 1);
    EXPECT_EQ(plain.lyrics->InterludeJumpTarget(500), 7000);
}
