// The tool's own small reader of Standard MIDI Files (.mid, .kar): the
// channel events with their times through the file's tempo map, enough for
// `mpktool play` to sound a MIDI song through the engine until the song
// kinds' reader (lyrics, encodings) takes its place.
#pragma once

#include <string>

#include "audio/MidiInput.h"

namespace mpktool {

// False with error set when bytes are not a MIDI file it can read.
bool ReadMidiFile(const std::string& bytes, xaudio::MidiSong& song, std::string& error);

}  // namespace mpktool
