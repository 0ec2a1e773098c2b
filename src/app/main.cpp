// Entry point of the karaoke player. The console window arrives with the
// window layer; until then the program only checks its runtime folder.
#include <cstdio>

#include "platform/codepage.h"

int main() {
    FILE* f = platform::OpenFile("data\\보드.bmp", "rb");
    std::printf("%s\n", f ? "sobrelmp3: skin found" : "sobrelmp3: run me from the runtime folder");
    if (f) std::fclose(f);
    return 0;
}
