// Splits a GIF87a/GIF89a file into stand-alone one-frame GIFs: each frame's
// blocks (graphic control extension, comments, image) behind a copy of the
// header, the logical screen descriptor and the global colour table, closed
// by a trailer. Every length and offset is checked against the data: a
// truncated or malformed file ends the split at the first bad block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GifFrameBlock {
    std::vector<uint8_t> data;      // a complete one-frame GIF
    int left = 0, top = 0;          // offset within the logical screen
    int width = 0, height = 0;
    uint32_t delay = 0xFFFFFFFF;    // 1/100 s; 0xFFFFFFFF without a control extension
    uint32_t disposal = 0;          // 0..7 as the file gives it
};

class CGifSplitter {
public:
    // True when the data starts with "GIF87a" or "GIF89a" and holds a whole
    // logical screen descriptor and global colour table.
    bool Open(const uint8_t* data, size_t size);
    int GetScreenWidth() const { return screenWidth_; }
    int GetScreenHeight() const { return screenHeight_; }
    size_t GetGlobalColorTableSize() const { return globalTableSize_; }

    // Frames counted the way the loader counts them (image descriptors and
    // plain-text extensions), up to the first block that cannot be skipped.
    int CountFrames();
    // The next frame from the parse position; false at the end or at a bad block.
    bool ExtractFrame(GifFrameBlock& frame);
    void Rewind();

    enum BlockKind { kApplication, kComment, kControl, kPlainText, kImage, kTrailer, kUnknown };

private:
    BlockKind GetBlockKind(size_t at) const;
    // 0 when the block is invalid or runs past the data.
    size_t GetBlockLength(size_t at) const;
    size_t GetSubBlocksLength(size_t at) const;
    bool SkipBlock();
    bool SkipFrame();
    uint16_t ReadU16(size_t at) const { return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8)); }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t position_ = 0;
    size_t globalTableSize_ = 0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
};
