#include "console/SongMelody.h"

#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "songs/Melody.h"

namespace console {

std::vector<score::Note> MelodyOf(const CString& songFile) {
    std::vector<score::Note> notes;
    if (songFile.IsEmpty()) return notes;
    // A package keeps an imported song's melody after its parts.
    std::vector<songs::MelodyNote> melody;
    std::string error;
    if (songs::ReadPackageMelody(songFile, melody, error) == songs::MelodyState::damaged)
        std::fprintf(stderr, "sobrelmp3: %s: %s; the pitch is not scored\n",
                     platform::Cp949ToUtf8(std::string(songFile)).c_str(), error.c_str());
    for (const songs::MelodyNote& n : melody) notes.push_back({n.startMs, n.endMs, n.midi});
    return notes;
}

}  // namespace console
