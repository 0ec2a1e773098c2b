// GAS files: their byte layout (GasFile), and the lyrics object's loading,
// saving and layout of lines over it.
#include "lyrics/GasFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "lyrics/GasLyrics.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"

namespace {

constexpr char kMagic10[8] = {'G', 'A', 'S', ' ', '1', '.', '0', 0};
constexpr char kMagic11[8] = {'G', 'A', 'S', ' ', '1', '.', '1', 0};
constexpr size_t kHeader10 = 12;  // magic, A, B
constexpr size_t kHeader11 = 28;  // magic, offset, scale, N, B
constexpr size_t kTimingEntry = 4;

// A file larger than this is no lyrics file; what lies past it is not read
// (no limit of the format comes near it).
constexpr size_t kMaxFileBytes = size_t(64) << 20;

// The file's bytes as one reads them in order; reading past the end gives
// nothing and says so.
struct Reader {
    std::string_view bytes;
    size_t at = 0;

    bool AtEnd() const { return at >= bytes.size(); }
    // The next byte, or -1 at the end.
    int Next() { return AtEnd() ? -1 : static_cast<unsigned char>(bytes[at++]); }
    template <typename T>
    bool Read(T& value) {
        static_assert(sizeof(T) <= 8);
        if (bytes.size() - std::min(at, bytes.size()) < sizeof(T)) return false;
        uint64_t v = 0;
        for (size_t k = 0; k < sizeof(T); ++k) v |= uint64_t(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
        at += sizeof(T);
        if constexpr (std::is_floating_point_v<T>) {
            static_assert(sizeof(T) == sizeof v);
            std::memcpy(&value, &v, sizeof v);
        } else {
            value = T(v);
        }
        return true;
    }
};

// At most MAX_LINE_BYTES bytes of a line, never ending inside a two-byte
// character; a lone lead byte at the very end is kept.
std::string CutLine(std::string_view text) {
    size_t kept = 0;
    while (kept < text.size()) {
        size_t len = static_cast<unsigned char>(text[kept]) >= 0x80 ? 2 : 1;
        if (kept + len > text.size()) len = text.size() - kept;
        if (kept + len > size_t(GasFile::MAX_LINE_BYTES)) break;
        kept += len;
    }
    return std::string(text.substr(0, kept));
}

// Timing entries from the reader's place: count of them, or as many as the
// bytes hold, at most MAX_TIMING.
void ReadTimingEntries(Reader& in, uint32_t count, GasFile& file) {
    for (uint32_t i = 0; i < count && int(file.timing.size()) < GasFile::MAX_TIMING; ++i) {
        int32_t v;
        if (!in.Read(v)) break;
        file.timing.push_back(v);
    }
}

// The text block of a 1.0 file: lines ended by CR LF or a zero byte, spaces
// trimmed, empty lyric lines dropped.
void ReadLines10(Reader& in, uint32_t textBytes, GasFile& file) {
    uint32_t consumed = 0;
    bool atEnd = false;
    std::string raw;
    while (int(file.lines.size()) < GasFile::MAX_LINES && consumed < textBytes && !atEnd) {
        raw.clear();
        while (consumed < textBytes) {
            const int b = in.Next();
            if (b < 0) {
                atEnd = true;
                break;
            }
            ++consumed;
            if (b == '\r') {
                in.Next();  // its LF
                ++consumed;
                break;
            }
            if (b == 0) break;
            raw.push_back(char(b));
        }
        if (atEnd && raw.empty()) break;
        const size_t first = raw.find_first_not_of(' ');
        const std::string_view trimmed =
            first == std::string::npos ? std::string_view() : std::string_view(raw).substr(first, raw.find_last_not_of(' ') - first + 1);
        // Header lines keep their places even when empty; empty lyric lines go.
        if (int(file.lines.size()) >= GasFile::FIRST_LYRIC_LINE && trimmed.empty()) continue;
        file.lines.push_back(CutLine(trimmed));
    }
    if (textBytes == 0) file.lines.assign(1, "");
    if (atEnd) file.cutShort = true;
}

GasFile::Error ReadGas10(Reader& in, GasFile& file) {
    uint16_t text, timing;
    if (!in.Read(text) || !in.Read(timing)) return GasFile::Error::cutHeader;
    if (timing % kTimingEntry) return GasFile::Error::badTimingLength;
    file.version = GasFile::Version::v10;
    file.declaredTextBytes = text;
    file.declaredTimingBytes = timing;
    ReadLines10(in, text, file);
    // The text reader may stop early or read one byte past a final CR.
    in.at = kHeader10 + text;
    ReadTimingEntries(in, timing / kTimingEntry, file);
    return GasFile::Error::none;
}

GasFile::Error ReadGas11(Reader& in, GasFile& file) {
    int32_t offset, count;
    double scale;
    uint32_t timing;
    if (!in.Read(offset) || !in.Read(scale) || !in.Read(count) || !in.Read(timing)) return GasFile::Error::cutHeader;
    if (count < 0) return GasFile::Error::negativeLineCount;
    file.version = GasFile::Version::v11;
    file.timeOffset = offset;
    file.timeScale = scale;
    file.declaredLineCount = count;
    file.declaredTimingBytes = timing;
    bool atEnd = false;
    for (int32_t i = 0; i < count && !atEnd; ++i) {
        const size_t from = in.at;
        const size_t zero = in.bytes.find('\0', from);
        atEnd = zero == std::string_view::npos;
        const size_t end = atEnd ? in.bytes.size() : zero;
        in.at = atEnd ? end : end + 1;
        if (atEnd && end == from) break;
        // Lines past the table are read through so that the timing block is found.
        if (int(file.lines.size()) < GasFile::MAX_LINES) file.lines.push_back(CutLine(in.bytes.substr(from, end - from)));
    }
    if (atEnd || in.bytes.size() - in.at < timing) file.cutShort = true;
    if (!atEnd) ReadTimingEntries(in, timing / kTimingEntry, file);
    return GasFile::Error::none;
}

void PutLe(std::string& out, uint64_t v, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k) out += char((v >> (8 * k)) & 0xFF);
}

}  // namespace

