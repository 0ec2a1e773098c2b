#include "image/gifread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/imagefile.h"
#include "platform/codepage.h"

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kStackSize = 8192;
// NextPixel's result for a code stream no decoder can follow: the decode fails.
constexpr int kCorrupt = -3;

// --- process-wide decoder state -------------------------------------------

struct Screen {
    unsigned width, height;
    unsigned colourCount;      // entries of the global table
    unsigned colourResolution;
    unsigned background;
    unsigned aspect;
} g_screen;

BYTE g_globalMap[3][256];  // red, green, blue planes

BYTE g_suffix[kMaxCodes];
WORD g_prefix[kMaxCodes];
BYTE g_stack[kStackSize];
int g_stackTop;  // entries in g_stack

int g_setCodeSize, g_codeSize, g_clearCode, g_endCode, g_nextCode, g_limitCode;
int g_firstCode, g_oldCode;
bool g_fresh;

BYTE g_bitBuffer[280];
int g_curBit, g_lastBit, g_lastByte;
bool g_done;
bool g_zeroBlock;

BYTE g_scratch[256];

// --- reading ----------------------------------------------------------------

bool ReadBytes(FILE* f, void* buffer, size_t count) { return std::fread(buffer, 1, count, f) == count; }

// Returns the sub-block's length (0 for the terminator), -1 when the file ends.
int ReadDataBlock(FILE* f, BYTE* buffer) {
    const int count = std::fgetc(f);
    if (count == EOF) return -1;
    g_zeroBlock = count == 0;
    if (count > 0 && !ReadBytes(f, buffer, size_t(count))) return -1;
    return count;
}

void SkipBlocks(FILE* f) {
    int count;
    while ((count = ReadDataBlock(f, g_scratch)) > 0) {
    }
}

void SkipExtension(FILE* f, int label) {
    if (label == 0xF9) {
        // Graphic control: disposal, delay and transparency are not applied.
        if (ReadDataBlock(f, g_scratch) <= 0) return;
    }
    SkipBlocks(f);
}

bool ReadColourMap(FILE* f, unsigned count, BYTE map[3][256]) {
    BYTE rgb[3];
    for (unsigned i = 0; i < count; ++i) {
        if (!ReadBytes(f, rgb, 3)) return false;
        map[0][i] = rgb[0];
        map[1][i] = rgb[1];
        map[2][i] = rgb[2];
    }
    return true;
}

// Next code of n bits, least significant bit first; -1 once the data has
// ended, whether inside a code or exactly after one (reading on would make
// up pixels the file never held).
int GetCode(FILE* f, int n) {
    while (g_curBit + n > g_lastBit) {
        if (g_done) return -1;
        g_bitBuffer[0] = g_bitBuffer[g_lastByte - 2];
        g_bitBuffer[1] = g_bitBuffer[g_lastByte - 1];
        // A file cut inside a sub-block still delivers the bytes it has.
        int count = std::fgetc(f);
        if (count == EOF) count = 0;
        g_zeroBlock = count == 0;
        const size_t got = count > 0 ? std::fread(g_bitBuffer + 2, 1, size_t(count), f) : 0;
        if (got < size_t(count) || count == 0) g_done = true;
        count = int(got);
        g_lastByte = 2 + count;
        g_curBit = g_curBit - g_lastBit + 16;
        g_lastBit = (2 + count) * 8;
    }
    // A code of at most 12 bits starting anywhere in a byte lies within three
    // bytes, all inside the buffer (the last valid byte is at most 256).
    const int at = g_curBit >> 3;
    const unsigned word = g_bitBuffer[at] | (g_bitBuffer[at + 1] << 8) | (g_bitBuffer[at + 2] << 16);
    const int code = int((word >> (g_curBit & 7)) & ((1u << n) - 1));
    g_curBit += n;
    return code;
}

void ResetTables() {
    for (int i = 0; i < g_clearCode; ++i) {
        g_prefix[i] = 0;
        g_suffix[i] = BYTE(i);
    }
    for (int i = g_clearCode; i < kMaxCodes; ++i) g_prefix[i] = g_suffix[i] = 0;
}

void StartLzw(int codeSize) {
    g_setCodeSize = codeSize;
    g_codeSize = codeSize + 1;
    g_clearCode = 1 << codeSize;
    g_endCode = g_clearCode + 1;
    g_limitCode = 2 * g_clearCode;
    g_nextCode = g_clearCode + 2;
    g_curBit = g_lastBit = 0;
    g_lastByte = 2;
    g_done = false;
    g_fresh = true;
    ResetTables();
    g_stackTop = 0;
}

