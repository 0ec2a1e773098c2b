// The song-folder list (mpklist.txt) reader.
#include "fuzz_input.h"
#include "songs/MpkList.h"

namespace {
// Adds each entry's length to the size_t that context points to, so every entry the reader hands
// on gets used.
void Count(void* context, const CString& entry) { *static_cast<size_t*>(context) += entry.GetLength(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t total = 0;
    // The reader takes a path, so the input is written to a scratch file first.
    ReadMpkList(fuzz::WriteInput(data, size, "mpklist.txt").c_str(), Count, &total);
    return 0;
}
