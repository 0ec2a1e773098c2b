// mpktool frame FILE --at MS[,MS...] --out PREFIX: the picture of an MP3+G
// song (.cdg, or its .zip) or of a karaoke video at each position, at the
// source's size (what the console's picture frame shows before it scales
// it), written as PREFIX-N.png, N counting the positions from 1.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "image/PngWrite.h"
#include "kinds/SongKind.h"
#include "platform/codepage.h"

namespace {

const char kUsage[] = "usage: mpktool frame FILE --at MS[,MS...] --out PREFIX";

// Reads decimal numbers separated by commas, each of which must end at a comma or at the end of
// the text; an empty piece, an out-of-range value or a negative value fails the whole list. For
// example, "0,1500" gives {0, 1500}, while "0,,5" and "-1" fail.
bool ParsePositions(const char* text, std::vector<int64_t>& out) {
    for (const char* p = text; *p;) {
        char* end = nullptr;
        // strtoll reports overflow only by setting errno, so errno is cleared first; otherwise an
        // ERANGE left over from an earlier call would reject a good number.
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p || (*end != ',' && *end != 0) || errno == ERANGE || v < 0) return false;
        out.push_back(v);
        // Steps past the comma; at the terminator p stays put, which ends the loop.
        p = *end ? end + 1 : end;
    }
    // An empty --at text parses nothing and counts as a failure.
    return !out.empty();
}

int RunFrame(int argc, char** argv) {
    const char *file = nullptr, *at = nullptr, *prefix = nullptr;
    // --at and --out take the next word only if one follows. The first word not starting with '-'
    // is the file, and any other word is a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) at = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) prefix = argv[++i];
        else if (!file && argv[i][0] != '-') file = argv[i];
        else return mpktool::BadUsage(kUsage);
    }
    if (!file || !at || !prefix) return mpktool::BadUsage(kUsage);
    std::vector<int64_t> positions;
    if (!ParsePositions(at, positions)) return mpktool::Fail("--at takes milliseconds from 0, separated by commas");
    std::string path;
    if (!mpktool::ToCp949(file, path)) return mpktool::Fail("the path cannot be spelt in code page 949");
    kinds::KindSong song;
    // KindSongOfFile decides from the file which song kind handles it; false means no kind with
    // pictures takes it.
    if (!kinds::KindSongOfFile(path, song)) return mpktool::Fail("not a song with pictures (.cdg, .zip or a video)");
    kinds::OpenedKindSong opened;
    kinds::KindFailure failure;
    // Opens with default options; on failure, the kind's message and its detail are joined into
    // one line.
    if (!song.kind->open(song, {}, opened, failure)) return mpktool::Fail((failure.korean + ": " + failure.detail).c_str());
    if (!opened.picture) return mpktool::Fail("the song has no pictures");
    std::vector<uint8_t> rgb;
    for (size_t n = 0; n < positions.size(); ++n) {
        // ShowAt moves the picture to the position, and Info and Bits then describe that frame, so
        // both are read again for each position.
        opened.picture->ShowAt(positions[n]);
        const BITMAPINFO* info = opened.picture->Info();
        const auto* bits = static_cast<const uint8_t*>(opened.picture->Bits());
        // A missing frame stops the run; PNGs already written for earlier positions stay on disk.
        if (!info || !bits) return mpktool::Fail(("no picture at " + std::to_string(positions[n]) + " ms").c_str());
        const int w = info->bmiHeader.biWidth;
        // A negative biHeight marks a top-down DIB, so the height is its magnitude: -480 and 480
        // both give 480 rows.
        const int h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
        const bool bottomUp = info->bmiHeader.biHeight > 0;
        // Each 24-bit DIB row is padded to a multiple of four bytes: w = 301 gives 903 bytes,
        // rounded up to 904; w = 300 gives 900, which is unchanged.
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        // One buffer serves every position, resized to the current frame; its rows are packed with
        // no padding, as WritePng receives them.
        rgb.resize(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            // In a bottom-up DIB the first stored row is the bottom one, so output row y reads
            // source row h-1-y.
            const uint8_t* src = bits + stride * size_t(bottomUp ? h - 1 - y : y);
            uint8_t* dst = rgb.data() + size_t(y) * w * 3;
            for (int x = 0; x < w; ++x) {
                // DIB pixels are stored blue, green, red; these three stores swap them to red,
                // green, blue for the PNG.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        // N counts from 1 in --at order: prefix "shot" and a second position give shot-2.png.
        const std::string out = std::string(prefix) + "-" + std::to_string(n + 1) + ".png";
        if (!image::WritePng(out.c_str(), w, h, rgb.data()))
            return mpktool::Fail(("화일을 쓸 수 없습니다: " + platform::Utf8ToCp949(out)).c_str());
    }
    return 0;
}

// The command's entry: its name, its argument text, its one-line description and the function that
// runs it.
const mpktool::Command kCmd{"frame", "FILE --at MS[,MS...] --out PREFIX",
                            "write the picture of an MP3+G song or a karaoke video at each position as PNG files",
                            RunFrame};

}  // namespace
