// What the singer's screen shows, as plain values: the console fills one
// from its own state on every idle pass, tests and mpktool fill one by hand.
// Texts are CP949.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windef.h"

class CGasLyrics;

namespace screen {

// A picture given to the screen: a DIB as the image loader and the video
// frames hold them. The screen copies what it needs; `serial` tells it when
// the pixels behind the same pointer changed (a new video frame).
struct ScreenPicture {
    const void* bits = nullptr;
    const BITMAPINFO* info = nullptr;
    uint64_t serial = 0;
    // Frames of a video, which keep coming (the console's are 33 ms apart):
    // the screen then draws everything else with the next frame.
    bool video = false;
    // A song's own picture (a CD+G screen, a karaoke video's frame) is shown
    // whole, its aspect kept and centred on `surround`, since its words are
    // part of it; a background covers the screen instead. `crisp` keeps
    // square pixels: whole multiples, nearest neighbour.
    bool whole = false;
    bool crisp = false;
    COLORREF surround = 0;

    bool Present() const { return bits && info; }
};

// The reservation that plays next.
struct NextSong {
    int number = -1;     // -1: none
    std::string title;   // may be empty
    std::string singer;  // who reserved it, when known
};

struct ScreenState {
    // A song is under way (playing or paused); otherwise the screen is idle.
    bool playing = false;
    // The console's lyrics, shown as its lyric area shows them: the same
    // title page, rows and colouring, at the screen's own size. Null while
    // a song plays without lyrics.
    const CGasLyrics* lyrics = nullptr;
    int songNumber = -1;     // the song playing, -1 for an opened file
    std::string songTitle;   // empty: the lyrics' title line
    int positionMs = 0;      // the player's position
    int lengthMs = 0;        // the song's length; 0 when not known
    // The song's words are in its pictures: no lyric rows, and no note that
    // the lyrics are missing.
    bool wordsInPicture = false;

    NextSong next;
    int waiting = 0;         // songs in the queue

    std::string note;        // the console's short note ("키 +2"), empty for none
    ScreenPicture background;
    std::string playerName = "Sobrel MP3 노래방";

    // For later parts of the screen. A picture in the top-right corner with
    // caption lines under it (a code to scan and an address).
    ScreenPicture cornerPicture;
    std::vector<std::string> cornerCaption;
    // A score after a song: the number as it stands now (the caller counts
    // it up) and a comment.
    bool scoreShown = false;
    int score = 0;
    std::string scoreComment;
};

}  // namespace screen
