/*
 * Lays a presented picture out as an uncompressed 24-bit BMP in memory, then writes header and
 * pixels; false means the picture was unusable or the file could not be written whole.
 */
#include "PictureFile.h"
#include <cstdio>
#include <vector>

namespace {

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool WritePictureBmp(const std::string& path, const PresentedPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < size_t(picture.width) * picture.height * 4)
        return false;
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const size_t row = (size_t(picture.width) * 3 + 3) & ~size_t(3);
    const size_t bytes = row * picture.height;
    uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, uint32_t(bytes + 54));
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, uint32_t(picture.width));
    Put32(header + 22, uint32_t(picture.height));
    header[26] = 1;
    header[28] = 24;
    Put32(header + 34, uint32_t(bytes));
    std::vector<uint8_t> data(bytes, 0);
    for (int y = 0; y < picture.height; ++y) {
        // A positive height in the header means rows run bottom up, so picture row 0 goes last.
        uint8_t* out = &data[size_t(picture.height - 1 - y) * row];
        for (int x = 0; x < picture.width; ++x) {
            out[x * 3 + 0] = picture.Blue(x, y);
            out[x * 3 + 1] = picture.Green(x, y);
            out[x * 3 + 2] = picture.Red(x, y);
        }
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
              fwrite(data.data(), 1, data.size(), file) == data.size();
    // The file is closed even after a short write, and an error while flushing counts as failure.
    return fclose(file) == 0 && ok;
}
