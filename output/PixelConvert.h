// Filling a picture surface from planar YUV 4:2:0 when the surface is not
// planar itself: packing into UYVY, and 16-bit RGB 5-6-5 through tables built
// once per process. Both take any width and height and the planes' own strides.
#pragma once
#include <cstdint>

// Builds the chroma and packing tables; later calls return at once.
void BuildConversionTables();

// Two bytes per pixel, U Y V Y for each pair of pixels; both rows of a pair
// share the chroma row. An odd last pixel repeats its luma in the pair.
// dstPitch >= ((width + 1) / 2) * 4.
void PackUYVY(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
              uint8_t* dst, int width, int height, int dstPitch);

// 16-bit little-endian pixels, rows of width * 2 bytes one after the other.
// Luma is used as it stands (no studio-range offset), as the tables expect.
void ConvertRGB565(const uint8_t* y, int yStride, const uint8_t* v, const uint8_t* u, int uvStride,
                   uint8_t* dst, int width, int height);

// One pixel of the 5-6-5 conversion (exposed for the table checks).
uint16_t ConvertPixelRGB565(uint8_t y, uint8_t u, uint8_t v);
