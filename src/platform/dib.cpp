#include "platform/gdi.h"

int StretchDIBits(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) {
    return 0;  // not yet
}