bool Push(int value) {
    if (g_stackTop >= kStackSize) return false;
    g_stack[g_stackTop++] = BYTE(value);
    return true;
}

// The first code after a clear code must be a pixel value: an end code ends
// the image, anything larger is corrupt (it would index past the colour map).
int FirstPixel(int code) {
    if (code < 0 || code < g_clearCode) return code;
    return code == g_endCode ? -2 : kCorrupt;
}

// Next pixel value (0..255), or a negative value: the image data ends (-2),
// ends inside a code or loops on itself (-1), or cannot be decoded (kCorrupt).
int NextPixel(FILE* f) {
    if (g_fresh) {
        g_fresh = false;
        int code;
        do {
            code = GetCode(f, g_codeSize);
        } while (code == g_clearCode);
        g_firstCode = g_oldCode = FirstPixel(code);
        return g_firstCode;
    }
    if (g_stackTop > 0) return g_stack[--g_stackTop];

    int code = GetCode(f, g_codeSize);
    if (code < 0) return code;
    if (code == g_clearCode) {
        ResetTables();
        g_codeSize = g_setCodeSize + 1;
        g_limitCode = 2 * g_clearCode;
        g_nextCode = g_clearCode + 2;
        g_stackTop = 0;
        // Encoders may repeat the clear code; the table is already fresh.
        do {
            code = GetCode(f, g_codeSize);
        } while (code == g_clearCode);
        g_firstCode = g_oldCode = FirstPixel(code);
        return g_firstCode;
    }
    if (code == g_endCode) {
        if (!g_zeroBlock) SkipBlocks(f);
        return -2;
    }

    const int incoming = code;
    if (code >= g_nextCode) {
        // The code being defined: its string is the previous one plus its
        // own first byte.
        if (!Push(g_firstCode)) return kCorrupt;
        code = g_oldCode;
    }
    while (code >= g_clearCode) {
        if (!Push(g_suffix[code])) return kCorrupt;  // strings longer than any table holds
        if (code == g_prefix[code]) return -1;
        code = g_prefix[code];
    }
    g_firstCode = g_suffix[code];
    if (!Push(g_firstCode)) return kCorrupt;

    if (g_nextCode < kMaxCodes) {
        g_prefix[g_nextCode] = WORD(g_oldCode);
        g_suffix[g_nextCode] = BYTE(g_firstCode);
        ++g_nextCode;
        if (g_nextCode >= g_limitCode && g_limitCode < kMaxCodes) {
            g_limitCode *= 2;
            ++g_codeSize;
        }
    }
    g_oldCode = incoming;
    return g_stack[--g_stackTop];
}

bool ReadImage(FILE* f, BYTE* buffer, int width, int height, BYTE map[3][256], bool interlaced) {
    const int codeSize = std::fgetc(f);
    // Pixel values above 8 bits would index past the 256-entry colour map.
    if (codeSize == EOF || codeSize > 8) return false;
    StartLzw(codeSize);

    static const int kPassStart[4] = {0, 4, 2, 1};
    static const int kPassStep[4] = {8, 8, 4, 2};
    int x = 0, y = 0, pass = 0;
    int v;
    while ((v = NextPixel(f)) >= 0) {
        BYTE* p = buffer + (size_t(y) * width + x) * 3;
        p[0] = map[0][v];
        p[1] = map[1][v];
        p[2] = map[2][v];
        if (++x == width) {
            x = 0;
            if (interlaced) {
                y += kPassStep[pass];
                while (y >= height && pass < 4) {
                    if (++pass < 4) y = kPassStart[pass];
                }
                if (pass >= 4) break;
            } else {
                ++y;
            }
        }
        if (y >= height) break;
    }
    if (v == kCorrupt) return false;
    // Consumes the end code and whatever sub-blocks remain of the image.
    if (v >= 0) NextPixel(f);
    return true;
}

CString WithPath(const char* before, const char* path, const char* after = "") {
    CString text(before);
    text += path;
    text += after;
    return text;
}

}  // namespace

CGifReader::CGifReader() : m_error("No Error") {}

