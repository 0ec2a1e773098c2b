/*
 * Turns a song's timed channel events into synthesiser sound, one event per output frame. Open
 * finds a soundfont, then reuses or builds the synthesiser through the maker set by SetSynthMaker
 * (FluidSynth when none). It also orders the events and works out where the song ends in ticks.
 * Read sends each event that is due, then renders up to the next one. Seek and SetKeyTempo both
 * move the base point (m_baseFrame, m_baseTicks) that FrameOf measures from, and m_held records
 * which key each held note was sent as, so its release goes to that same key.
 */
#include "audio/MidiInput.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "audio/fluidsynth/synth_module.h"
#include "audio/xaudio.h"
#include "platform/codepage.h"
#include "platform/module.h"

namespace xaudio {
namespace {

// Read at each Open, so a maker set with SetSynthMaker applies only to inputs opened after it.
std::atomic<SynthMaker> g_maker{nullptr};

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSoundfontName(const std::string& name) {
    const std::string ext = PathExtension(name);
    return ext == "sf2" || ext == "sf3";
}

// The module is looked up once, on the first call; if the symbol is missing, the result stays null
// for the rest of the process.
const SynthModule* Module() {
    static const SynthModule* module = [] {
        auto entry = reinterpret_cast<SobrelSynthModuleFn>(platform::ModuleSymbol("synth", "SobrelSynthModule"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

}  // namespace

void SetSynthMaker(SynthMaker maker) { g_maker = maker; }

int MakeFluidSynth(const std::string& soundfont, long rate, std::unique_ptr<Synth>& synth, std::string& reason) {
    const SynthModule* module = Module();
    if (!module) {
        reason = "the MIDI synthesiser (libsobrel_synth.so) cannot be loaded";
        return kErrorModuleMissing;
    }
    Synth* made = nullptr;
    const int err = module->create(soundfont.c_str(), rate, &made, &reason);
    // The pointer is owned here even when create fails; Open then drops it on a non-zero result.
    synth.reset(made);
    return err;
}

std::vector<std::string> SoundfontDirs() { return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"}; }

std::string FindSoundfont(const std::string& setting, std::string& reason, const std::vector<std::string>& dirs) {
    if (!setting.empty()) {
        const std::string native = platform::NativePath(setting.c_str());
        if (IsFile(native)) return native;
        reason = "the soundfont " + setting + " of the settings is not there";
        return {};
    }
    // Each preferred name is tried in every directory before any directory is listed, so the order
    // of names comes before the order of directories.
    for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2"})
        for (const std::string& dir : dirs)
            if (IsFile(dir + "/" + name)) return dir + "/" + name;
    for (const std::string& dir : dirs) {
        std::error_code ec;
        std::vector<std::string> found;
        // The error_code form turns a missing directory into an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string path = entry.path().string();
            if (IsSoundfontName(path) && IsFile(path)) found.push_back(path);
        }
        // The alphabetically first soundfont is taken, so the same files always give the same
        // pick.
        std::sort(found.begin(), found.end());
        if (!found.empty()) return found.front();
    }
    reason = "no soundfont in";
    for (const std::string& dir : dirs) reason += " " + dir;
    reason += ": install the package fluid-soundfont-gm";
    return {};
}

MidiInput::~MidiInput() = default;

int MidiInput::Open(const SoundSource& source) {
    Close();
    m_reason.clear();
    if (!source.midi) return kErrorInvalidArgument;
    const std::string font = FindSoundfont(source.soundfont, m_reason);
    if (font.empty()) return kErrorNoSoundfont;
    // The synthesiser and its soundfont (loading one takes a while) serve
    // the next song too when it plays with the same.
    SynthMaker maker = g_maker.load();
    if (!maker) maker = &MakeFluidSynth;
    // A new synthesiser is made only when the soundfont or the maker differs, since loading a
    // soundfont is slow.
    if (!m_synth || m_synthFont != font || m_synthMaker != maker) {
        m_synth.reset();
        m_synthFont.clear();
        if (const int err = maker(font, kRate, m_synth, m_reason)) {
            m_synth.reset();
            return err;
        }
        m_synthFont = font;
        m_synthMaker = maker;
    }
    m_song = source.midi;
    const std::vector<MidiEvent>& events = m_song->events;
    auto earlier = [](const MidiEvent& a, const MidiEvent& b) { return a.timeUs < b.timeUs; };
    // A sorted song is used in place without a copy; stable_sort keeps events of the same time in
    // the file's order.
    if (std::is_sorted(events.begin(), events.end(), earlier)) {
        m_events = &events;
    } else {
        m_sorted = events;
        std::stable_sort(m_sorted.begin(), m_sorted.end(), earlier);
        m_events = &m_sorted;
    }
    int64_t endUs = std::max<int64_t>(m_song->endUs, 0);
    // Example: last event at 2 s and endUs 0 give 3,000,000 us, which is 1.323e13 ticks, so Length
    // is 132300 frames.
    if (!m_events->empty()) endUs = std::max(endUs, std::max<int64_t>(m_events->back().timeUs, 0) + kRingOnUs);
    m_endTicks = EventTicks(endUs);
    m_key = 0;
    m_tempo = 100;
    Seek(0);
    return kSuccess;
}

void MidiInput::Close() {
    // The synthesiser stays for the next song; its voices stop now.
    if (m_synth && m_song) m_synth->Reset();
    m_song.reset();
    m_sorted.clear();
    m_events = nullptr;
}

int64_t MidiInput::Length() {
    if (!m_song) return 0;
    // Rounded up, so the ring-on is never cut off inside a partial frame.
    return (m_endTicks + kTicksPerSongFrame - 1) / kTicksPerSongFrame;
}

int64_t MidiInput::FrameOf(int64_t ticks) const {
    if (ticks <= m_baseTicks) return m_baseFrame;
    const int64_t perFrame = int64_t(1000000) * m_tempo;
    // Rounded up. Example at tempo 200: perFrame is 2e8, so an event 3e8 ticks past the base
    // sounds on frame base + 2.
    return m_baseFrame + (ticks - m_baseTicks + perFrame - 1) / perFrame;
}

uint8_t MidiInput::Transposed(uint8_t key) const {
    // Example: key 125 moved up by 5 gives 130, which becomes 118, an octave lower.
    int k = int(key) + m_key;
    while (k > 127) k -= 12;
    while (k < 0) k += 12;
    return uint8_t(k);
}

void MidiInput::Dispatch(const MidiEvent& e) {
    const uint8_t kind = e.status & 0xF0, channel = e.status & 0x0F;
    if (e.status < 0x80 || e.status >= 0xF0) return;
    const uint8_t d1 = e.data1 & 0x7F, d2 = e.data2 & 0x7F;
    const bool drums = channel == 9;
    // Indexed by the key as written in the file; it holds the key actually sent to the
    // synthesiser.
    int16_t& held = m_held[channel][d1];
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    if (kind == 0x90 && d2 > 0) {
        const uint8_t key = drums ? d1 : Transposed(d1);
        // The same key struck again while it still sounds under another
        // key: that one ends first, or it would never be released.
        if (held >= 0 && held != key) m_synth->Send(0x80 | channel, uint8_t(held), 0);
        held = key;
        m_synth->Send(e.status, key, d2);
    } else if (kind == 0x80 || kind == 0x90) {
        // Released under the key it was struck in, whatever the key is now.
        const uint8_t key = held >= 0 ? uint8_t(held) : drums ? d1 : Transposed(d1);
        held = -1;
        m_synth->Send(uint8_t(0x80 | channel), key, d2);
    } else if (kind == 0xA0) {
        // Key pressure goes to the key that is sounding, not to the key as transposed now.
        m_synth->Send(e.status, held >= 0 ? uint8_t(held) : drums ? d1 : Transposed(d1), d2);
    } else {
        m_synth->Send(e.status, d1, d2);
        // All sound off, all notes off: nothing of the channel is held now.
        if (kind == 0xB0 && (d1 == 120 || d1 == 123))
            std::fill(std::begin(m_held[channel]), std::end(m_held[channel]), int16_t(-1));
    }
}

long MidiInput::Read(int16_t* out, long maxFrames) {
    if (!m_song) return 0;
    const std::vector<MidiEvent>& events = *m_events;
    long done = 0;
    while (done < maxFrames) {
        const int64_t end = FrameOf(m_endTicks);
        if (m_frame >= end) break;
        // Events due on or before this frame are sent before it is rendered.
        while (m_next < events.size() && FrameOf(EventTicks(events[m_next].timeUs)) <= m_frame)
            Dispatch(events[m_next++]);
        int64_t n = std::min<int64_t>(maxFrames - done, end - m_frame);
        // Rendering stops at the next event's frame, so that event starts exactly there.
        if (m_next < events.size()) n = std::min(n, FrameOf(EventTicks(events[m_next].timeUs)) - m_frame);
        m_synth->Render(out + done * 2, long(n));
        m_frame += n;
        done += long(n);
    }
    return done;
}

// On success Seek returns frame 0; any negative result is an error.
int MidiInput::Rewind() { return Seek(0) == 0 ? kSuccess : kErrorNoInput; }

int64_t MidiInput::Seek(int64_t frame) {
    if (!m_song) return kErrorNoInput;
    frame = std::clamp<int64_t>(frame, 0, Length());
    const int64_t target = frame * kTicksPerSongFrame;
    m_synth->Reset();
    // Every byte set to 0xFF makes each int16_t -1.
    std::memset(m_held, 0xFF, sizeof m_held);  // -1: nothing held
    const std::vector<MidiEvent>& events = *m_events;
    m_next = 0;
    // Only events strictly before the target are replayed here; those at the target are left for
    // Read.
    for (; m_next < events.size() && EventTicks(events[m_next].timeUs) < target; ++m_next) {
        const MidiEvent& e = events[m_next];
        const uint8_t kind = e.status & 0xF0;
        // The channel's state up to here; its notes are over or cut.
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xD0 || kind == 0xE0) Dispatch(e);
    }
    // After a seek, frame 0 stands at the target's ticks under the current tempo.
    m_frame = 0;
    m_baseFrame = 0;
    m_baseTicks = target;
    return frame;
}

bool MidiInput::SetKeyTempo(int semitones, int tempoPercent) {
    // Out-of-range values change nothing. A new key applies to notes struck from now on only,
    // since held notes end under the key they were stored with.
    if (semitones < -12 || semitones > 12 || tempoPercent < 25 || tempoPercent > 400) return false;
    m_key = semitones;
    if (tempoPercent != m_tempo) {
        // From the frame to be read next, the song runs at the new pace.
        m_baseTicks = TicksAt(m_frame);
        m_baseFrame = m_frame;
        m_tempo = tempoPercent;
    }
    return true;
}

}  // namespace xaudio
