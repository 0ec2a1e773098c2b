// mpktool pack SONG.mp3 LYRICS.gas OUT.mpk: a package whose lyrics part is the
// GAS 1.1 form of the lyrics, as the player saves a loaded song.
#include <cstdio>
#include <string>

#include "command.h"
#include "lyrics/GasFile.h"
#include "platform/String.h"
#include "platform/codepage.h"
#include "songs/MpkPackage.h"

namespace {

int RunPack(int argc, char** argv) {
    if (argc != 4) return mpktool::BadUsage("usage: mpktool pack SONG.mp3 LYRICS.gas OUT.mpk");
    std::string mp3, gas, out;
    if (!mpktool::ToCp949(argv[1], mp3) || !mpktool::ToCp949(argv[2], gas) || !mpktool::ToCp949(argv[3], out))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // The lyrics as the player reads them, written back as GAS 1.1: the
    // bytes the player's own save would write.
    CString message;
    GasFile lyrics;
    if (GasFile::Read(gas.c_str(), lyrics) != GasFile::Error::none) {
        message.Format("%s: not a GAS lyrics file", gas.c_str());
        return mpktool::Fail(message);
    }
    const std::string part = lyrics.Serialize();
    const MpkStatus status = PackMpk(out.c_str(), mp3.c_str(), part.data(), part.size());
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
