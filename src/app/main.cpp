// Entry point of the karaoke player: the framework's start with the one
// application object.
#include "console/SobrelMP3.h"

namespace {
CKaraokeApp theApp;
}

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
