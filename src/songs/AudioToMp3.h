// The audio of an imported song as the MP3 stream a package carries. MPEG
// audio is taken byte for byte; OGG (Vorbis, Opus), M4A/AAC, FLAC and WAV are
// decoded and encoded to MP3 with FFmpeg's libraries (the LAME encoder) at
// 192 kbit/s and the source's sample rate (the nearest rate MP3 has when the
// source's is not one of them). The encoder's start delay is recorded in the
// stream's LAME header, which the MP3 decoder honours, so the music starts at
// the same instant as in the source and lyrics timed to the source stay in
// time.
#pragma once

#include <cstdint>
#include <string>

namespace songs {

struct AudioProbe {
    bool ok = false;
    std::string error;      // ASCII: why the file cannot be used
    bool mpeg = false;      // MPEG audio: copied as it is
    int64_t durationMs = -1;
    std::string codec;      // FFmpeg's name of the codec
};

// cp949Path: the audio file.
AudioProbe ProbeAudio(const char* cp949Path);

// The MP3 stream for the file: its bytes for MPEG audio, else a transcoding.
// false with error set when the file cannot be read or converted.
bool AudioAsMp3(const char* cp949Path, std::string& mp3, std::string& error);

}  // namespace songs
