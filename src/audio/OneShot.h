// A short sound played once, beside the song: the fanfare after the score.
// It goes to an output stream of its own on the song's choice of driver
// (OpenSideOutput), so it never touches the engine player, its position
// reports or the song's stream, and the next song's stream opens beside it.
//
// Threads: every method is for the owner's thread and returns at once
// (Stop once the sound's thread has closed its stream, which never waits on
// a sound server for long). The stream is opened, fed and closed on a
// thread of this object's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace xaudio {

class OneShot {
public:
    // What the stream is asked to hold ahead: a fanfare needs no haste.
    static constexpr long kLatencyUs = 100000;

    OneShot() = default;
    ~OneShot();
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    // Plays mono samples at rate frames a second and linear gain, cutting
    // a sound still playing. A sound no output takes is dropped quietly.
    void Play(std::vector<int16_t> samples, long rate, float gain);
    // Cuts the sound short; nothing more is written once it returns.
    void Stop();
    // True from Play until every frame was heard (or Stop).
    bool Playing() const { return m_playing; }

private:
    void Run(std::vector<int16_t> samples, long rate, float gain);

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;  // guarded by m_lock
    std::atomic<bool> m_playing{false};
};

}  // namespace xaudio
