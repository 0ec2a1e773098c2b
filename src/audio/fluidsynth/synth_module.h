// The contract between the engine's MIDI input (MidiInput.cpp) and the
// module that holds everything that needs FluidSynth (libsobrel_synth.so),
// so that only a MIDI song loads FluidSynth and what it links.
#pragma once

#include <string>

#include "audio/MidiInput.h"

namespace xaudio {

struct SynthModule {
    // A synthesiser at rate (frames per second) playing the soundfont at a
    // native path: 0 with *synth set (the caller owns it), or an
    // xaudio::Error with *reason set.
    int (*create)(const char* soundfont, long rate, Synth** synth, std::string* reason);
};

}  // namespace xaudio

extern "C" typedef const xaudio::SynthModule* (*SobrelSynthModuleFn)();
