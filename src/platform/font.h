// Font queries beyond what the system's code calls: for tools and tests that
// need to know which file a face came from and how it is sized. FreeType
// types stay inside text.cpp.
#pragma once

#include <string>

#include "platform/gdi.h"

namespace platform {

struct FontMetrics {
    int cellHeight = 0;  // pixels: ascent + descent
    int ascent = 0;      // pixels from the cell top to the baseline
    int descent = 0;     // pixels from the baseline to the cell bottom
    long emSize26_6 = 0; // em size the glyphs are scaled to, 1/64 pixel
};

// The font file a font was resolved to (native path); empty for a null font
// or one whose face could not be loaded. Null here is not the stock font.
std::string FontFilePath(HFONT font);

// False for a null font or a font without a face.
bool GetFontMetrics(HFONT font, FontMetrics* metrics);

}  // namespace platform
