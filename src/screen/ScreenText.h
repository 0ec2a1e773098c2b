// Text for the singer's screen: the console's faces rendered by the layer's
// FreeType text at the screen's sizes, with a dark outline so that a line
// reads over any picture. Everything here runs on the drawing thread.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "screen/Sprite.h"

namespace screen {

// The faces the console draws with, by their names on a Korean system.
extern const char kFaceLyric[];   // lyric lines and credits
extern const char kFaceTitle[];   // the title page and the player's name
extern const char kFacePlain[];   // banners and notes

// Fonts by face, cell height and weight, kept while they are used: a line
// that has to be scaled down asks for a height of its own.
class FontShelf {
public:
    FontShelf() = default;
    FontShelf(const FontShelf&) = delete;
    FontShelf& operator=(const FontShelf&) = delete;
    ~FontShelf();
    // Null when the face cannot be loaded at all.
    HFONT Get(const char* face, int height, int weight = FW_NORMAL);
    // Width of `count` bytes of CP949 text (-1: up to the NUL).
    int Measure(HFONT font, const char* text, int count = -1);
    int CellHeight(HFONT font);

private:
    static constexpr size_t kKept = 16;  // fonts beyond this go, least recently used first
    struct Entry {
        std::string key;
        HFONT font;
    };
    std::list<Entry> m_fonts;  // most recently used first
    platform::Surface m_scratch{1, 1};
};

// Grey text coverage, 0 none to 255 full, with room around the text.
struct Coverage {
    int width = 0, height = 0;
    int pad = 0;  // pixels of room on every side
    std::vector<uint8_t> alpha;
};

// One run of text at a pen position (pixels from the coverage's left edge,
// room not counted).
struct TextPiece {
    int x = 0;
    const char* text = nullptr;
    int count = 0;
};

// Renders pieces of text in `font` into a coverage `width` x cell pixels
// plus `pad` on every side.
Coverage RenderCoverage(FontShelf& fonts, HFONT font, const std::vector<TextPiece>& pieces, int width, int pad);

// The coverage grown by a disc of `radius` pixels: where the outline goes.
std::vector<uint8_t> GrowCoverage(const Coverage& coverage, int radius);

// The text's sprite: each pixel's fill colour comes from fillAt(column of
// the coverage), the outline (`grown`, from GrowCoverage) is `outline`.
Sprite OutlinedSprite(const Coverage& coverage, const std::vector<uint8_t>& grown,
                      const std::function<COLORREF(int)>& fillAt, COLORREF outline = 0);

// Outline width for text of a cell height: thick enough to stand out over
// a bright picture, thin enough to keep the strokes of small text open.
int OutlineRadius(int cellHeight);

// A plain line of text as an outlined sprite, in one colour.
Sprite TextSprite(FontShelf& fonts, HFONT font, const std::string& text, COLORREF fill, int radius);

using SpritePtr = std::shared_ptr<const Sprite>;

// Recently made sprites by key: the rendered glyph rows the screen reuses
// while a line stays on screen and when it comes back. A sprite handed out
// stays valid while it is held, even once the cache let it go.
class SpriteCache {
public:
    explicit SpriteCache(size_t maxBytes) : m_maxBytes(maxBytes) {}
    SpritePtr Find(const std::string& key);
    SpritePtr Put(const std::string& key, Sprite sprite);
    size_t Bytes() const { return m_bytes; }
    void Clear();

private:
    struct Entry {
        std::string key;
        SpritePtr sprite;
    };
    size_t m_maxBytes;
    size_t m_bytes = 0;
    std::list<Entry> m_entries;  // most recently used first
    std::map<std::string, std::list<Entry>::iterator> m_index;
};

}  // namespace screen
