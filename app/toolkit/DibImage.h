// One device-independent bitmap in a single block: the 40-byte info header,
// the palette (blue, green, red, 0 per entry), then the pixel rows bottom-up,
// each padded to four bytes. Callers fill palette and pixels directly and
// draw it; the tooltip fills build their patterns and gradients with it.
#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>
#include "ColorRef.h"

class QPainter;

#pragma pack(push, 4)
struct DibInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(DibInfoHeader) == 40);

class CDibImage {
public:
    static constexpr uint32_t kHeaderSize = 40;
    // Larger images are refused rather than allocated.
    static constexpr int64_t kMaxImageBytes = 256 * 1024 * 1024;

    CDibImage() = default;
    virtual ~CDibImage() { Free(); }
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // Frees what it held, then makes a cleared image. Bit counts 1, 4, 8, 16
    // (5-5-5), 24 and 32; null for a size of 0 or less, another bit count or
    // an image too large. Returns the block.
    uint8_t* Create(int width, int height, int bitCount);
    void Free();

    uint32_t GetSize() const;           // header + palette + image
    uint32_t GetPaletteSize() const { return paletteEntries_ * 4u; }
    uint8_t* GetBits();                 // null when empty
    const uint8_t* GetBits() const;
    const uint8_t* GetBuffer() const { return buffer_.empty() ? nullptr : buffer_.data(); }
    int GetWidth() const { return header_.biWidth; }
    int GetHeight() const { return header_.biHeight; }
    int GetLineWidth() const { return lineWidth_; }
    int GetBitCount() const { return header_.biBitCount; }
    int GetNumColors() const { return paletteEntries_; }
    const DibInfoHeader& GetHeader() const { return header_; }

    void SetPaletteIndex(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    // Every entry moves percent (capped to 0..100) of the way to the colour.
    void BlendPalette(COLORREF color, int percent);
    void SetGrayPalette();
    static uint32_t ToPaletteEntry(COLORREF color);
    // The palette entry as a COLORREF (0 outside the palette).
    COLORREF GetPaletteColor(int index) const;

    void Clear(uint8_t value);
    // y counts from the top. Sets the pixel's palette index (the low bits of
    // the value for 1 and 4 bits per pixel).
    void SetPixelIndex(int x, int y, uint8_t value);
    int GetPixelIndex(int x, int y) const;     // -1 outside or without a palette

    void CopyFrom(const CDibImage& other);

    // Copies the pixels into the drawing surface and draws it at (x, y).
    void Draw(QPainter* dc, int x, int y);
    // Takes width x height pixels of what the painter draws on, at (x, y),
    // into the drawing surface; the block is not changed.
    void CopyFromDC(QPainter* dc, int x, int y);
    // The drawing surface as last drawn or captured (null before).
    const QImage& GetSection() const { return section_; }

    // False for an empty name, no image or a file that cannot be written.
    bool WriteBmp(const QString& fileName) const;

private:
    bool EnsureSection();
    void CopyPixelsToSection();
    QList<QRgb> SectionColorTable() const;
    uint8_t* Palette() { return buffer_.data() + kHeaderSize; }
    const uint8_t* Palette() const { return buffer_.data() + kHeaderSize; }
    uint8_t* PixelByte(int x, int y, int* shift);

    std::vector<uint8_t> buffer_;
    DibInfoHeader header_{};
    int lineWidth_ = 0;
    uint16_t paletteEntries_ = 0;
    QImage section_;
};
