// The files the console reads from its working directory: present, of the
// sizes its fixed layout assumes, loadable, and drawn so that they fit
// together (glyphs on the board's glass, the volume bar under the panels,
// presses that show).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/imagefile.h"
#include "platform/File.h"
#include "platform/codepage.h"

namespace {

struct Expected {
    std::string path;  // as the console names it (CP949)
    int width, height;
};

// Buttons: picture, place and size on the console; hidden ones never show.
struct ButtonPlace {
    const char* path;
    int x, y, w, h;
    bool hidden;
};

const ButtonPlace kButtons[] = {
    {"data\\정지.bmp", 322, 566, 46, 21, false},     {"data\\시작.bmp", 276, 566, 47, 21, false},
    {"data\\예약.bmp", 504, 522, 43, 27, false},     {"data\\취소.bmp", 548, 520, 39, 30, false},
    {"data\\열기.bmp", 27, 491, 87, 17, false},      {"data\\되감기.bmp", 227, 569, 32, 16, false},
    {"data\\일시정지.bmp", 578, 520, 39, 28, true},  {"data\\빨리감기.bmp", 384, 569, 32, 16, false},
    {"data\\전원.bmp", 24, 521, 29, 31, false},      {"data\\최소화.bmp", 139, 528, 42, 22, false},
    {"data\\no0.bmp", 384, 544, 30, 16, false},      {"data\\no1.bmp", 228, 516, 30, 16, false},
    {"data\\no2.bmp", 267, 516, 30, 16, false},      {"data\\no3.bmp", 307, 516, 30, 16, false},
    {"data\\no4.bmp", 346, 516, 30, 16, false},      {"data\\no5.bmp", 384, 516, 30, 16, false},
    {"data\\no6.bmp", 228, 544, 30, 16, false},      {"data\\no7.bmp", 267, 544, 30, 16, false},
    {"data\\no8.bmp", 306, 544, 30, 16, false},      {"data\\no9.bmp", 346, 544, 30, 16, false},
    {"data\\저장.bmp", 413, 239, 38, 25, true},      {"data\\적용.bmp", 463, 239, 38, 25, true},
    {"data\\도움말.bmp", 588, 520, 29, 29, false},   {"data\\mpk.bmp", 27, 465, 87, 17, false},
    {"data\\정지화상.bmp", 54, 522, 41, 30, false},  {"data\\동영상.bmp", 96, 524, 42, 28, false},
    {"data\\음량높임.bmp", 510, 455, 27, 23, false}, {"data\\음량낮춤.bmp", 510, 489, 27, 23, false},
    // The singer's controls.
    {"data\\키내림.bmp", 521, 405, 26, 18, false},   {"data\\키올림.bmp", 550, 405, 26, 18, false},
    {"data\\템포느림.bmp", 521, 427, 26, 18, false}, {"data\\템포빠름.bmp", 550, 427, 26, 18, false},
    {"data\\간주점프.bmp", 581, 405, 44, 40, false}, {"data\\우선예약.bmp", 487, 566, 58, 21, false},
    {"data\\노래찾기.bmp", 549, 566, 58, 21, false}, {"data\\노래화면.bmp", 56, 566, 42, 21, false},
    {"data\\리모컨.bmp", 100, 566, 42, 21, false},
    {"data\\마이크.bmp", 144, 566, 42, 21, false},     {"data\\마이크내림.bmp", 575, 462, 24, 16, false},
    {"data\\마이크올림.bmp", 603, 462, 24, 16, false}, {"data\\에코내림.bmp", 575, 493, 24, 16, false},
    {"data\\에코올림.bmp", 603, 493, 24, 16, false},
};

std::vector<Expected> AllPictures() {
    std::vector<Expected> all = {
        {"data\\보드.bmp", 640, 600},   {"data\\볼륨.bmp", 296, 71},      {"data\\lcd182.bmp", 18, 30},
        {"data\\lcd282.bmp", 9, 17},    {"data\\lcd_more.bmp", 22, 8},    {"data\\lcd_more2.bmp", 22, 8},
        {"data\\icon128.bmp", 32, 32},  {"data\\cursor129.bmp", 32, 32},
    };
    for (int d = 0; d <= 9; ++d) {
        all.push_back({"data\\lcd1" + std::to_string(d) + ".bmp", 18, 30});
        all.push_back({"data\\lcd2" + std::to_string(d) + ".bmp", 9, 17});
    }
    for (int n = 1; n <= 6; ++n) all.push_back({".\\video\\bmp\\0" + std::to_string(n) + ".bmp", 396, 290});
    for (const ButtonPlace& b : kButtons) all.push_back({b.path, b.w, b.h});
    return all;
}

class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chdir(SOBREL_RUNTIME_DIR), 0) << SOBREL_RUNTIME_DIR; }

    // Loads a picture; a missing file fails the test instead of escaping.
    static std::unique_ptr<CImageFile> Load(const char* path) {
        auto image = std::make_unique<CImageFile>();
        try {
            if (!image->Load(path)) return nullptr;
        } catch (CException* e) {
            e->Delete();
            return nullptr;
        }
        return image;
    }

    // Colour 0x00RRGGBB at (x, y) counted from the top of a 24-bit DIB.
    static uint32_t Pixel(const CImageFile& image, int x, int y) {
        const int rowBytes = (image.m_width * 3 + 3) & ~3;
        const int row = image.m_info->bmiHeader.biHeight > 0 ? image.m_height - 1 - y : y;
        const BYTE* p = image.m_bits + size_t(row) * rowBytes + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    static int Luma(uint32_t rgb) {
        return (int((rgb >> 16) & 255) * 299 + int((rgb >> 8) & 255) * 587 + int(rgb & 255) * 114) / 1000;
    }

    static std::string ReadAll(const char* cp949Path) {
        std::string data;
        FILE* f = platform::OpenFile(cp949Path, "rb");
        if (!f) return data;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
        std::fclose(f);
        return data;
    }
};

