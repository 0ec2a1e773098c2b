// The MIDI reader on a file, then its karaoke lyrics (as a .mid and as a
// .kar) as the GAS builder would get them, and the melody's notes.
#include <vector>

#include "kinds/KarLyrics.h"
#include "kinds/MelodyChannel.h"
#include "kinds/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kinds::MidiSong song;
    std::string error;
    if (!kinds::ReadMidi(data, size, song, error)) return 0;
    for (bool kar : {false, true}) {
        const kinds::KarLyrics lyrics = kinds::ReadKarLyrics(song, kar);
        const songs::ImportedSong imported = kinds::KarToImportedSong(lyrics);
        int64_t last = -1;
        for (const auto& line : imported.lines)
            for (const auto& piece : line.pieces) {
                // Syllables come in time order and never end before they start.
                if (piece.startMs < last || piece.endMs < piece.startMs) __builtin_trap();
                last = piece.startMs;
            }
        if (lyrics.melodyChannel >= 0) kinds::ChannelNotes(song, lyrics.melodyChannel);
    }
    int64_t previous = 0;
    for (const auto& e : song.events) {
        if (e.timeUs < previous) __builtin_trap();
        previous = e.timeUs;
    }
    return 0;
}
