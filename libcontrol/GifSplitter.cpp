/*
 * Walks the blocks of a GIF in memory and copies each frame out as a GIF of its own. Open must
 * succeed first; it keeps only a pointer, so the caller's data must outlive the splitter's use of
 * it. Counting and extracting share one parse position, which SkipBlock moves on by the length
 * that GetBlockLength has checked. CountFrames rewinds before and after its walk, so it restarts
 * any extraction in progress.
 */
#include "GifSplitter.h"
#include <cstring>

namespace {
constexpr size_t kHeaderSize = 6;
constexpr size_t kScreenDescriptorSize = 7;
constexpr size_t kFirstBlock = kHeaderSize + kScreenDescriptorSize;   // 13
// Introducer, label, size byte, four data bytes and the terminator make 8. The application and
// plain-text headers below are likewise three leading bytes plus fixed parts of 11 and 12.
constexpr size_t kControlBlockSize = 8;
constexpr size_t kImageDescriptorSize = 10;
constexpr size_t kApplicationHeader = 14;
constexpr size_t kPlainTextHeader = 15;
constexpr size_t kCommentHeader = 2;

size_t ColorTableLength(uint8_t packed)
{
    // The top bit says whether a table follows, and the low three bits n give 2 << n colours of 3
    // bytes: n = 0 is 6 bytes, n = 7 is 768.
    return (packed & 0x80) ? 3u * (2u << (packed & 0x07)) : 0;
}
}  // namespace

bool CGifSplitter::Open(const uint8_t* data, size_t size)
{
    // Cleared first, so that after a failed Open CountFrames gives 0 and ExtractFrame false.
    data_ = nullptr;
    size_ = 0;
    if (!data || size < kFirstBlock)
        return false;
    if (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)
        return false;
    const size_t table = ColorTableLength(data[kHeaderSize + 4]);
    if (kFirstBlock + table > size)
        return false;
    data_ = data;
    size_ = size;
    globalTableSize_ = table;
    screenWidth_ = ReadU16(kHeaderSize);
    screenHeight_ = ReadU16(kHeaderSize + 2);
    Rewind();
    return true;
}

void CGifSplitter::Rewind()
{
    position_ = kFirstBlock + globalTableSize_;
    lastLeft_ = lastTop_ = lastWidth_ = lastHeight_ = 0;
}

CGifSplitter::BlockKind CGifSplitter::GetBlockKind(size_t at) const
{
    if (at >= size_)
        return kUnknown;
    if (data_[at] == 0x2C)
        return kImage;
    if (data_[at] == 0x3B)
        return kTrailer;
    // An extension is told by its second byte, which must also lie within the data.
    if (data_[at] != 0x21 || at + 1 >= size_)
        return kUnknown;
    switch (data_[at + 1]) {
    case 0xFF: return kApplication;
    case 0xFE: return kComment;
    case 0xF9: return kControl;
    case 0x01: return kPlainText;
    default: return kUnknown;
    }
}

size_t CGifSplitter::GetSubBlocksLength(size_t at) const
{
    // Each sub-block is a length byte and that many bytes, and a zero length ends the chain. For
    // 02 AA BB 00 the length goes to 3 and the result is 4. An empty chain gives 1, which leaves 0
    // free to mean failure.
    size_t length = 0;
    while (at + length < size_) {
        const size_t blockSize = data_[at + length];
        if (blockSize == 0)
            return length + 1;
        length += blockSize + 1;
    }
    return 0;   // ran past the data
}

size_t CGifSplitter::GetBlockLength(size_t at) const
{
    const auto withSubBlocks = [&](size_t header) -> size_t {
        if (at + header > size_)
            return 0;
        const size_t chain = GetSubBlocksLength(at + header);
        return chain ? header + chain : 0;
    };
    switch (GetBlockKind(at)) {
    case kApplication: return withSubBlocks(kApplicationHeader);
    case kComment: return withSubBlocks(kCommentHeader);
    case kControl: return at + kControlBlockSize <= size_ ? kControlBlockSize : 0;
    case kPlainText: return withSubBlocks(kPlainTextHeader);
    case kImage: {
        // The whole descriptor must be there before its packed byte at offset 9 is read. Without a
        // local table the header comes to 11 bytes.
        if (at + kImageDescriptorSize > size_)
            return 0;
        // The descriptor, the local colour table, the LZW code size byte, the data.
        const size_t header = kImageDescriptorSize + ColorTableLength(data_[at + 9]) + 1;
        return withSubBlocks(header);
    }
    case kTrailer: return 1;
    case kUnknown: return 0;
    }
    return 0;
}

