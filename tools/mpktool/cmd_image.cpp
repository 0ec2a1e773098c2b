// mpktool image IN OUT.bmp: decodes a picture the way the console loads it
// and writes what StretchDIBits draws as a 24-bit BMP.
#include <cstdio>
#include <string>

#include "command.h"
#include "image/imagefile.h"
#include "image/message.h"
#include "platform/File.h"
#include "platform/codepage.h"
#include "platform/gdi.h"

namespace {

// The tool never waits on a message box: what the loaders would show goes
// to standard error.
void PrintMessage(const char* text, const char* caption, unsigned) {
    // The caption is optional; when given, the line reads "caption: text", both converted from
    // code page 949 to UTF-8.
    std::string line = caption ? platform::Cp949ToUtf8(caption) + ": " : std::string();
    line += platform::Cp949ToUtf8(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    // Trailing newlines were stripped above, so each message takes exactly one line of standard
    // error.
    std::fprintf(stderr, "mpktool: %s\n", line.c_str());
}

int RunImage(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mpktool image IN OUT.bmp\n");
        return 2;
    }
    // The sink is set before loading, so messages from the loaders reach standard error.
    image::SetMessageSink(PrintMessage);
    const std::string in = platform::Utf8ToCp949(argv[1]);
    CImageFile picture;
    BOOL loaded = FALSE;
    // Load can throw a CException pointer. Its message is copied before Delete frees the
    // exception.
    try {
        loaded = picture.Load(in.c_str());
    } catch (CException* e) {
        const CString message = e->GetErrorMessage();
        e->Delete();
        return mpktool::Fail(message);
    }
    // A successful Load without header information is still treated as a failure.
    if (!loaded || !picture.m_info) {
        std::fprintf(stderr, "mpktool: cannot load %s (a BMP, GIF or JPG file, by its last three letters)\n",
                     argv[1]);
        return 1;
    }
    const int width = picture.m_width;
    const int height = picture.m_height < 0 ? -picture.m_height : picture.m_height;
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap is selected into the memory DC so that StretchDIBits draws into it, with source
    // and destination the same size, so nothing is scaled.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const int lines = StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, picture.m_bits, picture.m_info,
                                    DIB_RGB_COLORS, SRCCOPY);
    // The BMP is written only when StretchDIBits drew lines; zero lines means nothing was drawn.
    const bool written = lines != 0 && platform::WriteSurfaceBmp(bitmap->surface, argv[2]);
    // The old object is put back before the bitmap is deleted, and cleanup runs before any error
    // is reported, so every path releases the GDI objects.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (lines == 0) {
        std::fprintf(stderr, "mpktool: %s could not be drawn\n", argv[1]);
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "mpktool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

const mpktool::Command kCmd{"image", "IN OUT.bmp", "decode a BMP, GIF or JPG picture into a 24-bit BMP", RunImage};

}  // namespace
