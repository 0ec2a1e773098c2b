// File helpers of the song library: replacing a file only once its new
// contents are complete, and the existence test of the lookup.
#pragma once

#include <cstdio>

#include "platform/String.h"
#include "platform/windef.h"

namespace songs {

// Opens a new, empty file beside target (same folder, so that it can take
// target's name) for binary writing and sets tempPath to its CP949 path;
// null when no such file can be created.
FILE* OpenReplacement(const char* target, CString& tempPath);

enum class Commit { done, writeFailed, renameFailed };

// Closes file. When ok and the close succeeded, the file takes target's
// name. Otherwise it is removed and target is left as it was.
Commit CommitReplacement(FILE* file, const CString& tempPath, const char* target, bool ok);

// Whether path names a file (not a folder) that can be opened for reading.
BOOL FileExists(const char* path);

// Creates the folder at the CP949 path unless it exists; FALSE when it
// neither exists nor can be created.
BOOL EnsureFolder(const char* path);

}  // namespace songs
