/*
 * Chooses the input driver for a song and provides the helpers that choice uses. ChooseInputDriver
 * returns the row a source names; otherwise it reads up to kHeadBytes of the file, asks each row's
 * takes function for a claim and keeps the first highest one. MemorySource serves shared in-memory
 * bytes as a ByteSource, and PathExtension supplies the extension that both the claims and the
 * table's callers check.
 */
#include "audio/SoundInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "audio/FfmpegInput.h"
#include "audio/MidiInput.h"
#include "audio/Mpg123Input.h"
#include "platform/codepage.h"

namespace xaudio {
namespace {

// A read cursor over shared bytes; only m_at ever changes, never the bytes.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::shared_ptr<const std::string> bytes) : m_bytes(std::move(bytes)) {}
    long Read(uint8_t* buffer, long size) override {
        if (!m_bytes || size <= 0) return 0;
        // Once m_at reaches the end, left is 0 and Read returns 0.
        const size_t left = m_bytes->size() - std::min(m_at, m_bytes->size());
        const size_t n = std::min(left, size_t(size));
        std::memcpy(buffer, m_bytes->data() + m_at, n);
        m_at += n;
        return long(n);
    }
    bool Seek(int64_t offset) override {
        // Seeking to exactly the size is allowed, and the next Read then returns 0; a negative
        // offset or one past the end fails and leaves m_at where it was.
        if (!m_bytes || offset < 0 || uint64_t(offset) > m_bytes->size()) return false;
        m_at = size_t(offset);
        return true;
    }
    int64_t Size() const override { return m_bytes ? int64_t(m_bytes->size()) : 0; }

private:
    std::shared_ptr<const std::string> m_bytes;
    size_t m_at = 0;
};

bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext == e) return true;
    return false;
}

bool Begins(const uint8_t* head, size_t size, size_t at, const char* magic) {
    // False when the head is too short to hold the magic at `at`, so an unreadable file (size 0)
    // matches nothing.
    const size_t n = std::strlen(magic);
    return size >= at + n && std::memcmp(head + at, magic, n) == 0;
}

// MPEG audio stays with libmpg123, as it always has: by its extension, and
// as the input of any file no other driver claims (a package's split MP3,
// "temp\0001.chk"), which also keeps its errors for files that are not
// sound at all.
int Mpg123Takes(const SoundSource& s, const uint8_t*, size_t) {
    if (s.midi || s.reader) return 0;
    return OneOf(PathExtension(s.path), {"mp3", "mp2", "mp1", "mpga"}) ? kTakesExtension : kTakesFallback;
}

// FFmpeg takes the containers and codecs of videos and of other audio, by
// their first bytes (a file named .mp3 that holds Ogg is Ogg) or their
// extension, and every reader's bytes.
int FfmpegTakes(const SoundSource& s, const uint8_t* head, size_t size) {
    if (s.midi) return 0;
    // A reader goes to FFmpeg before its bytes are looked at, since ReadHead gives no head for
    // readers.
    if (s.reader) return kTakesContent;
    const bool riff = Begins(head, size, 0, "RIFF") && (Begins(head, size, 8, "WAVE") || Begins(head, size, 8, "AVI "));
    // Content (3) outranks mpg123's extension claim (2), so these first bytes win over an .mp3
    // name.
    if (Begins(head, size, 0, "OggS") || Begins(head, size, 0, "fLaC") || riff || Begins(head, size, 4, "ftyp") ||
        Begins(head, size, 0, "\x1A\x45\xDF\xA3") || Begins(head, size, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11") ||
        Begins(head, size, 0, "FORM"))
        return kTakesContent;
    if (OneOf(PathExtension(s.path), {"mp4", "m4a", "m4v", "mkv", "mka", "webm", "avi", "mov", "ogg", "oga", "opus",
                                      "flac", "wav", "aac", "wma", "wmv", "mpg", "mpeg", "ts", "3gp", "aiff", "aif"}))
        return kTakesExtension;
    return 0;
}

int MidiTakes(const SoundSource& s, const uint8_t*, size_t) { return s.midi ? kTakesOnly : 0; }

std::unique_ptr<SoundInput> MakeMpg123() { return std::make_unique<Mpg123Input>(); }
std::unique_ptr<SoundInput> MakeFfmpeg() { return std::make_unique<FfmpegInput>(); }
std::unique_ptr<SoundInput> MakeMidi() { return std::make_unique<MidiInput>(); }

const InputDriver kDrivers[] = {
    {"mpg123", "MPEG audio (layers I, II, III) by libmpg123", &Mpg123Takes, &MakeMpg123},
    {"ffmpeg", "the sound of videos and other audio files, by FFmpeg", &FfmpegTakes, &MakeFfmpeg},
    {"midi", "MIDI songs synthesised by FluidSynth", &MidiTakes, &MakeMidi},
};

size_t ReadHead(const SoundSource& s, uint8_t* head) {
    // MIDI songs, readers and empty paths get no head; neither does a file that cannot be opened,
    // so its claims rest on the extension alone.
    if (s.midi || s.reader || s.path.empty()) return 0;
    const int fd = ::open(platform::NativePath(s.path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t got = 0;
    // A read may return fewer bytes than asked, so this loops until kHeadBytes, the end of the
    // file or an error.
    while (got < kHeadBytes) {
        const ssize_t n = ::read(fd, head + got, kHeadBytes - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    return got;
}

}  // namespace

std::shared_ptr<ByteSource> MemoryByteSource(std::shared_ptr<const std::string> bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

std::string PathExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "dir.v2/song" gives "".
    // "Music/Song.MP3" gives "mp3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

const InputDriver* InputDrivers(size_t* count) {
    if (count) *count = std::size(kDrivers);
    return kDrivers;
}

const InputDriver* ChooseInputDriver(const SoundSource& source) {
    // A named row is returned without asking whether it takes the source; an unknown name gives
    // null.
    if (!source.driver.empty()) {
        for (const InputDriver& d : kDrivers)
            if (source.driver == d.name) return &d;
        return nullptr;
    }
    uint8_t head[kHeadBytes];
    const size_t size = ReadHead(source, head);
    // Starting at the first row with claim 0 and replacing only on a strictly higher claim keeps
    // the earlier row on ties, and returns mpg123 when no row claims anything.
    const InputDriver* best = &kDrivers[0];
    int bestClaim = 0;
    for (const InputDriver& d : kDrivers) {
        const int claim = d.takes(source, head, size);
        if (claim > bestClaim) best = &d, bestClaim = claim;
    }
    return best;
}

}  // namespace xaudio
