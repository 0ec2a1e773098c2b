/*
 * Opens a zip archive either from a file, read with pread through a duplicated descriptor, or from
 * a byte buffer, and reads its central directory into m_entries. ReadDirectory finds the end
 * record by scanning back from the end, refuses the layouts it cannot handle, and shifts every
 * offset by the bytes found in front of the archive, so later reads need no further adjustment.
 * Read fetches one entry through ReadAt, copies or inflates it, then checks its size and CRC.
 * Whether m_file is set decides where ReadAt reads from, and m_size bounds every read; an Open
 * call must succeed before Entries or Read give anything.
 */
#include "kinds/ZipArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "kinds/Inflate.h"
#include "platform/codepage.h"

namespace kinds {

namespace {

// Fixed sizes in bytes of the end record, a central directory entry and a local header, before
// their names, extras and comments; the end record's comment length is 16 bits, so the record
// starts at most kEndBytes + kMaxComment bytes before the end.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kMaxComment = 0xFFFF;

constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagUtf8 = 1 << 11;

// Zip fields are little-endian: the bytes 0x34 0x12 read as 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string Quoted(const std::string& name) {
    // Control characters become '?' so that a name put into an error message cannot break it over
    // lines or hide part of it.
    std::string out = "\"";
    for (char c : name) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out + "\"";
}

// Why a name is unsafe to take as a path inside the archive; empty when it is safe.
std::string UnsafeName(const std::string& name) {
    if (name.empty()) return "an entry has no name";
    if (name.find('\0') != std::string::npos) return "an entry name holds a NUL byte: " + Quoted(name);
    if (name.find('\\') != std::string::npos) return "an entry name holds a backslash: " + Quoted(name);
    if (name[0] == '/') return "an entry name is an absolute path: " + Quoted(name);
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "an entry name starts with a drive letter: " + Quoted(name);
    // Checks each part between slashes, and running until from passes the size also checks the
    // part after the last slash. For example "a/../b" is refused at its second part, while "a..b"
    // and "..x" pass, since only a part that is exactly ".." counts.
    for (size_t from = 0; from <= name.size();) {
        size_t to = name.find('/', from);
        if (to == std::string::npos) to = name.size();
        if (name.compare(from, to - from, "..") == 0 && to - from == 2)
            return "an entry name leads out of the archive's folder (..): " + Quoted(name);
        from = to + 1;
    }
    return "";
}

std::string LowerExtension(const std::string& name) {
    // A dot before the last slash belongs to a folder, so "v1.2/song" has no extension, while
    // "Disc/Song.CDG" gives "cdg".
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

struct ZipArchive::File {
    int fd = -1;
    ~File() {
        if (fd >= 0) close(fd);
    }
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

bool ZipArchive::OpenFile(const char* cp949Path, std::string& error) {
    // Clearing m_memory and making m_file points ReadAt at the file; on every failure m_file is
    // reset, which leaves an empty archive.
    m_memory.clear();
    m_entries.clear();
    m_file = std::make_unique<File>();
    FILE* f = platform::OpenFile(cp949Path, "rb");
    if (!f) {
        error = std::string("cannot open the archive: ") + std::strerror(errno);
        m_file.reset();
        return false;
    }
    // The descriptor is duplicated so that it stays open after the stream is closed; all later
    // reads go through pread on it.
    m_file->fd = dup(fileno(f));
    std::fclose(f);
    struct stat st;
    if (m_file->fd < 0 || fstat(m_file->fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = "cannot read the archive";
        m_file.reset();
        return false;
    }
    m_size = uint64_t(st.st_size);
    if (!ReadDirectory(error)) {
        m_file.reset();
        m_entries.clear();
        return false;
    }
    return true;
}

bool ZipArchive::OpenMemory(std::vector<uint8_t> bytes, std::string& error) {
    // Resetting m_file switches ReadAt over to m_memory, whose size then bounds every read.
    m_file.reset();
    m_entries.clear();
    m_memory = std::move(bytes);
    m_size = m_memory.size();
    if (!ReadDirectory(error)) {
        m_memory.clear();
        m_entries.clear();
        return false;
    }
    return true;
}

bool ZipArchive::ReadAt(uint64_t offset, size_t size, uint8_t* out) const {
    // The check is written as size > m_size - offset so that offset + size cannot overflow; a read
    // of 0 bytes at m_size succeeds.
    if (offset > m_size || size > m_size - offset) return false;
    if (!m_file) {
        if (size) std::memcpy(out, m_memory.data() + offset, size);
        return true;
    }
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is retried, and a call that returns 0 or fails gives false.
    while (size) {
        const ssize_t got = pread(m_file->fd, out, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

bool ZipArchive::ReadDirectory(std::string& error) {
    // The end record is the last thing in the archive but for its comment.
    if (m_size < kEndBytes) {
        error = "not a zip archive (too short)";
        return false;
    }
    const size_t tail = size_t(std::min<uint64_t>(m_size, kEndBytes + kMaxComment));
    std::vector<uint8_t> buf(tail);
    if (!ReadAt(m_size - tail, tail, buf.data())) {
        error = "cannot read the archive";
        return false;
    }
    size_t at = std::string::npos;
    // Scans from the last place an end record fits back to the start, taking the first one whose
    // declared comment ends inside the buffer. For example, a 1000-byte archive without a comment
    // has its record at 978, and 978 + 22 + 0 <= 1000.
    for (size_t i = tail - kEndBytes + 1; i-- > 0;)
        if (Get32(&buf[i]) == kEndSignature && i + kEndBytes + Get16(&buf[i + 20]) <= tail) {
            at = i;
            break;
        }
    if (at == std::string::npos) {
        error = "not a zip archive (no central directory)";
        return false;
    }
    const uint8_t* end = &buf[at];
    const uint64_t endOffset = m_size - tail + at;
    const uint16_t disk = Get16(end + 4), directoryDisk = Get16(end + 6);
    const uint16_t entriesHere = Get16(end + 8), entries = Get16(end + 10);
    const uint32_t directorySize = Get32(end + 12), directoryOffset = Get32(end + 16);
    // A ZIP64 locator is 20 bytes long and sits just before the end record; the all-ones values
    // mark fields whose real values are kept in ZIP64 records.
    if ((at >= 20 && Get32(&buf[at - 20]) == kZip64LocatorSignature) || entries == 0xFFFF ||
        directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        error = "a ZIP64 archive (not supported)";
        return false;
    }
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
        error = "an archive split over several files (not supported)";
        return false;
    }
    // Bytes in front of the archive (a self-extracting program) move every
    // offset the archive gives by the same amount.
    if (uint64_t(directoryOffset) + directorySize > endOffset) {
        error = "damaged zip archive (the central directory lies outside it)";
        return false;
    }
    // The directory ends where the end record starts, so the bytes in front come to that point
    // minus the size minus the declared offset, and the check above keeps this from going below 0.
    // For example, with a declared offset of 1000, a size of 200 and the end record at 6200, base
    // is 5000.
    const uint64_t base = endOffset - directorySize - directoryOffset;
    std::vector<uint8_t> directory(directorySize);
    if (!ReadAt(base + directoryOffset, directorySize, directory.data())) {
        error = "cannot read the central directory";
        return false;
    }
    uint64_t declared = 0;
    size_t p = 0;
    // Each entry is checked against the bytes left in the directory twice, before its fixed part
    // and again before its name, extra field and comment, so no read runs past directorySize.
    for (unsigned i = 0; i < entries; ++i) {
        if (directorySize - p < kCentralBytes || Get32(&directory[p]) != kCentralSignature) {
            error = "damaged zip archive (central directory entry " + std::to_string(i + 1) + ")";
            return false;
        }
        const uint8_t* c = &directory[p];
        const size_t nameLength = Get16(c + 28), extraLength = Get16(c + 30), commentLength = Get16(c + 32);
        if (directorySize - p - kCentralBytes < nameLength + extraLength + commentLength) {
            error = "damaged zip archive (central directory entry " + std::to_string(i + 1) + ")";
            return false;
        }
        ZipEntry e;
        e.flags = Get16(c + 8);
        e.method = Get16(c + 10);
        e.crc = Get32(c + 16);
        e.compressedSize = Get32(c + 20);
        e.size = Get32(c + 24);
        e.localHeader = Get32(c + 42);
        // Names are kept as raw bytes: utf8Name only records flag bit 11, and nothing here
        // converts them.
        e.name.assign(reinterpret_cast<const char*>(c + kCentralBytes), nameLength);
        e.utf8Name = (e.flags & kFlagUtf8) != 0;
        e.directory = !e.name.empty() && e.name.back() == '/';
        p += kCentralBytes + nameLength + extraLength + commentLength;
        if (e.compressedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.localHeader == 0xFFFFFFFF) {
            error = "a ZIP64 archive (not supported)";
            return false;
        }
        const std::string unsafe = UnsafeName(e.name);
        if (!unsafe.empty()) {
            error = "unsafe zip archive: " + unsafe;
            return false;
        }
        // The running total is checked at each entry, so opening stops at the first entry that
        // takes it over the limit.
        declared += e.size;
        if (declared > kMaxZipUnpacked) {
            error = "the archive unpacks to more than " + std::to_string(kMaxZipUnpacked >> 20) + " MB";
            return false;
        }
        if (uint64_t(e.localHeader) + base > m_size) {
            error = "damaged zip archive (an entry lies outside it): " + Quoted(e.name);
            return false;
        }
        // The offset is stored already rebased, so Read uses localHeader as an offset into the
        // file or buffer without adding base again.
        e.localHeader = uint32_t(e.localHeader + base);
        m_entries.push_back(std::move(e));
    }
    return true;
}

int ZipArchive::Find(const std::string& name) const {
    // This is a linear scan; when names are duplicated, the first entry wins.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name) return int(i);
    return -1;
}

bool ZipArchive::Read(size_t index, std::vector<uint8_t>& out, std::string& error) const {
    out.clear();
    if (index >= m_entries.size()) {
        error = "no such entry";
        return false;
    }
    const ZipEntry& e = m_entries[index];
    const std::string what = Quoted(e.name);
    if (e.flags & kFlagEncrypted) {
        error = "the entry is encrypted: " + what;
        return false;
    }
    if (e.method != 0 && e.method != 8) {
        error = "the entry is packed with method " + std::to_string(e.method) + " (only stored and deflated are read): " + what;
        return false;
    }
    uint8_t local[kLocalBytes];
    if (!ReadAt(e.localHeader, kLocalBytes, local) || Get32(local) != kLocalSignature) {
        error = "damaged zip archive (no local header): " + what;
        return false;
    }
    // Sizes and CRC come from the central directory: with a data
    // descriptor (flag bit 3) the local header leaves them 0.
    const uint64_t data = uint64_t(e.localHeader) + kLocalBytes + Get16(local + 26) + Get16(local + 28);
    // The data offset uses the local header's own name and extra lengths, which can differ from
    // those in the central directory; the check is written so that data + compressedSize cannot
    // overflow.
    if (data > m_size || e.compressedSize > m_size - data) {
        error = "damaged zip archive (an entry's data lies outside it): " + what;
        return false;
    }
    if (e.method == 0) {
        // A stored entry is its own data, so both sizes must agree before e.size bytes are read.
        if (e.compressedSize != e.size) {
            error = "damaged zip archive (a stored entry's sizes differ): " + what;
            return false;
        }
        out.resize(e.size);
        if (!ReadAt(data, e.size, out.data())) {
            error = "cannot read the entry: " + what;
            out.clear();
            return false;
        }
    } else {
        std::vector<uint8_t> packed(e.compressedSize);
        if (!ReadAt(data, packed.size(), packed.data())) {
            error = "cannot read the entry: " + what;
            return false;
        }
        // e.size is passed as the limit, and tooLarge is reported as unpacking to more than the
        // declared size; a stream that ends short is caught below.
        const InflateStatus status = Inflate(packed.data(), packed.size(), e.size, out);
        if (status != InflateStatus::ok) {
            error = std::string(status == InflateStatus::tooLarge ? "the entry unpacks to more than its declared size"
                                                                  : InflateStatusText(status)) +
                    ": " + what;
            out.clear();
            return false;
        }
        if (out.size() != e.size) {
            error = "the entry unpacks to less than its declared size: " + what;
            out.clear();
            return false;
        }
    }
    // The CRC is checked over the unpacked bytes for stored and deflated entries alike.
    if (Crc32(out.data(), out.size()) != e.crc) {
        error = "the entry fails its CRC check (damaged): " + what;
        out.clear();
        return false;
    }
    return true;
}

bool IsMp3gAudioName(const std::string& name) {
    const std::string ext = LowerExtension(name);
    return ext == "mp3" || ext == "ogg" || ext == "flac" || ext == "wav" || ext == "m4a";
}

bool FindZipSong(const ZipArchive& archive, ZipSong& song, std::string& error) {
    // song is reset first, and again on each failure, so a failure never leaves a partial result.
    song = ZipSong();
    const std::vector<ZipEntry>& entries = archive.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        // Folder entries are skipped and are not listed in ignored.
        if (e.directory) continue;
        int* slot = nullptr;
        if (LowerExtension(e.name) == "cdg")
            slot = &song.cdg;
        else if (IsMp3gAudioName(e.name))
            slot = &song.audio;
        if (!slot) {
            song.ignored.push_back(int(i));
            continue;
        }
        // A second entry for a slot that is already filled means a second song: for example
        // "a.cdg", "a.mp3", "b.mp3" is refused at "b.mp3", and the error names both audio files.
        if (*slot >= 0) {
            error = "the archive holds more than one song: " + Quoted(entries[size_t(*slot)].name) + " and " + Quoted(e.name);
            song = ZipSong();
            return false;
        }
        *slot = int(i);
    }
    // When neither file is found, the missing CD+G is the one reported. For example "a.cdg",
    // "a.mp3", "cover.jpg" gives cdg 0, audio 1 and ignored {2}.
    if (song.cdg < 0 || song.audio < 0) {
        error = song.cdg < 0 ? "the archive holds no CD+G file (.cdg)" : "the archive holds no audio file beside its CD+G file";
        song = ZipSong();
        return false;
    }
    return true;
}

}  // namespace kinds
