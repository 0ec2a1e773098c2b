// Shared pieces of the lyrics tests: GAS files built in memory, a window
// surface with a board picture under it, and a lyrics object drawing there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "lyrics/GasLyrics.h"

namespace lyrics_test {

inline void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

// A GAS 1.0 file: lines joined with CR LF (the last one too unless told).
inline std::string Gas10(const std::vector<std::string>& lines, const std::vector<uint32_t>& timing,
                         bool lastCrLf = true) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (lastCrLf || i + 1 < lines.size()) text += "\r\n";
    }
    std::string out("GAS 1.0\0", 8);
    uint16_t a = uint16_t(text.size()), b = uint16_t(timing.size() * 4);
    Put(out, &a, 2);
    Put(out, &b, 2);
    out += text;
    for (uint32_t t : timing) Put(out, &t, 4);
    return out;
}

inline std::string Gas11(const std::vector<std::string>& lines, const std::vector<uint32_t>& timing,
                         int32_t offset = 0, double scale = 1.0) {
    std::string out("GAS 1.1\0", 8);
    int32_t n = int32_t(lines.size());
    uint32_t b = uint32_t(timing.size() * 4);
    Put(out, &offset, 4);
    Put(out, &scale, 8);
    Put(out, &n, 4);
    Put(out, &b, 4);
    for (const std::string& l : lines) out.append(l.c_str(), l.size() + 1);
    for (uint32_t t : timing) Put(out, &t, 4);
    return out;
}

// Header lines 0 to 8 of a song, then its lyric lines.
inline std::vector<std::string> Song(const std::vector<std::string>& lyrics) {
    std::vector<std::string> lines = {"#0123", "", "제목", "", "", "작사 가", "작곡 나", "노래 다", ""};
    lines.insert(lines.end(), lyrics.begin(), lyrics.end());
    return lines;
}

constexpr uint32_t REST = CGasLyrics::REST_FLAG;

// Files written by a test live in the test's own folder under one folder
// per process (two builds may run the same test at once), which goes when
// the test program ends.
inline const std::filesystem::path& TempRoot() {
    struct Root {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("lyrics_tests." + std::to_string(getpid()));
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Root root;
    return root.path;
}

inline std::string TempPath(const std::string& name) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = TempRoot() / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// A 640 x 600 console window over a 32-bit bottom-up board picture whose
// pixel (x, y) from the top is BoardColor(x, y).
struct Window {
    static constexpr int W = 640, H = 600;
    static constexpr RECT kArea{106, 324, 533, 385};
    static COLORREF BoardColor(int x, int y) { return RGB(x & 0xFF, y & 0xFF, 0x40); }

    platform::Surface surface{W, H, 0};
    SurfaceLyricsOwner owner{&surface};
    BITMAPINFO info{};
    std::vector<uint32_t> bits;  // BGRA, bottom row first
    std::unique_ptr<CGasLyrics> lyrics = std::make_unique<CGasLyrics>();

    Window() {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = W;
        info.bmiHeader.biHeight = H;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bits.resize(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                COLORREF c = BoardColor(x, y);
                bits[size_t(H - 1 - y) * W + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                surface.Row(y)[x] = c;  // the console paints its board first
            }
        lyrics->Init(&owner, kArea, bits.data(), &info);
    }

    // The window's pixel at (x, y) of the lyric area.
    COLORREF AreaPixel(int x, int y) const { return surface.At(kArea.left + x, kArea.top + y); }
    std::vector<uint32_t> AreaPixels() const {
        std::vector<uint32_t> out;
        for (int y = 0; y < CGasLyrics::AREA_HEIGHT; ++y)
            for (int x = 0; x < CGasLyrics::AREA_WIDTH; ++x) out.push_back(AreaPixel(x, y));
        return out;
    }
    int Measure(const std::string& s) const {
        SIZE size{0, 0};
        GetTextExtentPoint32A(lyrics->m_dcPicture, s.data(), int(s.size()), &size);
        return size.cx;
    }
    // Loads bytes written to a file named after the test.
    int Load(const std::string& bytes, const std::string& name = "song.gas") {
        return lyrics->Load(WriteFile(name, bytes).c_str());
    }
};

}  // namespace lyrics_test
