// mpktool info FILE: a package's two lengths, its lyrics' header lines and
// the melody it keeps for scoring; for a song of another kind, its kind,
// sound, title, pictures and lyrics.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "audio/MidiInput.h"
#include "kinds/CdgDecoder.h"
#include "kinds/SongKind.h"
#include "kinds/VideoPicture.h"
#include "lyrics/GasFile.h"
#include "platform/String.h"
#include "platform/codepage.h"
#include "songs/Melody.h"
#include "songs/MpkPackage.h"

namespace {

// The header lines lie at the start of the lyrics; this much of a lyrics
// part is plenty for them.
constexpr uint32_t kLyricsPeek = 1 << 20;
// Lines with an index below the first lyric line are the header lines.
constexpr size_t kHeaderLines = GasFile::FIRST_LYRIC_LINE;

// What the lyrics' header declares.
std::string Summary(const GasFile& gas) {
    char buf[160];
    // Timing is declared in bytes at four bytes an entry, so 400 bytes are reported as 100
    // entries. Any version other than v10 is reported as GAS 1.1.
    if (gas.version == GasFile::Version::v10)
        std::snprintf(buf, sizeof buf, "GAS 1.0, text block %u bytes, %u timing entries", gas.declaredTextBytes,
                      gas.declaredTimingBytes / 4);
    else
        std::snprintf(buf, sizeof buf, "GAS 1.1, %d lines, %u timing entries, time offset %d, time scale %.17g",
                      gas.declaredLineCount, gas.declaredTimingBytes / 4, gas.timeOffset, gas.timeScale);
    return buf;
}

// A song of another kind: what it is, where its sound comes from, its title,
// its pictures or its lyrics.
int KindInfo(const kinds::KindSong& song) {
    kinds::OpenedKindSong opened;
    kinds::KindFailure failure;
    // The open result is kept but not acted on yet: everything the open produced is printed first,
    // and a failure is reported at the end.
    const bool ok = song.kind->open(song, {}, opened, failure);
    std::printf("kind: %s (%s)\n", platform::Cp949ToUtf8(song.kind->name).c_str(), song.kind->id);
    // A separate audio file is named if the song has one; otherwise the sound read from inside the
    // archive is named.
    if (!song.audio.empty()) std::printf("audio: %s\n", platform::Cp949ToUtf8(song.audio).c_str());
    else if (opened.sound.reader) std::printf("audio: %s, in the archive\n", platform::Cp949ToUtf8(opened.sound.path).c_str());
    std::printf("title: %s\nartist: %s\n", platform::Cp949ToUtf8(opened.title).c_str(),
                platform::Cp949ToUtf8(opened.artist).c_str());
    if (opened.picture) {
        // ShowAt(0) makes Info describe the first frame; when there is no info the size prints as
        // 0 x 0.
        opened.picture->ShowAt(0);
        const BITMAPINFO* info = opened.picture->Info();
        std::printf("picture: %d x %d", info ? int(info->bmiHeader.biWidth) : 0,
                    info ? std::abs(int(info->bmiHeader.biHeight)) : 0);
        if (auto* video = dynamic_cast<kinds::VideoPicture*>(opened.picture.get()))
            std::printf(", %.3f frames a second", double(video->Rate()) / video->Scale());
        std::printf("\n");
    }
    if (opened.sound.midi)
        std::printf("MIDI events: %zu, %.1f s\n", opened.sound.midi->events.size(), opened.sound.midi->endUs / 1e6);
    if (opened.timedLyrics) {
        GasFile gas;
        GasFile::Parse(opened.gas, gas);
        // The line count leaves out the header lines.
        std::printf("lyrics: %zu lines, %zu timing entries\n", gas.lines.size() - kHeaderLines, gas.timing.size());
    }
    for (const std::string& w : opened.warnings) std::printf("warning: %s\n", platform::Cp949ToUtf8(w).c_str());
    if (!ok) return mpktool::Fail((failure.korean + ": " + failure.detail).c_str());
    return 0;
}

int RunInfo(int argc, char** argv) {
    if (argc != 2) return mpktool::BadUsage("usage: mpktool info FILE");
    const std::string path = platform::Utf8ToCp949(argv[1]);
    CString message;
    // Converting to code page 949 and back must give the argument unchanged; any difference means
    // a character has no spelling there.
    if (platform::Cp949ToUtf8(path) != argv[1]) return mpktool::Fail("the path holds characters that code page 949 cannot spell");
    kinds::KindSong song;
    // A file some song kind accepts is described by KindInfo; anything else is read as a package.
    if (kinds::KindSongOfFile(path, song)) return KindInfo(song);
    FILE* f = platform::OpenFile(path.c_str(), "rb");
    struct stat st;
    // A folder, or a file whose status cannot be read, is treated as not opened, so st is valid
    // whenever f stays open.
    if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(f);
        f = nullptr;
    }
    if (!f) {
        message.Format("%s: cannot open the package", path.c_str());
        return mpktool::Fail(message);
    }
    const uint64_t size = uint64_t(st.st_size);
    MpkHeader header;
    if (!ReadMpkHeader(f, header)) {
        std::fclose(f);
        message.Format("%s: %llu bytes, too short for the two lengths", path.c_str(), (unsigned long long)size);
        return mpktool::Fail(message);
    }
    const uint32_t l1 = header.lyricsLength, l2 = header.mp3Length;
    // PackageSize is the size the two lengths declare; the file size is compared against it, but
    // the verdict on a short file waits until the lyrics and melody are printed.
    const uint64_t needed = header.PackageSize();
    std::printf("lyrics length: %u\nMP3 length: %u\nfile size: %llu", l1, l2, (unsigned long long)size);
    if (size < needed)
        std::printf(" (%llu bytes short)\n", (unsigned long long)(needed - size));
    else if (size > needed)
        std::printf(" (%llu bytes after the parts, ignored)\n", (unsigned long long)(size - needed));
    else
        std::printf("\n");

