// The microphone as the console sees it: the voice captured, given back
// through the speakers when monitoring is on (with its volume and echo), and
// handed to whoever listens to it (the score).
//
// The voice plays on an output stream of its own, beside the song's, rather
// than mixed into the song's stream. The song's stream holds 100 ms ahead so
// that a busy moment of the engine's thread never starves it; a voice
// written into it would be heard those 100 ms late, and shrinking it while
// the microphone is on would put the song at risk of dropouts and move the
// position reports. The monitor's stream holds kMonitorLatencyUs and the
// sound server mixes the two in its sink, so the voice is mixed after key
// and tempo by construction and never shifted with them. The microphone and
// the speaker each keep time by a clock of their own; the voice is matched
// to the speaker's (ClockMatch.h).
//
// Threads: every method is for the owner's (the console's) thread and
// returns at once. Opening the microphone and the monitor stream, and
// opening a lost microphone again, happen on a thread of the microphone's
// own; the voice is processed on the capture driver's thread, which asks
// for real-time scheduling (ThreadPriority.h) the first time it comes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "audio/AudioOutput.h"
#include "audio/ClockMatch.h"
#include "audio/Echo.h"

namespace xaudio {

class Microphone {
public:
    static constexpr long kRate = 48000;
    // What the monitor's stream is asked to hold ahead of the speaker. The
    // server keeps part of it in its sink; on a null sink the voice left the
    // speaker's monitor 9 ms after the microphone's (bench/mic_latency.sh).
    // 10 ms halved that but ran dry ten times as often on a busy machine.
    static constexpr long kMonitorLatencyUs = 20000;
    // At most this much of the voice waits for the monitor's stream to take
    // it; older voice beyond it is left out (a stream that took nothing for
    // a while), so the voice never falls further behind. As
    // much as the stream holds: a sink may take its whole buffer at once,
    // and the voice waits while it asks for more.
    static constexpr long kMonitorBacklogUs = kMonitorLatencyUs;
    // A missing or lost microphone is looked for again this often.
    static constexpr int kRetryMs = 3000;
    static constexpr int kDefaultVolume = 8;
    static constexpr int kDefaultEcho = 3;

    enum class Status {
        off,        // not started
        opening,    // the first attempt is under way
        listening,  // capturing
        missing,    // no microphone could be opened (the note: mic not found)
        lost,       // it went while capturing (unplugged, server gone)
    };

    Microphone();
    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // Starts listening on device (the mic.device setting: the driver's
    // source name, empty for the server's default), or moves to it.
    void Start(const std::string& device);
    void Stop();

    // The voice in the speakers; off until turned on.
    void SetMonitoring(bool on);
    bool Monitoring() const { return m_monitoring; }
    // 0 to Echo::kMaxVolume and 0 to Echo::kMaxLevel, clamped.
    void SetVolume(int volume);
    int Volume() const { return m_volume; }
    void SetEcho(int level);
    int EchoLevel() const { return m_echo; }

    Status GetStatus() const { return m_status; }
    // Frames of the monitored voice left out since Start because the
    // monitor's stream fell too far behind the microphone (any thread).
    int64_t LeftOutFrames() const { return m_leftOut; }
    // Times the monitor's streams ran dry, where their driver is told (any
    // thread).
    int64_t MonitorUnderruns();
    // How much the monitored voice is stretched now to keep pace with the
    // speaker's clock, in parts per million (any thread).
    double MonitorDriftPpm() const { return m_driftPpm; }
    // "pulse:alsa_input.usb-...", empty while no microphone is open.
    std::string DeviceName() const;
    // Why the microphone is missing, for a log.
    std::string LastError() const;

    // Every block captured, on the capture thread, whether or not it is
    // monitored (null: nobody). The sink must not block.
    void SetVoiceSink(AudioCapture::Sink sink);

    // For tests and benchmarks: processes one block as the capture thread
    // does.
    void ProcessBlock(const int16_t* samples, long frames, AudioCapture::Clock::time_point at);

private:
    void Run();
    void Keep();
    void OnCapture(const int16_t* samples, long frames, AudioCapture::Clock::time_point at);

    // Owner's requests, guarded by m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_device;
    bool m_wanted = false;
    bool m_changed = false;  // the device changed: open it anew
    bool m_quit = false;
    std::string m_deviceName, m_error;
    std::thread m_thread;

    std::atomic<bool> m_monitoring{false};
    std::atomic<int> m_volume{kDefaultVolume};
    std::atomic<int> m_echo{kDefaultEcho};
    std::atomic<Status> m_status{Status::off};
    std::atomic<int64_t> m_leftOut{0};

    // The keeper thread's.
    std::unique_ptr<AudioCapture> m_input;
    AudioCapture::Clock::time_point m_nextTry{};

    // Shared by the keeper and the capture thread, guarded by m_processLock.
    std::mutex m_processLock;
    std::unique_ptr<AudioOutput> m_monitor;
    AudioCapture::Sink m_voiceSink;
    long m_rate = 0;
    Echo m_effect;
    float m_gain = 0.0f;  // applied at the end of the last block
    bool m_monitorStarted = false;
    int64_t m_underrunsBefore = 0;  // of the monitor's streams closed so far
    std::vector<float> m_float;
    ClockMatch m_match;
    std::vector<float> m_matched;
    std::atomic<double> m_driftPpm{0.0};
    // The monitored voice the stream has not taken yet, oldest first: a
    // stream takes in steps as its server asks, not a block at a time.
    std::vector<int16_t> m_out;
};

}  // namespace xaudio
