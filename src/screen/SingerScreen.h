// The singer's screen: what the room sees on the TV, drawn for the screen's
// own size from a ScreenState. The background fills the screen; two large
// lyric rows near the bottom follow the console's lyric area syllable by
// syllable; banners, notes and the idle texts stand around them.
//
// Render draws only what changed since the last call: a wipe step redraws a
// few columns of one row, a new video frame everything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lyrics/GasLyrics.h"
#include "platform/gdi.h"
#include "platform/pictures.h"
#include "screen/ScreenState.h"
#include "screen/ScreenText.h"

namespace screen {

// Where the parts of the screen go for a size. Heights are font cell
// heights in pixels; points are top-left corners of text cells.
struct ScreenLayout {
    int width = 0, height = 0;
    int margin = 0;      // left and right, and the room above the banners
    int rowHeight = 0;   // a lyric row: about a ninth of the height
    int rowTop[2] = {};  // top of each row's cell
    int lineWidth = 0;   // the widest a lyric line may be
    int bannerHeight = 0, bannerSubHeight = 0;
    int noteHeight = 0;
    int titleHeight = 0, creditHeight = 0;
    int nameHeight = 0, promptHeight = 0;
    int cornerSide = 0, captionHeight = 0;
    int scoreHeight = 0, commentHeight = 0;

    static ScreenLayout For(int width, int height);
};

class SingerScreen {
public:
    // Texts of the screen's own.
    static constexpr const char* IDLE_PROMPT = "노래 번호를 누르세요";
    static constexpr const char* NO_LYRICS = "★가사화일 없음★";
    // The song's number and title show this long after it starts (and while
    // its title page shows); the next song shows this long before the end.
    static constexpr int START_BANNER_MS = 10000;
    static constexpr int NEXT_BANNER_MS = 10000;
    static constexpr COLORREF BACKGROUND_COLOR = 0x00000000;

    SingerScreen();
    ~SingerScreen();
    SingerScreen(const SingerScreen&) = delete;
    SingerScreen& operator=(const SingerScreen&) = delete;

    // Draws `state` into `out` (the screen's size is out's size) and returns
    // the rectangle that changed, also marked dirty on `out`. `out` must hold
    // what the last Render left there, unless Invalidate was called since.
    // Over a video background, changes wait for the next frame.
    RECT Render(const ScreenState& state, platform::Surface& out);
    // The next Render draws everything (the surface was lost or resized).
    void Invalidate();

    const ScreenLayout& Layout() const { return m_layout; }

    // What the last Render showed, for tests and tools.
    struct RowShown {
        int line = -1;          // lyric line, -1: the row is blank
        int fontHeight = 0;     // cell height the line was drawn at
        RECT box{};             // the line's picture, outline included
        int left = 0;           // screen x of the line's pen start
        int width = 0;          // the line's width
        std::vector<SyllableEntry> syllables;  // x from `left`, widths at fontHeight
        int sungColumns = 0;    // columns coloured, over all syllables
    };
    struct TextShown {
        std::string slot;  // "banner", "banner2", "note", "name", "prompt", "title0", ...
        std::string text;  // CP949
        RECT box{};
    };
    const RowShown& Row(int row) const { return m_rows[row]; }
    const std::vector<TextShown>& Texts() const { return m_texts; }
    const TextShown* Text(const std::string& slot) const;

private:
    struct Item;
    struct LineArt;
    // Takes the state's background; true (and everything to be drawn) when
    // it changed.
    bool UpdateBackground(const ScreenState& state);
    void PaintBackground(platform::Surface& out);
    // Where a picture shown whole lands (m_place), for the screen's size.
    void PlaceWhole();
    void BuildItems(const ScreenState& state, std::vector<Item>& items);
    void AddText(std::vector<Item>& items, const std::string& slot, const std::string& text, const char* face,
                 int height, int weight, COLORREF color, int x, int y, int align, int maxWidth);
    void AddRows(const ScreenState& state, std::vector<Item>& items);
    void AddTitlePage(const CGasLyrics& lyrics, std::vector<Item>& items);
    void AddCorner(const ScreenState& state, std::vector<Item>& items);
    std::shared_ptr<const LineArt> LineFor(const CGasLyrics& lyrics, int line);

    ScreenLayout m_layout;
    FontShelf m_fonts;
    SpriteCache m_textCache;
    std::vector<std::pair<std::string, std::shared_ptr<const LineArt>>> m_lineCache;  // most recent first
    platform::Surface m_back;            // the background at the screen's size (not kept for a video)
    platform::Surface m_picture;         // the background picture at its own size
    RECT m_crop{};                       // the part of it that covers the screen
    // A song's own picture, shown whole: where it lands on the screen, what
    // surrounds it, and whether it is scaled nearest neighbour.
    bool m_whole = false;
    bool m_crisp = false;
    COLORREF m_surround = 0;
    RECT m_place{};
    std::vector<int> m_nearestColumn;    // per column of m_place: the picture's column
    bool m_pictureShown = false;         // m_picture holds a picture to show
    platform::SurfaceScaler m_scaler;
    const void* m_backBits = nullptr;    // what the background was made from
    uint64_t m_backSerial = 0;
    bool m_video = false;
    SIZE m_backSize{0, 0};
    bool m_backValid = false;
    std::vector<Item> m_items;           // what is on the screen
    bool m_full = true;                  // the next Render draws all
    RowShown m_rows[2];
    std::vector<TextShown> m_texts;
    SpritePtr m_cornerSprite;
    const void* m_cornerBits = nullptr;
    uint64_t m_cornerSerial = 0;
    int m_cornerHeight = 0;
};

}  // namespace screen