bool CGifSplitter::SkipBlock()
{
    const size_t length = GetBlockLength(position_);
    // On failure the position stays put, so a bad block stops each later attempt too.
    if (length == 0 || position_ + length > size_)
        return false;
    position_ += length;
    return true;
}

bool CGifSplitter::SkipFrame()
{
    for (;;) {
        switch (GetBlockKind(position_)) {
        case kApplication:
        case kComment:
            if (!SkipBlock())
                return false;
            break;
        case kImage:
        case kPlainText:
            return SkipBlock();
        case kControl:
            if (!SkipBlock())
                return false;
            // A control extension belongs to the next image or plain text. Whatever stands between
            // them is skipped as part of the same frame, and a trailer before the picture means
            // there is no frame.
            for (;;) {
                const BlockKind kind = GetBlockKind(position_);
                if (kind == kUnknown || kind == kTrailer)
                    return false;
                const bool last = kind == kImage || kind == kPlainText;
                if (!SkipBlock())
                    return false;
                if (last)
                    return true;
            }
        case kTrailer:
        case kUnknown:
            return false;
        }
    }
}

int CGifSplitter::CountFrames()
{
    Rewind();
    int count = 0;
    while (SkipFrame())
        ++count;
    Rewind();
    return count;
}

bool CGifSplitter::ExtractFrame(GifFrameBlock& frame)
{
    if (!data_)
        return false;
    frame = GifFrameBlock();
    for (;;) {
        const BlockKind kind = GetBlockKind(position_);
        if (kind == kApplication || kind == kComment) {
            if (!SkipBlock())
                return false;
            continue;
        }
        if (kind != kControl && kind != kImage && kind != kPlainText)
            return false;
        break;
    }
    // The copy starts here, so application and comment blocks before the frame are left out, while
    // those after its control extension go along.
    const size_t start = position_;
    if (GetBlockKind(position_) == kControl) {
        if (GetBlockLength(position_) == 0)
            return false;
        // Bits 2 to 4 hold the disposal: a packed byte of 0x09 gives 2.
        frame.disposal = (data_[position_ + 3] >> 2) & 0x07;
        frame.delay = ReadU16(position_ + 4);
        if (!SkipBlock())
            return false;
        // A second control extension before the picture is copied too, but delay and disposal
        // remain those of the first.
        for (;;) {
            const BlockKind kind = GetBlockKind(position_);
            if (kind == kImage || kind == kPlainText)
                break;
            if (kind == kUnknown || kind == kTrailer || !SkipBlock())
                return false;
        }
    }
    if (GetBlockKind(position_) == kImage && position_ + kImageDescriptorSize <= size_) {
        lastLeft_ = ReadU16(position_ + 1);
        lastTop_ = ReadU16(position_ + 3);
        lastWidth_ = ReadU16(position_ + 5);
        lastHeight_ = ReadU16(position_ + 7);
    }
    // A plain-text frame keeps the place of the frame before it.
    frame.left = lastLeft_;
    frame.top = lastTop_;
    frame.width = lastWidth_;
    frame.height = lastHeight_;
    // The block must prove complete before its bytes are copied below.
    if (!SkipBlock())
        return false;
    // The copied head keeps the full screen size, so a decoder still places the frame at its
    // offset. With a 256-colour global table it is 13 + 768 = 781 bytes.
    const size_t head = kFirstBlock + globalTableSize_;
    const size_t length = position_ - start;
    frame.data.reserve(head + length + 1);
    frame.data.assign(data_, data_ + head);
    frame.data.insert(frame.data.end(), data_ + start, data_ + position_);
    frame.data.push_back(0x3B);
    return true;
}
