// Planar YUV 4:2:0 to packed 24-bit blue-green-red through Xvid's own
// conversion (BT.601, studio range), reached through its public entry point.
#pragma once
#include <cstdint>

// Initialises Xvid's conversion tables; later calls return at once.
void InitXvidConversion();

// dstStride in bytes; a negative height writes the bottom row first. Any
// width and height; the planes are read at their own strides, within their
// width and height, and only width * 3 bytes of each destination row are
// written. false when an argument is invalid or Xvid refuses the conversion.
bool XvidYv12ToBgr24(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height);
