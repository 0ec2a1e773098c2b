// The singer's screen: layout at the sizes of real displays, the wipe in
// step with the console's lyric area, the banners' timing, the background,
// and drawing only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../lyrics/lyrics_fixture.h"
#include "screen/SingerScreen.h"

using namespace lyrics_test;
using screen::ScreenState;
using screen::SingerScreen;

namespace {

// Seven plain syllables, four inside parentheses, a line of 31 syllables
// (as long as a line can be), then a short one. The first entry starts the
// intro's rest; every syllable then takes 500 ms.
const std::string kLongLine = "가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다";
std::vector<uint32_t> Timing() {
    std::vector<uint32_t> t = {REST | 1000};
    for (int i = 1; i <= 7 + 4 + 31 + 2; ++i) t.push_back(1000 + 500 * i);
    return t;
}

// The console's lyric area and the singer's screen, both following the
// lyrics as the console's idle step moves them.
struct Screen : Window {
    ScreenState state;
    SingerScreen singer;
    platform::Surface out;
    int played = 0;

    Screen(int width, int height) : out(width, height, 0) {
        EXPECT_EQ(Load(Gas11(Song({"가나다라 마바사", "(아자차카)", kLongLine, "하하"}), Timing())), 1);
        lyrics->DrawTitle();
        lyrics->Start();
        state.playing = true;
        state.lyrics = lyrics.get();
        state.songNumber = 123;
    }
    // Position reports every 10 ms up to `to`, then the screen drawn.
    RECT PlayTo(int to) {
        for (; played < to; played = std::min(played + 10, to)) lyrics->Update(played);
        lyrics->Update(to);
        state.positionMs = to;
        return singer.Render(state, out);
    }
    int CurrentSyllableColumns() const {  // the screen's columns of the syllable being sung
        const SingerScreen::RowShown& row = singer.Row(lyrics->m_curRow);
        int before = 0;
        for (int k = 0; k < lyrics->m_curSyllable; ++k) before += row.syllables[k].width;
        return row.sungColumns - before;
    }
};

bool Inside(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.right > r.left;
}

struct Size {
    int width, height;
};
class ScreenSizes : public ::testing::TestWithParam<Size> {};

}  // namespace

TEST_P(ScreenSizes, RowsAreLargeInsideTheScreenAndTheLongestLineFits) {
    const Size size = GetParam();
    Screen s(size.width, size.height);
    s.PlayTo(2000);  // the first page: two short lines
    const screen::ScreenLayout& l = s.singer.Layout();
    EXPECT_NEAR(l.rowHeight, size.height / 9, 1);
    EXPECT_LE(l.rowTop[0] + l.rowHeight, l.rowTop[1]);
    for (int r = 0; r < 2; ++r) {
        const SingerScreen::RowShown& row = s.singer.Row(r);
        EXPECT_EQ(row.line, 9 + r);
        EXPECT_EQ(row.fontHeight, l.rowHeight) << r;
        EXPECT_TRUE(Inside(row.box, size.width, size.height)) << r;
    }

    s.PlayTo(8000);  // the longest line has replaced the first one
    const SingerScreen::RowShown& longRow = s.singer.Row(0);
    ASSERT_EQ(longRow.line, 11);
    EXPECT_LT(longRow.fontHeight, l.rowHeight);
    EXPECT_LE(longRow.width, l.lineWidth);
    EXPECT_GT(longRow.width, l.lineWidth * 9 / 10);  // scaled to fit, not further
    EXPECT_TRUE(Inside(longRow.box, size.width, size.height));
    // Every syllable of it lies on the screen: none is cut.
    int syllables = 0;
    for (const SyllableEntry& e : longRow.syllables) {
        if (!CGasLyrics::IsSyllable(e)) continue;
        ++syllables;
        EXPECT_GE(longRow.left + e.x, 0);
        EXPECT_LE(longRow.left + e.x + e.width, size.width);
    }
    EXPECT_EQ(syllables, 31);
}

