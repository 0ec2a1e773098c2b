/*
 * Turns a song's melody into score notes with start and end in milliseconds and a MIDI key. A
 * package's stored melody comes from ReadPackageMelody. For a MIDI song, ReadKarLyrics picks the
 * channel, and the notes come from ChannelNotes.
 */
#include "console/SongMelody.h"

#include <cstdio>
#include <string>

#include "audio/SoundInput.h"
#include "kinds/KarLyrics.h"
#include "kinds/MelodyChannel.h"
#include "kinds/MidiFile.h"
#include "platform/codepage.h"
#include "songs/Melody.h"

namespace console {

std::vector<score::Note> MelodyOf(const CString& songFile) {
    std::vector<score::Note> notes;
    if (songFile.IsEmpty()) return notes;
    // A package keeps an imported song's melody after its parts.
    std::vector<songs::MelodyNote> melody;
    std::string error;
    // A damaged melody is reported on stderr, and the loop below still copies whatever notes came
    // back in melody.
    if (songs::ReadPackageMelody(songFile, melody, error) == songs::MelodyState::damaged)
        std::fprintf(stderr, "sobrelmp3: %s: %s; the pitch is not scored\n",
                     platform::Cp949ToUtf8(std::string(songFile)).c_str(), error.c_str());
    for (const songs::MelodyNote& n : melody) notes.push_back({n.startMs, n.endMs, n.midi});
    return notes;
}

std::vector<score::Note> MelodyOf(const kinds::KindSong& song) {
    std::vector<score::Note> notes;
    // Only the kind with id "midi" is read; songs with no kind or of other kinds give no notes.
    if (!song.kind || std::string(song.kind->id) != "midi") return notes;
    kinds::MidiSong midi;
    std::string error;
    if (!kinds::ReadMidiFile(song.path.c_str(), midi, error)) return notes;
    // A ".kar" extension tells the lyric reader to treat the file as that variant.
    const kinds::KarLyrics kar = kinds::ReadKarLyrics(midi, xaudio::PathExtension(song.path) == "kar");
    // A negative channel means no channel was matched to the lyrics.
    if (kar.melodyChannel < 0) return notes;
    for (const kinds::MidiNote& n : kinds::ChannelNotes(midi, kar.melodyChannel))
        notes.push_back({int(n.startUs / 1000), int(n.endUs / 1000), n.key});
    return notes;
}

}  // namespace console
