// mpktool import SOURCE... --into FOLDER [--start NNNN] [--audio FILE]
// [--again]: each UltraStar .txt or .lrc source becomes one package
// FOLDER/ZZ_nnnn.mpk; a song of another kind (a .cdg with its audio, an
// MP3+G .zip, a video, a .kar or .mid) is copied as it is under the next
// free number, with its title beside it (songs/Import.h); a folder stands
// for the songs it holds. One JSON line per source on standard output; a
// source the folder already holds is reported with its file and skipped
// unless --again is given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "platform/codepage.h"
#include "songs/Import.h"

namespace {

// A JSON string of CP949 text (written as UTF-8).
std::string Json(const std::string& cp949) {
    const std::string utf8 = platform::Cp949ToUtf8(cp949);
    std::string out = "\"";
    for (const char c : utf8) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The path as the user typed it, for the report.
std::string JsonUtf8(const char* utf8) { return Json(platform::Utf8ToCp949(utf8)); }

const char kUsage[] = "usage: mpktool import SOURCE... --into FOLDER [--start NNNN] [--audio FILE] [--again]";

int RunImport(int argc, char** argv) {
    std::vector<const char*> sources;
    const char* into = nullptr;
    const char* audio = nullptr;
    int start = 1;
    bool again = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--into" || a == "--start" || a == "--audio") && i + 1 >= argc)
            return mpktool::BadUsage("an option needs its value");
        if (a == "--again") {
            again = true;
        } else if (a == "--into") {
            into = argv[++i];
        } else if (a == "--audio") {
            audio = argv[++i];
        } else if (a == "--start") {
            const char* v = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            if (!*v || *end || n < 0 || n > 9999) return mpktool::BadUsage("--start takes a number from 0000 to 9999");
            start = int(n);
        } else if (a.compare(0, 2, "--") == 0) {
            return mpktool::BadUsage(kUsage);
        } else {
            sources.push_back(argv[i]);
        }
    }
    if (sources.empty() || !into)
        return mpktool::BadUsage(kUsage);
    if (audio && sources.size() != 1) return mpktool::BadUsage("--audio goes with a single source");

    songs::ImportOptions options;
    options.start = start;
    options.again = again;
    if (!mpktool::ToCp949(into, options.folder) || (audio && !mpktool::ToCp949(audio, options.audio)))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // A folder stands for the songs it holds.
    std::vector<std::string> paths;  // CP949, or "" for one that cannot be spelt
    std::vector<std::string> shown;  // UTF-8, as reported
    for (const char* source : sources) {
        std::string path;
        if (!mpktool::ToCp949(source, path)) {
            paths.push_back("");
            shown.push_back(source);
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(source, ec)) {
            for (const std::string& inside : songs::ImportableFiles(path)) {
                paths.push_back(inside);
                shown.push_back(platform::Cp949ToUtf8(inside));
            }
            continue;
        }
        paths.push_back(path);
        shown.push_back(source);
    }
    int status = 0;
    for (size_t k = 0; k < paths.size(); ++k) {
        const std::string& path = paths[k];
        const char* source = shown[k].c_str();
        songs::ImportResult r;
        if (path.empty()) r.error = "the path holds characters that code page 949 cannot spell";
        else r = songs::ImportSource(path, options);
        std::string line = "{\"source\": " + JsonUtf8(source);
        if (!r.kind.empty()) line += ", \"kind\": \"" + r.kind + "\"";
        if (r.skipped) {
            line += ", \"package\": " + Json(platform::Utf8ToCp949(platform::NativePath(r.package.c_str())));
            line += ", \"skipped\": \"already imported\"}";
        } else if (r.ok) {
            line += ", \"package\": " + Json(platform::Utf8ToCp949(platform::NativePath(r.package.c_str())));
            line += ", \"number\": \"" + r.number + "\"";
            line += ", \"title\": " + Json(r.title) + ", \"artist\": " + Json(r.artist);
            if (r.kind.empty()) line += ", \"lines\": " + std::to_string(r.lines) + ", \"syllables\": " + std::to_string(r.syllables);
            line += ", \"warnings\": [";
            for (size_t i = 0; i < r.warnings.size(); ++i) line += (i ? ", " : "") + Json(r.warnings[i]);
            line += "]}";
        } else {
            line += ", \"error\": " + Json(r.error) + "}";
            status = 1;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    return status;
}

const mpktool::Command kCmd{"import", "SOURCE... --into FOLDER [--start NNNN] [--audio FILE] [--again]",
                            "make packages of UltraStar .txt and .lrc songs, and copy MP3+G (.cdg, .zip), video and MIDI "
                            "(.kar, .mid) songs under free numbers; folders of them too (a source already imported "
                            "is skipped)",
                            RunImport};

}  // namespace
