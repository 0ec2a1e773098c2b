// The contract between the song library (AudioToMp3.cpp) and the
// transcoding module (libsobrel_transcode.so), which holds everything that
// needs FFmpeg, so that only an import pays for FFmpeg and its codecs.
#pragma once

#include <string>

#include "songs/AudioToMp3.h"

namespace songs {

struct TranscodeModule {
    // ProbeAudio on a native (UTF-8) path.
    AudioProbe (*probe)(const char* nativePath);
    // The file's audio encoded to MP3 into mp3; for MPEG audio, which is
    // taken as it is, only `mpeg` is set and the caller reads the bytes.
    // false with error set when the file cannot be read or converted.
    bool (*convert)(const char* nativePath, std::string& mp3, std::string& error, bool& mpeg);
};

}  // namespace songs

extern "C" typedef const songs::TranscodeModule* (*SobrelTranscodeModuleFn)();
