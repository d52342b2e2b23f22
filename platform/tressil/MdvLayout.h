// Byte layout of an MDV recording as this library reads it (README.md says
// the same in words). Little-endian throughout.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mdv {

// File header: the first 2048 bytes.
constexpr char kHeaderMagic[4] = {'M', 'D', 'V', 'H'};
constexpr size_t kHeaderMagicAt = 0;
constexpr size_t kHeaderVersionAt = 4;         // uint32, 1
constexpr size_t kHeaderChannelMaskAt = 8;     // uint8, bit i: channel i recorded
constexpr size_t kHeaderText2At = 20;          // char[20]
constexpr size_t kHeaderText3At = 40;          // char[20]
constexpr size_t kHeaderText4At = 60;          // char[20]
constexpr size_t kHeaderText5At = 80;          // char[10]
constexpr size_t kHeaderFlagsAt = 100;         // uint8, bit 0: watermarked frames
constexpr size_t kHeaderInputNamesAt = 180;    // char[20] every 60 bytes, 8 names
constexpr size_t kHeaderInputNameStep = 60;
constexpr size_t kHeaderChannelsAt = 1024;     // 8 channel descriptions
constexpr size_t kChannelDescriptionSize = 32;

// One channel description, at kHeaderChannelsAt + 32 x channel.
constexpr size_t kChannelCodecAt = 0;          // four characters, "H264"
constexpr size_t kChannelWidthAt = 4;          // uint16
constexpr size_t kChannelHeightAt = 6;         // uint16
constexpr size_t kChannelFrameRateAt = 8;      // uint32
constexpr size_t kChannelLengthAt = 16;        // uint64, microseconds; 0 = not written

// Frames follow the header back to back: a 16-byte head, then the data.
constexpr char kFrameSync[2] = {'M', 'F'};
constexpr size_t kFrameSyncAt = 0;
constexpr size_t kFrameChannelAt = 2;          // uint8, 0..7
constexpr size_t kFrameKindAt = 3;             // uint8, 0 key, 1 predicted, 2 audio, 3 side data
constexpr size_t kFrameLengthAt = 4;           // uint32, bytes of data after the head
constexpr size_t kFrameTimeAt = 8;             // uint64, microseconds
constexpr size_t kFrameHeadSize = 16;

}  // namespace mdv
