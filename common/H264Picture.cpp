#include "H264Picture.h"
#include <algorithm>
#include <vector>

namespace {

constexpr int kNalIdr = 5;
constexpr int kNalSei = 6;
constexpr int kNalSlice = 1;
constexpr int kNalSlicePartitionA = 2;
constexpr int kRecoveryPointType = 6;
constexpr size_t kLookedAt = 65536;     // the first slice lies far in front of this

// The bits of an H.264 NAL unit's payload, emulation prevention bytes (a 3
// behind two zeros) left out.
class NalBits {
public:
    NalBits(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // An unsigned Exp-Golomb code; -1 when the bytes end first or it is too long.
    int64_t ReadUe()
    {
        int zeros = 0;
        for (int bit = ReadBit(); bit == 0; bit = ReadBit())
            if (++zeros > 31)
                return -1;
        if (!ok_)
            return -1;
        int64_t value = 0;
        for (int k = 0; k < zeros; ++k)
            value = value << 1 | ReadBit();
        return ok_ ? (int64_t(1) << zeros) - 1 + value : -1;
    }

private:
    int ReadBit()
    {
        if (bit_ == 8) {
            if (at_ < size_ && zeros_ >= 2 && data_[at_] == 3) {
                zeros_ = 0;
                ++at_;
            }
            if (at_ >= size_) {
                ok_ = false;
                return 1;
            }
            zeros_ = data_[at_] == 0 ? zeros_ + 1 : 0;
            byte_ = data_[at_++];
            bit_ = 0;
        }
        return byte_ >> (7 - bit_++) & 1;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    int bit_ = 8;
    uint8_t byte_ = 0;
    int zeros_ = 0;
    bool ok_ = true;
};

// slice_type of a slice header (behind first_mb_in_slice), 0 to 9; -1 when
// the bytes do not hold one.
int SliceType(const uint8_t* header, size_t size)
{
    NalBits bits(header, size);
    if (bits.ReadUe() < 0)
        return -1;
    const int64_t type = bits.ReadUe();
    return type >= 0 && type <= 9 ? int(type) : -1;
}

enum class SeiFinding { kNone, kRecoveryPoint, kCutShort };

// Whether the messages of an SEI NAL unit (its payload given, as far as it
// was read) hold a recovery point, where a decoder may start on a predicted
// picture. Emulation prevention bytes are not taken out: a message they
// lengthen ends the search, no worse than a stream without one.
SeiFinding FindRecoveryPoint(const uint8_t* p, size_t size)
{
    size_t at = 0;
    auto number = [&](int64_t& value) {
        value = 0;
        while (at < size && p[at] == 0xFF)
            value += p[at++];
        if (at >= size)
            return false;
        value += p[at++];
        return true;
    };
    for (;;) {
        int64_t type = 0, length = 0;
        if (!number(type) || !number(length))
            return SeiFinding::kCutShort;
        if (type == kRecoveryPointType)
            return SeiFinding::kRecoveryPoint;
        // A message that reaches the end of what was read may have more behind it.
        if (int64_t(size - at) <= length)
            return SeiFinding::kCutShort;
        at += size_t(length);
        // The trailing bits (0x80), or the next NAL unit's start code, end the messages.
        if (p[at] == 0x80 || p[at] == 0)
            return SeiFinding::kNone;
    }
}

}  // namespace

H264PictureKind ClassifyH264Picture(const uint8_t* data, size_t size, bool whole)
{
    // The first slice behind delimiters, parameter sets and messages: its NAL
    // unit type, and for a non-IDR slice whether a recovery point stands in
    // front of it and its slice type.
    if (!data)
        return whole ? H264PictureKind::kUnknown : H264PictureKind::kCutShort;
    bool recovery = false;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int type = data[i + 3] & 0x1F;
        if (type == kNalIdr)
            return H264PictureKind::kIdr;
        if (type == kNalSei) {
            const SeiFinding sei = FindRecoveryPoint(data + i + 4, size - (i + 4));
            if (sei == SeiFinding::kCutShort && !whole)
                return H264PictureKind::kCutShort;
            recovery = recovery || sei == SeiFinding::kRecoveryPoint;
            continue;
        }
        if (type != kNalSlice && type != kNalSlicePartitionA)
            continue;
        if (recovery)
            return H264PictureKind::kRecoveryPoint;
        // first_mb_in_slice and slice_type, two Exp-Golomb codes, lie in the
        // next few bytes; read on when they may lie beyond.
        if (i + 4 + 8 > size && !whole)
            return H264PictureKind::kCutShort;
        const int sliceType = SliceType(data + i + 4, size - (i + 4));
        if (sliceType < 0)
            return H264PictureKind::kUnknown;
        return sliceType % 5 == 2 || sliceType % 5 == 4 ? H264PictureKind::kIntra : H264PictureKind::kPredicted;
    }
    return whole ? H264PictureKind::kUnknown : H264PictureKind::kCutShort;
}

H264PictureKind ClassifyH264Frame(size_t size, const H264FrameRead& read)
{
    // Read a little at a time: a predicted picture tells in its first bytes,
    // a key frame behind its parameter sets and messages.
    const size_t total = std::min(size, kLookedAt);
    std::vector<uint8_t> head;
    for (size_t want = std::min<size_t>(256, total);; want = std::min(total, want * 8)) {
        const size_t had = head.size();
        head.resize(want);
        if (want > had && read(had, head.data() + had, want - had) != want - had)
            return H264PictureKind::kUnknown;
        const H264PictureKind kind = ClassifyH264Picture(head.data(), head.size(), want == total);
        if (kind != H264PictureKind::kCutShort || want == total)
            return kind;
    }
}
