// mpktool score SONG --voice VOICE.wav: the score a voice recording earns on
// a song, as the console scores a singer (the recording starts with the
// song). A package that keeps a melody (an imported UltraStar song) is
// scored for pitch too.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/FileCapture.h"
#include "command.h"
#include "lyrics/GasLyrics.h"
#include "platform/codepage.h"
#include "score/SongScore.h"
#include "songs/Melody.h"
#include "songs/MpkPackage.h"

namespace {

constexpr const char* kUsage = "usage: mpktool score SONG.mpk|SONG.mp3 --voice VOICE.wav";

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// A scratch folder for a package's parts, gone when the command ends.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mpktool-score.XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

int RunScore(int argc, char** argv) {
    const char* song = nullptr;
    const char* voicePath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--voice") == 0 && i + 1 < argc)
            voicePath = argv[++i];
        else if (!song)
            song = argv[i];
        else
            return mpktool::BadUsage(kUsage);
    }
    if (!song || !voicePath) return mpktool::BadUsage(kUsage);
    std::string path;
    if (!mpktool::ToCp949(song, path)) return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // The song's MP3 and lyrics: a package's parts, or the MP3 and the GAS
    // file of the same name beside it.
    Scratch scratch;
    std::string mp3, gas;
    std::vector<score::Note> notes;
    if (EndsWith(path, ".mpk")) {
        if (scratch.path.empty()) return mpktool::Fail("cannot make a scratch folder");
        mp3 = scratch.path + "/song.mp3";
        gas = scratch.path + "/song.gas";
        const MpkSplitResult r = SplitMpkParts(path.c_str(), mp3.c_str(), gas.c_str());
        if (r.status != MpkStatus::ok) return mpktool::Fail((path + ": " + MpkStatusText(r.status)).c_str());
        // A damaged melody is left out, as the player leaves it: the song
        // is then scored for rhythm alone.
        std::vector<songs::MelodyNote> melody;
        std::string why;
        if (songs::ReadPackageMelody(path.c_str(), melody, why) == songs::MelodyState::damaged)
            std::fprintf(stderr, "mpktool: %s: %s; scoring the rhythm alone\n", song, why.c_str());
        for (const songs::MelodyNote& n : melody) notes.push_back({n.startMs, n.endMs, n.midi});
    } else if (EndsWith(path, ".mp3")) {
        mp3 = path;
        gas = path.substr(0, path.size() - 4) + ".gas";
    } else {
        return mpktool::Fail((path + ": a song is an .mpk package or an .mp3 file with its .gas beside it").c_str());
    }
    auto lyrics = std::make_unique<CGasLyrics>();
    if (!lyrics->Load(gas.c_str())) return mpktool::Fail(("가사 파일을 읽을 수 없습니다: " + gas).c_str());
    std::vector<float> levels;
    std::string error;
    if (!score::SongLevels(mp3.c_str(), &levels, &error)) return mpktool::Fail((mp3 + ": " + error).c_str());

    std::vector<int16_t> voice;
    long rate = 0;
    if (!xaudio::ReadWav(voicePath, &voice, &rate, &error))
        return mpktool::Fail(platform::Utf8ToCp949(error.c_str()).c_str());

    const score::ScoreResult r = score::ScoreSinging(
        lyrics->ColourIntervals(), score::VoiceAnalyzer::Analyze(voice.data(), voice.size(), rate), levels, notes);
    auto number = [](bool known, int n) { return known ? std::to_string(n) : std::string("null"); };
    std::printf("{\"score\": %s, \"rhythm\": %s, \"pitch\": %s, \"syllables\": %d, \"sung\": %d}\n",
                number(r.heard, r.score).c_str(), number(r.heard, r.rhythm).c_str(),
                number(r.heard && r.pitch >= 0, r.pitch).c_str(), r.syllables, r.sung);
    return 0;
}

const mpktool::Command kCmd{"score", "SONG --voice VOICE.wav",
                            "the score a voice recording (starting with the song) earns on a song", RunScore};

}  // namespace
