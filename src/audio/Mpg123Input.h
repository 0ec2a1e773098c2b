// The engine's MPEG audio input: one file (layer I, II or III) decoded by
// libmpg123 to interleaved signed 16-bit samples at the file's own rate and
// channel count. Used only on the engine player's thread (SoundInput.h).
#pragma once

#include <cstdint>

#include "audio/SoundInput.h"

struct mpg123_handle_struct;

namespace xaudio {

class Mpg123Input : public SoundInput {
public:
    Mpg123Input() = default;
    Mpg123Input(const Mpg123Input&) = delete;
    Mpg123Input& operator=(const Mpg123Input&) = delete;
    ~Mpg123Input() override { Close(); }

    const char* Name() const override { return "mpg123"; }
    // Opens a CP949 path; returns 0 or an xaudio::Error. Only a file in
    // which the decoder finds MPEG audio frames is accepted.
    int Open(const char* cp949Path);
    // The file of source.path; libmpg123 reads no caller's bytes.
    int Open(const SoundSource& source) override;
    void Close() override;

    long Rate() const override { return m_rate; }
    int Channels() const override { return m_channels; }

    long Read(int16_t* out, long maxFrames) override;
    int Rewind() override;
    int64_t Seek(int64_t frame) override;
    int64_t Length() override;

private:
    mpg123_handle_struct* m_handle = nullptr;
    int m_fd = -1;
    long m_rate = 0;
    int m_channels = 0;
    bool m_ended = false;
};

}  // namespace xaudio
