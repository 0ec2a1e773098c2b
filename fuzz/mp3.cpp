// The MPEG audio input as the engine feeds it: opened, read in the engine's
// chunks to its end, rewound and read again.
//
// libmpg123 reads a file in the sizes it parses, down to single bytes while
// it looks for a frame's sync word, and each read is a system call: reading
// the scratch file took half of every run. Here the library's two opening
// functions the input calls are taken over (a definition in the program
// comes before the library's) so that the library reads the same bytes from
// memory, through its own reader interface. The input itself runs unchanged:
// it opens the scratch file, checks it, and hands libmpg123 the descriptor
// or the path as ever.
#include <dlfcn.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Mpg123Input.h"
#include "fuzz_input.h"

// The memory reader is the harness's, not the code under test: its branches
// (how the library happened to read) stay out of the coverage feedback.
#if defined(__clang__)
#define NOT_COVERED __attribute__((no_sanitize("coverage")))
#else
#define NOT_COVERED
#endif

namespace {

// The input being run: what the scratch file holds, and that file.
const uint8_t* g_data = nullptr;
size_t g_size = 0;
std::string g_path;
struct stat g_file;

// One opening of the input. When it was opened from a descriptor, the
// descriptor's offset follows the reads at the close, as the library's own
// reads would have moved it.
struct MemoryFile {
    off_t pos = 0;
    int fd = -1;
};

NOT_COVERED ssize_t MemoryRead(void* handle, void* out, size_t count) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (f->pos >= off_t(g_size)) return 0;
    const size_t n = std::min(count, g_size - size_t(f->pos));
    std::memcpy(out, g_data + f->pos, n);
    f->pos += off_t(n);
    return ssize_t(n);
}

NOT_COVERED off_t MemorySeek(void* handle, off_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : whence == SEEK_END ? off_t(g_size) : -1;
    if (base < 0 || offset < -base) {
        errno = EINVAL;
        return -1;
    }
    return f->pos = base + offset;
}

NOT_COVERED void MemoryClose(void* handle) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (f->fd >= 0) ::lseek(f->fd, f->pos, SEEK_SET);
    delete f;
}

NOT_COVERED int OpenFromMemory(mpg123_handle* mh, MemoryFile* f) {
    if (mpg123_replace_reader_handle(mh, MemoryRead, MemorySeek, MemoryClose) != MPG123_OK) {
        delete f;
        return MPG123_ERR;
    }
    // From here the handle owns f: the library calls MemoryClose when it
    // closes the stream, also after a failed open.
    return mpg123_open_handle(mh, f);
}

template <typename Fn>
NOT_COVERED Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Only the scratch file is read from memory; any other file (none is
// expected) goes to the library as it is.
extern "C" NOT_COVERED int mpg123_open_fd(mpg123_handle* mh, int fd) {
    struct stat in;
    if (!mh || !g_data || fstat(fd, &in) != 0 || in.st_dev != g_file.st_dev || in.st_ino != g_file.st_ino)
        return Next<int (*)(mpg123_handle*, int)>("mpg123_open_fd")(mh, fd);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return OpenFromMemory(mh, new MemoryFile{at < 0 ? 0 : at, fd});
}

extern "C" NOT_COVERED int mpg123_open(mpg123_handle* mh, const char* path) {
    if (!mh || !g_data || !path || std::strcmp(path, g_path.c_str()) != 0)
        return Next<int (*)(mpg123_handle*, const char*)>("mpg123_open")(mh, path);
    return OpenFromMemory(mh, new MemoryFile{});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<int16_t> chunk(2048 * 2);
    // A pointer that is never null, also for the empty input.
    static const uint8_t empty = 0;
    g_path = fuzz::WriteInput(data, size, "input.mp3");
    if (stat(g_path.c_str(), &g_file) != 0) return 0;
    g_data = size ? data : &empty;
    g_size = size;
    xaudio::Mpg123Input input;
    if (input.Open(g_path.c_str()) == 0) {
        long frames = 0, got;
        // At most a minute of sound per input.
        while (frames < 60 * 48000 && (got = input.Read(chunk.data(), 2048)) > 0) frames += got;
        if (input.Rewind() == 0) input.Read(chunk.data(), 2048);
    }
    input.Close();
    g_data = nullptr;
    return 0;
}
