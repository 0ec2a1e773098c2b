// mpktool gas FILE [--save11 OUT]: a GAS file as JSON, or converted to 1.1.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "lyrics/GasLyrics.h"
#include "platform/codepage.h"

namespace {

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Prints the header fields, then each line's text with its syllables, then the timing table, all
// as one JSON object on standard output.
void PrintJson(const CGasLyrics& l, const char* version) {
    // JSON has no NaN or infinity; a scale from a damaged file prints as null.
    char scale[32] = "null";
    // %.17g prints enough digits for the double to read back as the same value.
    if (std::isfinite(l.m_timeScale)) std::snprintf(scale, sizeof scale, "%.17g", l.m_timeScale);
    std::printf("{\n  \"version\": \"%s\",\n  \"timeOffset\": %d,\n  \"timeScale\": %s,\n  \"lines\": [", version,
                l.m_timeOffset, scale);
    for (int i = 0; i < l.m_lineCount; ++i) {
        std::printf("%s\n    {\"text\": %s, \"syllables\": [", i ? "," : "",
                    JsonString(platform::Cp949ToUtf8(l.m_lines[i])).c_str());
        // Syllables are read until the first terminator entry or MAX_SYLLABLES, whichever comes
        // first. Commas go before every entry but the first, and a page mark prints as the string
        // "PAGE_MARK" instead of an object.
        for (int k = 0; k < CGasLyrics::MAX_SYLLABLES; ++k) {
            const SyllableEntry& e = l.m_syllables[i][k];
            if (CGasLyrics::IsTerminator(e)) break;
            if (k) std::printf(", ");
            if (CGasLyrics::IsPageMark(e))
                std::printf("\"PAGE_MARK\"");
            else
                std::printf("{\"x\": %d, \"y\": %d, \"start\": %d, \"width\": %d, \"highlight\": %d, \"length\": %d}",
                            e.x, e.y, e.start, e.width, e.highlight, e.length);
        }
        std::printf("]}");
    }
    std::printf("\n  ],\n  \"timing\": [");
    for (int i = 0; i < l.m_timingCount; ++i) {
        const int32_t v = l.m_timing[i];
        // The printed value is the low 31 bits, so 0x80000064 prints as 100. "rest" tests
        // REST_FLAG on the raw entry, and playerTime is ToPlayerTime of the masked value.
        std::printf("%s\n    {\"value\": %d, \"rest\": %s, \"playerTime\": %d}", i ? "," : "", v & 0x7FFFFFFF,
                    (uint32_t(v) & CGasLyrics::REST_FLAG) ? "true" : "false", l.ToPlayerTime(v & 0x7FFFFFFF));
    }
    std::printf("\n  ]\n}\n");
}

int RunGas(int argc, char** argv) {
    const char* file = nullptr;
    const char* save = nullptr;
    // --save11 takes the next word only if one follows. The first other word is the file, even if
    // it starts with '-', and any further word is a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save11") == 0 && i + 1 < argc)
            save = argv[++i];
        else if (!file)
            file = argv[i];
        else
            return mpktool::BadUsage("usage: mpktool gas FILE [--save11 OUT]");
    }
    if (!file) return mpktool::BadUsage("usage: mpktool gas FILE [--save11 OUT]");
    std::string path, out;
    // The output path is converted only when --save11 is given; the first path that fails to
    // convert stops the command.
    if (!mpktool::ToCp949(file, path) || (save && !mpktool::ToCp949(save, out)))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // Widths are measured in the lyric font, which lives in the drawing
    // contexts: the lyrics get a window of the console's size.
    platform::Surface window(640, 600);
    SurfaceLyricsOwner owner(&window);
    auto lyrics = std::make_unique<CGasLyrics>();
    // The lyric area is the same rectangle the lyrics command uses. The two null arguments leave
    // the lyrics without a board picture.
    lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr);

    GasFile parsed;
    if (GasFile::Read(path.c_str(), parsed) != GasFile::Error::none)
        return mpktool::Fail(("가사 파일을 읽을 수 없습니다: " + path).c_str());
    // The parsed file goes into the lyrics object before either output, so both the JSON and the
    // 1.1 save come from the laid-out lyrics.
    lyrics->SetFile(parsed);
    if (save) {
        // With --save11 the file is only written, and no JSON is printed.
        if (!lyrics->SaveGas11(out.c_str())) return mpktool::Fail(("파일을 쓸 수 없습니다: " + out).c_str());
        return 0;
    }
    // Any version other than v11 is labelled GAS 1.0.
    PrintJson(*lyrics, parsed.version == GasFile::Version::v11 ? "GAS 1.1" : "GAS 1.0");
    return 0;
}

const mpktool::Command kCmd{"gas", "FILE [--save11 OUT]", "print a GAS lyrics file as JSON, or write it as GAS 1.1",
                            RunGas};

}  // namespace
