// Zip archives as MP3+G songs come in: the central directory, stored and
// deflated entries (data descriptors too), each entry read into memory and
// checked against its CRC. Nothing is ever unpacked to disk.
//
// Opening refuses, with a reason, an archive that could not be handled
// safely: ZIP64 or split archives, an entry name that is absolute ("/x",
// "C:x"), holds a ".." part, a backslash or a NUL byte, and archives whose
// entries declare more than kMaxZipUnpacked bytes in all. Reading an entry
// also stops at its declared size, so the limit holds for what is actually
// unpacked, whatever the headers say.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kinds {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Unpacking a megabyte tests the same code as unpacking 200, in a
// hundredth of the time.
constexpr uint64_t kMaxZipUnpacked = uint64_t(1) << 20;
#else
constexpr uint64_t kMaxZipUnpacked = uint64_t(200) << 20;
#endif

struct ZipEntry {
    std::string name;          // as stored: UTF-8 when utf8Name, else the maker's code page
    bool utf8Name = false;
    bool directory = false;    // a name ending in '/'
    uint16_t method = 0;       // 0 stored, 8 deflated; others cannot be read
    uint16_t flags = 0;        // bit 0: encrypted; bit 3: sizes in a data descriptor
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;         // unpacked
    uint32_t localHeader = 0;  // offset of the entry's local header
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;

    // Reads the central directory. False with a reason (ASCII) when the file
    // is no zip archive or is one of those refused above.
    bool OpenFile(const char* cp949Path, std::string& error);
    bool OpenMemory(std::vector<uint8_t> bytes, std::string& error);

    const std::vector<ZipEntry>& Entries() const { return m_entries; }
    // The index of the entry of that name (exactly as stored), or -1.
    int Find(const std::string& name) const;

    // Unpacks one entry into out. False with a reason when its method or
    // encryption cannot be read, its data lies outside the archive, unpacks
    // to another size than declared, or fails its CRC.
    bool Read(size_t index, std::vector<uint8_t>& out, std::string& error) const;

private:
    bool ReadAt(uint64_t offset, size_t size, uint8_t* out) const;
    bool ReadDirectory(std::string& error);

    struct File;
    std::unique_ptr<File> m_file;      // when opened from a file
    std::vector<uint8_t> m_memory;     // when opened from memory
    uint64_t m_size = 0;
    std::vector<ZipEntry> m_entries;
};

// The song in an MP3+G archive: its one CD+G file and the one audio file
// (.mp3, .ogg, .flac, .wav or .m4a) beside it, in any folder of the archive.
// Other files (a text, a cover picture, a playlist) are left alone; a second
// CD+G or a second audio file means two songs, and the archive is refused.
struct ZipSong {
    int cdg = -1;    // entry index
    int audio = -1;  // entry index
    std::vector<int> ignored;  // entries that are neither (folders not counted)
};

bool FindZipSong(const ZipArchive& archive, ZipSong& song, std::string& error);

// Whether a file name (any folder before it) ends in one of the audio
// extensions an MP3+G song comes with, in any case.
bool IsMp3gAudioName(const std::string& name);

}  // namespace kinds
