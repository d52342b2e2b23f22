/*
 * Holds a device-independent bitmap as one memory block: header, palette, then pixel rows stored
 * bottom-up. Create builds the block, and the palette and pixel methods edit its bytes in place,
 * so WriteBmp only has to put a file header in front of it. Drawing goes through a separate QImage
 * surface, made on first use and refilled from the block at each draw. An empty block is the mark
 * of "no image", and the methods that touch palette or pixels test for it first.
 */
#include "DibImage.h"
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kFileHeaderSize = 14;

void PutLE16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void PutLE32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// The header in file order, little-endian whatever the machine.
void WriteHeader(uint8_t* out, const DibInfoHeader& h)
{
    PutLE32(out, h.biSize);
    // The cast keeps the bit pattern, so a signed field is written in two's complement.
    PutLE32(out + 4, uint32_t(h.biWidth));
    PutLE32(out + 8, uint32_t(h.biHeight));
    PutLE16(out + 12, h.biPlanes);
    PutLE16(out + 14, h.biBitCount);
    PutLE32(out + 16, h.biCompression);
    PutLE32(out + 20, h.biSizeImage);
    PutLE32(out + 24, uint32_t(h.biXPelsPerMeter));
    PutLE32(out + 28, uint32_t(h.biYPelsPerMeter));
    PutLE32(out + 32, h.biClrUsed);
    PutLE32(out + 36, h.biClrImportant);
}

// Zero means the depth has no palette; other methods use that count to tell palette images from
// direct-colour ones.
uint16_t PaletteEntriesFor(int bitCount)
{
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// The surface format that holds the block's rows byte for byte (palette
// images of 1 and 4 bits are widened to one byte per pixel).
QImage::Format SectionFormat(int bitCount)
{
    switch (bitCount) {
    case 16: return QImage::Format_RGB555;
    // Uncompressed 24-bit rows store blue first, hence BGR and not RGB.
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    default: return QImage::Format_Indexed8;
    }
}

}  // namespace

// Returns the start of the block (its header, not its pixels), or null. The previous image is
// released before the arguments are checked, so a refused call also leaves the object empty.
uint8_t* CDibImage::Create(int width, int height, int bitCount)
{
    Free();
    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                            bitCount == 24 || bitCount == 32;
    if (width <= 0 || height <= 0 || !knownDepth)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes. The product is taken in 64 bits because width times depth can exceed
    // an int.
    const int64_t lineWidth = ((int64_t(width) * bitCount + 31) / 32) * 4;
    const int64_t imageSize = lineWidth * height;
    // The narrowing of both sizes further down relies on this limit.
    if (imageSize > kMaxImageBytes)
        return nullptr;

    DibInfoHeader header{};
    header.biSize = kHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = uint16_t(bitCount);
    header.biCompression = kBiRgb;
    header.biSizeImage = uint32_t(imageSize);
    const uint16_t entries = PaletteEntriesFor(bitCount);
    try {
        // Zero filling gives an all-black palette and all-zero pixels.
        buffer_.assign(kHeaderSize + entries * 4u + size_t(imageSize), 0);
    } catch (const std::bad_alloc&) {
        buffer_.clear();
        return nullptr;
    }
    // The members are set only once the allocation has succeeded, so they never describe a block
    // that does not exist.
    header_ = header;
    lineWidth_ = int(lineWidth);
    paletteEntries_ = entries;
    WriteHeader(buffer_.data(), header_);
    return buffer_.data();
}

void CDibImage::Free()
{
    // The surface has the old size and format, so it must go with the block; EnsureSection makes a
    // new one only when it is null.
    section_ = QImage();
    buffer_.clear();
    buffer_.shrink_to_fit();
    header_ = DibInfoHeader{};
    lineWidth_ = 0;
    paletteEntries_ = 0;
}

uint32_t CDibImage::GetSize() const
{
    return kHeaderSize + header_.biSizeImage + GetPaletteSize();
}

// Points at the bottom row of the picture, just past the palette. The pointer is valid only until
// the block is released or rebuilt.
uint8_t* CDibImage::GetBits()
{
    return buffer_.empty() ? nullptr : buffer_.data() + kHeaderSize + GetPaletteSize();
}

const uint8_t* CDibImage::GetBits() const
{
    return buffer_.empty() ? nullptr : buffer_.data() + kHeaderSize + GetPaletteSize();
}

