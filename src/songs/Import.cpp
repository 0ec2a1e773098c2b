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

#include "lyrics/GasFile.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/AudioToMp3.h"
#include "songs/FileUtil.h"
#include "songs/GasBuild.h"
#include "songs/Lrc.h"
#include "songs/Melody.h"
#include "songs/MpkPackage.h"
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
    // Header lines lie at the start of the lyrics, at most 64 bytes each
    // with their ends: the start of the package is enough.
    FILE* f = platform::OpenFile(package.c_str(), "rb");
    if (!f) return "";
    std::string head(MpkHeader::SIZE + 64 + (kSourceLine + 1) * (GasFile::MAX_LINE_BYTES + 1), '\0');
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    MpkHeader header;
    GasFile gas;
    if (!ReadMpkHeader(head, header) ||
        GasFile::Parse(std::string_view(head).substr(MpkHeader::SIZE, header.lyricsLength), gas) != GasFile::Error::none ||
        gas.version != GasFile::Version::v11 || gas.lines.size() <= size_t(kSourceLine))
        return "";
    const std::string& text = gas.lines[kSourceLine];
    const std::string mark = kSourceMark;
    if (text.size() != mark.size() + kSourceDigits || text.compare(0, mark.size(), mark) != 0) return "";
    return text.substr(mark.size());
}

namespace {

// What the phases of ImportSource work on, each taking it on from the one
// before; a phase that returns false has set the result (an error, or a
// source found imported already).
struct Importing {
    Importing(const std::string& s, const ImportOptions& o, ImportResult& r) : source(s), options(o), result(r) {}
    const std::string& source;  // CP949
    const ImportOptions& options;
    ImportResult& result;
    fs::path native;            // the source
    std::string ext;            // its extension, lower case
    std::string bytes;          // its contents
    ImportedSong song;
    std::string audio;          // CP949: the audio file
    AudioProbe probe;
    std::string digest;         // of the source (lyrics and audio)
    std::string mp3;            // the package's MP3 part
};

bool ReadTheSource(Importing& im) {
    im.native = platform::NativePath(im.source.c_str());
    im.ext = Lower(im.native.extension().string());
    if (im.ext != ".txt" && im.ext != ".lrc") {
        im.result.error = "not an UltraStar .txt or an .lrc file";
        return false;
    }
    return ReadSource(im.source, im.bytes, im.result.error);
}

// The lyrics, and their audio: named by the source, beside it, or given.
bool ReadTheLyrics(Importing& im) {
    std::string& error = im.result.error;
    im.audio = im.options.audio;
    auto probeAudio = [&]() -> bool {
        im.probe = ProbeAudio(im.audio.c_str());
        if (!im.probe.ok) error = "audio " + im.audio + ": " + im.probe.error;
        return im.probe.ok;
    };
    if (im.ext == ".txt") {
        if (!ParseUltraStar(im.bytes, im.song, error)) return false;
        if (im.audio.empty()) {
            if (im.song.audio.empty()) {
                error = "the song names no audio file (#MP3 or #AUDIO)";
                return false;
            }
            const fs::path named(im.song.audio);
            const fs::path path = named.is_absolute() ? named : im.native.parent_path() / named;
            im.audio = platform::Utf8ToCp949(path.string());
            if (platform::Cp949ToUtf8(im.audio) != path.string()) {
                error = "the audio file's name cannot be spelt in code page 949";
                return false;
            }
        }
        if (!probeAudio()) return false;
    } else {
        if (im.audio.empty()) {
            im.audio = FindBeside(im.native.parent_path(), im.native.stem().string());
            if (im.audio.empty()) {
                error = "no audio file beside the lyrics (the same name with .mp3, .ogg, .opus, .m4a, .aac, .flac or .wav)";
                return false;
            }
        }
        if (!probeAudio()) return false;
        if (!ParseLrc(im.bytes, im.probe.durationMs, im.song, error)) return false;
    }
    if (im.song.title.empty()) {
        im.song.title = im.native.stem().string();
        im.song.warnings.push_back("the source has no title; the file name is used");
    }
    return SourceDigest(im.bytes, im.audio, im.digest, error);
}

// false (the result a skip) when the folder holds a package of this source
// already and the options do not ask for another.
bool NotImportedYet(Importing& im) {
    if (im.options.again || !fs::is_directory(platform::NativePath(im.options.folder.c_str()))) return true;
    const std::string package = FindImported(im.options.folder, im.digest);
    if (package.empty()) return true;
    im.result = ImportResult();
    im.result.ok = im.result.skipped = true;
    im.result.package = package;
    im.result.number = package.substr(package.size() - 8, 4);
    return false;
}

bool ConvertTheAudio(Importing& im) {
    if (AudioAsMp3(im.audio.c_str(), im.mp3, im.result.error)) return true;
    im.result.error = "audio " + im.audio + ": " + im.result.error;
    return false;
}

// The package under the first free number. The number goes into the lyrics'
// header, so a number that another import claimed first means new lyrics
// for the next free one.
bool WriteThePackage(Importing& im) {
    ImportResult& r = im.result;
    const std::string folder = WithSeparator(im.options.folder);
    for (int start = im.options.start;;) {
        const int number = FirstFreeNumber(im.options.folder, start);
        if (number < 0) {
            r.error = "no free song number left in the folder";
            return false;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", number);
        const GasBuildResult gas = BuildGas(im.song, digits, kSourceMark + im.digest);
        r.warnings = gas.warnings;
        if (!gas.ok) {
            r.error = gas.error;
            return false;
        }
        const std::string target = folder + "ZZ_" + digits + ".mpk";
        switch (WriteMpk(target.c_str(), gas.gas, im.mp3, true, EncodeMelody(im.song.melody))) {
            case MpkStatus::ok:
                r.ok = true;
                r.package = target;
                r.number = digits;
                r.title = gas.title;
                r.artist = gas.artist;
                r.lines = gas.lines;
                r.syllables = gas.syllables;
                r.notes = int(im.song.melody.size());
                return true;
            case MpkStatus::nameTaken:
                if (number == 9999) {
                    r.error = "no free song number left in the folder";
                    return false;
                }
                start = number + 1;
                break;
            case MpkStatus::tooLarge: r.error = "the song is too large for a package"; return false;
            case MpkStatus::createOutput: r.error = "cannot create a file in " + im.options.folder; return false;
            default: r.error = "cannot write the package " + target; return false;
        }
    }
}

}  // namespace

ImportResult ImportSource(const std::string& source, const ImportOptions& options) {
    ImportResult r;
    Importing im(source, options, r);
    // A source the folder already holds is found before its audio is
    // converted, and again under the folder's lock, where an import of the
    // same source running at the same time would have finished its package.
    if (!ReadTheSource(im) || !ReadTheLyrics(im) || !NotImportedYet(im) || !ConvertTheAudio(im)) return r;
    if (!EnsureFolder(options.folder.c_str())) {
        r.error = "cannot create the folder " + options.folder;
        return r;
    }
    FolderLock lock(options.folder);
    platform::SweepStaleReplacements(options.folder.c_str());
    if (NotImportedYet(im)) WriteThePackage(im);
    return r;
}

}  // namespace songs
