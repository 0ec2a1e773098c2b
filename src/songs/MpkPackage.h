// MPK packages: lyrics length L1 and MP3 length L2 (unsigned 32-bit,
// little-endian), then L1 bytes of a GAS file, then L2 bytes of MP3 stream.
// Bytes after 8 + L1 + L2 are ignored (the importer keeps the song's melody
// there, where no reader of packages looks: Melody.h). This file is the one place that knows
// the layout: the player's split and save, the importer, the song book and
// mpktool read and write packages through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/String.h"
#include "platform/windef.h"

// Where a package is split before it plays, relative to the working
// directory. The player reads the MP3 part from here while the song plays.
#define MPK_TEMP_DIR "temp"
#define MPK_TEMP_MP3 "temp\\0001.chk"
#define MPK_TEMP_GAS "temp\\0002.chk"

enum class MpkStatus {
    ok,
    openPackage,    // the package cannot be opened
    createOutput,   // an output file (or its folder) cannot be created
    shortPackage,   // the package holds fewer bytes than its lengths declare
    writeFailed,    // writing an output file failed
    openMp3,        // packing: the MP3 file cannot be opened or is no file
    openLyrics,     // packing: the lyrics file cannot be opened or is no file
    readFailed,     // packing: an input delivered fewer bytes than its size
    tooLarge,       // packing: a part does not fit a 32-bit length
    replaceFailed,  // packing: the finished package could not take the target's name
    nameTaken,      // writing a new package: a file has the target's name already
};

// The package header: the lengths of its two parts.
struct MpkHeader {
    static constexpr size_t SIZE = 8;
    uint32_t lyricsLength = 0;  // L1
    uint32_t mp3Length = 0;     // L2
    // The bytes the header declares the package to have.
    uint64_t PackageSize() const { return SIZE + uint64_t(lyricsLength) + mp3Length; }
};

// The header at the start of a package's bytes; false when they are fewer
// than its 8.
bool ReadMpkHeader(std::string_view bytes, MpkHeader& header);
// The header read from a stream (the next 8 bytes); false when it ends before.
bool ReadMpkHeader(FILE* file, MpkHeader& header);

// A short English description of a status, for tools and logs.
const char* MpkStatusText(MpkStatus status);

struct MpkSplitResult {
    MpkStatus status = MpkStatus::openPackage;
    uint32_t lyricsLength = 0;  // L1 as declared (0 when the header is short)
    uint32_t mp3Length = 0;     // L2 as declared
    uint32_t lyricsWritten = 0; // bytes of the lyrics part actually written
    uint32_t mp3Written = 0;
    int error = 0;              // the system's error number when opening or writing failed
};

// Copies the two parts of the package into mp3Out and lyricsOut. Each part is
// written beside its output and replaces it only when both are complete on
// the disk, so a package that cannot be opened, an output that cannot be
// created or a failed write (a full disk) leaves the old outputs as they
// were. A package shorter than its lengths replaces each output with exactly
// the bytes it holds and reports shortPackage.
MpkSplitResult SplitMpkParts(const char* packagePath, const char* mp3Out, const char* lyricsOut);

// Splits the package into MPK_TEMP_MP3 and MPK_TEMP_GAS, creating the temp
// folder when it is missing. On success sets mp3Path and gasPath to those
// names and returns TRUE. On any failure empties both paths and returns
// FALSE: a half-split package is never handed on as a song.
BOOL SplitMpk(const char* packagePath, CString& mp3Path, CString& gasPath);

// Writes a package of the MP3 file at mp3Path and the GAS file bytes
// lyrics[0..lyricsLength) to target. The package is written to a new file
// beside the target and takes the target's name only when complete, so a
// failed packing leaves an existing file untouched.
MpkStatus PackMpk(const char* target, const char* mp3Path, const void* lyrics, size_t lyricsLength);
// The same with the lyrics part taken from the file at lyricsPath (for
// example what the lyrics' GAS 1.1 writer has just written).
MpkStatus PackMpkFile(const char* target, const char* mp3Path, const char* lyricsPath);
// A package of the two parts in memory, written as PackMpk writes one. With
// exclusive the package takes the target's name only when no file has it
// (nameTaken otherwise, the file there untouched), so that of two writers
// that chose one name only one succeeds. extras, if any, follow the two
// parts (Melody.h).
MpkStatus WriteMpk(const char* target, std::string_view lyrics, std::string_view mp3, bool exclusive = false,
                   std::string_view extras = {});