TEST_F(RuntimeFolder, EveryPictureLoadsAtItsSize) {
    const auto all = AllPictures();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << platform::Cp949ToUtf8(all[i].path));
        auto image = Load(all[i].path.c_str());
        ASSERT_TRUE(image) << "missing or not a BMP";
        EXPECT_EQ(image->m_width, all[i].width);
        EXPECT_EQ(image->m_height, all[i].height);
        EXPECT_EQ(image->m_bitCount, 24);
    }
}

// The board already shows every visible button in its normal look; its own
// picture must differ enough that a press or a latch is seen.
TEST_F(RuntimeFolder, EveryButtonPictureDiffersFromTheBoardUnderIt) {
    auto board = Load("data\\보드.bmp");
    ASSERT_TRUE(board);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonPlace& b = kButtons[i];
        if (b.hidden) continue;
        SCOPED_TRACE(testing::Message() << i << ": " << platform::Cp949ToUtf8(b.path));
        auto down = Load(b.path);
        ASSERT_TRUE(down);
        int changed = 0;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) {
                uint32_t p = Pixel(*down, x, y), q = Pixel(*board, b.x + x, b.y + y);
                if (std::abs(Luma(p) - Luma(q)) > 12 || (p ^ q) & 0x808080) ++changed;
            }
        EXPECT_GT(changed, b.w * b.h / 5) << "a press would hardly show";
    }
}

// Every visible button has the board's space to itself, inside the window
// (Play and Stop share one column, as the layout has always had them).
TEST(ButtonPlaces, VisibleButtonsDoNotOverlap) {
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonPlace& a = kButtons[i];
        if (a.hidden) continue;
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= 640 && a.y + a.h <= 600) << i;
        for (size_t j = i + 1; j < std::size(kButtons); ++j) {
            const ButtonPlace& b = kButtons[j];
            if (b.hidden) continue;
            const bool apart =
                a.x + a.w <= b.x + 1 || b.x + b.w <= a.x + 1 || a.y + a.h <= b.y + 1 || b.y + b.h <= a.y + 1;
            EXPECT_TRUE(apart) << platform::Cp949ToUtf8(a.path) << " and " << platform::Cp949ToUtf8(b.path);
        }
    }
}

