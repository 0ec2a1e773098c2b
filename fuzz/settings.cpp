// The settings file: read, queried, then changed (which reads it again and
// writes it whole).
#include <cstdio>
#include <filesystem>

#include "fuzz_input.h"
#include "platform/settings.h"

// A damaged file is told on stderr at every load, which is most inputs:
// buffered, the lines cost no system call each. The sanitizers write their
// reports to the descriptor directly, so nothing of theirs waits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput(data, size, "settings.conf");
    std::error_code ignored;
    std::filesystem::remove(path + ".damaged", ignored);
    platform::Settings settings(path);
    settings.Load();
    settings.Get("background");
    settings.GetInt("volume", 100, 0, 100);
    settings.GetInt("window.x", 0, -100000, 100000);
    settings.Set("background", "still");
    settings.SetInt("volume", 70);
    return 0;
}
