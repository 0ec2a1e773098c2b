// The BMP reader behind the picture front end, then drawing what it read.
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LoadAndDraw(data, size, "input.bmp");
    return 0;
}
