// The FluidSynth synthesiser (libsobrel_synth.so): one fluid_synth with one
// soundfont, rendered on the engine player's thread only, without an audio
// driver or a thread of FluidSynth's own.
#include <fluidsynth.h>

#include <mutex>
#include <string>

#include "audio/fluidsynth/synth_module.h"
#include "audio/xaudio.h"

namespace {

using namespace xaudio;

// Louder than FluidSynth's 0.2, which leaves a General MIDI song well below
// an MP3 at the same volume; a full arrangement still stays clear of
// clipping.
constexpr double kGain = 0.5;

void QuietLibrary() {
    static std::once_flag once;
    // The engine reports through its notifications, not on the terminal.
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, nullptr, nullptr);
    });
}

class FluidSynth : public Synth {
public:
    FluidSynth(fluid_settings_t* settings, fluid_synth_t* synth) : m_settings(settings), m_synth(synth) {}
    ~FluidSynth() override {
        delete_fluid_synth(m_synth);
        delete_fluid_settings(m_settings);
    }

    void Send(uint8_t status, uint8_t data1, uint8_t data2) override {
        const int channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(m_synth, channel, data1); break;
        case 0x90: fluid_synth_noteon(m_synth, channel, data1, data2); break;
        case 0xA0: fluid_synth_key_pressure(m_synth, channel, data1, data2); break;
        case 0xB0: fluid_synth_cc(m_synth, channel, data1, data2); break;
        case 0xC0: fluid_synth_program_change(m_synth, channel, data1); break;
        case 0xD0: fluid_synth_channel_pressure(m_synth, channel, data1); break;
        case 0xE0: fluid_synth_pitch_bend(m_synth, channel, data1 | (data2 << 7)); break;
        default: break;
        }
    }

    void Reset() override { fluid_synth_system_reset(m_synth); }

    void Render(int16_t* out, long frames) override {
        // FluidSynth renders in blocks of its own; long requests are cut so
        // that its int count never overflows.
        while (frames > 0) {
            const int n = int(frames > 65536 ? 65536 : frames);
            fluid_synth_write_s16(m_synth, n, out, 0, 2, out, 1, 2);
            out += 2 * n;
            frames -= n;
        }
    }

private:
    fluid_settings_t* m_settings;
    fluid_synth_t* m_synth;
};

int Create(const char* soundfont, long rate, Synth** out, std::string* reason) {
    QuietLibrary();
    *out = nullptr;
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return kErrorOutOfMemory;
    fluid_settings_setnum(settings, "synth.sample-rate", double(rate));
    fluid_settings_setnum(settings, "synth.gain", kGain);
    // One thread renders and sends: FluidSynth's own lock is not needed.
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    // A General MIDI soundfont is large (FluidR3_GM: 140 MB) and a song
    // plays a dozen of its instruments: the samples of an instrument are
    // read when a channel selects it, which takes a song's start from
    // about 130 ms of loading down to 35 (and its memory with it).
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth) {
        delete_fluid_settings(settings);
        *reason = "FluidSynth cannot start";
        return kErrorOutOfMemory;
    }
    if (fluid_synth_sfload(synth, soundfont, 1) == FLUID_FAILED) {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        *reason = std::string("the soundfont ") + soundfont + " cannot be loaded: install the package fluid-soundfont-gm";
        return kErrorNoSoundfont;
    }
    *out = new FluidSynth(settings, synth);
    return kSuccess;
}

const SynthModule kModule{&Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) const xaudio::SynthModule* SobrelSynthModule() { return &kModule; }
