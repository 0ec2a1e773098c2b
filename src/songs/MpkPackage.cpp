#include "songs/MpkPackage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/FileUtil.h"

namespace {

// Parts are copied through a buffer of this size, whole blocks first, then
// the rest in one piece.
constexpr uint32_t kBlock = 256;

class Stream {
public:
    explicit Stream(FILE* f = nullptr) : m_f(f) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { Close(); }
    FILE* get() const { return m_f; }
    explicit operator bool() const { return m_f != nullptr; }
    // False when the stream was open and flushing or closing it failed.
    bool Close() {
        if (!m_f) return true;
        const bool ok = std::fclose(m_f) == 0;
        m_f = nullptr;
        return ok;
    }

private:
    FILE* m_f;
};

// Opens a regular file for binary reading and gives its size; stdio would
// open a folder as well.
FILE* OpenInput(const char* path, uint64_t& size) {
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    size = uint64_t(st.st_size);
    return f;
}

// Copies up to count bytes and stops at the first short read, so the output
// holds exactly the bytes the input had. Returns the bytes read.
uint32_t CopyBlocks(FILE* from, FILE* to, uint32_t count, bool& writeOk) {
    char buffer[kBlock];
    uint32_t done = 0;
    while (done < count) {
        const uint32_t want = count - done >= kBlock ? kBlock : count - done;
        const size_t got = std::fread(buffer, 1, want, from);
        if (got > 0 && std::fwrite(buffer, 1, got, to) != got) writeOk = false;
        done += uint32_t(got);
        if (got < want) break;
    }
    return done;
}

uint32_t ReadLe32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutLe32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// One part of a package being written: bytes in memory, or length bytes
// of an open file.
struct Part {
    std::string_view bytes;
    FILE* file = nullptr;
    uint64_t length = 0;
};

Part InMemory(std::string_view bytes) { return Part{bytes, nullptr, bytes.size()}; }

// Writes a part; false when a file part ended before its length.
bool WritePart(const Part& part, FILE* out, bool& writeOk) {
    if (part.file) return CopyBlocks(part.file, out, uint32_t(part.length), writeOk) == part.length;
    if (!part.bytes.empty()) writeOk = writeOk && std::fwrite(part.bytes.data(), 1, part.bytes.size(), out) == part.bytes.size();
    return true;
}

MpkStatus Write(const char* target, const Part& lyrics, const Part& mp3, bool exclusive, std::string_view extras = {}) {
    if (lyrics.length > UINT32_MAX || mp3.length > UINT32_MAX) return MpkStatus::tooLarge;
    CString tempPath;
    FILE* out = platform::OpenReplacement(target, tempPath);
    if (!out) return MpkStatus::createOutput;

    unsigned char header[MpkHeader::SIZE];
    PutLe32(header, uint32_t(lyrics.length));
    PutLe32(header + 4, uint32_t(mp3.length));
    bool writeOk = std::fwrite(header, 1, sizeof header, out) == sizeof header;
    bool readOk = WritePart(lyrics, out, writeOk);
    if (readOk) readOk = WritePart(mp3, out, writeOk);
    if (readOk) WritePart(InMemory(extras), out, writeOk);

    const platform::Commit commit = exclusive ? platform::CommitNew(out, tempPath, target, writeOk && readOk)
                                              : platform::CommitReplacement(out, tempPath, target, writeOk && readOk);
    switch (commit) {
        case platform::Commit::done: return MpkStatus::ok;
        case platform::Commit::renameFailed: return exclusive && errno == EEXIST ? MpkStatus::nameTaken : MpkStatus::replaceFailed;
        case platform::Commit::writeFailed: break;
    }
    return readOk ? MpkStatus::writeFailed : MpkStatus::readFailed;
}

// lyrics is either the bytes (lyricsFile null) or read from lyricsFile; the
// MP3 part is read from the file at mp3Path.
MpkStatus Pack(const char* target, const char* mp3Path, const void* lyrics, FILE* lyricsFile, uint64_t lyricsLength) {
    if (lyricsLength > UINT32_MAX) return MpkStatus::tooLarge;
    uint64_t mp3Length = 0;
    Stream mp3(OpenInput(mp3Path, mp3Length));
    if (!mp3) return MpkStatus::openMp3;
    const Part lyricsPart = lyricsFile ? Part{{}, lyricsFile, lyricsLength}
                                       : InMemory(std::string_view(static_cast<const char*>(lyrics), size_t(lyricsLength)));
    return Write(target, lyricsPart, Part{{}, mp3.get(), mp3Length}, false);
}

}  // namespace

