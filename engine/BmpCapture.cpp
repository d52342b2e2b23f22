// Still pictures of the last decoded frame as 24-bit BMP files. Rows are
// padded to 4 bytes, so every width gives a file other programs read.
#include <sys/stat.h>
#include <cstring>
#include <vector>
#include "AvShow.h"
#include "FileSizeSignal.h"
#include "RegularFile.h"
#include "VideoDecoder.h"

namespace {

void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}

}  // namespace

int CVideoDecoder::CaptureBMP(const char* path)
{
    if (!path)
        return 1;
    std::vector<uint8_t> y, u, v;
    int width = 0, height = 0;
    if (!CopyLastPicture(y, u, v, width, height) || width <= 0 || height <= 0)
        return 1;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // Negative height: the converter writes the bottom row first, as BMP wants.
    if (AVSHOW_yv12_to_rgb24_c(rgb.data(), width, y.data(), u.data(), v.data(), width, ChromaWidth(width), width,
                               -height) != 0)
        return 1;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t paddedRow = (rowBytes + 3) & ~size_t(3);
    const size_t pixelBytes = paddedRow * height;
    std::vector<uint8_t> file(54 + pixelBytes);
    uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, static_cast<uint32_t>(pixelBytes + 54));
    PutLe32(header + 10, 54);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, static_cast<uint32_t>(width));
    PutLe32(header + 22, static_cast<uint32_t>(height));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
    PutLe32(header + 34, static_cast<uint32_t>(pixelBytes));
    for (int row = 0; row < height; ++row)
        memcpy(file.data() + 54 + row * paddedRow, rgb.data() + row * rowBytes, rowBytes);

    // Only a regular file at the name itself: a link planted there (in a
    // shared folder) is left as it is.
    struct stat st {};
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return 1;
    // The picture is written whole beside the name and then takes its place,
    // so a disk that cannot take it leaves the picture that was there. The
    // caller's thread writes it: past the file-size limit the write fails
    // instead of the signal ending the program.
    CFileSizeSignalBlock fileSizeSignal;
    return ReplaceFileWhole(path, file.data(), file.size(), 0666) == 0 ? 0 : 1;
}
