#pragma once
// The screenshot's PNG file: 8-bit RGB rows, written with zlib's deflate (level 6) and CRC-32. The
// image code's PNG writer takes this over once it exists.

#include <cstdint>

// rows: height rows of width * 3 bytes, the first row at the bottom when flipVertically is set (as
// OpenGL reads them). Creates missing folders. False when the file could not be written.
bool Screenshot_WritePng(const char* path, int width, int height, const uint8_t* rows, bool flipVertically);