GasFile::Error GasFile::Parse(std::string_view bytes, GasFile& file) {
    file = GasFile();
    Reader in{bytes};
    Error error = Error::notGas;
    if (bytes.size() >= sizeof kMagic11 && bytes.compare(0, sizeof kMagic11, std::string_view(kMagic11, 8)) == 0) {
        in.at = sizeof kMagic11;
        error = ReadGas11(in, file);
    } else if (bytes.size() >= sizeof kMagic10 && bytes.compare(0, sizeof kMagic10, std::string_view(kMagic10, 8)) == 0) {
        in.at = sizeof kMagic10;
        error = ReadGas10(in, file);
    }
    if (error != Error::none) {
        file = GasFile();
        return error;
    }
    if (file.DeclaredSize() > bytes.size()) file.cutShort = true;
    return Error::none;
}

GasFile::Error GasFile::Read(const char* path, GasFile& file) {
    file = GasFile();
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return Error::unreadable;
    // The magic first, so that no more than it is read of what is no GAS
    // file (a device, a huge file of something else).
    std::string bytes(sizeof kMagic11, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    const bool gas = bytes.size() == sizeof kMagic11 &&
                     (std::memcmp(bytes.data(), kMagic10, 8) == 0 || std::memcmp(bytes.data(), kMagic11, 8) == 0);
    if (gas) {
        char buf[1 << 14];
        size_t n;
        while (bytes.size() < kMaxFileBytes && (n = std::fread(buf, 1, std::min(sizeof buf, kMaxFileBytes - bytes.size()), f)) > 0)
            bytes.append(buf, n);
    }
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed && !gas) return Error::unreadable;
    return Parse(bytes, file);
}

const char* GasFile::ErrorText(Error error) {
    switch (error) {
        case Error::none: return "ok";
        case Error::unreadable: return "cannot read the file";
        case Error::notGas: return "not a GAS file";
        case Error::cutHeader: return "the header is cut short";
        case Error::badTimingLength: return "the timing block's length is not a multiple of 4";
        case Error::negativeLineCount: return "the header declares a negative number of lines";
    }
    return "unknown error";
}

uint64_t GasFile::DeclaredSize() const {
    if (version == Version::v10) return kHeader10 + uint64_t(declaredTextBytes) + declaredTimingBytes;
    // Each line takes at least its zero byte.
    return kHeader11 + uint64_t(std::max(declaredLineCount, 0)) + declaredTimingBytes;
}

