/*
 * Sits between an input and the output, passing frames straight through or through a stretcher.
 * Each change of tempo is recorded as a Mark pairing an output frame count with the song frame it
 * sounds. Account advances the song position by each frame given out times the newest mark's
 * tempo. SongFrameAt finds the mark in force to turn frames heard back into song frames. Restart
 * must follow any seek of the input so that the counts start from the new song frame.
 */
#include "audio/KeyTempo.h"

#include <algorithm>
#include <cmath>

namespace xaudio {

namespace {
constexpr long kFeedFrames = 4096;
}

void KeyTempoStage::Attach(SoundInput* input) {
    m_input = input;
    // The stretcher is dropped because it was made for the old input's rate and channels; Set
    // makes a new one when one is needed.
    m_stretcher.reset();
    m_key = 0;
    m_tempo = 100;
    m_stretching = false;
    m_native = false;
    Restart(0);
}

bool KeyTempoStage::Set(int semitones, int tempoPercent) {
    if (semitones < kKeyMin || semitones > kKeyMax || tempoPercent < kTempoMin || tempoPercent > kTempoMax)
        return false;
    m_key = semitones;
    m_tempo = tempoPercent;
    // Nothing open (or an input that failed): kept until the next input,
    // which starts neutral all the same.
    if (!m_input || m_input->Rate() <= 0) return true;
    // An input that plays key and tempo itself bypasses the stretcher; m_native makes Account
    // scale song time by the tempo.
    if (m_input->PlaysKeyTempo()) {
        if (!m_input->SetKeyTempo(m_key, m_tempo)) return false;
        m_native = !IsNeutral(m_key, m_tempo);
        StartSegment();
        return true;
    }
    const bool stretch = !IsNeutral(m_key, m_tempo);
    if (stretch && !m_stretcher && m_input && m_input->Rate() > 0)
        m_stretcher = MakeStretcher(m_input->Rate(), m_input->Channels());
    if (stretch && !m_stretcher) return false;  // no driver: the song plays as it is
    if (stretch && !m_stretching) {
        m_stretcher->SetKeyTempo(m_key, m_tempo / 100.0);
        m_stretcher->Reset();
        m_stretching = true;
    } else if (stretch) {
        m_stretcher->SetKeyTempo(m_key, m_tempo / 100.0);
    } else if (m_stretching) {
        // The stretcher holds input it has not given out yet: the input goes
        // back to where the output stands, so that nothing is skipped.
        m_stretching = false;
        if (m_input && !m_finalFed) {
            // m_songOut, rounded to the nearest frame, is the song frame where the output now
            // stands; if the seek fails, the counts are left as they were.
            const int64_t at = m_input->Seek(int64_t(std::llround(m_songOut)));
            if (at >= 0) {
                m_songRead = at;
                m_songOut = double(at);
                m_inputEnded = false;
            }
        }
    }
    StartSegment();
    return true;
}

void KeyTempoStage::Restart(int64_t songFrame) {
    m_inputEnded = false;
    m_finalFed = false;
    m_songRead = songFrame;
    m_outputCount = 0;
    m_songOut = double(songFrame);
    m_marks.clear();
    if (m_stretching && m_stretcher) {
        m_stretcher->SetKeyTempo(m_key, m_tempo / 100.0);
        m_stretcher->Reset();
    }
    StartSegment();
}

void KeyTempoStage::StartSegment() {
    const double tempo = Scaling() ? m_tempo / 100.0 : 1.0;
    // Two changes with no output between them would leave an empty mark, so only the latest is
    // kept.
    if (!m_marks.empty() && m_marks.back().output == m_outputCount) m_marks.pop_back();
    m_marks.push_back({m_outputCount, m_songOut, tempo});
    // A song's worth of tempo changes is short; only a runaway keeps growing.
    while (m_marks.size() > 256) m_marks.pop_front();
}

void KeyTempoStage::Account(long frames) {
    m_outputCount += frames;
    // At tempo 125 %, 400 output frames move m_songOut by 500 song frames; without scaling the
    // factor is 1.
    m_songOut += frames * m_marks.back().tempo;
}

long KeyTempoStage::Read(int16_t* out, long maxFrames) {
    if (!m_input || maxFrames <= 0) return 0;
    if (m_stretching) return ReadStretched(out, maxFrames);
    if (m_inputEnded) return 0;
    const long got = m_input->Read(out, maxFrames);
    if (got <= 0) {
        m_inputEnded = true;
        return 0;
    }
    Account(got);
    // An input at a tempo gives song frames at that pace.
    m_songRead = m_native ? int64_t(std::ceil(m_songOut)) : m_songRead + got;
    return got;
}

long KeyTempoStage::ReadStretched(int16_t* out, long maxFrames) {
    const int channels = m_input->Channels();
    long done = 0;
    while (done < maxFrames) {
        // Output the stretcher already holds comes first; the input is read, or the final feed
        // sent, only when the stretcher is empty.
        if (m_stretcher->Available() > 0) {
            const long n = m_stretcher->Take(out + done * channels, maxFrames - done);
            if (n <= 0) break;
            Account(n);
            done += n;
            continue;
        }
        if (m_finalFed) break;
        if (m_inputEnded) {
            // The final feed is sent once, letting the stretcher give out what it held back; after
            // it, an empty stretcher ends the song.
            m_stretcher->Feed(nullptr, 0, true);
            m_finalFed = true;
            continue;
        }
        const long want = std::min(m_stretcher->Wanted(), kFeedFrames);
        if (m_buffer.size() < size_t(want * channels)) m_buffer.resize(size_t(kFeedFrames * channels));
        const long got = m_input->Read(m_buffer.data(), want);
        if (got <= 0) {
            m_inputEnded = true;
            continue;
        }
        m_songRead += got;
        m_stretcher->Feed(m_buffer.data(), got, false);
    }
    return done;
}

int64_t KeyTempoStage::SongFrameAt(int64_t outputFrames) const {
    const bool over = m_inputEnded && (!m_stretching || m_finalFed);
    // Once the song is over and every counted output frame has been heard, the answer is all song
    // frames read, its length.
    if (over && outputFrames >= m_outputCount) return m_songRead;
    const Mark* mark = &m_marks.front();
    // Marks are in rising output order, so the last one at or before outputFrames is in force:
    // marks {0, 0, 1.0} and {1000, 1000, 1.5} put output 1200 at song frame 1300.
    for (const Mark& m : m_marks)
        if (m.output <= outputFrames) mark = &m;
    const double song = mark->song + double(outputFrames - mark->output) * mark->tempo;
    // Clamped to 0 for counts before the oldest kept mark, and to m_songRead so that the position
    // never passes what was read.
    return std::clamp<int64_t>(int64_t(song), 0, m_songRead);
}

}  // namespace xaudio
