// mpktool play FILE [--volume N] [--key N] [--tempo X] [--seek MS]
// [--soundfont SF2]: plays FILE (MPEG audio, the sound of a video or of
// another audio file, an MP3+G song's audio, or a MIDI song) through the console's player object
// and the decoder engine to its end,
// in key N (semitones) and at tempo X, from MS milliseconds on, printing every notification the
// player receives as one JSON line on standard output. With SDL's disk audio
// driver (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw) the samples played
// land in a file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/MP3Player.h"
#include "command.h"
#include "kinds/MidiFile.h"
#include "kinds/SongKind.h"
#include "platform/codepage.h"
#include "platform/headless/headless.h"

namespace {

std::string JsonString(const char* cp949) {
    std::string out = "\"";
    for (char c : platform::Cp949ToUtf8(cp949)) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

class PrintingPlayer : public CMP3Player {
public:
    PrintingPlayer() : CMP3Player(nullptr, platform::ProgramInstance()) {}
    bool failed = false;
    // Seen here rather than by polling m_state: one pump may deliver both
    // the start and the end of a short song.
    bool sawPlaying = false;
    bool ended = false;

    void HandleMessage(const EngineMessage* m) override {
        const BYTE* p = m->payload;
        switch (m->code) {
        case xaudio::kNotifyState:
            std::printf("{\"code\": 69, \"state\": %d}\n", p[0]);
            if (p[0] == 1) sawPlaying = true;
            else if (sawPlaying && p[0] != 2) ended = true;
            break;
        case xaudio::kNotifyPosition:
            std::printf("{\"code\": 78, \"ms\": %d}\n", p[0] * 3600000 + p[1] * 60000 + p[2] * 1000 + p[3] * 10);
            break;
        case xaudio::kNotifySeeked:
            std::printf("{\"code\": 79, \"ms\": %u}\n", unsigned(p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24));
            break;
        case xaudio::kNotifyCommandFailed: {
            short error = short(uint16_t(p[2] | p[3] << 8));
            char reason[256] = "";
            if (p[0] == xaudio::kCommandOpenInput || p[0] == xaudio::kCommandOpenSource)
                xaudio_input_failure_reason(m_player.m_handle, reason, sizeof reason);
            std::printf("{\"code\": 66, \"command\": %d, \"error\": %s", p[0], JsonString(xaudio_error_string(error)).c_str());
            if (*reason) std::printf(", \"reason\": %s", JsonString(reason).c_str());
            std::printf("}\n");
            failed = true;
            break;
        }
        default: std::printf("{\"code\": %d}\n", m->code); break;
        }
        std::fflush(stdout);
        CMP3Player::HandleMessage(m);
    }
};

// Dispatches what the engine posted and sends the message boxes that were
// shown to standard error.
void Pump(size_t& boxesShown) {
    platform::headless::Pump();
    const auto& boxes = platform::headless::Modals();
    for (; boxesShown < boxes.size(); ++boxesShown) {
        std::string text = platform::Cp949ToUtf8(boxes[boxesShown].text.c_str());
        for (char& c : text)
            if (c == '\n') c = ' ';
        std::fprintf(stderr, "mpktool: %s: %s\n", platform::Cp949ToUtf8(boxes[boxesShown].caption.c_str()).c_str(),
                     text.c_str());
    }
}

bool ReadWhole(const char* utf8Path, std::string& bytes) {
    std::FILE* f = std::fopen(utf8Path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// By its extension, or by its first bytes ("MThd") whatever its name.
bool IsMidiFile(const char* utf8Path) {
    const std::string ext = xaudio::PathExtension(utf8Path);
    if (ext == "mid" || ext == "midi" || ext == "kar" || ext == "rmi") return true;
    char head[4] = {};
    std::FILE* f = std::fopen(utf8Path, "rb");
    if (!f) return false;
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == 4 && std::memcmp(head, "MThd", 4) == 0;
}

int RunPlay(int argc, char** argv) {
    const char* file = nullptr;
    int volume = 100;
    int key = 0, tempo = 100;
    long seekMs = -1;
    const char* soundfont = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--volume") == 0) {
            char* end = nullptr;
            long v = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
            if (!end || end == argv[i] || *end || v < 0 || v > 100) return mpktool::Fail("--volume takes 0 to 100");
            volume = int(v);
        } else if (std::strcmp(argv[i], "--key") == 0) {
            char* end = nullptr;
            long v = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 99;
            if (!end || end == argv[i] || *end || v < -6 || v > 6) return mpktool::Fail("--key takes -6 to 6");
            key = int(v);
        } else if (std::strcmp(argv[i], "--tempo") == 0) {
            char* end = nullptr;
            double x = i + 1 < argc ? std::strtod(argv[++i], &end) : 0;
            const long percent = std::lround(x * 100);
            if (!end || end == argv[i] || *end || percent < 80 || percent > 120 || percent % 5 ||
                std::fabs(x * 100 - double(percent)) > 1e-6)
                return mpktool::Fail("--tempo takes 0.80 to 1.20 in steps of 0.05");
            tempo = int(percent);
        } else if (std::strcmp(argv[i], "--seek") == 0) {
            char* end = nullptr;
            long v = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
            if (!end || end == argv[i] || *end || v < 0) return mpktool::Fail("--seek takes milliseconds from 0");
            seekMs = v;
        } else if (std::strcmp(argv[i], "--soundfont") == 0) {
            if (i + 1 >= argc) return mpktool::Fail("--soundfont takes a soundfont file");
            soundfont = argv[++i];
        } else if (!file) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: mpktool play FILE [--volume N] [--key N] [--tempo X] [--seek MS] [--soundfont SF2]\n");
        return 2;
    }
    // A MIDI song goes to the engine as its events, an MP3+G song as its
    // audio (read from its zip in place); everything else by its path.
    xaudio::SoundSource source;
    bool bySource = false;
    std::string cp949File;
    if (!mpktool::ToCp949(file, cp949File)) return mpktool::Fail("the path cannot be spelt in code page 949");
    if (IsMidiFile(file)) {
        std::string bytes, error;
        if (!ReadWhole(file, bytes)) return mpktool::Fail("the MIDI file cannot be read");
        kinds::MidiSong song;
        if (!kinds::ReadMidi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song, error))
            return mpktool::Fail(error.c_str());
        source.midi = kinds::EngineMidiSong(song);
        if (soundfont && !mpktool::ToCp949(soundfont, source.soundfont))
            return mpktool::Fail("the soundfont's path cannot be spelt in code page 949");
        bySource = true;
    } else {
        kinds::KindSong song;
        if (kinds::KindSongOfFile(cp949File, song) && std::string(song.kind->id) == "cdg") {
            kinds::OpenedKindSong opened;
            kinds::KindFailure failure;
            if (!song.kind->open(song, {}, opened, failure))
                return mpktool::Fail((failure.korean + ": " + failure.detail).c_str());
            source = opened.sound;
            bySource = true;
        }
    }
    platform::headless::Reset();
    size_t boxesShown = 0;
    const std::string path = platform::Utf8ToCp949(file);
    int exitCode = 0;
    {
        PrintingPlayer player;
        if (!player.m_player.m_handle) return mpktool::Fail("the decoder engine could not start");
        // The console's own order of commands.
        player.m_player.SendCommand44("/dev/dsound/0");
        if (bySource)
            player.m_player.OpenSource(source);
        else
            player.m_player.OpenInput(path.c_str());
        player.m_player.SendCommand42(1);
        if (key != 0) player.m_player.SetKey(key);
        if (tempo != 100) player.m_player.SetTempo(tempo);
        if (seekMs >= 0) player.Seek(int(seekMs));
        player.m_player.Play();
        player.m_player.SendCommand6(0, 100);
        player.m_player.SetVolume(255, volume, 255);
        for (;;) {
            Pump(boxesShown);
            if (player.failed) {
                // Let the notifications that come with the failure through.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                Pump(boxesShown);
                exitCode = 1;
                break;
            }
            if (player.ended) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        player.m_player.Stop();
    }
    Pump(boxesShown);
    return exitCode;
}

const mpktool::Command kCmd{"play", "FILE [--volume N] [--key N] [--tempo X] [--seek MS] [--soundfont SF2]",
                            "play an MP3 (MP1, MP2), a video's sound, an audio file (OGG, FLAC, WAV, M4A), the audio "
                            "of an MP3+G song (.cdg beside it, or a .zip) or a "
                            "MIDI song (.mid, .kar; with the soundfont SF2 or the system's) to its end, in key N "
                            "(-6..6 semitones), at tempo X (0.80..1.20), from MS on, printing the player's "
                            "notifications as JSON lines",
                            RunPlay};

}  // namespace
