// mpktool pack SONG.mp3 LYRICS.gas OUT.mpk: a package whose lyrics part is the
// GAS 1.1 form of the lyrics, as the player saves a loaded song.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "command.h"
#include "lyrics/GasLyrics.h"
#include "platform/String.h"
#include "platform/codepage.h"
#include "songs/MpkPackage.h"

namespace {

int RunPack(int argc, char** argv) {
    if (argc != 4) return mpktool::BadUsage("usage: mpktool pack SONG.mp3 LYRICS.gas OUT.mpk");
    std::string mp3, gas, out;
    if (!mpktool::ToCp949(argv[1], mp3) || !mpktool::ToCp949(argv[2], gas) || !mpktool::ToCp949(argv[3], out))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // Syllable layout is measured in the lyric font, so the lyrics need a
    // window of the console's size even though nothing is shown.
    platform::Surface window(640, 600);
    SurfaceLyricsOwner owner(&window);
    auto lyrics = std::make_unique<CGasLyrics>();
    lyrics->Init(&owner, RECT{106, 324, 533, 385}, nullptr, nullptr);
    CString message;
    if (!lyrics->Load(gas.c_str())) {
        message.Format("%s: not a GAS lyrics file", gas.c_str());
        return mpktool::Fail(message);
    }

    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("mpktool-" + std::to_string(getpid()) + ".gas")).string();
    const std::string scratchCp = platform::Utf8ToCp949(scratch);
    if (!lyrics->SaveGas11(scratchCp.c_str())) {
        std::remove(scratch.c_str());
        return mpktool::Fail("cannot write the GAS 1.1 lyrics to the temporary folder");
    }
    const MpkStatus status = PackMpkFile(out.c_str(), mp3.c_str(), scratchCp.c_str());
    std::remove(scratch.c_str());
    if (status != MpkStatus::ok) {
        const std::string& about = status == MpkStatus::openMp3 || status == MpkStatus::readFailed ? mp3 : out;
        message.Format("%s: %s", about.c_str(), MpkStatusText(status));
        return mpktool::Fail(message);
    }
    std::printf("%s\n", argv[3]);
    return 0;
}

const mpktool::Command kCmd{"pack", "SONG.mp3 LYRICS.gas OUT.mpk",
                            "write a package of an MP3 file and its lyrics in GAS 1.1 form", RunPack};

}  // namespace
