// The console's skin: the board, the buttons' own pictures, the LCD glyphs,
// the volume picture, the background pictures, the icon and the cursor.
#pragma once

#include <string>
#include <vector>

#include "draw.h"

namespace skin {

// Console geometry the skin is drawn for.
constexpr int kBoardWidth = 640, kBoardHeight = 600;
constexpr int kPictureX = 122, kPictureY = 17;           // background picture's corner
constexpr int kPictureWidth = 396, kPictureHeight = 290;  // every still and the video
constexpr RECT kLyricArea{106, 324, 533, 385};
constexpr int kVolumeX = 173, kVolumeWidth = 296, kVolumeFoot = 489;
constexpr int kVolumeHeight = 71;  // the bar shows (71 - 9) rows at 100
constexpr int kBigCellX = 235, kBigCellY = 471, kBigCellWidth = 18, kBigCellHeight = 30;
constexpr int kSmallCellWidth = 9, kSmallCellHeight = 17;
constexpr int kMoreX = 407, kMoreY = 502, kMoreWidth = 22, kMoreHeight = 8;

enum class Icon { None, Play, Stop, Rewind, Forward, Pause, Power, Up, Down, Help, Sharp };

struct Button {
    const char* file;    // in the data folder, CP949
    int x, y, w, h;
    const char* label;   // CP949; a '\n' splits two lines
    Icon icon;
    COLORREF face;
    COLORREF ink;        // label and icon in the normal look
    COLORREF lit;        // label and icon when pressed or latched
    bool round;
    bool hidden;         // never shown on the console: not on the board
    bool latching;
};

const std::vector<Button>& Buttons();

void DrawBoard(Canvas& c, bool meterLit);
void DrawButton(Canvas& c, const Button& b, bool down);

// LCD glyphs: digit 0..9, or -1 for the unlit cell.
void DrawBigCell(Canvas& c, int x, int y, int digit);
void DrawSmallCell(Canvas& c, int x, int y, int digit);
void DrawMore(Canvas& c, int x, int y, bool lit);

// Background pictures: still n (1..6), and frame f of `frames` of the loop.
void DrawStill(Canvas& c, int n);
void DrawVideoFrame(Canvas& c, int frame, int frames);

// Square, any size. Without alpha the key colour marks what is transparent;
// with it, alpha receives each pixel's opacity (row by row) instead.
void DrawIcon(Canvas& c, std::vector<unsigned char>* alpha = nullptr);
void DrawCursor(Canvas& c);
// Writes the canvas with per-pixel opacity as an RGBA PNG file.
bool SavePng(const Canvas& c, const std::vector<unsigned char>& alpha, const std::string& nativePath);  // 32 x 32, hot spot (12, 1)
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

}  // namespace skin
