// mpktool split FILE.mpk OUTDIR: a package's parts as OUTDIR/song.mp3 and
// OUTDIR/song.gas, copied as the player's split copies them. The outputs are
// replaced only once both are complete, so a full disk keeps the old ones.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "platform/String.h"
#include "platform/codepage.h"
#include "songs/FileUtil.h"
#include "songs/MpkPackage.h"

namespace {

int RunSplit(int argc, char** argv) {
    if (argc != 3) return mpktool::BadUsage("usage: mpktool split FILE.mpk OUTDIR");
    std::string package, outDir;
    if (!mpktool::ToCp949(argv[1], package) || !mpktool::ToCp949(argv[2], outDir))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    CString message;
    if (!songs::EnsureFolder(outDir.c_str())) {
        message.Format("cannot create the folder %s", outDir.c_str());
        return mpktool::Fail(message);
    }
    const CString mp3 = CString(outDir) + "\\song.mp3";
    const CString gas = CString(outDir) + "\\song.gas";
    const MpkSplitResult r = SplitMpkParts(package.c_str(), mp3, gas);
    const char* reason = r.error ? std::strerror(r.error) : "";
    switch (r.status) {
        case MpkStatus::openPackage:
            message.Format("%s: %s%s%s%s", package.c_str(), MpkStatusText(r.status), *reason ? " (" : "", reason,
                           *reason ? ")" : "");
            return mpktool::Fail(message);
        case MpkStatus::createOutput:
        case MpkStatus::writeFailed:
            // Nothing was replaced: what OUTDIR held before is still there.
            message.Format("%s: %s%s%s%s; the files that were there are kept", outDir.c_str(), MpkStatusText(r.status),
                           *reason ? " (" : "", reason, *reason ? ")" : "");
            return mpktool::Fail(message);
        default: break;
    }
    std::printf("%s: %u of %u bytes\n%s: %u of %u bytes\n", platform::NativePath(gas).c_str(), r.lyricsWritten,
                r.lyricsLength, platform::NativePath(mp3).c_str(), r.mp3Written, r.mp3Length);
    if (r.status != MpkStatus::ok) {
        message.Format("%s: %s", package.c_str(), MpkStatusText(r.status));
        return mpktool::Fail(message);
    }
    return 0;
}

const mpktool::Command kCmd{"split", "FILE.mpk OUTDIR", "write a package's parts as OUTDIR/song.mp3 and OUTDIR/song.gas",
                            RunSplit};

}  // namespace
