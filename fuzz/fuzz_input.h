// Shared by the fuzz targets: the readers under test take file paths, so each
// input is written to a file of the process's own scratch folder first.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// The scratch folder, removed when the process ends normally.
inline const std::string& ScratchDir() {
    struct Dir {
        std::string path;
        Dir() {
            path = (std::filesystem::temp_directory_path() / ("sobrel_fuzz_" + std::to_string(getpid()))).string();
            std::filesystem::create_directories(path);
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Dir dir;
    return dir.path;
}

// Writes the input to <scratch>/<name> and returns that path (ASCII, so it
// is the same in CP949 and UTF-8).
inline std::string WriteInput(const uint8_t* data, size_t size, const char* name) {
    const std::string path = ScratchDir() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

inline std::string ScratchPath(const char* name) { return ScratchDir() + "/" + name; }

}  // namespace fuzz
