// The console's Save button: the loaded song written as an MPK package.
#pragma once

#include "lyrics/GasLyrics.h"
#include "platform/String.h"
#include "platform/windef.h"
#include "songs/MpkDirs.h"

namespace songs {

// Where the save dialog starts: the first song directory, or the dialog's
// own default while the table is empty.
CString SaveMpkInitialFolder(const CMpkDirs& dirs);

// Asks for a package name (the save dialog asks before it replaces a file)
// and writes the MP3 file at mp3Path with the GAS 1.1 form of lyrics as that
// package. mp3Path is the MP3 of the last song whose lyrics loaded; empty
// means no song was loaded yet. A song that cannot be saved, or a package
// that cannot be written, is reported in a message box; an existing file of
// the chosen name is replaced only by a complete package. TRUE when a
// package was written; FALSE also when the dialog was cancelled.
BOOL SaveMpk(const CString& mp3Path, const CGasLyrics& lyrics, const CMpkDirs& dirs);

}  // namespace songs