void CDibImage::SetPaletteIndex(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    if (buffer_.empty() || index >= paletteEntries_)
        return;
    // An entry is four bytes in the order blue, green, red, zero.
    uint8_t* entry = Palette() + index * 4;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

// Moves each palette colour towards the given one: 0 percent changes nothing, 100 replaces it. A
// component of 200 blended 25 percent towards 100 gives (200 * 75 + 100 * 25) / 100 = 175.
void CDibImage::BlendPalette(COLORREF color, int percent)
{
    if (buffer_.empty() || paletteEntries_ == 0)
        return;
    percent = std::clamp(percent, 0, 100);
    // Listed blue first to match the byte order of an entry.
    const int target[3] = {int(GetBValue(color)), int(GetGValue(color)), int(GetRValue(color))};
    for (int i = 0; i < paletteEntries_; ++i) {
        uint8_t* entry = Palette() + i * 4;
        for (int c = 0; c < 3; ++c)
            entry[c] = uint8_t((entry[c] * (100 - percent) + target[c] * percent) / 100);
    }
}

void CDibImage::SetGrayPalette()
{
    if (buffer_.empty() || paletteEntries_ == 0)
        return;
    for (int i = 0; i < paletteEntries_; ++i)
        SetPaletteIndex(uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i));
    // Makes the last entry white whatever the palette size; with two entries the result is plain
    // black and white.
    SetPaletteIndex(uint8_t(paletteEntries_ - 1), 255, 255, 255);
}

// Swaps the red and blue bytes and keeps the other two: 0x00112233 becomes 0x00332211.
uint32_t CDibImage::ToPaletteEntry(COLORREF color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}

// An index outside the palette gives 0, which is also the value of black.
COLORREF CDibImage::GetPaletteColor(int index) const
{
    if (buffer_.empty() || index < 0 || index >= paletteEntries_)
        return 0;
    const uint8_t* entry = Palette() + index * 4;
    return RGB(entry[2], entry[1], entry[0]);
}

void CDibImage::Clear(uint8_t value)
{
    // The value fills bytes, not pixels, and row padding too: at 4 bits, 0x11 sets every pixel to
    // index 1.
    if (!buffer_.empty())
        std::memset(GetBits(), value, header_.biSizeImage);
}

// The byte that holds pixel (x, y from the top) and the bit shift of its
// index within it; null outside the image.
uint8_t* CDibImage::PixelByte(int x, int y, int* shift)
{
    if (buffer_.empty() || paletteEntries_ == 0 || x < 0 || y < 0 || x >= header_.biWidth || y >= header_.biHeight)
        return nullptr;
    // Row 0 is the top for callers but the last in the block: with height 10, y = 0 reads stored
    // row 9.
    uint8_t* row = GetBits() + size_t(header_.biHeight - y - 1) * lineWidth_;
    const int bits = header_.biBitCount;
    // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1 with shift 8 - (2
    // + 1) = 5.
    const int perByte = 8 / bits;
    *shift = 8 - bits * (x % perByte + 1);
    return row + x / perByte;
}

void CDibImage::SetPixelIndex(int x, int y, uint8_t value)
{
    int shift = 0;
    uint8_t* byte = PixelByte(x, y, &shift);
    if (!byte)
        return;
    // The mask protects neighbouring pixels in the same byte and drops value bits beyond the
    // depth: at 4 bits, 0x1F is stored as 0xF.
    const uint8_t mask = uint8_t(((1 << header_.biBitCount) - 1) << shift);
    *byte = uint8_t((*byte & ~mask) | ((value << shift) & mask));
}

// Gives -1 outside the image and for images without a palette.
int CDibImage::GetPixelIndex(int x, int y) const
{
    int shift = 0;
    // The cast only lets the lookup be shared; the byte is read, not changed.
    const uint8_t* byte = const_cast<CDibImage*>(this)->PixelByte(x, y, &shift);
    if (!byte)
        return -1;
    return (*byte >> shift) & ((1 << header_.biBitCount) - 1);
}

