// The score as the console keeps it for one song after another: listens to
// the microphone, learns what the song plays while it plays, and gives the
// result when the song ends.
//
//   at start-up         SingingScore score(microphone);
//   a song starts       score.BeginSong(mp3Path);
//   a position report   score.Position(ms);
//   the song ends       ScoreResult r = score.EndSong(lyrics, notes);
//                       r.heard ? show r.score and ScoreComment(r.score) : nothing
//   or it is stopped    score.Cancel();
//
// Between songs (before the first, after EndSong or Cancel) the voice is
// not analysed.
//
// Threads: every method is for the console's thread. The voice is analysed
// on the microphone's capture thread as it comes; the song's levels are
// decoded on a thread of this object's own while the song plays, so that
// EndSong has only the scoring itself left to do (a few milliseconds).
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/Microphone.h"
#include "score/SongScore.h"
#include "score/VoiceRecorder.h"

namespace score {

class SingingScore {
public:
    // The microphone must outlive this object.
    explicit SingingScore(xaudio::Microphone& microphone);
    ~SingingScore();
    SingingScore(const SingingScore&) = delete;
    SingingScore& operator=(const SingingScore&) = delete;

    // A song starts: its MP3 (CP949 path) is what the speakers play.
    void BeginSong(const std::string& cp949Mp3);
    // The player's position report: the song heard now, or at `at`.
    void Position(int songMs);
    void Position(int songMs, VoiceRecorder::Clock::time_point at);
    // The song ended (or was stopped): its score against the lyrics'
    // colouring intervals and the melody's notes (empty: rhythm only).
    ScoreResult EndSong(CGasLyrics& lyrics, const std::vector<Note>& notes);
    // The song was stopped, or is not to be scored: nothing more is heard
    // for it.
    void Cancel();

private:
    void JoinLevels();

    xaudio::Microphone& m_microphone;
    std::shared_ptr<VoiceRecorder> m_recorder;  // shared with the capture thread's sink
    std::thread m_levelsThread;
    std::vector<float> m_levels;  // written by m_levelsThread until joined
};

}  // namespace score
