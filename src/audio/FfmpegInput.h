// The engine's input for everything FFmpeg reads: the sound of a video
// (.mp4 .mkv .webm .avi .mov) or of an audio file (.ogg .flac .wav .m4a,
// and MPEG audio when asked), from a file or from a caller's ByteSource.
// The decoding lives in a module loaded at the first open; this is its
// stand-in in the engine.
//
// Song time 0 is the start of the file's timeline, on which its pictures
// are timed too: a sound stream that starts later begins with silence.
// Frames are at the stream's own rate; more than two channels are mixed
// down to two. Used only on the engine player's thread (SoundInput.h).
#pragma once

#include <memory>

#include "audio/SoundInput.h"

namespace xaudio {

class FfmpegInput : public SoundInput {
public:
    ~FfmpegInput() override;
    const char* Name() const override { return "ffmpeg"; }
    // kErrorFileNotFound, kErrorFileUnreadable, kErrorUnknownFormat,
    // kErrorNoAudioStream, kErrorUnsupportedCodec (Reason names the codec),
    // kErrorDecoder (nothing could be decoded) or kErrorModuleMissing.
    int Open(const SoundSource& source) override;
    void Close() override;
    long Rate() const override;
    int Channels() const override;
    long Read(int16_t* out, long maxFrames) override;
    int Rewind() override;
    int64_t Seek(int64_t frame) override;
    int64_t Length() override;
    Tags SongTags() const override;

private:
    std::unique_ptr<SoundInput> m_decoder;  // made by the module
};

}  // namespace xaudio
