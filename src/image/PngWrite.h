// PNG files of RGB pictures, for tools that show what a screen showed. The
// pixel data goes in stored (uncompressed) deflate blocks: a few lines of
// code instead of a compressor, at the price of files as large as the
// picture, which tools that write a handful of frames can pay.
#pragma once

#include <cstdint>
#include <string>

namespace image {

// rgb: width * height pixels, 3 bytes each (red, green, blue), rows top
// down. False with errno set when the file cannot be written.
bool WritePng(const char* nativePath, int width, int height, const uint8_t* rgb);

// The PNG file's bytes.
std::string PngBytes(int width, int height, const uint8_t* rgb);

}  // namespace image
