// Draws the console's skin, background pictures, icon and cursor, and
// writes them as BMP files under the program's working directory.
//
//   skingen RUNTIME_DIR [--frames DIR] [--preview DIR]
//   skingen --icons DIR NAME
//
// --frames writes the looping video's frames (frame000.bmp ...) for the
// encoder; --preview writes pictures for looking at the skin as a whole:
// the board with every button down, and the console as it looks at work.
// --icons writes only the desktop's icons, DIR/hicolor/SIZExSIZE/apps/NAME.png
// at 48, 128 and 256 pixels, with transparent corners.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "skin.h"

using namespace skin;

namespace {

constexpr int kVideoFrames = 90;  // three seconds at the console's ~30 frames a second

std::string g_root;
int g_failures = 0;

// path is CP949 with backslashes, relative to the root.
std::string Native(const std::string& root, const char* path) {
    return root + "/" + platform::NativePath(path);
}

void Save(const Canvas& c, const std::string& native) {
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    if (!c.SaveBmp(native)) {
        std::fprintf(stderr, "skingen: cannot write %s\n", native.c_str());
        ++g_failures;
    }
}

void SaveData(const Canvas& c, const char* path) { Save(c, Native(g_root, path)); }

void Crop(const Canvas& from, int x, int y, int w, int h, const char* path) {
    Canvas piece(w, h);
    piece.Blit(0, 0, from, x, y, w, h);
    SaveData(piece, path);
}

void Preview(const std::string& dir, const Canvas& board, const Canvas& lit) {
    // Every button down at its place, visible ones first, hidden ones apart.
    Canvas down(kBoardWidth, kBoardHeight), hidden(kBoardWidth, kBoardHeight);
    down.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
    hidden.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
    for (const Button& b : Buttons()) {
        Canvas one(kBoardWidth, kBoardHeight);
        one.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
        DrawButton(one, b, true);
        (b.hidden ? hidden : down).Blit(b.x, b.y, one, b.x, b.y, b.w, b.h);
    }
    Save(down, dir + "/board_down.bmp");
    Save(hidden, dir + "/board_hidden_down.bmp");

    // The console at work: volume 70, number 1234 keyed, five songs queued,
    // a still behind a title and two lines being sung.
    Canvas work(kBoardWidth, kBoardHeight);
    work.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
    const int h = (kVolumeHeight - 9) * 70 / 100;
    work.Blit(kVolumeX, 427, board, kVolumeX, 427, kVolumeWidth, 62);
    work.Blit(kVolumeX, kVolumeFoot - h, lit, kVolumeX, kVolumeFoot - h, kVolumeWidth, h);
    for (int k = 0; k < 4; ++k) DrawBigCell(work, kBigCellX + 18 * k, kBigCellY, k + 1);
    const int places[4][2] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
    const int queued[4][4] = {{0, 0, 1, 2}, {4, 5, 6, 7}, {8, 9, 0, 3}, {2, 0, 0, 1}};
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 4; ++k) DrawSmallCell(work, places[p][0] + 9 * k, places[p][1], queued[p][k]);
    DrawMore(work, kMoreX, kMoreY, true);
    Canvas still(kPictureWidth, kPictureHeight);
    DrawStill(still, 2);
    work.Blit(kPictureX, kPictureY, still, 0, 0, kPictureWidth, kPictureHeight);
    const RECT& L = kLyricArea;
    work.Text(RECT{L.left + 20, L.top, L.right, L.top + 30}, "아리랑 아리랑 (아라리)요", "궁서", 30, FW_NORMAL,
              RGB(255, 255, 255), DT_LEFT);
    work.Text(RECT{L.left + 20, L.top, L.left + 150, L.top + 30}, "아리랑 아리", "궁서", 30, FW_NORMAL,
              RGB(0, 204, 51), DT_LEFT);
    work.Text(RECT{L.left + 40, L.top + 30, L.right, L.top + 60}, "아리랑 고개로 넘어간다", "궁서", 30, FW_NORMAL,
              RGB(255, 255, 0), DT_LEFT);
    Save(work, dir + "/console.bmp");

