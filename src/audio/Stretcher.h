// Key and tempo: the stage between the decoder and the sound output that
// moves the pitch by semitones with the tempo kept, and the tempo with the
// pitch kept, on a running stream.
//
// The contract every driver keeps:
// - Frames are interleaved signed 16-bit samples at the rate and channel
//   count the stretcher was made for.
// - After Reset the output lines up with the input fed after it: output frame
//   k sounds input frame k x tempo. The driver hides its own start-up delay,
//   so the caller can count song time as output frames times the tempo.
// - Feed may be given any number of frames; Take returns what is ready. After
//   a Feed with final set, Take gives out the rest and then Finished is true.
//
// Used only on the engine player's thread.
#pragma once

#include <cstdint>
#include <memory>

namespace xaudio {

constexpr int kKeyMin = -6, kKeyMax = 6;            // semitones
constexpr int kTempoMin = 80, kTempoMax = 120;      // percent
constexpr int kTempoStep = 5;

class Stretcher {
public:
    virtual ~Stretcher() = default;
    // From the next fed frame on.
    virtual void SetKeyTempo(int semitones, double tempo) = 0;
    // Drops everything held, as at the start of a stream.
    virtual void Reset() = 0;
    virtual void Feed(const int16_t* samples, long frames, bool final) = 0;
    // Frames ready to take.
    virtual long Available() = 0;
    virtual long Take(int16_t* out, long maxFrames) = 0;
    // Input frames it would like before it gives more output.
    virtual long Wanted() = 0;
    // Every frame of a final feed has been taken.
    virtual bool Finished() = 0;
};

// The drivers in the order they are tried; the first that can be made for
// the stream is used. Null when none can.
struct StretcherDriver {
    const char* name;
    std::unique_ptr<Stretcher> (*make)(long rate, int channels);
};
extern const StretcherDriver kStretcherDrivers[];
std::unique_ptr<Stretcher> MakeStretcher(long rate, int channels);

// Whether the setting changes the sound at all: key 0 at tempo 1 is played
// as decoded, without a stretcher.
inline bool IsNeutral(int semitones, int tempoPercent) { return semitones == 0 && tempoPercent == 100; }

}  // namespace xaudio
