// mpktool screen FILE --at MS[,MS...] --size WxH --out PREFIX [options]:
// plays a song's lyrics to the given positions as the console does and
// draws the singer's screen after each, as PREFIX-N.png. FILE is a GAS file
// (an MP3 of the same name beside it gives the song's length) or a package.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/Mpg123Input.h"
#include "command.h"
#include "image/imagefile.h"
#include "image/message.h"
#include "lyrics/GasLyrics.h"
#include "platform/File.h"
#include "platform/codepage.h"
#include "platform/pictures.h"
#include "screen/SingerScreen.h"
#include "songs/MpkPackage.h"

namespace {

// The lyrics lay out and draw in a window of this size, not in the --size output, which only
// SingerScreen renders into.
constexpr int kWindowW = 640, kWindowH = 600;
// The lyric area in window coordinates: as a left, top, right, bottom RECT it spans 427 by 61
// pixels.
constexpr RECT kArea{106, 324, 533, 385};
// The console hands the lyrics a position this often while a song plays.
constexpr int kReportMs = 10;

// This text is both the command's usage and the one printed on bad usage; main refuses any option
// not named here as a word, so every option parsed below must appear in it.
const char kUsage[] =
    "FILE --at MS[,MS...] --size WxH --out PREFIX [--background PICTURE] [--next NUMBER[:TITLE[:SINGER]]] "
    "[--waiting N] [--note TEXT] [--length MS] [--idle]";

// Only whole decimal text is accepted: "" fails because end stays at text, "12x" fails on the
// trailing character, and errno is cleared first so ERANGE can only come from this strtol. Since
// hi never exceeds INT_MAX, the narrowing to int keeps the value.
bool ParseInt(const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// Splits on commas and parses each item, so an empty item ("100,,200" or a trailing comma) fails
// the whole list. The positions keep their given order, and may go backwards, as in "100,50".
bool ParsePositions(const char* text, std::vector<int>& out) {
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == 0) {
            int v = 0;
            if (!ParseInt(item.c_str(), 0, INT_MAX, v)) return false;
            out.push_back(v);
            item.clear();
            if (*p == 0) break;
        } else {
            item += *p;
        }
    }
    return !out.empty();
}

// Splits at the first lowercase 'x': "1920x1080" gives 1920 and 1080, while "1920X1080" and
// "x1080" fail.
bool ParseSize(const char* text, int& w, int& h) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string a(text, x);
    // Past this a single surface is larger than any display.
    return ParseInt(a.c_str(), 1, 8192, w) && ParseInt(x + 1, 1, 8192, h);
}

// Milliseconds of an MP3 file, 0 when it cannot be read.
int Mp3Length(const std::string& cp949Path) {
    xaudio::Mpg123Input input;
    // A rate of 0 or less returns before the division below.
    if (input.Open(cp949Path.c_str()) != 0 || input.Rate() <= 0) return 0;
    // The length is in units of Rate per second: 441000 at 44100 gives 10000 ms.
    return int(input.Length() * 1000 / input.Rate());
}

// Reads exactly four digits after the first '#', or from the start of the line when there is none:
// "#0123" gives 123, "#12345" gives 1234, and "#12a4" gives -1.
int SongNumberOf(const char* headerLine) {
    const char* hash = std::strchr(headerLine, '#');
    const char* d = hash ? hash + 1 : headerLine;
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (d[k] < '0' || d[k] > '9') return -1;
        n = n * 10 + (d[k] - '0');
    }
    return n;
}

// The image library's message sink: the caption, when given, is put before the text, and trailing
// newlines are cut so each message prints as one line. The third argument is ignored.
void PrintMessage(const char* text, const char* caption, unsigned) {
    std::string line = caption ? platform::Cp949ToUtf8(caption) + ": " : std::string();
    line += platform::Cp949ToUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "mpktool: %s\n", line.c_str());
}

