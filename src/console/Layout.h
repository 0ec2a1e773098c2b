// Where everything of the console sits, and the skin files it is drawn from.
#pragma once

#include "platform/winuser.h"

namespace console {

struct ButtonPlace {
    int id;
    const char* text;    // the template's button text (CP949)
    const char* bitmap;  // the pressed or latched look, under "data"
    int x, y, width, height;
    bool hidden;         // created without the visible style; nothing shows it
};
constexpr int kButtonCount = 28;
extern const ButtonPlace kButtonPlaces[kButtonCount];
// The singer's controls, set up after the board's own 28.
constexpr int kExtraButtonCount = 8;
extern const ButtonPlace kExtraButtonPlaces[kExtraButtonCount];
// The microphone's: on and off, its volume and its echo.
constexpr int kMicButtonCount = 5;
extern const ButtonPlace kMicButtonPlaces[kMicButtonCount];
// "리모컨": the web remote on and off (latching).
extern const ButtonPlace kRemoteButtonPlace;

struct EditPlace {
    int id;
    int x, y, width, height;
};
extern const EditPlace kEditPlaces[2];

extern const char* const kLcdBigFiles[11];
extern const char* const kLcdSmallFiles[13];
extern const char* const kBoardFile;
extern const char* const kVolumeFile;

// The lyric area of the window.
constexpr RECT kLyricArea{106, 324, 533, 385};
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 600;

// Dialog template 102.
platform::DialogTemplate ConsoleTemplate();

}  // namespace console