std::string GasFile::Serialize() const {
    std::string out(kMagic11, sizeof kMagic11);
    PutLe(out, uint32_t(timeOffset), 4);
    uint64_t scale;
    std::memcpy(&scale, &timeScale, sizeof scale);
    PutLe(out, scale, 8);
    PutLe(out, uint32_t(lines.size()), 4);
    PutLe(out, uint32_t(timing.size() * kTimingEntry), 4);
    for (const std::string& line : lines) {
        out += line;
        out += '\0';
    }
    for (int32_t v : timing) PutLe(out, uint32_t(v), 4);
    return out;
}

// ---------------------------------------------------------------------------
// The lyrics object's file side.

CGasLyrics::CGasLyrics() : m_pOwner(nullptr), m_rcArea(0, 0, 0, 0), m_pBoardInfo(nullptr), m_pBoardBits(nullptr) {
    m_position = 0;
    m_curRow = 0;
    m_nextRow = 0;
    m_bPagePending = 0;
    m_bTitleShown = 0;
    Reset();
    SetTimelineStart();
}

void CGasLyrics::Reset() {
    m_curLine = 0;
    m_curSyllable = 0;
    m_lineCount = 0;
    m_timingCount = 0;
    m_bRunning = 0;
    std::memset(m_lines, 0, sizeof m_lines);
    std::memset(m_timing, 0, sizeof m_timing);
    // Every table, not only the first lines: stale entries of an earlier song
    // must never be read as syllables.
    std::memset(m_syllables, 0, sizeof m_syllables);
    m_timeOffset = GasFile::DEFAULT_TIME_OFFSET;
    m_timeScale = GasFile::DEFAULT_TIME_SCALE;
    m_layoutHighlight = 0;
    // The rows' lines are gone with the text they came from.
    m_rowLine[0] = m_rowLine[1] = -1;
}

void CGasLyrics::SetTimelineStart() {
    m_timingIndex = 0;
    m_eventTime = ToPlayerTime(m_timing[0] & 0x7FFFFFFF);
    m_bRest = (uint32_t(m_timing[0]) & REST_FLAG) ? 1 : 0;
    m_curLine = 0;
    m_curSyllable = 0;
    m_rowUsed[0] = m_rowUsed[1] = 0;
    m_wipeDone = 0;
    m_bTitleShown = 0;
    m_bFinished = 0;
}

int CGasLyrics::Load(const char* path) {
    GasFile file;
    const GasFile::Error error = GasFile::Read(path, file);
    if (error == GasFile::Error::unreadable || error == GasFile::Error::notGas) return 0;
    if (error != GasFile::Error::none) {
        Reset();
        return 0;
    }
    SetFile(file);
    return 1;
}

void CGasLyrics::SetFile(const GasFile& file) {
    Reset();
    m_timeOffset = file.timeOffset;
    m_timeScale = file.timeScale;
    m_lineCount = int32_t(std::min<size_t>(file.lines.size(), MAX_LINES));
    for (int i = 0; i < m_lineCount; ++i) {
        const std::string& line = file.lines[size_t(i)];
        std::memcpy(m_lines[i], line.data(), std::min<size_t>(line.size(), LINE_BYTES - 1));
        LayOutLine(i);
    }
    m_timingCount = int32_t(std::min<size_t>(file.timing.size(), MAX_TIMING));
    std::copy_n(file.timing.begin(), m_timingCount, m_timing);
    SetTimelineStart();
}

GasFile CGasLyrics::GetFile() const {
    GasFile file;
    file.timeOffset = m_timeOffset;
    file.timeScale = m_timeScale;
    for (int i = 0; i < m_lineCount; ++i) file.lines.push_back(m_lines[i]);
    file.timing.assign(m_timing, m_timing + m_timingCount);
    return file;
}

int CGasLyrics::TextWidth(const char* text, int count) const {
    SIZE size{0, 0};
    if (!m_dcPicture.GetSafeHdc() || count <= 0) return 0;
    if (!GetTextExtentPoint32A(m_dcPicture.GetSafeHdc(), text, count, &size)) return 0;
    return size.cx;
}

void CGasLyrics::LayOutLine(int line) {
    GasLayout::LayOutLine(m_lines[line], m_layoutHighlight, [this](const char* text, int count) { return TextWidth(text, count); },
                          m_syllables[line]);
}

// Written whole under a name of its own and then renamed over the target,
// so that a full disk or a cut power never leaves a lyrics file half written.
BOOL CGasLyrics::SaveGas11(const char* path) const {
    if (!path || !*path) return FALSE;
    return platform::WriteFileAtomically(platform::NativePath(path), GetFile().Serialize()) ? TRUE : FALSE;
}
