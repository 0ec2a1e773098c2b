// mpktool lyrics FILE --at MS[,MS...] --out PREFIX [--board BOARD.bmp]:
// plays the lyric timeline of a GAS file or a MIDI karaoke song (.kar,
// .mid) over the given positions and writes the lyric area after each step
// as PREFIX-N.bmp.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "image/imagefile.h"
#include "kinds/SongKind.h"
#include "lyrics/GasFile.h"
#include "lyrics/GasLyrics.h"
#include "platform/File.h"
#include "platform/codepage.h"

namespace {

// The console's window size, which lyric layout and the board picture are drawn against.
constexpr int kWindowW = 640, kWindowH = 600;
// The lyric area within the window: 427 by 61 pixels, from column 106 and row 324.
constexpr RECT kArea{106, 324, 533, 385};
constexpr COLORREF kPlainBoard = RGB(0, 0, 96);  // dark blue

// Unlike the frame command, positions here may be negative; each value must fit in an int.
bool ParsePositions(const char* text, std::vector<int>& out) {
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        if (end == p || (*end != ',' && *end != 0)) return false;
        // long can be wider than int, so values outside int are rejected as well as those strtol
        // flags with ERANGE.
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        out.push_back(int(v));
        p = *end ? end + 1 : end;
    }
    return !out.empty();
}

int RunLyrics(int argc, char** argv) {
    const char* usage = "usage: mpktool lyrics FILE --at MS[,MS...] --out PREFIX [--board BOARD.bmp]";
    const char *file = nullptr, *at = nullptr, *prefix = nullptr, *board = nullptr;
    // Options take the next word only if one follows. The first other word is the file, even if it
    // starts with '-', and any further word is a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) at = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) prefix = argv[++i];
        else if (std::strcmp(argv[i], "--board") == 0 && i + 1 < argc) board = argv[++i];
        else if (!file) file = argv[i];
        else return mpktool::BadUsage(usage);
    }
    std::vector<int> positions;
    if (!file || !at || !prefix) return mpktool::BadUsage(usage);
    if (!ParsePositions(at, positions)) return mpktool::Fail("--at takes milliseconds separated by commas");
    std::string path, boardPath;
    if (!mpktool::ToCp949(file, path) || (board && !mpktool::ToCp949(board, boardPath)))
        return mpktool::Fail("a path holds characters that code page 949 cannot spell");

    // The board the console paints at its origin, and its window over it.
    platform::Surface window(kWindowW, kWindowH, kPlainBoard);
    CImageFile picture;
    std::vector<uint32_t> plainBits(size_t(kWindowW) * kWindowH, 0x000060);  // BGRA of kPlainBoard
    BITMAPINFO plainInfo{};
    // Positive height makes the plain board a bottom-up, 32-bit, 640 by 600 DIB.
    plainInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), kWindowW, kWindowH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // The plain board is the default; --board replaces these with the loaded picture, and Init
    // receives whichever is in effect.
    const void* bits = plainBits.data();
    const BITMAPINFO* info = &plainInfo;
    if (board) {
        BOOL ok = FALSE;
        // A thrown exception is freed and then treated the same as a failed load.
        try {
            ok = picture.Load(boardPath.c_str());
        } catch (CException* e) {
            e->Delete();
        }
        if (!ok) return mpktool::Fail(("판 그림을 읽을 수 없습니다: " + boardPath).c_str());
        bits = picture.m_bits;
        info = picture.m_info;
        // The board is drawn at its own size at the window's origin, without scaling, so the
        // window holds what sits behind the lyric area.
        HDC dc = platform::CreateSurfaceDC(&window, {0, 0}, {0, 0, kWindowW, kWindowH});
        StretchDIBits(dc, 0, 0, picture.m_width, picture.m_height, 0, 0, picture.m_width, picture.m_height, bits, info,
                      DIB_RGB_COLORS, SRCCOPY);
        DeleteDC(dc);
    }

    SurfaceLyricsOwner owner(&window);
    auto lyrics = std::make_unique<CGasLyrics>();
    lyrics->Init(&owner, kArea, bits, info);
    // A MIDI karaoke song's lyrics are laid out as the console lays them out.
    kinds::KindSong kindSong;
    // Only the kind with id "midi" is laid out from the opened song; every other file, GAS
    // included, goes through Load.
    if (kinds::KindSongOfFile(path, kindSong) && std::string(kindSong.kind->id) == "midi") {
        kinds::OpenedKindSong opened;
        kinds::KindFailure failure;
        kinds::KindOpenOptions options;
        // A failed open still counts when it produced lyric text; only an empty result stops the
        // command here.
        if (!kindSong.kind->open(kindSong, options, opened, failure) && opened.gas.empty())
            return mpktool::Fail((failure.korean + ": " + failure.detail).c_str());
        GasFile gas;
        // A MIDI file without timed lyrics, or whose lyrics do not parse, is rejected.
        if (!opened.timedLyrics || GasFile::Parse(opened.gas, gas) != GasFile::Error::none)
            return mpktool::Fail(("가사가 없는 MIDI 화일입니다: " + path).c_str());
        lyrics->SetFile(gas);
    } else if (!lyrics->Load(path.c_str())) {
        return mpktool::Fail(("가사 파일을 읽을 수 없습니다: " + path).c_str());
    }
    // The title is drawn and the timeline started once, before any position is played.
    lyrics->DrawTitle();
    lyrics->Start();

    platform::Surface area(kArea.right - kArea.left, kArea.bottom - kArea.top);
    for (size_t n = 0; n < positions.size(); ++n) {
        // Each Update advances the same started timeline, so positions are played in the order
        // given on the command line.
        lyrics->Update(positions[n]);
        for (int y = 0; y < area.height; ++y)
            std::memcpy(area.Row(y), window.Row(kArea.top + y) + kArea.left, size_t(area.width) * 4);
        // N counts from 1 in --at order: prefix "lyr" and a third position give lyr-3.bmp.
        const std::string out = std::string(prefix) + "-" + std::to_string(n + 1) + ".bmp";
        if (!platform::WriteSurfaceBmp(area, out.c_str()))
            return mpktool::Fail(("파일을 쓸 수 없습니다: " + platform::Utf8ToCp949(out)).c_str());
    }
    return 0;
}

const mpktool::Command kCmd{"lyrics", "FILE --at MS[,MS...] --out PREFIX [--board BOARD.bmp]",
                            "play the lyric timeline of a GAS file or a .kar/.mid song over positions and write the lyric area as BMP files",
                            RunLyrics};

}  // namespace
