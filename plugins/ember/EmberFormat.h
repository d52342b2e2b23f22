// The byte layout of fendra_ember's ".grec" recordings: a 172-byte header,
// unaligned chunks found by their 4-byte tags from offset 512 on, and an
// optional key-frame index behind the data. Numbers are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ember {

// Header, offsets from the start of the file.
constexpr size_t kHeaderSize = 172;
constexpr uint32_t kMagic = 0x12345678;
constexpr size_t kText1 = 8;
constexpr size_t kStartYear = 37;          // year - 2000, then month, day, hour, minute, second
constexpr size_t kIndexOffset = 68;        // absolute; also the end of the data; 0: no index
constexpr size_t kDataStartField = 72;     // counted from kDataBase
constexpr size_t kText4 = 112;
constexpr size_t kText2 = 132;
constexpr size_t kText3 = 152;
constexpr size_t kTextChars = 19;
constexpr int64_t kDataBase = 512;

// Chunks. A tag's first byte has its top two bits clear; the other three
// choose the kind. Every chunk carries its payload length at offset 4.
enum class Tag { None, Key, Predicted, Audio, SideData };
constexpr size_t kTagAvailable = 8;        // bytes a tag test needs (tag and length)
constexpr size_t kPayloadLength = 4;
constexpr size_t kVideoHeaderSize = 32;
constexpr size_t kOtherHeaderSize = 16;
constexpr size_t kKeyDistance = 12;        // key frames: back to the previous key chunk, 0: none
constexpr size_t kVideoTime = 16;
constexpr size_t kAudioTime = 8;

// Side-data payload.
constexpr size_t kSideFlags = 0;
constexpr size_t kSideItemOffset = 2;
constexpr uint16_t kSideFirstLayout = 4;   // item offset value that selects the first layout
constexpr uint16_t kSideHasGps = 0x0008;
constexpr size_t kGpsItemSize = 20;

// Key-frame index at the header's index offset: magic, 4 free bytes, then
// 64-byte entries up to the end of the file.
constexpr uint32_t kIndexMagic = 0x08070620;
constexpr size_t kIndexHeadSize = 8;
constexpr size_t kIndexEntrySize = 64;
constexpr size_t kEntryOffset = 4;
constexpr size_t kEntryTime = 8;

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int64_t Le64(const uint8_t* p) { return int64_t(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32); }

inline Tag ClassifyTag(const uint8_t* p)
{
    if (p[0] & 0xC0)
        return Tag::None;
    if (p[2] == 'd' && p[3] == 'c') {
        if (p[1] == '0')
            return Tag::Key;
        if (p[1] == '1')
            return Tag::Predicted;
        if (p[1] == '9')
            return Tag::SideData;
    }
    if (p[1] == '1' && p[2] == 'w' && p[3] == 'b')
        return Tag::Audio;
    return Tag::None;
}

inline bool IsVideo(Tag tag) { return tag == Tag::Key || tag == Tag::Predicted; }
inline size_t ChunkHeaderSize(Tag tag) { return IsVideo(tag) ? kVideoHeaderSize : kOtherHeaderSize; }

}  // namespace ember
