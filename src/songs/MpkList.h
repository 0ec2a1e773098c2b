// mpklist.txt, the list of song directories: one CP949 path per entry, each
// ended by CR LF, in lookup order.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/windef.h"

// The list file, in the working directory.
#define MPK_LIST_FILE "mpklist.txt"
// The entry that stands for the list while no list file exists.
#define MPK_DEFAULT_DIR ".\\mpk\\"

// The console's table holds this many directories; the settings dialog adds
// no more than this.
constexpr int MAX_MPK_DIRS = 20;
// Longest entry, in bytes, that the list keeps. Longer entries are skipped
// whole, since a shortened path would name a different directory.
constexpr int MAX_MPK_DIR_BYTES = 254;

// Receives one entry of the list, in list order.
typedef void (*MpkEntrySink)(void* context, const CString& entry);

// Reads the list at path and hands each entry to sink. Only CR LF ends an
// entry: empty lines give nothing, CR followed by another byte drops both
// bytes, a lone LF is part of the entry, text after the last CR LF is
// ignored and a 0xFF byte ends the list. An entry is the bytes before its
// first zero byte; it is skipped when that leaves nothing or when it is
// longer than MAX_MPK_DIR_BYTES.
// When the file cannot be opened the sink gets MPK_DEFAULT_DIR alone and the
// result is FALSE; otherwise TRUE.
BOOL ReadMpkList(const char* path, MpkEntrySink sink, void* context);

// Writes entries[0..count) to path, each followed by CR LF, and nothing else.
// The old file is replaced only once the new one is complete, so a failed
// write keeps the previous list. FALSE when the file could not be written.
BOOL WriteMpkList(const char* path, const CString* entries, int count);

// The list a new user starts with, and what "reset" returns to: the shipped
// songs, then, when installed, the user's own song folder (left out when
// code page 949 cannot spell its name; the user can still add one).
std::vector<CString> DefaultMpkDirs();