BYTE* CGifReader::GIFRead(const char* path, int& width, int& height) {
    if (!path || !*path) {
        m_error = "No Name Given";
        return nullptr;
    }
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        m_error = WithPath("Cant open GIF :\n", path);
        return nullptr;
    }
    BYTE* buffer = nullptr;
    auto fail = [&](const CString& text) -> BYTE* {
        m_error = text;
        std::free(buffer);
        std::fclose(f);
        return nullptr;
    };

    char magic[6];
    if (!ReadBytes(f, magic, 6)) return fail(WithPath("Error reading GIF Magic #\n", path));
    if (std::strncmp(magic, "GIF", 3) != 0) return fail(WithPath("Error, ", path, " is not a valid .GIF file"));
    if (std::strncmp(magic + 3, "87a", 3) != 0 && std::strncmp(magic + 3, "89a", 3) != 0)
        return fail("Error, Bad GIF Version number");

    BYTE sd[7];
    if (!ReadBytes(f, sd, 7)) return fail("Error, failed to GIF read screen descriptor.\nGiving up");
    g_screen.width = sd[0] | (sd[1] << 8);
    g_screen.height = sd[2] | (sd[3] << 8);
    g_screen.colourCount = 2u << (sd[4] & 7);
    g_screen.colourResolution = ((sd[4] & 0x70) >> 3) + 1;
    g_screen.background = sd[5];
    g_screen.aspect = sd[6];
    if (sd[4] & 0x80) {
        if (!ReadColourMap(f, g_screen.colourCount, g_globalMap)) return fail("Error reading GIF colormap");
    }
    if (g_screen.aspect != 0 && g_screen.aspect != 49) m_error = "Non-square pixels in GIF image.\nIgnoring that fact...";

    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF) return fail("Unexpected EOF in GIF.\nGiving up");
        if (c == 0x21) {
            const int label = std::fgetc(f);
            if (label == EOF) return fail("Error on extension read.\nGiving up");
            SkipExtension(f, label);
            continue;
        }
        if (c == 0x2C) break;
    }

    BYTE id[9];
    if (!ReadBytes(f, id, 9)) return fail("Error on dimension read\nGiving up");
    const int w = id[4] | (id[5] << 8);
    const int h = id[6] | (id[7] << 8);
    const bool local = id[8] & 0x80;
    const unsigned localCount = 1u << ((id[8] & 7) + 1);
    const bool interlaced = id[8] & 0x40;
    if (w <= 0 || h <= 0) return fail("Empty image dimensions!\nGiving up");

    size_t bytes = size_t(w) * size_t(h) * 3;
    // Pixels the data never reaches are black rather than whatever the heap held.
    if (bytes > image::kMaxImageBytes || !(buffer = static_cast<BYTE*>(std::calloc(bytes, 1))))
        return fail("Out of Memory in GIFRead");

    if (local) {
        static BYTE localMap[3][256];
        if (!ReadColourMap(f, localCount, localMap)) return fail("Error reading GIF colormap\nGiving up");
        if (!ReadImage(f, buffer, w, h, localMap, interlaced))
            return fail("Error reading GIF file\nLocalColorMap\nGiving up");
    } else if (!ReadImage(f, buffer, w, h, g_globalMap, interlaced)) {
        return fail("Error reading GIF file\nGIFScreen Colormap\nGiving up");
    }

    width = w;
    height = h;
    std::fclose(f);
    return buffer;
}

void CGifReader::ReadGifSize(const char* path, int& width, int& height) {
    width = height = -1;
    if (!path || !*path) return;
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return;
    char magic[6];
    BYTE sd[7], id[9];
    if (ReadBytes(f, magic, 6) && std::strncmp(magic, "GIF", 3) == 0 &&
        (std::strncmp(magic + 3, "87a", 3) == 0 || std::strncmp(magic + 3, "89a", 3) == 0) && ReadBytes(f, sd, 7)) {
        g_screen.width = sd[0] | (sd[1] << 8);
        g_screen.height = sd[2] | (sd[3] << 8);
        g_screen.colourCount = 2u << (sd[4] & 7);
        g_screen.colourResolution = ((sd[4] & 0x70) >> 3) + 1;
        g_screen.background = sd[5];
        g_screen.aspect = sd[6];
        if ((!(sd[4] & 0x80) || ReadColourMap(f, g_screen.colourCount, g_globalMap)) && std::fgetc(f) == 0x2C &&
            ReadBytes(f, id, 9)) {
            width = id[4] | (id[5] << 8);
            height = id[6] | (id[7] << 8);
        }
    }
    std::fclose(f);
}
