// The engine's stage between the decoder and the output: reads the input,
// sends it through the stretcher when key or tempo are changed, and keeps
// the map from frames heard back to the song's own time, which is what the
// position reports and the lyrics count in. An input that plays key and
// tempo itself (a synthesiser) is read as it is and only counted: n frames
// at tempo t are n x t song frames.
//
// Used only on the engine player's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "audio/SoundInput.h"
#include "audio/Stretcher.h"

namespace xaudio {

class KeyTempoStage {
public:
    // A newly opened input (not owned): key 0, tempo 100 %, counting from its
    // first frame.
    void Attach(SoundInput* input);

    // Semitones kKeyMin..kKeyMax and tempo in percent kTempoMin..kTempoMax;
    // false (and nothing changed) outside them. Applies to frames read from
    // now on.
    bool Set(int semitones, int tempoPercent);
    int Key() const { return m_key; }
    int Tempo() const { return m_tempo; }

    // The input now stands at songFrame and the output was flushed: output
    // counts start again at 0.
    void Restart(int64_t songFrame);

    // Up to maxFrames output frames; 0 at the end of the song.
    long Read(int16_t* out, long maxFrames);

    // The song frame sounding when outputFrames frames (since Restart) have
    // been heard. Never past what has been read; at the end of the song, its
    // length.
    int64_t SongFrameAt(int64_t outputFrames) const;

private:
    struct Mark {
        int64_t output;  // output frame at which this stretch began
        double song;     // song frame it sounds
        double tempo;
    };
    long ReadStretched(int16_t* out, long maxFrames);
    void Account(long frames);
    void StartSegment();

    // Whether the tempo in force scales song time: through the stretcher or
    // in an input that plays it itself.
    bool Scaling() const { return m_stretching || m_native; }

    SoundInput* m_input = nullptr;
    std::unique_ptr<Stretcher> m_stretcher;
    int m_key = 0;
    int m_tempo = 100;
    bool m_stretching = false;  // frames go through the stretcher
    bool m_native = false;      // the input plays key and tempo (never stretched)
    bool m_inputEnded = false;
    bool m_finalFed = false;
    int64_t m_songRead = 0;     // song frames taken from the input
    int64_t m_outputCount = 0;  // frames given out since Restart
    double m_songOut = 0;       // song frame at the end of what was given out
    std::deque<Mark> m_marks;
    std::vector<int16_t> m_buffer;
};

}  // namespace xaudio
