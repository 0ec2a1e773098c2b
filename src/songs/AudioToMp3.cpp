/*
 * Looks up the transcoding module once and hands probes and conversions to it with the path made
 * native. When the module cannot be loaded, both calls report kNoModule. When convert reports MPEG
 * audio, the file's own bytes replace its output.
 */
#include "songs/AudioToMp3.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/module.h"
#include "songs/transcode/transcode_module.h"

namespace songs {
namespace {

const char kNoModule[] = "the audio converter (libsobrel_transcode.so) cannot be loaded";

const TranscodeModule* Module() {
    static const TranscodeModule* module = [] {
        // The lambda runs on first use only; a failed lookup stays null, so later calls never
        // retry.
        auto entry = reinterpret_cast<SobrelTranscodeModuleFn>(platform::ModuleSymbol("transcode", "SobrelTranscodeModule"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

}  // namespace

AudioProbe ProbeAudio(const char* cp949Path) {
    const TranscodeModule* m = Module();
    if (!m) {
        AudioProbe probe;
        probe.error = kNoModule;
        return probe;
    }
    return m->probe(platform::NativePath(cp949Path).c_str());
}

bool AudioAsMp3(const char* cp949Path, std::string& mp3, std::string& error) {
    const TranscodeModule* m = Module();
    if (!m) {
        error = kNoModule;
        return false;
    }
    bool mpeg = false;
    if (!m->convert(platform::NativePath(cp949Path).c_str(), mp3, error, mpeg)) return false;
    if (!mpeg) return true;
    FILE* f = platform::OpenFile(cp949Path, "rb");
    if (!f) {
        error = "cannot open the audio file";
        return false;
    }
    // Anything convert wrote is dropped before the raw bytes go in.
    mp3.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) mp3.append(buf, n);
    // The error is checked after the loop, because fread returning 0 means either end of file or
    // failure.
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        error = "cannot read the audio file";
        return false;
    }
    return true;
}

}  // namespace songs
