// The contract between the engine's FFmpeg input (FfmpegInput.cpp) and the
// module that holds everything that needs FFmpeg (libsobrel_ffaudio.so), so
// that only a song that is not MPEG audio loads FFmpeg and its codecs.
#pragma once

#include "audio/SoundInput.h"

namespace xaudio {

struct FfmpegAudioModule {
    // A closed input that decodes with FFmpeg (SoundInput's contract, except
    // that the path of the sources it opens is native, UTF-8); the caller
    // owns it. The module stays loaded, so it may live as long as
    // the caller likes.
    SoundInput* (*create)();
};

}  // namespace xaudio

extern "C" typedef const xaudio::FfmpegAudioModule* (*SobrelFfaudioModuleFn)();
