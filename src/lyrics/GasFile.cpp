// Reading and writing GAS files, and the layout of text lines into syllables.
#include <bit>
#include <cstring>
#include <string>

#include "lyrics/GasLyrics.h"
#include "platform/codepage.h"
#include "platform/atomicfile.h"

static_assert(std::endian::native == std::endian::little, "GAS integers are read in place as little-endian");

namespace {

const char kMagic10[8] = {'G', 'A', 'S', ' ', '1', '.', '0', 0};
const char kMagic11[8] = {'G', 'A', 'S', ' ', '1', '.', '1', 0};

bool ReadBytes(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }


// Reads timing entries until `entries` are read or the file ends; entries
// beyond the table are skipped. Returns the number stored.
int ReadTimingEntries(FILE* f, unsigned entries, int32_t* table, int capacity) {
    int stored = 0;
    for (unsigned i = 0; i < entries; ++i) {
        int32_t v;
        if (!ReadBytes(f, &v, 4)) break;
        if (stored < capacity) table[stored++] = v;
        else break;
    }
    return stored;
}

}  // namespace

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
    m_timeOffset = 700;
    m_timeScale = 0.996;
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
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return 0;
    char magic[8];
    if (!ReadBytes(f, magic, 8)) {
        std::fclose(f);
        return 0;
    }
    if (std::memcmp(magic, kMagic11, 8) == 0) {
        std::fclose(f);
        return ReadGas11(path);
    }
    if (std::memcmp(magic, kMagic10, 8) != 0) {
        std::fclose(f);
        return 0;
    }
    Reset();
    uint16_t lengths[2];
    // A header cut short declares nothing that could be trusted.
    if (!ReadBytes(f, lengths, 4) || lengths[1] % 4 != 0) {
        std::fclose(f);
        return 0;
    }
    const int textBytes = lengths[0];
    ReadLines10(f, textBytes);
    // The text reader may stop early or read one byte past a final CR.
    std::fseek(f, 12 + textBytes, SEEK_SET);
    ReadTiming10(f, lengths[1]);
    std::fclose(f);
    SetTimelineStart();
    return 1;
}

// Keeps at most 63 bytes, never ending inside a two-byte character.
void CGasLyrics::StoreLine(int line, const char* text, size_t count) {
    size_t kept = 0;
    while (kept < count) {
        size_t len = (static_cast<unsigned char>(text[kept]) >= 0x80) ? 2 : 1;
        if (kept + len > count) len = count - kept;  // a lone lead byte ends the line
        if (kept + len > LINE_BYTES - 1) break;
        kept += len;
    }
    std::memset(m_lines[line], 0, LINE_BYTES);
    // An empty line may come without any buffer at all.
    if (kept) std::memcpy(m_lines[line], text, kept);
}

void CGasLyrics::ReadLines10(FILE* f, int textBytes) {
    int consumed = 0;
    int i = 0;
    bool atEnd = false;
    std::string raw;
    m_layoutHighlight = 0;
    while (i < MAX_LINES && consumed < textBytes && !atEnd) {
        raw.clear();
        while (consumed < textBytes) {
            int b = std::fgetc(f);
            if (b == EOF) {
                atEnd = true;
                break;
            }
            ++consumed;
            if (b == '\r') {
                std::fgetc(f);  // the LF
                ++consumed;
                break;
            }
            if (b == 0) break;
            raw.push_back(char(b));
        }
        if (atEnd && raw.empty()) break;
        size_t last = raw.find_last_not_of(' ');
        size_t first = raw.find_first_not_of(' ');
        std::string_view trimmed;
        if (last != std::string::npos) trimmed = std::string_view(raw).substr(first, last - first + 1);
        // Header lines keep their places even when empty; empty lyric lines go.
        if (i >= FIRST_LYRIC_LINE && trimmed.empty()) continue;
        StoreLine(i, trimmed.data(), trimmed.size());
        LayOutLine(i);
        ++i;
    }
    m_lineCount = (textBytes == 0) ? 1 : i;
    if (textBytes == 0) LayOutLine(0);
}

void CGasLyrics::ReadTiming10(FILE* f, unsigned timingBytes) {
    m_timingCount = ReadTimingEntries(f, timingBytes / 4, m_timing, MAX_TIMING);
}

