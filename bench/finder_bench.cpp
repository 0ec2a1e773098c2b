// Opening the song finder: the song book of 20 folders of 10 000 songs each
// read from disk, then narrowed by a consonant and by typed digits.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lyrics/GasFile.h"
#include "songs/SongBook.h"
#include "songs/SongFinder.h"

namespace fs = std::filesystem;

namespace {

// Twenty folders of 10 000 songs each give 200 000 song files, each paired with a lyrics file.
constexpr int kFolders = 20;
constexpr int kSongsPerFolder = 10000;

// Only the title differs from song to song; the singer, the timing and every other line are the
// same for all songs.
std::string Gas(const std::string& title, const std::string& singer) {
    GasFile gas;
    gas.timeOffset = 0;
    gas.timeScale = 1.0;
    gas.lines = {"#0001", "", title, "", "", singer, "", "", "", "라라라"};
    gas.timing = {1000, 1200};
    return gas.Serialize();
}

// Each folder holds every number once as an MP3 (a few bytes) with its
// lyrics, so the book resolves 10 000 songs out of 200 000 file pairs.
struct Library {
    fs::path root;
    std::vector<std::string> folders;
    Library() {
        // The process id in the name keeps parallel runs apart, and remove_all clears anything
        // left under that name first.
        root = fs::temp_directory_path() / ("finder_bench_" + std::to_string(getpid()));
        fs::remove_all(root);
        // Titles take their start from this list by (i + f) % 9, so a number starts differently in
        // each folder: ZZ_0000 begins with "가" in f0 and "나" in f1.
        const char* const starts[] = {"가", "나", "다", "사", "아", "하", "Love ", "Yes ", "1"};
        for (int f = 0; f < kFolders; ++f) {
            const fs::path dir = root / ("f" + std::to_string(f));
            fs::create_directories(dir);
            for (int i = 0; i < kSongsPerFolder; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "ZZ_%04d", i);
                // Each stream is a temporary that closes at the end of its statement, so every
                // file is complete before the next is written.
                std::ofstream(dir / (std::string(name) + ".mp3"), std::ios::binary) << "ID3";
                std::ofstream(dir / (std::string(name) + ".gas"), std::ios::binary)
                    << Gas(std::string(starts[(i + f) % 9]) + "노래 " + std::to_string(i), "가수");
            }
            // The trailing slash is part of each folder string handed to ListSongs.
            folders.push_back(dir.string() + "/");
        }
    }
    ~Library() { fs::remove_all(root); }
};

Library& TheLibrary() {
    // The library is built once, on the first call. BM_OpenFinder makes that call before its timed
    // loop, so building the library is never timed.
    static Library library;
    return library;
}

void BM_OpenFinder(benchmark::State& state) {
    Library& library = TheLibrary();
    for (auto _ : state) {
        // Every iteration reads the folders from disk again, which is why this benchmark reports
        // real time.
        std::vector<songs::SongBookEntry> book = songs::ListSongs(library.folders);
        songs::SongFilter all;
        benchmark::DoNotOptimize(songs::FilterSongs(book, all));
        state.counters["songs"] = double(book.size());
    }
}
BENCHMARK(BM_OpenFinder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Filter(benchmark::State& state) {
    // The book is listed once outside the loop, so only the two filters are timed.
    const std::vector<songs::SongBookEntry> book = songs::ListSongs(TheLibrary().folders);
    songs::SongFilter ieung;
    ieung.consonant = 7;
    songs::SongFilter typed;
    typed.typed = "12";
    for (auto _ : state) {
        benchmark::DoNotOptimize(songs::FilterSongs(book, ieung));
        benchmark::DoNotOptimize(songs::FilterSongs(book, typed));
    }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

}  // namespace