    // Reads at most kLyricsPeek bytes from the current position: a lyrics length of 3,000,000
    // reads 1,048,576 bytes, which still covers the header lines.
    std::string gas(l1 < kLyricsPeek ? l1 : kLyricsPeek, '\0');
    // A short read shrinks the text to the bytes actually read, so a truncated package still
    // parses as far as it goes.
    gas.resize(std::fread(gas.data(), 1, gas.size(), f));
    std::fclose(f);

    GasFile lyrics;
    const GasFile::Error error = GasFile::Parse(gas, lyrics);
    const bool known = error == GasFile::Error::none;
    if (known) {
        std::printf("lyrics: %s\n", Summary(lyrics).c_str());
        // At most kHeaderLines lines are printed, even if more were parsed.
        for (size_t i = 0; i < lyrics.lines.size() && i < kHeaderLines; ++i)
            std::printf("  line %zu: %s\n", i, platform::Cp949ToUtf8(lyrics.lines[i]).c_str());
    }
    std::vector<songs::MelodyNote> notes;
    std::string melodyError;
    // The melody is read separately through the package path. It is printed before any failure
    // below, so a damaged package still shows it.
    switch (songs::ReadPackageMelody(path.c_str(), notes, melodyError)) {
        case songs::MelodyState::ok: {
            // low and high start at opposite ends of the MIDI range, so notes 60 and 67 print as
            // "MIDI 60 to 67".
            int low = 127, high = 0;
            for (const songs::MelodyNote& n : notes) {
                low = std::min(low, n.midi);
                high = std::max(high, n.midi);
            }
            std::printf("melody: %zu notes, MIDI %d to %d, %d ms to %d ms\n", notes.size(), low, high,
                        notes.front().startMs, notes.back().endMs);
            break;
        }
        case songs::MelodyState::damaged: std::printf("melody: damaged, not used: %s\n", melodyError.c_str()); break;
        case songs::MelodyState::none: break;
    }
    // Failures are checked in this order: a short package, then lyrics that are not GAS, then
    // damaged lyrics.
    if (size < needed) {
        message.Format("%s: the package is shorter than its lengths declare", path.c_str());
        return mpktool::Fail(message);
    }
    if (error == GasFile::Error::notGas) {
        message.Format("%s: the lyrics part is not a GAS file", path.c_str());
        return mpktool::Fail(message);
    }
    if (!known) {
        message.Format("%s: the lyrics part is damaged: %s", path.c_str(), GasFile::ErrorText(error));
        return mpktool::Fail(message);
    }
    return 0;
}

const mpktool::Command kCmd{"info", "FILE",
                            "print a package's two lengths and its lyrics' header lines, or what a song of another "
                            "kind (.cdg, .zip, a video, .kar, .mid) holds",
                            RunInfo};

}  // namespace
