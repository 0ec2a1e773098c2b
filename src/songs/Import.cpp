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
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "kinds/SongKind.h"
#include "lyrics/GasFile.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "audio/SoundInput.h"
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
        if (name.size() < 9 || name.compare(0, 3, "zz_") != 0 || name[7] != '.') continue;
        const std::string ext = name.substr(8);
        static const std::set<std::string> kTaking = {"mpk", "mp3", "gas", "title", "cdg", "zip", "mp4", "mkv", "webm",
                                                      "avi", "mov", "kar", "mid", "ogg", "flac", "wav", "m4a"};
        if (!kTaking.count(ext)) continue;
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

bool WriteClaimed(const std::string& target, const std::string* from, const std::string& bytes, bool& taken,
                  std::string& error);

// The melody beside the package just claimed. The number is this import's
// now, so a .melody already there was left by a song since removed.
bool KeepTheMelody(const std::string& package, const std::vector<MelodyNote>& melody, std::string& error) {
    const std::string side = MelodyFileOf(package);
    std::remove(platform::NativePath(side.c_str()).c_str());
    if (melody.empty()) return true;
    bool taken = false;
    return WriteClaimed(side, nullptr, EncodeMelody(melody), taken, error);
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
        switch (WriteMpk(target.c_str(), gas.gas, im.mp3, true)) {
            case MpkStatus::ok:
                if (!KeepTheMelody(target, im.song.melody, r.error)) {
                    std::remove(platform::NativePath(target.c_str()).c_str());
                    return false;
                }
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


// --- Songs of the other kinds ------------------------------------------------

// The digest of a song's files: each one's length (little-endian) and bytes.
bool FilesDigest(const std::vector<std::string>& files, std::string& digest, std::string& error) {
    Sha256 sha;
    for (const std::string& file : files) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(platform::NativePath(file.c_str()), ec);
        FILE* f = ec ? nullptr : platform::OpenFile(file.c_str(), "rb");
        if (!f) {
            error = file + ": cannot open the file";
            return false;
        }
        uint8_t length[8];
        for (int k = 0; k < 8; ++k) length[k] = uint8_t(uint64_t(size) >> (8 * k));
        sha.Add(length, sizeof length);
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) sha.Add(buf, n);
        const bool bad = std::ferror(f);
        std::fclose(f);
        if (bad) {
            error = file + ": cannot read the file";
            return false;
        }
    }
    digest = sha.HexDigest().substr(0, kSourceDigits);
    return true;
}

// The song of the folder whose .title keeps digest: the song's own file,
// empty when none.
std::string FindImportedKind(const std::string& folder, const std::string& digest) {
    std::error_code ec;
    const std::string mark = kSourceMark + digest;
    std::vector<std::string> names;
    for (fs::directory_iterator it(platform::NativePath(folder.c_str()), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.size() != 13 || Lower(name).compare(7, 6, ".title") != 0) continue;
        std::ifstream in(fs::path(platform::NativePath(folder.c_str())) / name, std::ios::binary);
        std::string line;
        for (int k = 0; k < 3 && std::getline(in, line); ++k) {
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line != mark) continue;
        for (const std::string& other : names) {
            int number = -1;
            if (other.compare(0, 7, name, 0, 7) == 0 && kinds::KindOfSongFileName(other, &number))
                return WithSeparator(folder) + platform::Utf8ToCp949(other);
        }
    }
    return "";
}

