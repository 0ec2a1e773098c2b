// The engine's sound output: an SDL audio device fed from a ring of decoded
// samples, and the clock of what has been heard.
//
// Threads: the engine player's thread calls every method; SDL's audio thread
// runs the device callback. The two share the ring and the counters under
// m_lock, held only for copies.
//
// Position model: the callback hands one chunk (obtained.samples frames at
// most) to SDL per call and the device plays it out over the chunk's
// duration, after what the device still holds: the sound heard at time t is
// what had been handed at t minus the device's delay, where "handed" counts
// the frames before each chunk plus the part of it that its duration has
// covered since it was handed. SDL cannot tell the delay; it follows from
// how each of its drivers buffers (DeviceDelayFrames). Before the first
// callback nothing is heard.
#pragma once

#include <SDL.h>

#include "audio/AudioOutput.h"

#include <thread>  // std::chrono clocks; <chrono> itself does not build with CP949 literals
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace xaudio {

// Held around SDL's audio start-up, shut-down and device opening, which are
// not safe from several threads at once (the engine's, the microphone's).
std::mutex& SdlAudioLock();

class SdlOutput : public AudioOutput {
public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;
    ~SdlOutput() override { Close(); }
    const char* Name() const override { return "sdl"; }
    std::string DeviceName() const override;

    // Opens (or keeps, when it already matches) a device for rate and
    // channels of 16-bit samples, paused and empty. device is an SDL device
    // name, empty for the default one. Falls back to the default device,
    // then to SDL's dummy driver; returns 0 or kErrorNoOutput.
    int Open(const std::string& device, long rate, int channels) override;
    void Close() override;

    void SetPaused(bool paused) override;

    // The ring, in frames.
    long FreeFrames() override;
    void Write(const int16_t* samples, long frames) override;
    // Drops everything queued and restarts the counters at 0.
    void Flush() override;

    // Frames heard since the last Flush (see the position model).
    int64_t HeardFrames() override;
    // True when every frame written has been heard.
    bool Drained() override;

    // Linear gain for the samples. While sound is coming out a change glides
    // over one chunk so that it does not click; immediate sets it at once,
    // for a device that has not started.
    void SetGain(float gain, bool immediate = false) override;

    // A device SDL disconnected (unplugged, its sound server gone) stays
    // dead even though SDL keeps its callback coming: a new Open must look
    // for a device afresh.
    bool Lost() override { return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED; }

    // The driver tried when neither the chosen nor the default device opens.
    static void SetFallbackDriver(const char* driver);

private:
    static void Callback(void* self, Uint8* stream, int len);
    void Fill(int16_t* out, long frames);
    int TryOpen(const char* device, long rate, int channels);
    int64_t HeardLocked(std::chrono::steady_clock::time_point now) const;

public:
    // The frames a device of SDL's driver `driver` holds ahead of a chunk
    // the callback hands it, for chunks of `samples` frames.
    static long DeviceDelayFrames(const char* driver, long samples);

private:
    // One callback: the frames handed before it and the chunk's real frames.
    struct Handed {
        std::chrono::steady_clock::time_point at{};
        int64_t before = 0;
        long frames = 0;
    };
    static constexpr int kHistory = 8;  // callbacks remembered, more than any delay spans

    SDL_AudioDeviceID m_device = 0;
    bool m_ownsSubsystem = false;  // a reference on SDL's audio subsystem
    bool m_ownsFallback = false;   // the fallback driver was started by us
    std::string m_deviceName;
    long m_rate = 0;
    int m_channels = 0;

    std::mutex m_lock;
    std::vector<int16_t> m_ring;  // capacity in samples (frames * channels)
    size_t m_head = 0;            // next sample to hand, index into m_ring
    size_t m_count = 0;           // samples queued
    int64_t m_written = 0;        // frames written since Flush
    int64_t m_handed = 0;         // frames handed to SDL since Flush
    Handed m_history[kHistory];   // the latest callbacks, newest at m_latest
    int m_latest = -1;            // -1: no callback since Flush
    long m_delayFrames = 0;       // the device's delay
    float m_gain = 1.0f;          // applied at the end of the latest chunk
    float m_targetGain = 1.0f;
};

}  // namespace xaudio
