// The engine's MIDI input: a song given as channel events with their times
// is sequenced into a synthesiser (FluidSynth with a General MIDI
// soundfont), each event on its own sample frame.
//
// Key and tempo are played here, exactly: notes move by the key (never on
// channel 10, the drums; a note that would leave 0..127 moves by an octave
// the other way), and the events' times are scaled by the tempo. Song time,
// Seek and Length stay in the song's own time at its normal tempo, as the
// engine counts it for every input (SoundInput.h).
//
// Seek silences every voice, sets the channels back to their start and
// replays the program changes, controllers, pressures and pitch bends
// before the new place, so the song goes on from there as it would have
// sounded; notes struck before it are not struck again.
//
// Used only on the engine player's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundInput.h"

namespace xaudio {

// One channel event of a song. Readers of MIDI files give these.
struct MidiEvent {
    int64_t timeUs;  // from the song's start at its normal tempo (the file's tempo map applied)
    uint8_t status;  // 0x80..0xEF: the message's kind and channel (low nibble, 0..15; 9 is the drums)
    uint8_t data1;   // key, controller or program
    uint8_t data2;   // velocity or value; 0 where the message has one data byte
};

struct MidiSong {
    // By time; events of one time in the order the file gives them. Other
    // statuses (system messages, meta events) are passed over.
    std::vector<MidiEvent> events;
    // Where the song ends (the end of its longest track), in the same time;
    // 0: at its last event. The sound always rings on a moment after the
    // last event, so that the last notes fade as the soundfont lets them.
    int64_t endUs = 0;
};

// The synthesiser behind the sequencer: the seam where tests record what
// is played. Frames are interleaved stereo signed 16-bit at the rate it was
// made for.
class Synth {
public:
    virtual ~Synth() = default;
    // One channel message; it takes effect at the next frame rendered.
    virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // Every voice stops at once and every channel is as at power-on
    // (program 0, controllers reset, pitch bend centred).
    virtual void Reset() = 0;
    virtual void Render(int16_t* out, long frames) = 0;
};

// Makes a synthesiser for a soundfont (native path) at rate: 0 or an
// xaudio::Error, with reason set on failure.
using SynthMaker = int (*)(const std::string& soundfont, long rate, std::unique_ptr<Synth>& synth, std::string& reason);
// The maker of the MIDI inputs opened from now on; null: FluidSynth. Any
// thread (tests and the benchmarks).
void SetSynthMaker(SynthMaker maker);
// FluidSynth's maker (loads its module at the first call).
int MakeFluidSynth(const std::string& soundfont, long rate, std::unique_ptr<Synth>& synth, std::string& reason);

// Where Debian installs soundfonts.
std::vector<std::string> SoundfontDirs();
// The soundfont to play with (native path): `setting` (CP949, the
// `soundfont` setting) when given, else the system's General MIDI one
// (default-GM.sf2, the choice among the installed ones), else
// FluidR3_GM.sf2, else any other soundfont in dirs. Empty, with reason
// set, when there is none.
std::string FindSoundfont(const std::string& setting, std::string& reason,
                          const std::vector<std::string>& dirs = SoundfontDirs());

class MidiInput : public SoundInput {
public:
    static constexpr long kRate = 44100;
    // How long the sound rings on after the last event.
    static constexpr int64_t kRingOnUs = 1000000;

    ~MidiInput() override;
    const char* Name() const override { return "midi"; }
    // source.midi with source.soundfont. kErrorNoSoundfont (Reason says
    // where it was looked for and which package has one), kErrorModuleMissing,
    // kErrorInvalidArgument without events to play.
    int Open(const SoundSource& source) override;
    void Close() override;
    long Rate() const override { return m_song ? kRate : 0; }
    int Channels() const override { return m_song ? 2 : 0; }
    long Read(int16_t* out, long maxFrames) override;
    int Rewind() override;
    int64_t Seek(int64_t frame) override;
    int64_t Length() override;
    bool PlaysKeyTempo() const override { return true; }
    bool SetKeyTempo(int semitones, int tempoPercent) override;

private:
    // Times are counted in ticks of 1 / (kRate x 100) microseconds, in
    // which both an event's time and a frame at any whole tempo percent
    // are whole numbers: a song frame is 10^8 ticks, and an output frame
    // at tempo p covers 10^6 x p ticks of the song.
    static constexpr int64_t kTicksPerSongFrame = 100000000;
    // Times past a day are taken as a day: a damaged file cannot overflow.
    static int64_t EventTicks(int64_t timeUs) { return std::clamp<int64_t>(timeUs, 0, kLongestUs) * kRate * 100; }
    static constexpr int64_t kLongestUs = int64_t(86400) * 1000000;
    int64_t TicksAt(int64_t frame) const { return m_baseTicks + (frame - m_baseFrame) * 1000000 * m_tempo; }
    // The output frame on which something at `ticks` sounds.
    int64_t FrameOf(int64_t ticks) const;
    void Dispatch(const MidiEvent& e);
    uint8_t Transposed(uint8_t key) const;

    std::shared_ptr<const MidiSong> m_song;
    std::vector<MidiEvent> m_sorted;       // the song's events when they came out of order
    const std::vector<MidiEvent>* m_events = nullptr;
    std::unique_ptr<Synth> m_synth;
    std::string m_synthFont;               // the soundfont m_synth was made with
    SynthMaker m_synthMaker = nullptr;     // and its maker
    int64_t m_endTicks = 0;
    size_t m_next = 0;        // the next event to play
    int64_t m_frame = 0;      // output frames since the open or the last seek
    int64_t m_baseFrame = 0;  // where the tempo in force began
    int64_t m_baseTicks = 0;  // the song's ticks there
    int m_tempo = 100;
    int m_key = 0;
    int16_t m_held[16][128] = {};  // key sent for each held note, -1 when not held
};

}  // namespace xaudio
