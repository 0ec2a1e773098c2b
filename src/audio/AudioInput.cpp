/*
 * Chooses the microphone input from a table of drivers, whose pulse row is present only when built
 * with SOBREL_HAVE_PULSE. OpenInput walks the table and returns the first driver whose Open gives
 * kInputOk, with any earlier failures dropped.
 */
#include "audio/AudioInput.h"

#include <cstdlib>
#include <cstring>

#include "audio/FileInput.h"

namespace xaudio {

#ifdef SOBREL_HAVE_PULSE
std::unique_ptr<AudioInput> CreatePulseInput();  // PulseInput.cpp
#endif
std::unique_ptr<AudioInput> CreateSdlInput();  // SdlInput.cpp

namespace {

std::unique_ptr<AudioInput> CreateFile() { return std::make_unique<FileInput>(); }

const InputDriver kDrivers[] = {
#ifdef SOBREL_HAVE_PULSE
    {"pulse", "PulseAudio or PipeWire through libpulse: a record stream of 5 ms fragments", CreatePulseInput, false},
#endif
    {"sdl", "SDL capture (ALSA and SDL's other drivers)", CreateSdlInput, false},
    {"file", "a WAV file (SOBREL_MIC_FILE) played as the microphone, for tests", CreateFile, true},
};

}  // namespace

const InputDriver* InputDrivers(size_t* count) {
    if (count) *count = std::size(kDrivers);
    return kDrivers;
}

std::unique_ptr<AudioInput> OpenInput(const std::string& device, long rate, AudioInput::Sink sink, std::string* error) {
    std::string forced;
    if (const char* file = std::getenv("SOBREL_MIC_FILE"); file && *file) forced = "file";
    else if (const char* name = std::getenv("SOBREL_MIC_INPUT")) forced = name;
    std::string reasons;
    for (const InputDriver& d : kDrivers) {
        // Without a forced name, demand-only rows are skipped; with one, every row but the named
        // one is, so SOBREL_MIC_INPUT=sdl tries SDL alone and never falls back.
        if (forced.empty() ? d.demandOnly : forced != d.name) continue;
        std::unique_ptr<AudioInput> in = d.create();
        if (in->Open(device, rate, sink) == kInputOk) {
            if (error) error->clear();
            return in;
        }
        // Each failure adds its name and reason, joined by "; ", so with two rows failing *error
        // reads "pulse: <reason>; sdl: <reason>".
        reasons += (reasons.empty() ? "" : "; ") + std::string(d.name) + ": " + in->LastError();
    }
    if (error) *error = reasons.empty() ? "no microphone driver named " + forced : reasons;
    return nullptr;
}

}  // namespace xaudio
