// Standard MIDI files (.mid, .kar; also inside a RIFF RMID wrapper): every
// channel message, system exclusive message and text event, timed in
// microseconds through the tempo map.
//
// Read: formats 0 and 1 (format 2, independent sequences, is refused: no
// karaoke file uses it), metrical and SMPTE divisions (24, 25, 29.97 and 30
// frames per second), running status (kept across meta and system
// exclusive events, as lenient players do), tempo changes in any track (120
// beats per minute until the first), unknown chunks skipped.
// Damage: a file whose header is not a MIDI header, or that holds no track,
// is refused; a track that the file or its chunk cuts short, or that holds a
// byte no event can start with, is read up to that point and the song is
// kept with a warning. Nothing is ever read past the end of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinds {

// One channel message (note, controller, program, pressure, pitch bend).
struct MidiEvent {
    int64_t timeUs = 0;   // from the start of the song, at the file's own tempo
    uint64_t tick = 0;
    uint16_t track = 0;   // chunk order, from 0
    uint8_t status = 0;   // 0x80..0xEF: the message in the high four bits, the channel in the low four
    uint8_t data1 = 0;
    uint8_t data2 = 0;    // 0 for program change and channel pressure, which have one data byte

    int Channel() const { return status & 0x0F; }
    int Message() const { return status & 0xF0; }
    bool IsNoteOn() const { return Message() == 0x90 && data2 > 0; }
    bool IsNoteOff() const { return Message() == 0x80 || (Message() == 0x90 && data2 == 0); }
};

// A system exclusive message: bytes as the file holds them after the event's
// length (for an F0 event, the message without its F0, normally ending in
// F7); escape marks an F7 event, whose bytes go out as they are.
struct MidiSysex {
    int64_t timeUs = 0;
    uint64_t tick = 0;
    uint16_t track = 0;
    bool escape = false;
    std::string bytes;
};

// A text meta event (types 0x01 to 0x0F: 0x01 text, 0x02 copyright, 0x03
// track name, 0x05 lyric, 0x06 marker, ...), bytes in the file's encoding.
struct MidiText {
    int64_t timeUs = 0;
    uint64_t tick = 0;
    uint16_t track = 0;
    uint8_t type = 0;
    std::string bytes;
};

// One stretch of the tempo map: from tick on, usPerQuarter.
struct MidiTempo {
    uint64_t tick = 0;
    int64_t timeUs = 0;
    uint32_t usPerQuarter = 500000;
};

struct MidiSong {
    int format = 0;
    int tracks = 0;               // track chunks read
    int ticksPerQuarter = 0;      // metrical division; 0 with an SMPTE one
    int framesPerSecond = 0;      // SMPTE division: 24, 25, 29 (29.97) or 30; 0 otherwise
    int ticksPerFrame = 0;
    // Each list is in time order; events of one tick keep the order of
    // their tracks, and within a track the order of the file.
    std::vector<MidiEvent> events;
    std::vector<MidiSysex> sysex;
    std::vector<MidiText> texts;
    std::vector<MidiTempo> tempoMap;      // starts at tick 0; one entry per change of tempo
    int tempoEvents = 0;                  // tempo events in the file
    std::vector<std::string> trackNames;  // per track, its first name event ("" without one)
    int64_t lengthUs = 0;                 // how long the song plays: to the last end-of-track event
    int64_t lastEventUs = 0;              // the last event that is not an end of track
    std::vector<std::string> warnings;    // ASCII: what was damaged and left out

    // The time of a tick through the tempo map (or the SMPTE division).
    int64_t TickToUs(uint64_t tick) const;
};

// False with a reason (ASCII) for input that is not a MIDI file of a kind
// read here.
bool ReadMidi(const uint8_t* data, size_t size, MidiSong& song, std::string& error);
bool ReadMidiFile(const char* cp949Path, MidiSong& song, std::string& error);

}  // namespace kinds
