// Where the time to the first window goes: with SOBREL_TRACE_START set in the
// environment, each step of the start is written to standard error with the
// milliseconds since the process began. Costs one look at the environment
// otherwise.
#pragma once

namespace platform {

void TraceStart(const char* step);

// Where the lyric wipe stands against the clock: with SOBREL_TRACE_WIPE
// naming a file, every song position the console's idle step hands the
// lyrics is written there as "MONOTONIC_US POSITION_MS", one per line
// (bench/remote_player_bench.sh compares the two under load). Costs one look
// at the environment otherwise.
void TraceWipe(int positionMs);

}  // namespace platform
