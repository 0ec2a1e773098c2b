// A song's number as the console keys, queues and shows it.
#pragma once

#include <cstdint>

// A slot holding this draws as an unlit LCD cell; printed with "%d" it reads
// as "10", so a number with a blank slot names no song file.
constexpr int32_t BLANK_DIGIT = 10;

// Slot 0 is always blank; slots 1 to 4 are the four digits, most significant
// first. A plain aggregate, so copying copies all five slots.
struct SongNumber {
    int32_t slot[5];

    int32_t& operator[](int i) { return slot[i]; }
    int32_t operator[](int i) const { return slot[i]; }

    static SongNumber Blank() { return {{BLANK_DIGIT, BLANK_DIGIT, BLANK_DIGIT, BLANK_DIGIT, BLANK_DIGIT}}; }
    // The number of four digits d1..d4 (0 to 9 each), slot 0 blank.
    static SongNumber Of(int d1, int d2, int d3, int d4) { return {{BLANK_DIGIT, d1, d2, d3, d4}}; }
};