    // The title page on the band, in the title face.
    Canvas title(kBoardWidth, kBoardHeight);
    title.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
    title.Text(RECT{L.left, L.top, L.right, L.bottom - 15}, "밀양 아리랑", "휴먼태모음T", 30, FW_NORMAL,
               RGB(255, 255, 0));
    title.Text(RECT{L.left, L.bottom - 15, L.right, L.bottom}, "민요  작사 미상  작곡 미상", "궁서", 14, FW_NORMAL,
               RGB(255, 255, 0), DT_CENTER);
    Canvas frame(kPictureWidth, kPictureHeight);
    DrawVideoFrame(frame, 20, kVideoFrames);
    title.Blit(kPictureX, kPictureY, frame, 0, 0, kPictureWidth, kPictureHeight);
    Save(title, dir + "/console_title.bmp");
}


int Icons(const std::string& dir, const std::string& name) {
    for (int size : {48, 128, 256}) {
        Canvas icon(size, size);
        std::vector<unsigned char> alpha;
        DrawIcon(icon, &alpha);
        const std::string folder = dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::filesystem::create_directories(folder);
        if (!SavePng(icon, alpha, folder + "/" + name + ".png")) {
            std::fprintf(stderr, "skingen: cannot write %s/%s.png\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--icons")) return Icons(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: skingen RUNTIME_DIR [--frames DIR] [--preview DIR]\n       skingen --icons DIR NAME\n");
        return 2;
    }
    g_root = argv[1];
    std::string framesDir, previewDir;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) framesDir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--preview")) previewDir = argv[i + 1];
    }

    Canvas board(kBoardWidth, kBoardHeight), lit(kBoardWidth, kBoardHeight);
    DrawBoard(board, false);
    DrawBoard(lit, true);
    SaveData(board, "data\\보드.bmp");
    // The bar shows the bottom rows of this picture ending at the foot, so
    // its rows are the lit board's rows just above the foot.
    Crop(lit, kVolumeX, kVolumeFoot - kVolumeHeight, kVolumeWidth, kVolumeHeight, "data\\볼륨.bmp");

    for (const Button& b : Buttons()) {
        Canvas one(kBoardWidth, kBoardHeight);
        one.Blit(0, 0, board, 0, 0, kBoardWidth, kBoardHeight);
        DrawButton(one, b, true);
        Crop(one, b.x, b.y, b.w, b.h, ("data\\" + std::string(b.file)).c_str());
    }

    for (int d = -1; d <= 9; ++d) {
        Canvas big(kBigCellWidth, kBigCellHeight), small(kSmallCellWidth, kSmallCellHeight);
        DrawBigCell(big, 0, 0, d);
        DrawSmallCell(small, 0, 0, d);
        char name[32];
        std::snprintf(name, sizeof name, "data\\lcd1%s.bmp", d < 0 ? "82" : std::to_string(d).c_str());
        SaveData(big, name);
        std::snprintf(name, sizeof name, "data\\lcd2%s.bmp", d < 0 ? "82" : std::to_string(d).c_str());
        SaveData(small, name);
    }
    for (bool on : {true, false}) {
        Canvas more(kMoreWidth, kMoreHeight);
        DrawMore(more, 0, 0, on);
        SaveData(more, on ? "data\\lcd_more.bmp" : "data\\lcd_more2.bmp");
    }

    Canvas icon(32, 32), cursor(32, 32);
    DrawIcon(icon);
    DrawCursor(cursor);
    SaveData(icon, "data\\icon128.bmp");
    SaveData(cursor, "data\\cursor129.bmp");

    for (int n = 1; n <= 6; ++n) {
        Canvas still(kPictureWidth, kPictureHeight);
        DrawStill(still, n);
        char name[32];
        std::snprintf(name, sizeof name, "video\\bmp\\0%d.bmp", n);
        SaveData(still, name);
    }

    if (!framesDir.empty()) {
        for (int f = 0; f < kVideoFrames; ++f) {
            Canvas frame(kPictureWidth, kPictureHeight);
            DrawVideoFrame(frame, f, kVideoFrames);
            char name[32];
            std::snprintf(name, sizeof name, "/frame%03d.bmp", f);
            Save(frame, framesDir + name);
        }
    }
    if (!previewDir.empty()) Preview(previewDir, board, lit);
    return g_failures ? 1 : 0;
}