int CGasLyrics::ReadGas11(const char* path) {
    Reset();
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return 0;
    char magic[8];
    int32_t offset = 0, lineCount = 0;
    uint32_t timingBytes = 0;
    double scale = 0;
    if (!ReadBytes(f, magic, 8) || !ReadBytes(f, &offset, 4) || !ReadBytes(f, &scale, 8) ||
        !ReadBytes(f, &lineCount, 4) || !ReadBytes(f, &timingBytes, 4) || lineCount < 0) {
        std::fclose(f);
        return 0;
    }
    m_timeOffset = offset;
    m_timeScale = scale;
    std::string raw;
    bool atEnd = false;
    int stored = 0;
    for (int32_t i = 0; i < lineCount && !atEnd; ++i) {
        raw.clear();
        for (;;) {
            int b = std::fgetc(f);
            if (b == EOF) {
                atEnd = true;
                break;
            }
            if (b == 0) break;
            raw.push_back(char(b));
        }
        if (atEnd && raw.empty()) break;
        // Lines past the table are read through so that the timing block is found.
        if (stored == MAX_LINES) continue;
        StoreLine(stored, raw.data(), raw.size());
        LayOutLine(stored);
        ++stored;
    }
    m_lineCount = stored;
    if (!atEnd) m_timingCount = ReadTimingEntries(f, timingBytes / 4, m_timing, MAX_TIMING);
    std::fclose(f);
    SetTimelineStart();
    return 1;
}

int CGasLyrics::TextWidth(const char* text, int count) const {
    SIZE size{0, 0};
    if (!m_dcPicture.GetSafeHdc() || count <= 0) return 0;
    if (!GetTextExtentPoint32A(m_dcPicture.GetSafeHdc(), text, count, &size)) return 0;
    return size.cx;
}

void CGasLyrics::LayOutLine(int line) {
    LayOutText(
        m_lines[line], [this](const char* text, int count) { return TextWidth(text, count); }, AREA_WIDTH,
        m_layoutHighlight, m_syllables[line]);
}

int CGasLyrics::LayOutText(const char* s, const TextMeasure& measure, int areaWidth, int32_t& highlight,
                           SyllableEntry* out) {
    const int spaceWidth = measure(" ", 1);
    int p = 0, k = 0, pen = 0, spaces = 0;
    // 63 text bytes make at most 63 entries, so the terminator always fits.
    while (s[p] != 0 && k < MAX_SYLLABLES - 1) {
        const unsigned char b = static_cast<unsigned char>(s[p]);
        if (b >= 0x80) {
            const int len = s[p + 1] != 0 ? 2 : 1;
            const int w = measure(s + p, len);
            out[k++] = {pen, 0, p, w, highlight, len};
            pen += w;
            p += len;
        } else if (b == ' ') {
            pen += spaceWidth;
            ++spaces;
            ++p;
        } else if (b == '(') {
            highlight = 1;
            ++p;
        } else if (b == ')') {
            highlight = 0;
            ++p;
        } else if (b == '_') {
            ++p;
        } else if (b == '@') {
            out[k++] = {PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK, PAGE_MARK};
            ++p;
        } else {
            int end = p;
            while (s[end] != 0 && !std::strchr(" ()@_", s[end])) ++end;
            const int w = measure(s + p, end - p);
            out[k++] = {pen, 0, p, w, highlight, end - p};
            pen += w;
            p = end;
        }
    }
    out[k] = SyllableEntry{0, 0, 0, 0, 0, 0};

    int total = spaces * spaceWidth;
    for (int j = 0; j < k; ++j)
        if (!IsPageMark(out[j])) total += out[j].width;
    const int d = (areaWidth - total) / 2;
    for (int j = 0; j < k; ++j)
        if (!IsPageMark(out[j])) out[j].x += d;
    return total;
}

// Written whole under a name of its own and then renamed over the target,
// so that a full disk or a cut power never leaves a lyrics file half written.
BOOL CGasLyrics::SaveGas11(const char* path) const {
    if (!path || !*path) return FALSE;
    std::string bytes;
    auto put = [&bytes](const void* in, size_t n) { bytes.append(static_cast<const char*>(in), n); };
    const uint32_t timingBytes = uint32_t(m_timingCount) * 4;
    put(kMagic11, 8);
    put(&m_timeOffset, 4);
    put(&m_timeScale, 8);
    put(&m_lineCount, 4);
    put(&timingBytes, 4);
    for (int i = 0; i < m_lineCount; ++i) put(m_lines[i], std::strlen(m_lines[i]) + 1);
    put(m_timing, timingBytes);
    return platform::WriteFileAtomically(platform::NativePath(path), bytes) ? TRUE : FALSE;
}