const char* MpkStatusText(MpkStatus status) {
    switch (status) {
        case MpkStatus::ok: return "ok";
        case MpkStatus::openPackage: return "cannot open the package";
        case MpkStatus::createOutput: return "cannot create the output file";
        case MpkStatus::shortPackage: return "the package is shorter than its lengths declare";
        case MpkStatus::writeFailed: return "writing the output failed";
        case MpkStatus::openMp3: return "cannot open the MP3 file";
        case MpkStatus::openLyrics: return "cannot open the lyrics file";
        case MpkStatus::readFailed: return "an input file ended before its size";
        case MpkStatus::tooLarge: return "a part is 4 GiB or larger";
        case MpkStatus::replaceFailed: return "cannot replace the target file";
        case MpkStatus::nameTaken: return "a file has the package's name already";
    }
    return "unknown error";
}

bool ReadMpkHeader(std::string_view bytes, MpkHeader& header) {
    if (bytes.size() < MpkHeader::SIZE) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    header.lyricsLength = ReadLe32(p);
    header.mp3Length = ReadLe32(p + 4);
    return true;
}

bool ReadMpkHeader(FILE* file, MpkHeader& header) {
    char bytes[MpkHeader::SIZE];
    return std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes && ReadMpkHeader(std::string_view(bytes, sizeof bytes), header);
}

MpkSplitResult SplitMpkParts(const char* packagePath, const char* mp3Out, const char* lyricsOut) {
    MpkSplitResult result;
    uint64_t size = 0;
    Stream package(OpenInput(packagePath, size));
    if (!package) {
        result.error = errno;
        return result;
    }

    // Each part is written beside its output and takes the output's name
    // only once it is whole on the disk: a full disk or a failure half-way
    // leaves the files that were there before.
    result.status = MpkStatus::createOutput;
    CString gasTemp, mp3Temp;
    FILE* gas = platform::OpenReplacement(lyricsOut, gasTemp);
    if (!gas) {
        result.error = errno;
        return result;
    }
    FILE* mp3 = platform::OpenReplacement(mp3Out, mp3Temp);
    if (!mp3) {
        result.error = errno;
        platform::CommitReplacement(gas, gasTemp, lyricsOut, false);
        return result;
    }

    bool writeOk = true;
    bool whole = false;
    MpkHeader header;
    if (ReadMpkHeader(package.get(), header)) {
        result.lyricsLength = header.lyricsLength;
        result.mp3Length = header.mp3Length;
        result.lyricsWritten = CopyBlocks(package.get(), gas, result.lyricsLength, writeOk);
        if (writeOk) result.mp3Written = CopyBlocks(package.get(), mp3, result.mp3Length, writeOk);
        whole = result.lyricsWritten == result.lyricsLength && result.mp3Written == result.mp3Length;
    }
    // Both parts reach the disk before either takes its name, so a failed
    // write keeps both old files and no part is left beside a partner from
    // another package.
    for (FILE* f : {gas, mp3})
        writeOk = writeOk && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    if (!writeOk) result.error = errno;
    package.Close();
    // A short package is not a failed write: its parts hold the bytes there
    // are, and the status says the package is short.
    const platform::Commit gasDone = platform::CommitReplacement(gas, gasTemp, lyricsOut, writeOk);
    if (gasDone != platform::Commit::done && writeOk) {
        writeOk = false;
        result.error = errno;
    }
    const platform::Commit mp3Done = platform::CommitReplacement(mp3, mp3Temp, mp3Out, writeOk);
    if (mp3Done != platform::Commit::done && writeOk) {
        writeOk = false;
        result.error = errno;
    }
    result.status = !writeOk ? MpkStatus::writeFailed : whole ? MpkStatus::ok : MpkStatus::shortPackage;
    return result;
}

BOOL SplitMpk(const char* packagePath, CString& mp3Path, CString& gasPath) {
    if (songs::EnsureFolder(MPK_TEMP_DIR) && SplitMpkParts(packagePath, MPK_TEMP_MP3, MPK_TEMP_GAS).status == MpkStatus::ok) {
        mp3Path = MPK_TEMP_MP3;
        gasPath = MPK_TEMP_GAS;
        return TRUE;
    }
    mp3Path.Empty();
    gasPath.Empty();
    return FALSE;
}

MpkStatus PackMpk(const char* target, const char* mp3Path, const void* lyrics, size_t lyricsLength) {
    return Pack(target, mp3Path, lyrics, nullptr, lyricsLength);
}

MpkStatus WriteMpk(const char* target, std::string_view lyrics, std::string_view mp3, bool exclusive,
                   std::string_view extras) {
    return Write(target, InMemory(lyrics), InMemory(mp3), exclusive, extras);
}

MpkStatus PackMpkFile(const char* target, const char* mp3Path, const char* lyricsPath) {
    uint64_t length = 0;
    Stream lyrics(OpenInput(lyricsPath, length));
    if (!lyrics) return MpkStatus::openLyrics;
    return Pack(target, mp3Path, nullptr, lyrics.get(), length);
}
