// The engine's sound input: the contract every input driver keeps, what an
// input is opened from, and the table the driver is chosen from.
//
// Threads: an input is made, opened, read, moved and closed on the engine
// player's thread only. A driver may load a module of its own at its first
// open (FFmpeg, FluidSynth), which is why that open may take longer.
//
// Units: samples are interleaved signed 16-bit, at Rate() frames per second
// and Channels() (1 or 2) samples per frame, both fixed from Open to Close.
// Song frames are frames of the song's own time at Rate(): Seek and Length
// count in them, and so does every position the engine reports.
//
// Key and tempo: an input either gives the song as it is and leaves key and
// tempo to the engine's stretcher (KeyTempoStage), or plays them itself
// (PlaysKeyTempo: a synthesiser transposes its notes and scales its clock,
// which is exact). Such an input gives Read frames at the tempo it was set
// to: n frames read then cover n x tempo song frames, and the stage counts
// song time that way without stretching anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xaudio {

struct MidiSong;

// A caller's reader of a song's bytes: a member of a zip read in place, a
// buffer in memory. Used only on the engine player's thread, from the open
// of the input that holds it to its close; the input keeps it alive.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to size bytes from the current place and moves past them:
    // the count, 0 at the end, negative when the bytes cannot be read.
    virtual long Read(uint8_t* buffer, long size) = 0;
    // To `offset` bytes from the start; false when the source cannot go
    // there. Going back to 0 must always work (an input opens and rewinds
    // that way); a source that otherwise only reads forward (a member of a
    // zip being inflated) plays, but a seek in the song then starts it over.
    virtual bool Seek(int64_t offset) = 0;
    // All the bytes there are; negative when not known.
    virtual int64_t Size() const = 0;
};

// The bytes of a buffer (shared, never copied).
std::shared_ptr<ByteSource> MemoryByteSource(std::shared_ptr<const std::string> bytes);

// What an input is opened from: a file, a reader's bytes, or a MIDI song's
// events. Copied whole into a command; the shared parts are not copied.
struct SoundSource {
    // CP949 path of the file; with a reader only its extension is used, as
    // a hint of the kind of the bytes ("song.ogg" of a zip).
    std::string path;
    std::shared_ptr<ByteSource> reader;     // null: the file at path
    // Events to synthesise; shared with the engine, so never changed once
    // sent.
    std::shared_ptr<const MidiSong> midi;
    // The soundfont of a MIDI song: a CP949 path (the `soundfont` setting);
    // empty: the first General MIDI soundfont where Debian installs them.
    std::string soundfont;
    // The table row to use ("ffmpeg" to decode MP3 with FFmpeg); empty:
    // chosen by the bytes and the extension.
    std::string driver;
};

class SoundInput {
public:
    virtual ~SoundInput() = default;
    // The driver's name in the table.
    virtual const char* Name() const = 0;

    // 0 or an xaudio::Error; on failure Reason() may add what the code alone
    // does not say (the codec's name, the soundfont looked for). A failed
    // Open leaves the input closed.
    virtual int Open(const SoundSource& source) = 0;
    virtual void Close() = 0;
    // The last failure's details in plain words (CP949); empty when the
    // error code says it all.
    const std::string& Reason() const { return m_reason; }

    virtual long Rate() const = 0;     // frames per second; 0 while closed
    virtual int Channels() const = 0;  // 1 or 2; 0 while closed

    // Up to maxFrames frames into out; the frames written, 0 at the end of
    // the song (a decoding failure midway ends it too).
    virtual long Read(int16_t* out, long maxFrames) = 0;
    // Back to the first frame; 0 or an xaudio::Error.
    virtual int Rewind() = 0;
    // To song frame `frame` (clamped to the song); the song frame the next
    // Read starts at, or a negative xaudio::Error (the input is then at an
    // unknown place: Rewind it).
    virtual int64_t Seek(int64_t frame) = 0;
    // Song frames of the whole song as far as it is known; 0 when unknown.
    virtual int64_t Length() = 0;

    // The title and artist the song's own tags give (ID3, Vorbis comments,
    // a container's metadata), once open: UTF-8 as the file holds them,
    // empty when it has none. Legacy tags in other code pages arrive as
    // the container read them (see kinds::TitleFromTags).
    struct Tags {
        std::string title;
        std::string artist;
    };
    virtual Tags SongTags() const { return {}; }

    // True when the input plays key and tempo itself (see above).
    virtual bool PlaysKeyTempo() const { return false; }
    // Semitones and tempo percent for the frames read from now on, only
    // for an input that PlaysKeyTempo; false when it cannot.
    virtual bool SetKeyTempo(int /*semitones*/, int /*tempoPercent*/) { return false; }

protected:
    std::string m_reason;
};

// One row of the input table.
struct InputDriver {
    const char* name;
    const char* description;
    // How the driver takes a source: 0 not at all; a higher value beats a
    // lower one. head holds the first bytes of the file or reader (fewer
    // when it is shorter, none when it cannot be read).
    int (*takes)(const SoundSource& source, const uint8_t* head, size_t headSize);
    std::unique_ptr<SoundInput> (*create)();
};

// The table, in order of preference among equal claims.
const InputDriver* InputDrivers(size_t* count);
// The row for a source: the one it names, else the one that takes it best.
// Null when it names an unknown row.
const InputDriver* ChooseInputDriver(const SoundSource& source);

// How sure a driver is.
constexpr int kTakesFallback = 1;    // anything no one else claims
constexpr int kTakesExtension = 2;   // its extension is one of the driver's
constexpr int kTakesContent = 3;     // its bytes begin as the driver's kinds do
constexpr int kTakesOnly = 4;        // nothing else can (events to synthesise)

// Bytes looked at to choose.
constexpr size_t kHeadBytes = 64;

// The extension of a CP949 path, lower case, without the dot ("" when none).
std::string PathExtension(const std::string& path);

}  // namespace xaudio
