// Where the time to the first window goes: with SOBREL_TRACE_START set in the
// environment, each step of the start is written to standard error with the
// milliseconds since the process began. Costs one look at the environment
// otherwise.
#pragma once

#include <cstdint>

namespace platform {

void TraceStart(const char* step);

// Where the lyric wipe stands against the clock: with SOBREL_TRACE_WIPE
// naming a file, every song position the console's idle step hands the
// lyrics is written there as "MONOTONIC_US POSITION_MS", one per line
// (bench/remote_player_bench.sh compares the two under load). Costs one look
// at the environment otherwise.
void TraceWipe(int positionMs);

// What the first window shows against the clock: with SOBREL_TRACE_PIXEL
// set to "X,Y,FILE", each time that window is presented with its pixel at
// (X, Y) (the program's pixels) changed, "MONOTONIC_US RRGGBB" is written
// to FILE, a line at a time (bench/picture_sync.sh sets the pictures shown
// against the sound heard). TracePixelPoint gives the point, false when
// the trace is off; it costs one look at the environment.
bool TracePixelPoint(int* x, int* y);
void TracePixel(uint32_t rgb);

}  // namespace platform