// The lyric text is white, yellow and green (0, 204, 51) with soft edges;
// all three must stand out from every pixel of the band.
TEST_F(RuntimeFolder, LyricBandIsDarkEnoughForAllThreeTextColours) {
    auto board = Load("data\\보드.bmp");
    ASSERT_TRUE(board);
    const int green = Luma(0x00CC33);
    int brightest = 0;
    for (int y = 324; y < 385; ++y)
        for (int x = 106; x < 533; ++x) brightest = std::max(brightest, Luma(Pixel(*board, x, y)));
    EXPECT_LT(brightest * 2, green) << "brightest band pixel " << brightest;
}

// The panels draw their glyphs over the board and over the volume bar; the
// blank glyphs must match the board's glass so that cells join seamlessly.
TEST_F(RuntimeFolder, BlankGlyphsMatchTheBoardAtEveryCell) {
    auto board = Load("data\\보드.bmp");
    auto big = Load("data\\lcd182.bmp");
    auto small = Load("data\\lcd282.bmp");
    auto more = Load("data\\lcd_more2.bmp");
    ASSERT_TRUE(board && big && small && more);
    struct Place {
        const CImageFile* glyph;
        int x, y;
    };
    std::vector<Place> places;
    for (int k = 0; k < 4; ++k) places.push_back({big.get(), 235 + 18 * k, 471});
    const int corners[4][2] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
    for (auto& c : corners)
        for (int k = 0; k < 4; ++k) places.push_back({small.get(), c[0] + 9 * k, c[1]});
    places.push_back({more.get(), 407, 502});
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i << " at " << places[i].x << "," << places[i].y);
        const CImageFile& g = *places[i].glyph;
        int differing = 0;
        for (int y = 0; y < g.m_height; ++y)
            for (int x = 0; x < g.m_width; ++x)
                differing += Pixel(g, x, y) != Pixel(*board, places[i].x + x, places[i].y + y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(RuntimeFolder, DigitGlyphsAreDistinctAndLit) {
    for (const char* prefix : {"data\\lcd1", "data\\lcd2"}) {
        std::vector<std::unique_ptr<CImageFile>> glyphs;
        for (int d = 0; d <= 9; ++d) glyphs.push_back(Load((prefix + std::to_string(d) + ".bmp").c_str()));
        glyphs.push_back(Load((std::string(prefix) + "82.bmp").c_str()));
        for (size_t i = 0; i < glyphs.size(); ++i) ASSERT_TRUE(glyphs[i]) << prefix << " " << i;
        for (size_t i = 0; i < glyphs.size(); ++i)
            for (size_t j = i + 1; j < glyphs.size(); ++j) {
                int differing = 0;
                for (int y = 0; y < glyphs[i]->m_height; ++y)
                    for (int x = 0; x < glyphs[i]->m_width; ++x)
                        differing += std::abs(Luma(Pixel(*glyphs[i], x, y)) - Luma(Pixel(*glyphs[j], x, y))) > 60;
                EXPECT_GT(differing, 3) << prefix << " glyphs " << i << " and " << j << " look alike";
            }
    }
    auto lit = Load("data\\lcd_more.bmp");
    auto unlit = Load("data\\lcd_more2.bmp");
    ASSERT_TRUE(lit && unlit);
    int brighter = 0;
    for (int y = 0; y < lit->m_height; ++y)
        for (int x = 0; x < lit->m_width; ++x) brighter += Luma(Pixel(*lit, x, y)) > Luma(Pixel(*unlit, x, y)) + 60;
    EXPECT_GT(brighter, 10) << "the 'more' mark must light up";
}

// The volume bar shows the picture's bottom h rows ending at y 489, then the
// panels are drawn again; where the LCD window lies over the bar, the bar
// must look exactly like the board or its rows would show around the cells.
TEST_F(RuntimeFolder, VolumeBarMatchesTheBoardUnderTheLcdWindow) {
    auto board = Load("data\\보드.bmp");
    auto volume = Load("data\\볼륨.bmp");
    ASSERT_TRUE(board && volume);
    ASSERT_EQ(volume->m_width, 296);
    ASSERT_LE(volume->m_height, 71);
    const int top = 489 - volume->m_height;
    int differing = 0;
    for (int y = 463; y < 489; ++y)
        for (int x = 227; x < 437; ++x) differing += Pixel(*volume, x - 173, y - top) != Pixel(*board, x, y);
    EXPECT_EQ(differing, 0);
    // And the lit bar is seen beside the window at full volume.
    int lit = 0;
    for (int y = 427; y < 489; ++y)
        for (int x = 173; x < 227; ++x) lit += Luma(Pixel(*volume, x - 173, y - top)) > Luma(Pixel(*board, x, y)) + 40;
    EXPECT_GT(lit, 500);
}

TEST_F(RuntimeFolder, CursorIsAHandWithItsTipAtTheHotSpot) {
    auto cursor = Load("data\\cursor129.bmp");
    ASSERT_TRUE(cursor);
    const uint32_t key = 0xFF00FF;  // transparent
    EXPECT_NE(Pixel(*cursor, 12, 1), key) << "hot spot (12, 1) must be on the fingertip";
    EXPECT_EQ(Pixel(*cursor, 12, 0) & 0xFFFFFF, 0u) << "outline just above the tip";
    for (int x : {0, 31})
        for (int y : {0, 31}) EXPECT_EQ(Pixel(*cursor, x, y), key) << x << "," << y;
    auto icon = Load("data\\icon128.bmp");
    ASSERT_TRUE(icon);
    EXPECT_EQ(Pixel(*icon, 0, 0), key);
    EXPECT_NE(Pixel(*icon, 16, 16), key);
}

uint32_t Le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// The video's frames are drawn at (122, 17) at their own size, so they must
// be the stills' size, between the picture's corner and the lyric band.
TEST_F(RuntimeFolder, VideoIsASmallMotionJpegLoopOfTheStillsSize) {
    const std::string avi = ReadAll("video\\video\\1.avi");
    ASSERT_GT(avi.size(), 1000u);
    EXPECT_LT(avi.size(), 2u << 20) << "keep the loop small";
    ASSERT_EQ(avi.compare(0, 4, "RIFF"), 0);
    ASSERT_EQ(avi.compare(8, 4, "AVI "), 0);
    const size_t avih = avi.find("avih");
    ASSERT_NE(avih, std::string::npos);
    const size_t h = avih + 8;  // main header fields follow the chunk size
    const uint32_t usPerFrame = Le32(avi, h), frames = Le32(avi, h + 16);
    const uint32_t width = Le32(avi, h + 32), height = Le32(avi, h + 36);
    EXPECT_EQ(width, 396u);
    EXPECT_EQ(height, 290u);
    EXPECT_LE(17 + height, 324u);
    EXPECT_GE(frames * usPerFrame, 2000000u) << "a loop of a few seconds";
    EXPECT_LE(frames * usPerFrame, 10000000u);
    const size_t strh = avi.find("strh");
    ASSERT_NE(strh, std::string::npos);
    EXPECT_EQ(avi.compare(strh + 8, 4, "vids"), 0);
    EXPECT_EQ(avi.compare(strh + 12, 4, "MJPG"), 0);
}

TEST_F(RuntimeFolder, HelpTextIsKoreanUtf8) {
    const std::string text = ReadAll("mp3연주기사용법.txt");
    ASSERT_FALSE(text.empty());
    // Valid UTF-8, and every character has a CP949 form (the system's text).
    EXPECT_EQ(platform::Cp949ToUtf8(platform::Utf8ToCp949(text)), text);
    // The texts of the buttons it explains, in UTF-8.
    for (const char8_t* word : {u8"예약", u8"취소", u8"시작", u8"정지", u8"음량", u8"동영상", u8"전원"})
        EXPECT_NE(text.find(reinterpret_cast<const char*>(word)), std::string::npos) << reinterpret_cast<const char*>(word);
}

}  // namespace
