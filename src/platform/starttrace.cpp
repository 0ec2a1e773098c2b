/*
 * Writes timing traces for measuring the program, each turned on by an environment variable that
 * is read once, on first use. TraceStart compares CLOCK_BOOTTIME with the process's start time
 * from /proc/self/stat, which counts on the same clock. TraceWipe and TracePixel write
 * CLOCK_MONOTONIC microseconds to files that are opened once and then kept for the whole run.
 * TracePixelPoint and TracePixel share one parsed "X,Y,FILE" setting.
 */
#include "platform/starttrace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The process's start in milliseconds of CLOCK_BOOTTIME, from the kernel's
// record (clock ticks since boot, so to within one tick).
double ProcessStartMs() {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    // On any failure the start is 0, so the offsets printed become times since boot.
    if (fd < 0) return 0;
    char line[1024];
    const ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0) return 0;
    line[n] = '\0';
    // The name in parentheses may hold spaces; fields count from after it.
    const char* p = std::strrchr(line, ')');
    if (!p) return 0;
    unsigned long long start = 0;
    // The first space after ')' starts field 3, and each later space starts the next field; field
    // 22 is the start time in clock ticks.
    int field = 2;
    for (const char* q = p + 1; *q && field < 22; ++q)
        if (*q == ' ') {
            ++field;
            if (field == 22) start = std::strtoull(q + 1, nullptr, 10);
        }
    return 1000.0 * double(start) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

void TraceStart(const char* step) {
    static const bool on = std::getenv("SOBREL_TRACE_START") != nullptr;
    if (!on) return;
    static const double start = ProcessStartMs();
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "sobrelmp3: start +%.1f ms: %s\n", ms - start, step);
}

void TraceWipe(int positionMs) {
    static std::FILE* const out = [] {
        const char* path = std::getenv("SOBREL_TRACE_WIPE");
        std::FILE* f = path && *path ? std::fopen(path, "w") : nullptr;
        if (f) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        return f;
    }();
    if (!out) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, tv_sec 5 and tv_nsec 250000000 give 5250000.
    std::fprintf(out, "%lld %d\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, positionMs);
}

namespace {

struct PixelTrace {
    int x = -1, y = -1;
    std::FILE* out = nullptr;
    int64_t last = -1;
};

PixelTrace& ThePixelTrace() {
    static PixelTrace trace = [] {
        PixelTrace t;
        const char* spec = std::getenv("SOBREL_TRACE_PIXEL");
        int x = 0, y = 0, used = 0;
        // %n counts the bytes "X,Y," took: "10,20,out.txt" gives used 6 and the file name
        // "out.txt". used 0 means the trailing comma is missing, and an empty name is refused.
        if (!spec || std::sscanf(spec, "%d,%d,%n", &x, &y, &used) != 2 || used == 0 || !spec[used] || x < 0 || y < 0)
            return t;
        t.out = std::fopen(spec + used, "w");
        if (!t.out) return t;
        std::setvbuf(t.out, nullptr, _IOLBF, 1 << 12);
        t.x = x;
        t.y = y;
        return t;
    }();
    return trace;
}

}  // namespace

bool TracePixelPoint(int* x, int* y) {
    const PixelTrace& t = ThePixelTrace();
    if (!t.out) return false;
    *x = t.x;
    *y = t.y;
    return true;
}

void TracePixel(uint32_t rgb) {
    PixelTrace& t = ThePixelTrace();
    rgb &= 0xFFFFFF;
    // last starts at -1, so the first colour is always written; after that only changes are
    // written.
    if (!t.out || int64_t(rgb) == t.last) return;
    t.last = rgb;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(t.out, "%lld %06x\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000,
                 static_cast<unsigned>(rgb));
}

}  // namespace platform