// Writes bytes, or a copy of the file at from, to target under a name of
// its own first; the target's name is claimed only when no file has it
// (taken then set).
bool WriteClaimed(const std::string& target, const std::string* from, const std::string& bytes, bool& taken,
                  std::string& error) {
    taken = false;
    CString temp;
    FILE* out = platform::OpenReplacement(target.c_str(), temp);
    if (!out) {
        error = "cannot create a file beside " + target;
        return false;
    }
    bool ok = true;
    if (from) {
        FILE* in = platform::OpenFile(from->c_str(), "rb");
        ok = in != nullptr;
        char buf[1 << 16];
        size_t n;
        while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
        if (in) {
            ok = ok && !std::ferror(in);
            std::fclose(in);
        }
    } else {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    switch (platform::CommitNew(out, temp, target.c_str(), ok)) {
        case platform::Commit::done: return true;
        case platform::Commit::renameFailed:
            if (errno == EEXIST) {
                taken = true;
                return false;
            }
            break;
        default: break;
    }
    error = "cannot write " + target;
    return false;
}

ImportResult ImportKind(const kinds::KindSong& song, const ImportOptions& options) {
    ImportResult r;
    r.kind = song.kind->id;
    std::string title, artist;
    if (!kinds::ReadKindSource(song, title, artist, r.error)) return r;
    const std::vector<std::string> files = kinds::KindSongFiles(song);
    std::string digest;
    if (!FilesDigest(files, digest, r.error)) return r;
    auto found = [&]() {
        if (options.again || !fs::is_directory(platform::NativePath(options.folder.c_str()))) return false;
        const std::string path = FindImportedKind(options.folder, digest);
        if (path.empty()) return false;
        const size_t slash = path.find_last_of("\\/");
        r = ImportResult();
        r.ok = r.skipped = true;
        r.kind = song.kind->id;
        r.package = path;
        r.number = path.substr(slash + 4, 4);
        return true;
    };
    if (found()) return r;
    if (!EnsureFolder(options.folder.c_str())) {
        r.error = "cannot create the folder " + options.folder;
        return r;
    }
    FolderLock lock(options.folder);
    platform::SweepStaleReplacements(options.folder.c_str());
    if (found()) return r;
    std::string titleLines = title + "\n" + artist + "\n" + kSourceMark + digest + "\n";
    const std::string folder = WithSeparator(options.folder);
    for (int start = options.start;;) {
        const int number = FirstFreeNumber(options.folder, start);
        if (number < 0) {
            r.error = "no free song number left in the folder";
            return r;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", number);
        const std::string stem = folder + "ZZ_" + digits;
        // The song's own file claims the number; the rest follow it.
        const std::string target = stem + "." + xaudio::PathExtension(song.path);
        bool taken = false;
        if (!WriteClaimed(target, &song.path, "", taken, r.error)) {
            if (!taken) return r;
            if (number == 9999) {
                r.error = "no free song number left in the folder";
                return r;
            }
            start = number + 1;
            continue;
        }
        std::vector<std::string> written = {target};
        bool ok = true;
        if (!song.audio.empty()) {
            const std::string audio = stem + "." + xaudio::PathExtension(song.audio);
            ok = WriteClaimed(audio, &song.audio, "", taken, r.error);
            if (ok) written.push_back(audio);
        }
        ok = ok && WriteClaimed(stem + ".title", nullptr, titleLines, taken, r.error);
        if (!ok) {
            if (taken) r.error = "a file of number " + std::string(digits) + " appeared while the song was copied";
            for (const std::string& w : written) std::remove(platform::NativePath(w.c_str()).c_str());
            return r;
        }
        r.ok = true;
        r.package = target;
        r.number = digits;
        r.title = platform::Utf8ToCp949(title);
        r.artist = platform::Utf8ToCp949(artist);
        return r;
    }
}

}  // namespace

std::vector<std::string> ImportableFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(platform::NativePath(folder.c_str()), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = platform::Utf8ToCp949(it->path().string());
        const std::string ext = Lower(it->path().extension().string());
        kinds::KindSong song;
        if (ext == ".txt" || ext == ".lrc" || kinds::KindSongOfFile(path, song)) out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ImportResult ImportSource(const std::string& source, const ImportOptions& options) {
    kinds::KindSong song;
    if (kinds::KindSongOfFile(source, song)) return ImportKind(song, options);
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