// A scratch folder of this run, removed with it.
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string t = (std::filesystem::temp_directory_path() / "mpktool-screen.XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the buffer itself; on failure path stays empty, and the
        // caller checks that before using it.
        if (mkdtemp(t.data())) path = t;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

int RunScreen(int argc, char** argv) {
    const std::string usage = std::string("usage: mpktool screen ") + kUsage;
    const char *file = nullptr, *at = nullptr, *prefix = nullptr, *size = nullptr, *background = nullptr,
               *next = nullptr, *note = nullptr;
    int waiting = 0, length = -1;
    bool idle = false;
    // A value-taking option is only recognised when a value follows it; a trailing "--at" falls
    // through to BadUsage because it starts with '-'.
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--at") == 0 && more) at = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && more) prefix = argv[++i];
        else if (std::strcmp(argv[i], "--size") == 0 && more) size = argv[++i];
        else if (std::strcmp(argv[i], "--background") == 0 && more) background = argv[++i];
        else if (std::strcmp(argv[i], "--next") == 0 && more) next = argv[++i];
        else if (std::strcmp(argv[i], "--note") == 0 && more) note = argv[++i];
        else if (std::strcmp(argv[i], "--waiting") == 0 && more) {
            if (!ParseInt(argv[++i], 0, 1000, waiting)) return mpktool::Fail("--waiting takes a count of songs");
        } else if (std::strcmp(argv[i], "--length") == 0 && more) {
            if (!ParseInt(argv[++i], 0, INT_MAX, length)) return mpktool::Fail("--length takes milliseconds");
        } else if (std::strcmp(argv[i], "--idle") == 0) idle = true;
        else if (!file && argv[i][0] != '-') file = argv[i];
        else return mpktool::BadUsage(usage.c_str());
    }
    if (!file || !at || !prefix || !size) return mpktool::BadUsage(usage.c_str());
    std::vector<int> positions;
    if (!ParsePositions(at, positions)) return mpktool::Fail("--at takes milliseconds separated by commas");
    int width = 0, height = 0;
    if (!ParseSize(size, width, height)) return mpktool::Fail("--size takes WIDTHxHEIGHT, e.g. 1920x1080");

    std::string path;
    if (!mpktool::ToCp949(file, path)) return mpktool::Fail("a path holds characters that code page 949 cannot spell");
    screen::ScreenState state;
    state.playing = !idle;
    state.waiting = waiting;
    if (note) state.note = platform::Utf8ToCp949(note);
    // The text is converted to CP949 before it is split: "12:Title:Singer" gives c1 2 and c2 8, so
    // the number is 12, the title "Title" and the singer "Singer". "12" alone leaves title and
    // singer unset, and "12:A:B:C" gives the singer "B:C".
    if (next) {
        const std::string n = platform::Utf8ToCp949(next);
        const size_t c1 = n.find(':');
        const size_t c2 = c1 == std::string::npos ? c1 : n.find(':', c1 + 1);
        if (!ParseInt(n.substr(0, c1).c_str(), 0, 9999, state.next.number))
            return mpktool::Fail("--next takes NUMBER[:TITLE[:SINGER]], a number of four digits at most");
        if (c1 != std::string::npos) state.next.title = n.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
        if (c2 != std::string::npos) state.next.singer = n.substr(c2 + 1);
    }

    // A package is split into a scratch folder first.
    Scratch scratch;
    // Only ".mpk" and ".MPK" count as a package; any other extension is read as a GAS file.
    std::string gasPath = path, mp3Path;
    const std::string ext = std::filesystem::path(file).extension().string();
    if (ext == ".mpk" || ext == ".MPK") {
        if (scratch.path.empty()) return mpktool::Fail("cannot make a temporary folder");
        mp3Path = platform::Utf8ToCp949((scratch.path / "song.mp3").string());
        gasPath = platform::Utf8ToCp949((scratch.path / "song.gas").string());
        // Scratch is declared before the lyrics, so the lyrics are destroyed before the split
        // parts are removed.
        const MpkSplitResult r = SplitMpkParts(path.c_str(), mp3Path.c_str(), gasPath.c_str());
        if (r.status != MpkStatus::ok) return mpktool::Fail((path + ": " + MpkStatusText(r.status)).c_str());
    } else {
        // Beside a GAS file, the MP3 is used only for the song's length.
        const std::filesystem::path mp3 = std::filesystem::path(file).replace_extension(".mp3");
        std::error_code e;
        if (std::filesystem::exists(mp3, e)) mp3Path = platform::Utf8ToCp949(mp3.string());
    }
    // --length wins over the MP3; with neither, the length is 0.
    state.lengthMs = length >= 0 ? length : (mp3Path.empty() ? 0 : Mp3Length(mp3Path));

    // The console's lyric area, which the lyrics lay out and draw in.
    platform::Surface window(kWindowW, kWindowH, 0);
    SurfaceLyricsOwner owner(&window);
    auto lyrics = std::make_unique<CGasLyrics>();
    // Init has to come before Load, and DrawTitle and Start before the first Update in the loop
    // below.
    lyrics->Init(&owner, kArea, nullptr, nullptr);
    if (!lyrics->Load(gasPath.c_str())) return mpktool::Fail(("가사 파일을 읽을 수 없습니다: " + path).c_str());
    lyrics->DrawTitle();
    lyrics->Start();
    state.lyrics = lyrics.get();
    // The song number is read from the first loaded line, taken as the header.
    state.songNumber = SongNumberOf(lyrics->m_lines[0]);

    CImageFile picture;
    if (background) {
        std::string bg;
        if (!mpktool::ToCp949(background, bg))
            return mpktool::Fail("a path holds characters that code page 949 cannot spell");
        image::SetMessageSink(PrintMessage);
        BOOL ok = FALSE;
        // Load may throw a CException*; it is deleted and the load counts as failed, as does a
        // picture without m_info.
        try {
            ok = picture.Load(bg.c_str());
        } catch (CException* e) {
            e->Delete();
        }
        if (!ok || !picture.m_info) return mpktool::Fail(("그림을 읽을 수 없습니다: " + bg).c_str());
        // The background points into picture's bits, which live until RunScreen returns, past
        // every Render.
        state.background = {picture.m_bits, picture.m_info, 1};
    }

    screen::SingerScreen singer;
    platform::Surface out(width, height, 0);
    int played = 0;
    for (size_t n = 0; n < positions.size(); ++n) {
        const int to = positions[n];
        // Going back is a Seek. Going forward replays reports every kReportMs: from 0 to 25 it
        // calls Update with 0, 10 and 20, then 25 below. For an unchanged position, only
        // Update(to) runs.
        if (to < played) {
            lyrics->Seek(to);
        } else {
            // Position reports as the console gets them while the song plays.
            for (int p = played; p < to; p = std::min(p + kReportMs, to)) lyrics->Update(p);
            lyrics->Update(to);
        }
        played = to;
        state.positionMs = to;
        singer.Render(state, out);
        // Files are numbered from 1 in the order of --at: PREFIX-1.png, PREFIX-2.png and so on.
        const std::string name = std::string(prefix) + "-" + std::to_string(n + 1) + ".png";
        if (!platform::WriteSurfacePng(out, name.c_str()))
            return mpktool::Fail(("파일을 쓸 수 없습니다: " + platform::Utf8ToCp949(name)).c_str());
    }
    return 0;
}

// Constructing this registers the command with main's registry during static initialisation.
const mpktool::Command kCmd{"screen", kUsage, "play the lyrics to positions and draw the singer's screen as PNG files",
                            RunScreen};

}  // namespace
