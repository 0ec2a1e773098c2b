/*
 * Connects the microphone to a VoiceRecorder and, for each song, decodes the song's levels on a
 * thread of its own while it plays, then joins that thread and scores the recorded voice against
 * the lyrics and notes. BeginSong clears the levels and restarts recording, and EndSong stops
 * recording before it takes the voice.
 */
#include "score/SingingScore.h"

namespace score {

SingingScore::SingingScore(xaudio::Microphone& microphone)
    : m_microphone(microphone), m_recorder(std::make_shared<VoiceRecorder>()) {
    m_recorder->End();  // until the first song
    // The sink gets its own copy of the shared pointer, so the recorder lives as long as the sink
    // holds it.
    std::shared_ptr<VoiceRecorder> recorder = m_recorder;
    m_microphone.SetVoiceSink([recorder](const int16_t* s, long n, xaudio::AudioCapture::Clock::time_point at) {
        recorder->Feed(s, n, xaudio::Microphone::kRate, at);
    });
}

SingingScore::~SingingScore() {
    // The sink is cleared first, so no more blocks reach the recorder. The levels thread writes
    // m_levels through this, so it must finish before the members go.
    m_microphone.SetVoiceSink(nullptr);
    JoinLevels();
}

void SingingScore::JoinLevels() {
    if (m_levelsThread.joinable()) m_levelsThread.join();
}

void SingingScore::BeginSong(const std::string& cp949Mp3) {
    // A previous song's decode may still be writing m_levels, so it is joined before the levels
    // are cleared.
    JoinLevels();
    m_levels.clear();
    m_recorder->Begin();
    // A song whose levels cannot be read is scored without them: nothing is
    // taken for bleed then.
    m_levelsThread = std::thread([this, path = cp949Mp3] {
        std::vector<float> levels;
        std::string error;
        if (SongLevels(path.c_str(), &levels, &error)) m_levels = std::move(levels);
    });
}

void SingingScore::Position(int songMs) { m_recorder->Position(songMs, VoiceRecorder::Clock::now()); }

void SingingScore::Position(int songMs, VoiceRecorder::Clock::time_point at) { m_recorder->Position(songMs, at); }

ScoreResult SingingScore::EndSong(CGasLyrics& lyrics, const std::vector<Note>& notes) {
    m_recorder->End();
    // The join makes m_levels complete, or leaves it empty when decoding failed, before scoring
    // reads it.
    JoinLevels();
    return ScoreSinging(lyrics.ColourIntervals(), m_recorder->Take(), m_levels, notes);
}

void SingingScore::Cancel() { m_recorder->End(); }

}  // namespace score
