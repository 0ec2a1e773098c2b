#include "songs/Import.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/AudioToMp3.h"
#include "songs/FileUtil.h"
#include "songs/GasBuild.h"
#include "songs/Lrc.h"
#include "songs/Sha256.h"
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

// The folder's lock for the time an import looks at the folder and adds its
// package: an advisory lock on the folder itself, so that nothing is left
// behind in it. Where the file system has no such locks (some network file
// systems) imports go on without it: the exclusive claim of a package's
// name still keeps them from overwriting each other.
class FolderLock {
public:
    explicit FolderLock(const std::string& cp949Folder) {
        m_fd = ::open(platform::NativePath(cp949Folder.c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // the lock goes with the descriptor
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// The digest of a source: its lyrics bytes and its audio file's bytes.
bool SourceDigest(const std::string& lyrics, const std::string& audio, std::string& digest, std::string& error) {
    // The lyrics' length first, little-endian, so that no other split of
    // the same bytes into lyrics and audio gives the same digest.
    Sha256 sha;
    uint8_t length[8];
    for (int k = 0; k < 8; ++k) length[k] = uint8_t(uint64_t(lyrics.size()) >> (8 * k));
    sha.Add(length, sizeof length);
    sha.Add(lyrics);
    FILE* f = platform::OpenFile(audio.c_str(), "rb");
    if (!f) {
        error = "audio " + audio + ": cannot open the file";
        return false;
    }
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) sha.Add(buf, n);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        error = "audio " + audio + ": cannot read the file";
        return false;
    }
    digest = sha.HexDigest().substr(0, kSourceDigits);
    return true;
}

// Digests of the packages already read, by native path, while their size
// and time stay the same: a folder of thousands of songs is read once per
// run, not once per source.
struct KnownDigest {
    off_t size;
    struct timespec mtime;
    std::string digest;
};
std::mutex gDigestsMutex;
std::map<std::string, KnownDigest> gDigests;

// A CP949 folder ready for a file name to follow.
std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '\\';
    return folder;
}

// The package of the folder whose source digest is digest; empty when none.
std::string FindImported(const std::string& folder, const std::string& digest) {
    std::error_code ec;
    for (fs::directory_iterator it(platform::NativePath(folder.c_str()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 11 || Lower(name).compare(0, 3, "zz_") != 0 || Lower(name).compare(7, 4, ".mpk") != 0) continue;
        const std::string native = it->path().string();
        struct stat st;
        if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string found;
        {
            std::lock_guard<std::mutex> hold(gDigestsMutex);
            const auto known = gDigests.find(native);
            if (known != gDigests.end() && known->second.size == st.st_size &&
                known->second.mtime.tv_sec == st.st_mtim.tv_sec && known->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
                found = known->second.digest;
            } else {
                found = PackageSourceDigest(platform::Utf8ToCp949(native));
                gDigests[native] = {st.st_size, st.st_mtim, found};
            }
        }
        if (!found.empty() && found == digest) return WithSeparator(folder) + name;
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

std::string PackageSourceDigest(const std::string& package) {
    // The header lines of a GAS 1.1 lyrics part lie right after the
    // package's two lengths and the lyrics' 28-byte header, 64 bytes each
    // at most.
    FILE* f = platform::OpenFile(package.c_str(), "rb");
    if (!f) return "";
    std::string head(8 + 28 + (kSourceLine + 1) * 64, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    if (head.size() < 8 + 28 || head.compare(8, 8, std::string("GAS 1.1\0", 8)) != 0) return "";
    size_t at = 8 + 28;
    for (int line = 0; line < kSourceLine; ++line) {
        at = head.find('\0', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    const size_t end = head.find('\0', at);
    if (end == std::string::npos) return "";
    const std::string text = head.substr(at, end - at);
    const std::string mark = kSourceMark;
    if (text.size() != mark.size() + kSourceDigits || text.compare(0, mark.size(), mark) != 0) return "";
    return text.substr(mark.size());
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

    // A source the folder already holds is found before its audio is
    // converted, and again under the folder's lock, where an import of the
    // same source running at the same time would have finished its package.
    std::string digest;
    if (!SourceDigest(bytes, audio, digest, r.error)) return r;
    const std::string sourceLine = kSourceMark + digest;
    auto skip = [&](const std::string& package) {
        r = ImportResult();
        r.ok = r.skipped = true;
        r.package = package;
        r.number = package.substr(package.size() - 8, 4);
        return r;
    };
    if (!options.again && fs::is_directory(platform::NativePath(options.folder.c_str()))) {
        const std::string existing = FindImported(options.folder, digest);
        if (!existing.empty()) return skip(existing);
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
    FolderLock lock(options.folder);
    platform::SweepStaleReplacements(options.folder.c_str());
    if (!options.again) {
        const std::string existing = FindImported(options.folder, digest);
        if (!existing.empty()) return skip(existing);
    }

    const std::string folder = WithSeparator(options.folder);
    GasBuildResult gas;
    std::string target, digits;
    // The number goes into the lyrics' header, so a number that another
    // import claimed first means new lyrics for the next free one.
    for (int start = options.start;; ) {
        const int number = FirstFreeNumber(options.folder, start);
        if (number < 0) {
            r.error = "no free song number left in the folder";
            return r;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", number);
        digits = buf;
        gas = BuildGas(song, digits, sourceLine);
        r.warnings = gas.warnings;
        if (!gas.ok) {
            r.error = gas.error;
            return r;
        }
        if (gas.gas.size() > 0xFFFFFFFFu || mp3.size() > 0xFFFFFFFFu) {
            r.error = "the song is too large for a package";
            return r;
        }
        target = folder + "ZZ_" + digits + ".mpk";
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
        const platform::Commit commit = platform::CommitNew(f, temp, target.c_str(), written);
        if (commit == platform::Commit::done) break;
        const bool taken = commit == platform::Commit::renameFailed && errno == EEXIST;
        if (!taken || number == 9999) {
            r.error = taken ? "no free song number left in the folder" : "cannot write the package " + target;
            return r;
        }
        start = number + 1;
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
