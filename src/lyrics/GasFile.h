// A GAS lyrics file, version 1.0 or 1.1, as the player reads it: the one
// place that knows the files' byte layout. The lyrics object loads and saves
// through it; the importer, the song book and mpktool read and write GAS
// bytes only through it.
//
// GAS 1.0: "GAS 1.0" and a zero byte, text block length A and timing block
// length B (unsigned 16-bit), A bytes of lines ended by CR LF or a zero byte,
// B bytes of timing entries. GAS 1.1: "GAS 1.1" and a zero byte, time offset
// (signed 32-bit), time scale (double), line count N (signed 32-bit), timing
// block length B (unsigned 32-bit), N lines each ended by a zero byte, B
// bytes of timing entries. Integers are little-endian; a timing entry is a
// signed 32-bit time in ms with bit 31 (REST_FLAG) marking a rest.
//
// Reading keeps what fits the lyrics object: at most MAX_LINES lines of at
// most MAX_LINE_BYTES bytes (cut before a two-byte character that would not
// fit whole) and MAX_TIMING entries; lines past MAX_LINES are read through so
// that the timing block is found. A file shorter than its header declares
// gives what it holds (and cutShort). Version 1.0 lines lose their leading and
// trailing spaces, empty lines from FIRST_LYRIC_LINE on are dropped, and an
// empty text block is one empty line; the byte after a CR is taken for its
// LF, whatever it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GasFile {
    static constexpr int MAX_LINES = 512;
    static constexpr int MAX_LINE_BYTES = 63;
    static constexpr int MAX_TIMING = 4096;
    static constexpr int FIRST_LYRIC_LINE = 9;  // lines 0 to 8 are the header
    static constexpr uint32_t REST_FLAG = 0x80000000u;
    // The timing fields of every 1.0 file, and of the lyrics before any load.
    static constexpr int32_t DEFAULT_TIME_OFFSET = 700;
    static constexpr double DEFAULT_TIME_SCALE = 0.996;

    enum class Version { v10, v11 };
    enum class Error {
        none,
        unreadable,         // the file cannot be opened or read
        notGas,             // neither magic (or fewer than 8 bytes)
        cutHeader,          // the header after the magic is cut short
        badTimingLength,    // 1.0: a timing block length that is not a multiple of 4
        negativeLineCount,  // 1.1: a line count below 0
    };

    Version version = Version::v11;
    int32_t timeOffset = DEFAULT_TIME_OFFSET;
    double timeScale = DEFAULT_TIME_SCALE;
    std::vector<std::string> lines;  // code page 949, each without its end
    std::vector<int32_t> timing;     // as stored, REST_FLAG included

    // The header as it stands, for tools that describe a file.
    uint32_t declaredTextBytes = 0;    // 1.0: A
    int32_t declaredLineCount = 0;     // 1.1: N (1.0: 0)
    uint32_t declaredTimingBytes = 0;  // B
    bool cutShort = false;             // the bytes end before what the header declares

    // The file in bytes (the whole file, or its start: what is missing counts
    // as cut short). Error::none when it reads as a GAS file; otherwise file
    // is left empty.
    static Error Parse(std::string_view bytes, GasFile& file);
    // The file at the CP949 path, read and parsed. Of what carries neither
    // magic no more than the magic's 8 bytes are read; a file is read up to
    // 64 MiB, far beyond what any GAS file holds.
    static Error Read(const char* path, GasFile& file);
    // A short English description of an error, for tools.
    static const char* ErrorText(Error error);
    // The least number of bytes the header declares the whole file to have.
    uint64_t DeclaredSize() const;

    // The file as GAS 1.1 bytes, whatever version it was read from: the
    // magic, the time offset and scale, the line count, the timing length,
    // the lines each with its zero byte, the timing entries.
    std::string Serialize() const;
};
