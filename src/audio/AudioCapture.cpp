/*
 * Picks and opens a microphone driver from a fixed table; the pulse row exists only when built
 * with SOBREL_HAVE_PULSE. Environment variables can force one row. OpenCapture tries the allowed
 * rows in order and returns the first that opens, or else gathers each driver's reason.
 */
#include "audio/AudioCapture.h"

#include <cstdlib>
#include <cstring>

#include "audio/FileCapture.h"

namespace xaudio {

#ifdef SOBREL_HAVE_PULSE
std::unique_ptr<AudioCapture> CreatePulseCapture();  // PulseCapture.cpp
#endif
std::unique_ptr<AudioCapture> CreateSdlCapture();  // SdlCapture.cpp

namespace {

std::unique_ptr<AudioCapture> CreateFile() { return std::make_unique<FileCapture>(); }

// The order is the order of preference, and the file row is skipped unless it is asked for by
// name.
const CaptureDriver kDrivers[] = {
#ifdef SOBREL_HAVE_PULSE
    {"pulse", "PulseAudio or PipeWire through libpulse: a record stream of 5 ms fragments", CreatePulseCapture, false},
#endif
    {"sdl", "SDL capture (ALSA and SDL's other drivers)", CreateSdlCapture, false},
    {"file", "a WAV file (SOBREL_MIC_FILE) played as the microphone, for tests", CreateFile, true},
};

}  // namespace

const CaptureDriver* CaptureDrivers(size_t* count) {
    if (count) *count = std::size(kDrivers);
    return kDrivers;
}

std::unique_ptr<AudioCapture> OpenCapture(const std::string& device, long rate, AudioCapture::Sink sink, std::string* error) {
    std::string forced;
    // A non-empty SOBREL_MIC_FILE wins over SOBREL_MIC_INPUT, while an empty SOBREL_MIC_INPUT
    // leaves forced empty, so the table's own order applies.
    if (const char* file = std::getenv("SOBREL_MIC_FILE"); file && *file) forced = "file";
    else if (const char* name = std::getenv("SOBREL_MIC_INPUT")) forced = name;
    std::string reasons;
    for (const CaptureDriver& d : kDrivers) {
        if (forced.empty() ? d.demandOnly : forced != d.name) continue;
        std::unique_ptr<AudioCapture> in = d.create();
        if (in->Open(device, rate, sink) == kCaptureOk) {
            if (error) error->clear();
            return in;
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(d.name) + ": " + in->LastError();
    }
    // Reasons stay empty only when no row was tried, which happens only for a forced name that is
    // not in the table, such as "bogus".
    if (error) *error = reasons.empty() ? "no microphone driver named " + forced : reasons;
    return nullptr;
}

}  // namespace xaudio
