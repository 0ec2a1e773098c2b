// The melody a song carries, against which the singer's pitch is scored:
// the one thing the console asks of a song's file for the score. Each kind
// of song that knows its melody answers here.
#pragma once

#include <vector>

#include "kinds/SongKind.h"
#include "platform/String.h"
#include "score/SongScore.h"

namespace console {

// songFile: the file the song was started from (CP949), a package or
// another; empty when there is none. No notes when the song has no melody
// (the score is then the rhythm alone) or when its melody is damaged.
std::vector<score::Note> MelodyOf(const CString& songFile);
// A song of another kind: a MIDI karaoke song's melody is the channel whose
// notes best follow its lyric events; the other kinds carry none.
std::vector<score::Note> MelodyOf(const kinds::KindSong& song);

}  // namespace console
