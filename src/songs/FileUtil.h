// File helpers of the song library: the existence test of the lookup and
// the folders it makes. Files are replaced through platform/atomicfile.h.
#pragma once

#include <cstdio>

#include "platform/String.h"
#include "platform/windef.h"

namespace songs {

// Whether path names a file (not a folder) that can be opened for reading.
BOOL FileExists(const char* path);

// Creates the folder at the CP949 path unless it exists; FALSE when it
// neither exists nor can be created.
BOOL EnsureFolder(const char* path);

}  // namespace songs
