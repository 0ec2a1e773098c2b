#include "songs/Import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/AudioToMp3.h"
#include "songs/FileUtil.h"
#include "songs/GasBuild.h"
#include "songs/Lrc.h"
#include "songs/UltraStar.h"

namespace songs {

namespace fs = std::filesystem;

const char* const kAudioExtensions[] = {"mp3", "ogg", "opus", "m4a", "aac", "flac", "wav", nullptr};

namespace {

// Lyrics files are small; anything larger is not one.
constexpr uintmax_t kMaxSourceBytes = 4u << 20;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ReadSource(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code ec;
    const fs::path native(platform::NativePath(path.c_str()));
    if (!fs::is_regular_file(native, ec)) {
        error = "the source file does not exist";
        return false;
    }
    if (fs::file_size(native, ec) > kMaxSourceBytes) {
        error = "the source file is too large for a lyrics file";
        return false;
    }
    FILE* f = platform::OpenFile(path.c_str(), "rb");
    if (!f) {
        error = "cannot open the source file";
        return false;
    }
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) error = "cannot read the source file";
    return !bad;
}

// A file of the folder whose name matches base + "." + one of the
// extensions, in any letter case; CP949 path or empty.
std::string FindBeside(const fs::path& folder, const std::string& baseUtf8) {
    std::error_code ec;
    for (const char* const* ext = kAudioExtensions; *ext; ++ext) {
        for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (Lower(name) == Lower(baseUtf8 + "." + *ext) && it->is_regular_file(ec))
                return platform::Utf8ToCp949(it->path().string());
        }
    }
    return "";
}

}  // namespace

int FirstFreeNumber(const std::string& folder, int start) {
    std::set<int> taken;
    std::error_code ec;
    for (fs::directory_iterator it(platform::NativePath(folder.c_str()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Lower(it->path().filename().string());
        if (name.size() != 11 || name.compare(0, 3, "zz_") != 0 || name[7] != '.') continue;
        const std::string ext = name.substr(8);
        if (ext != "mpk" && ext != "mp3" && ext != "gas") continue;
        if (!std::all_of(name.begin() + 3, name.begin() + 7, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        taken.insert(std::stoi(name.substr(3, 4)));
    }
    for (int n = std::max(start, 0); n <= 9999; ++n)
        if (!taken.count(n)) return n;
    return -1;
}

ImportResult ImportSource(const std::string& source, const ImportOptions& options) {
    ImportResult r;
    const fs::path native(platform::NativePath(source.c_str()));
    const std::string ext = Lower(native.extension().string());
    if (ext != ".txt" && ext != ".lrc") {
        r.error = "not an UltraStar .txt or an .lrc file";
        return r;
    }
    std::string bytes;
    if (!ReadSource(source, bytes, r.error)) return r;

    // The audio: named by the source, beside it, or given.
    ImportedSong song;
    std::string audio = options.audio;
    AudioProbe probe;
    auto probeAudio = [&]() -> bool {
        probe = ProbeAudio(audio.c_str());
        if (!probe.ok) r.error = "audio " + audio + ": " + probe.error;
        return probe.ok;
    };
    if (ext == ".txt") {
        if (!ParseUltraStar(bytes, song, r.error)) return r;
        if (audio.empty()) {
            if (song.audio.empty()) {
                r.error = "the song names no audio file (#MP3 or #AUDIO)";
                return r;
            }
            const fs::path named(song.audio);
            audio = platform::Utf8ToCp949((named.is_absolute() ? named : native.parent_path() / named).string());
            if (platform::Cp949ToUtf8(audio) != (named.is_absolute() ? named : native.parent_path() / named).string()) {
                r.error = "the audio file's name cannot be spelt in code page 949";
                return r;
            }
        }
        if (!probeAudio()) return r;
    } else {
        if (audio.empty()) {
            audio = FindBeside(native.parent_path(), native.stem().string());
            if (audio.empty()) {
                r.error = "no audio file beside the lyrics (the same name with .mp3, .ogg, .opus, .m4a, .aac, .flac or .wav)";
                return r;
            }
        }
        if (!probeAudio()) return r;
        if (!ParseLrc(bytes, probe.durationMs, song, r.error)) return r;
    }
    if (song.title.empty()) {
        song.title = native.stem().string();
        song.warnings.push_back("the source has no title; the file name is used");
    }

    std::string mp3;
    if (!AudioAsMp3(audio.c_str(), mp3, r.error)) {
        r.error = "audio " + audio + ": " + r.error;
        return r;
    }

    if (!EnsureFolder(options.folder.c_str())) {
        r.error = "cannot create the folder " + options.folder;
        return r;
    }
    const int number = FirstFreeNumber(options.folder, options.start);
    if (number < 0) {
        r.error = "no free song number left in the folder";
        return r;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    const GasBuildResult gas = BuildGas(song, digits);
    r.warnings = gas.warnings;
    if (!gas.ok) {
        r.error = gas.error;
        return r;
    }
    if (gas.gas.size() > 0xFFFFFFFFu || mp3.size() > 0xFFFFFFFFu) {
        r.error = "the song is too large for a package";
        return r;
    }

    std::string folder = options.folder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '\\';
    const std::string target = folder + "ZZ_" + digits + ".mpk";
    CString temp;
    FILE* f = platform::OpenReplacement(target.c_str(), temp);
    if (!f) {
        r.error = "cannot create a file in " + options.folder;
        return r;
    }
    unsigned char header[8];
    const uint32_t l1 = uint32_t(gas.gas.size()), l2 = uint32_t(mp3.size());
    for (int k = 0; k < 4; ++k) {
        header[k] = (l1 >> (8 * k)) & 0xFF;
        header[4 + k] = (l2 >> (8 * k)) & 0xFF;
    }
    const bool written = std::fwrite(header, 1, 8, f) == 8 && std::fwrite(gas.gas.data(), 1, l1, f) == l1 &&
                         std::fwrite(mp3.data(), 1, l2, f) == l2 && std::fflush(f) == 0;
    if (platform::CommitReplacement(f, temp, target.c_str(), written) != platform::Commit::done) {
        r.error = "cannot write the package " + target;
        return r;
    }
    r.ok = true;
    r.package = target;
    r.number = digits;
    r.title = gas.title;
    r.artist = gas.artist;
    r.lines = gas.lines;
    r.syllables = gas.syllables;
    return r;
}

}  // namespace songs
