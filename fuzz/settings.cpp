// The settings file: read, queried, then changed (which reads it again and
// writes it whole).
#include <filesystem>

#include "fuzz_input.h"
#include "platform/settings.h"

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
