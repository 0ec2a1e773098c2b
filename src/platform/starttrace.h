// Where the time to the first window goes: with SOBREL_TRACE_START set in the
// environment, each step of the start is written to standard error with the
// milliseconds since the process began. Costs one look at the environment
// otherwise.
#pragma once

namespace platform {

void TraceStart(const char* step);

}  // namespace platform
