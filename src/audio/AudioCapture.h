// The microphone: one contract that every capture
// driver keeps, and the table the driver is chosen from. It is the output's
// counterpart (AudioOutput.h).
//
// Threads: Open and Close come from one thread, the owner's (the
// microphone's, Microphone.h). A driver delivers what it captures on a
// thread of its own (libpulse's loop, SDL's audio thread, the fake's
// pacing thread) by calling the sink given to Open; the sink may run until
// Close returns and never after. Lost and the names may be asked from any
// thread.
//
// Units: mono signed 16-bit samples at Rate() frames per second (the rate
// asked for, or the file's own for the fake). Every block carries the
// moment its first frame reached the microphone, on the steady clock: the
// time it was taken from the device minus what the device and the server
// still held.
//
// Errors: Open returns 0 or an CaptureError and leaves a reason in
// LastError(). A microphone that is missing, refused or lost is a state the
// owner shows as a note; nothing here ever stops the song.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>  // std::chrono clocks; <chrono> itself does not build with CP949 literals

namespace xaudio {

enum CaptureError : int {
    kCaptureOk = 0,
    kCaptureNoDevice = -1,  // no such device, no server, no microphone
    kCaptureFailed = -2,    // the device is there but would not start
};

class AudioCapture {
public:
    using Clock = std::chrono::steady_clock;
    // samples: frames mono samples; at: when the first of them was heard by
    // the microphone.
    using Sink = std::function<void(const int16_t* samples, long frames, Clock::time_point at)>;

    virtual ~AudioCapture() = default;
    // The driver's name in the table ("pulse", "sdl", "file").
    virtual const char* Name() const = 0;
    // Starts capturing from device (the driver's own name; empty for the
    // default source) at about rate frames per second into sink.
    virtual int Open(const std::string& device, long rate, Sink sink) = 0;
    // Stops capturing; the sink is not called any more once it returns.
    virtual void Close() = 0;
    // The rate the blocks come at, once open.
    virtual long Rate() const = 0;
    // The device for the user: driver and device ("pulse:alsa_input...").
    virtual std::string DeviceName() const { return std::string(Name()) + ":default"; }
    // True once the device went (unplugged, its server died) after Open
    // succeeded: nothing more will come until Close and Open.
    virtual bool Lost() const { return false; }
    // Why the last Open failed, for a log or a note.
    const std::string& LastError() const { return m_error; }

protected:
    int Failed(int error, std::string reason) {
        m_error = std::move(reason);
        return error;
    }
    std::string m_error;
};

// One row of the driver table. create returns a closed input. A driver on
// demand only (the test's file) is never taken in the table's own order.
struct CaptureDriver {
    const char* name;
    const char* description;
    std::unique_ptr<AudioCapture> (*create)();
    bool demandOnly;
};

// The table, in order of preference: PulseAudio (PipeWire answers it too),
// then SDL's capture; the file stand-in on demand.
const CaptureDriver* CaptureDrivers(size_t* count);

// Opens the microphone: SOBREL_MIC_FILE=voice.wav plays that file as the
// microphone (the "file" driver), SOBREL_MIC_INPUT names one driver of the
// table; otherwise the first driver of the table that opens. Null when none
// does, with the reasons in *error.
std::unique_ptr<AudioCapture> OpenCapture(const std::string& device, long rate, AudioCapture::Sink sink,
                                      std::string* error);

}  // namespace xaudio