void CDibImage::CopyFrom(const CDibImage& other)
{
    // Create releases the block first, so copying from itself would destroy the source.
    if (&other == this)
        return;
    if (other.buffer_.empty()) {
        Free();
        return;
    }
    // Equal size and depth give an equal layout, so one copy carries header, palette and pixels.
    if (Create(other.GetWidth(), other.GetHeight(), other.GetBitCount()))
        std::memcpy(buffer_.data(), other.buffer_.data(), buffer_.size());
}

QList<QRgb> CDibImage::SectionColorTable() const
{
    QList<QRgb> table;
    for (int i = 0; i < paletteEntries_; ++i) {
        const uint8_t* entry = Palette() + i * 4;
        table.append(qRgb(entry[2], entry[1], entry[0]));
    }
    return table;
}

bool CDibImage::EnsureSection()
{
    if (buffer_.empty())
        return false;
    if (section_.isNull()) {
        section_ = QImage(header_.biWidth, header_.biHeight, SectionFormat(header_.biBitCount));
        if (section_.isNull())
            return false;
        section_.fill(0);
    }
    // The palette is read at every draw, so a later palette change shows too.
    if (paletteEntries_ > 0)
        section_.setColorTable(SectionColorTable());
    return true;
}

// Bottom-up block rows become the surface's top-down rows.
void CDibImage::CopyPixelsToSection()
{
    const int bits = header_.biBitCount;
    for (int y = 0; y < header_.biHeight; ++y) {
        const uint8_t* row = GetBits() + size_t(header_.biHeight - y - 1) * lineWidth_;
        uchar* out = section_.scanLine(y);
        if (bits >= 8) {
            // Copies the pixels without the row padding.
            std::memcpy(out, row, size_t(header_.biWidth) * (bits / 8));
            continue;
        }
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int x = 0; x < header_.biWidth; ++x)
            out[x] = uchar((row[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask);
    }
}

void CDibImage::Draw(QPainter* dc, int x, int y)
{
    if (!dc || !EnsureSection())
        return;
    CopyPixelsToSection();
    dc->drawImage(QPoint(x, y), section_);
}

void CDibImage::CopyFromDC(QPainter* dc, int x, int y)
{
    // EnsureSection comes first because the capture below is converted to the surface's format and
    // colour table.
    if (!dc || !dc->device() || !EnsureSection())
        return;
    const QRect area(x, y, header_.biWidth, header_.biHeight);
    QImage captured;
    QPaintDevice* device = dc->device();
    if (device->devType() == QInternal::Image)
        captured = static_cast<QImage*>(device)->copy(area);
    else if (device->devType() == QInternal::Pixmap)
        captured = static_cast<QPixmap*>(device)->copy(area).toImage();
    else if (device->devType() == QInternal::Widget)
        captured = static_cast<QWidget*>(device)->grab(area).toImage();
    // Stays null for other kinds of device, such as a printer; the surface is then left as it was.
    if (captured.isNull())
        return;
    captured = section_.format() == QImage::Format_Indexed8
                   ? captured.convertToFormat(QImage::Format_Indexed8, section_.colorTable(), Qt::ThresholdDither)
                   : captured.convertToFormat(section_.format());
    QPainter copy(&section_);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    if (section_.format() == QImage::Format_Indexed8) {
        copy.end();     // painters cannot draw into palette images
        for (int row = 0; row < std::min(captured.height(), section_.height()); ++row)
            std::memcpy(section_.scanLine(row), captured.constScanLine(row),
                        size_t(std::min(captured.width(), section_.width())));
    } else {
        copy.drawImage(0, 0, captured);
    }
}

bool CDibImage::WriteBmp(const QString& fileName) const
{
    if (fileName.isEmpty() || buffer_.empty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    uint8_t fileHeader[kFileHeaderSize] = {};
    // The low byte goes first, so the file begins with the letters "BM".
    PutLE16(fileHeader, 0x4D42);
    PutLE32(fileHeader + 2, GetSize() + kFileHeaderSize);
    // The offset from the start of the file to the pixels, past both headers and the palette.
    PutLE32(fileHeader + 10, kHeaderSize + GetPaletteSize() + kFileHeaderSize);
    const bool written = file.write(reinterpret_cast<const char*>(fileHeader), kFileHeaderSize) == kFileHeaderSize &&
                         file.write(reinterpret_cast<const char*>(buffer_.data()), GetSize()) == qint64(GetSize());
    // QFile buffers its writes, so an error such as a full disk may only show at the flush.
    return written && file.flush();
}
