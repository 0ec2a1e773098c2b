// Replacing a file only once its new contents are complete.
//
// The new bytes go to a file of their own in the target's folder (so that it
// can take the target's name), are flushed to the disk, and only then are
// renamed over the target. A failure at any step (a full disk, a folder that
// cannot be written, a read error of the caller) removes the new file and
// leaves the target exactly as it was: the old file, or the whole new one,
// never a part of either.
//
// Writing past a file size limit raises SIGXFSZ, which would end the
// process; programs that save files ignore it at start, so that such a write
// fails like a full disk (EFBIG) and is handled the same way.
#pragma once

#include <cstdio>
#include <string>

#include "platform/String.h"

namespace platform {

// Opens a new, empty file beside the CP949 path target for binary writing
// and sets tempPath to its CP949 path; null (errno set) when no such file can
// be created. Its name is hidden and names this process, so a file left by a
// crash can be told from the user's own.
FILE* OpenReplacement(const char* target, CString& tempPath);

enum class Commit { done, writeFailed, renameFailed };

// Flushes the file to the disk and closes it. When ok and everything
// succeeded, the file takes target's name; otherwise it is removed and
// target is left as it was. On failure errno tells the first thing that went
// wrong (or, when the caller passed ok false, what errno was on entry).
Commit CommitReplacement(FILE* file, const CString& tempPath, const char* target, bool ok);

// As CommitReplacement, but the file takes target's name only when no file
// has it: the name is claimed by creating it exclusively (a hard link), so
// that of two processes committing to one name only one succeeds. When a
// file already has the name the new one is removed and the result is
// renameFailed with errno EEXIST; the file that has the name is untouched.
Commit CommitNew(FILE* file, const CString& tempPath, const char* target, bool ok);

// Removes the files that OpenReplacement made in the CP949 folder for
// processes that no longer run (a crash, a kill): their names carry the
// process id. Files of running processes, ours included, are left. Returns
// how many were removed.
int SweepStaleReplacements(const char* folder);

// Replaces the file at the native path by contents in the same way. false
// (errno set, the old file untouched, nothing left behind) on any failure.
bool WriteFileAtomically(const std::string& nativePath, const std::string& contents);

}  // namespace platform
