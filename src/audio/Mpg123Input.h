// The engine's input: one MPEG audio file (layer I, II or III) decoded by
// libmpg123 to interleaved signed 16-bit samples at the file's own rate and
// channel count. Used only on the engine player's thread.
#pragma once

#include <cstdint>

struct mpg123_handle_struct;

namespace xaudio {

class Mpg123Input {
public:
    Mpg123Input() = default;
    Mpg123Input(const Mpg123Input&) = delete;
    Mpg123Input& operator=(const Mpg123Input&) = delete;
    ~Mpg123Input() { Close(); }

    // Opens a CP949 path; returns 0 or an xaudio::Error. Only a file in
    // which the decoder finds MPEG audio frames is accepted.
    int Open(const char* cp949Path);
    void Close();

    long Rate() const { return m_rate; }        // frames per second
    int Channels() const { return m_channels; } // 1 or 2

    // Decodes up to maxFrames frames into out; returns the frames written,
    // 0 at the end of the input (or on a decoding failure, which ends it).
    long Read(int16_t* out, long maxFrames);

    // Back to the first frame; returns 0 or an xaudio::Error.
    int Rewind();

    // To sample frame `frame` (clamped to the input); returns the frame the
    // next Read starts at, or a negative xaudio::Error.
    int64_t Seek(int64_t frame);
    // Sample frames of the whole input as far as the decoder knows it; 0
    // when unknown.
    int64_t Length();

private:
    mpg123_handle_struct* m_handle = nullptr;
    int m_fd = -1;
    long m_rate = 0;
    int m_channels = 0;
    bool m_ended = false;
};

}  // namespace xaudio
