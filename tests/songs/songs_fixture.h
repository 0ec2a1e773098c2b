// Shared pieces of the song library tests: a scratch folder that is the
// working directory while a test runs, files written and read as bytes, and
// a file size limit that makes writing fail part way.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace songs_test {

namespace fs = std::filesystem;

// The song library resolves relative paths (the list file, song folders,
// "temp") against the working directory, so each test gets its own.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        m_old = fs::current_path();
        m_dir = fs::temp_directory_path() / ("sobrel_songs_" + std::to_string(getpid())) / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
    }
    void TearDown() override {
        fs::current_path(m_old);
        fs::remove_all(m_dir.parent_path());
    }
    // The scratch folder as a CP949 path.
    std::string Cp949Dir() const { return platform::Utf8ToCp949(m_dir.string()); }

    fs::path m_dir;
    fs::path m_old;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes that differ from position to position, so a block copied twice
// or out of place shows.
inline std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
}

inline std::string Le32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

inline std::string Package(uint32_t l1, uint32_t l2, const std::string& body) { return Le32(l1) + Le32(l2) + body; }

// Files of the scratch folder whose names hold ".part": what an unfinished
// replacement would leave behind.
inline std::vector<std::string> PartFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().find(".part") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// While alive, no file of this process may grow beyond `bytes`: writes past
// it fail with EFBIG (even for root), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

}  // namespace songs_test
