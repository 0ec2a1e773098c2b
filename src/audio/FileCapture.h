// The test microphone: a WAV file played as if it were sung into the
// microphone. SOBREL_MIC_FILE=voice.wav picks it for the player, which then
// hears the file in real time (and silence after its end, as a microphone
// nobody sings into). Tests set it to manual and hand the frames on
// themselves, as fast as they like, with Pump.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace xaudio {

// A PCM WAV file (8, 16, 24 or 32-bit integers or 32-bit floats, any rate,
// any channel count) mixed down to mono 16-bit. False with the reason in
// *error when the file is missing or not such a WAV file. path is the
// file system's own (UTF-8) name.
bool ReadWav(const std::string& path, std::vector<int16_t>* mono, long* rate, std::string* error);

class FileCapture : public AudioCapture {
public:
    // Block size of the real-time delivery: 5 ms, as a low-latency capture.
    static constexpr long kBlockDivisor = 200;

    ~FileCapture() override;
    const char* Name() const override { return "file"; }
    // device is ignored; the file is SOBREL_MIC_FILE. rate is ignored too:
    // the blocks come at the file's own.
    int Open(const std::string& device, long rate, Sink sink) override;
    void Close() override;
    long Rate() const override { return m_rate; }
    std::string DeviceName() const override { return "file:" + m_path; }

    // For tests, any thread: whether inputs opened from now on wait for
    // Pump instead of running in real time.
    static void SetManual(bool manual);
    // Hands the next frames of the open manual input to its sink on the
    // caller's thread, stamped as if the microphone had heard its first
    // frame at `start` and the rest at the file's rate since. Past the
    // file's end it hands silence. Returns the frames handed (0 when no
    // manual input is open).
    static long Pump(long frames);
    static void SetStart(Clock::time_point start);

private:
    void Deliver(long frames);
    void Run();

    std::string m_path;
    std::vector<int16_t> m_samples;
    long m_rate = 0;
    Sink m_sink;
    int64_t m_next = 0;  // the next frame to deliver, counted from Open
    Clock::time_point m_start{};
    bool m_manual = false;
    std::thread m_thread;
    std::mutex m_stopLock;
    std::atomic<bool> m_stop{false};
};

}  // namespace xaudio
