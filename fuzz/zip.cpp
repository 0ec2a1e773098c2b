// The zip reader on an archive: its directory, the song in it and every
// entry unpacked; and the inflater alone on the same bytes as a deflate
// stream.
#include <vector>

#include "kinds/Inflate.h"
#include "kinds/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    kinds::Inflate(data, size, 1 << 20, out);
    kinds::ZipArchive archive;
    std::string error;
    if (!archive.OpenMemory(std::vector<uint8_t>(data, data + size), error)) return 0;
    kinds::ZipSong song;
    kinds::FindZipSong(archive, song, error);
    uint64_t total = 0;
    for (size_t i = 0; i < archive.Entries().size(); ++i) {
        if (archive.Read(i, out, error)) total += out.size();
    }
    if (total > kinds::kMaxZipUnpacked) __builtin_trap();
    return 0;
}