// At the same position both displays colour the same syllable, and the
// same share of it (each to its own pixel).
TEST_P(ScreenSizes, WipeStandsAtTheConsolesFractionOfTheSyllable) {
    const Size size = GetParam();
    Screen s(size.width, size.height);
    for (int position : {1250, 2600, 3990, 5100}) {
        s.PlayTo(position);
        const int k = s.lyrics->m_curSyllable;
        const SyllableEntry& console = s.lyrics->m_syllables[s.lyrics->m_curLine][k];
        const SingerScreen::RowShown& row = s.singer.Row(s.lyrics->m_curRow);
        ASSERT_EQ(row.line, s.lyrics->m_curLine) << position;
        const int bigWidth = row.syllables[k].width;
        const double consoleShare = double(s.lyrics->m_wipeDone) / console.width;
        const double screenShare = double(s.CurrentSyllableColumns()) / bigWidth;
        EXPECT_GT(consoleShare, 0.0) << position;
        EXPECT_NEAR(screenShare, consoleShare, 1.0 / console.width + 1.0 / bigWidth) << position;
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenSizes,
                         ::testing::Values(Size{640, 360}, Size{1280, 720}, Size{1920, 1080}, Size{3840, 2160}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// On the screen's pixels: the sung colour stops where the wipe stands, the
// unsung white begins there.
TEST(SingerScreen, SungColourEndsAtTheWipeBoundary) {
    Screen s(1920, 1080);
    s.PlayTo(1250);  // half of the first syllable
    const SingerScreen::RowShown& row = s.singer.Row(0);
    const SyllableEntry& e = row.syllables[0];
    const int boundary = row.left + e.x + s.CurrentSyllableColumns();
    int sung = 0, unsung = 0;
    for (int y = row.box.top; y < row.box.bottom; ++y)
        for (int x = row.left + e.x; x < row.left + e.x + e.width; ++x) {
            const COLORREF c = s.out.At(x, y);
            if (c == CGasLyrics::SUNG_MASK) {
                ++sung;
                EXPECT_LT(x, boundary);
            } else if (c == CGasLyrics::TEXT_COLOR) {
                ++unsung;
                EXPECT_GE(x, boundary);
            }
        }
    EXPECT_GT(sung, 0);
    EXPECT_GT(unsung, 0);
}

TEST(SingerScreen, HighlightedSyllablesKeepTheConsolesColours) {
    Screen s(1280, 720);
    s.PlayTo(5600);  // inside "(아자차카)", its first syllables sung
    const SingerScreen::RowShown& row = s.singer.Row(1);
    ASSERT_EQ(row.line, 10);
    int yellow = 0, green = 0;
    for (int y = row.box.top; y < row.box.bottom; ++y)
        for (int x = row.box.left; x < row.box.right; ++x) {
            yellow += s.out.At(x, y) == CGasLyrics::HIGHLIGHT_COLOR;
            green += s.out.At(x, y) == (CGasLyrics::HIGHLIGHT_COLOR & CGasLyrics::SUNG_MASK);
        }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(green, 0);
}

// A wipe step redraws a few columns of one row; nothing new redraws nothing;
// and what the steps leave equals the screen drawn at once.
TEST(SingerScreen, DrawsOnlyWhatChanged) {
    Screen s(1920, 1080);
    s.PlayTo(1100);
    const RECT step = s.PlayTo(1110);
    const SingerScreen::RowShown& row = s.singer.Row(0);
    EXPECT_FALSE(platform::IsRectEmpty(step));
    // 10 ms of a 500 ms syllable: a fiftieth of it, give or take a column.
    EXPECT_LE(step.right - step.left, row.syllables[0].width / 50 + 2);
    EXPECT_GE(step.top, row.box.top);
    EXPECT_LE(step.bottom, row.box.bottom);
    EXPECT_TRUE(platform::IsRectEmpty(s.singer.Render(s.state, s.out)));

    for (int p = 1120; p <= 9000; p += 10) s.PlayTo(p);
    s.state.note = "템포 1.10";
    s.singer.Render(s.state, s.out);
    SingerScreen fresh;
    platform::Surface whole(1920, 1080, 0);
    fresh.Render(s.state, whole);
    EXPECT_TRUE(whole.pixels == s.out.pixels);

    s.singer.Invalidate();
    const RECT all = s.singer.Render(s.state, s.out);
    EXPECT_EQ(all.right - all.left, 1920);
    EXPECT_EQ(all.bottom - all.top, 1080);
}

TEST(SingerScreen, TitlePageAndTheSongsNumberAtTheStart) {
    Screen s(1280, 720);
    s.PlayTo(100);
    ASSERT_NE(s.singer.Text("title0"), nullptr);
    EXPECT_EQ(s.singer.Text("title0")->text, "제목");
    ASSERT_NE(s.singer.Text("credit0"), nullptr);
    EXPECT_EQ(s.singer.Text("credit0")->text, "작사 가");
    ASSERT_NE(s.singer.Text("banner"), nullptr);
    EXPECT_EQ(s.singer.Text("banner")->text, "0123 제목");
    EXPECT_EQ(s.singer.Row(0).line, -1);

    s.PlayTo(9990);  // lyrics on, still the start
    EXPECT_EQ(s.singer.Text("title0"), nullptr);
    EXPECT_NE(s.singer.Text("banner"), nullptr);
    s.PlayTo(10000);
    EXPECT_EQ(s.singer.Text("banner"), nullptr);
}

// "다음 곡" shows in the last ten seconds of a song and between songs; without
// a length, once the lyrics are over.
TEST(SingerScreen, NextSongBannerTiming) {
    Screen s(1280, 720);
    s.state.next = {2, "도라지 타령", ""};
    s.state.waiting = 3;
    s.state.lengthMs = 40000;
    const struct {
        int position;
        bool shown;
    } cases[] = {{20000, false}, {29999, false}, {30000, true}, {39999, true}};
    for (const auto& c : cases) {
        s.PlayTo(c.position);
        const SingerScreen::TextShown* banner = s.singer.Text("banner");
        const bool next = banner && banner->text == "다음 곡 0002 도라지 타령";
        EXPECT_EQ(next, c.shown) << c.position;
        EXPECT_EQ(s.singer.Text("banner2") != nullptr, c.shown) << c.position;
        if (c.shown) {
            EXPECT_EQ(s.singer.Text("banner2")->text, "예약 3곡");
        }
    }

    Screen unknown(1280, 720);
    unknown.state.next = {2, "도라지 타령", "민수"};
    unknown.PlayTo(22990);  // the last line is being sung
    EXPECT_EQ(unknown.singer.Text("banner"), nullptr);
    unknown.PlayTo(23100);  // the lyrics are over
    ASSERT_NE(unknown.singer.Text("banner"), nullptr);
    EXPECT_EQ(unknown.singer.Text("banner")->text, "다음 곡 0002 도라지 타령 (민수)");

    // Between songs the screen is idle and says what comes.
    unknown.state.playing = false;
    unknown.singer.Render(unknown.state, unknown.out);
    EXPECT_NE(unknown.singer.Text("banner"), nullptr);
    EXPECT_EQ(unknown.singer.Text("name")->text, "Sobrel MP3 노래방");
    EXPECT_EQ(unknown.singer.Text("prompt")->text, SingerScreen::IDLE_PROMPT);
    EXPECT_EQ(unknown.singer.Row(0).line, -1);
    unknown.state.next = {};
    unknown.singer.Render(unknown.state, unknown.out);
    EXPECT_EQ(unknown.singer.Text("banner"), nullptr);
}

namespace {

// A 32-bit bottom-up DIB whose pixel (x, y) from the top is colour(x, y).
struct Dib {
    BITMAPINFO info{};
    std::vector<uint32_t> bits;
    template <typename F>
    Dib(int w, int h, F colour) {
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bits.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = colour(x, y);
                bits[size_t(h - 1 - y) * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
    }
    screen::ScreenPicture Picture(uint64_t serial = 1) const { return {bits.data(), &info, serial}; }
};

}  // namespace

// A 4:3 picture on a 16:9 screen is cut at its top and bottom and fills the
// whole width: no bars.
TEST(SingerScreen, BackgroundCoversTheScreenWithItsAspectKept) {
    const Dib picture(400, 300, [](int x, int y) {
        if (y < 30 || y >= 270) return RGB(0, 255, 0);  // cut away on a wider screen
        return x < 200 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    });
    ScreenState state;
    state.playerName.clear();
    state.background = picture.Picture();
    SingerScreen singer;
    platform::Surface out(1600, 900, 0);
    singer.Render(state, out);
    for (int y : {0, 450, 899}) {
        EXPECT_EQ(out.At(0, y), RGB(255, 0, 0)) << y;
        EXPECT_EQ(out.At(1599, y), RGB(0, 0, 255)) << y;
    }
    for (int x = 0; x < 1600; x += 7) {
        EXPECT_EQ(GetGValue(out.At(x, 0)), 0) << x;
        EXPECT_EQ(GetGValue(out.At(x, 899)), 0) << x;
    }

    // A new frame behind the same pointer is drawn when its serial moves on.
    Dib frame = picture;
    state.background = frame.Picture(1);
    singer.Render(state, out);
    std::fill(frame.bits.begin(), frame.bits.end(), 0x00FFFFFF);
    EXPECT_TRUE(platform::IsRectEmpty(singer.Render(state, out)));
    state.background.serial = 2;
    singer.Render(state, out);
    EXPECT_EQ(out.At(800, 450), RGB(255, 255, 255));
}

// The places kept for later: a code in the top-right corner, drawn crisp,
// with its caption; and a score.
TEST(SingerScreen, CornerPictureAndScoreWhenGiven) {
    const Dib code(21, 21, [](int x, int y) { return (x + y) % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    ScreenState state;
    state.cornerPicture = code.Picture();
    state.cornerCaption = {"http://192.168.0.2:8080"};
    state.note = "키 +2";
    state.scoreShown = true;
    state.score = 87;
    state.scoreComment = "잘 불렀어요";
    SingerScreen singer;
    platform::Surface out(1920, 1080, 0x00808080);
    singer.Render(state, out);
    const SingerScreen::TextShown* corner = singer.Text("corner");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->box.right, 1920 - singer.Layout().margin);
    EXPECT_EQ((corner->box.right - corner->box.left) % 21, 0);
    for (int y = corner->box.top; y < corner->box.bottom; ++y)
        for (int x = corner->box.left; x < corner->box.right; ++x) {
            const COLORREF c = out.At(x, y);
            ASSERT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) << x << "," << y;
        }
    ASSERT_NE(singer.Text("caption0"), nullptr);
    EXPECT_GE(singer.Text("caption0")->box.top, corner->box.bottom);
    // The note keeps clear of the corner.
    ASSERT_NE(singer.Text("note"), nullptr);
    EXPECT_LE(singer.Text("note")->box.right, corner->box.left);
    EXPECT_EQ(singer.Text("score")->text, "87");
    EXPECT_EQ(singer.Text("comment")->text, "잘 불렀어요");
    EXPECT_EQ(singer.Text("name"), nullptr);  // the score stands in for the idle texts
}

TEST(SingerScreen, SongWithoutLyricsSaysSo) {
    ScreenState state;
    state.playing = true;
    state.songNumber = 7;
    state.songTitle = "노래";
    SingerScreen singer;
    platform::Surface out(1280, 720, 0);
    singer.Render(state, out);
    ASSERT_NE(singer.Text("nolyrics"), nullptr);
    EXPECT_EQ(singer.Text("nolyrics")->text, SingerScreen::NO_LYRICS);
    EXPECT_EQ(singer.Text("banner")->text, "0007 노래");
}

// Over a video the whole screen is drawn with every frame; what changes in
// between waits for the next one.
TEST(SingerScreen, OverAVideoChangesComeWithTheNextFrame) {
    const Dib frame(396, 290, [](int x, int) { return RGB(x & 0xFF, 40, 90); });
    Screen s(1280, 720);
    s.state.background = frame.Picture(1);
    s.state.background.video = true;
    const RECT first = s.PlayTo(1100);
    EXPECT_EQ(first.right - first.left, 1280);
    const int sung = s.singer.Row(0).sungColumns;
    EXPECT_TRUE(platform::IsRectEmpty(s.PlayTo(1300)));  // the wipe moved, no frame came
    EXPECT_EQ(s.singer.Row(0).sungColumns, sung);
    s.state.background.serial = 2;
    const RECT next = s.singer.Render(s.state, s.out);
    EXPECT_EQ(next.bottom - next.top, 720);
    EXPECT_GT(s.singer.Row(0).sungColumns, sung);
}
