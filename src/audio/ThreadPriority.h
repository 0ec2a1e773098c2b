// The threads the microphone's voice passes through wake every few
// milliseconds and must not wait behind a busy machine's other work: a
// monitor stream that holds 10 ms runs dry whenever they do.
#pragma once

namespace xaudio {

// Asks for real-time scheduling (SCHED_FIFO, a low priority) for the calling
// thread, or failing that a higher priority among the ordinary ones. Without
// the right to either (an ordinary user without rtkit's grant), the thread
// keeps its place; nothing is reported.
void RaiseSoundThread();

}  // namespace xaudio
