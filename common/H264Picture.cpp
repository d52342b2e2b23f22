#include "H264Picture.h"
#include <algorithm>
#include <cstring>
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

// The payload of one NAL unit as its syntax counts it (the RBSP): its bytes
// with the emulation prevention bytes (a 3 behind two zeros) taken out, read
// one at a time up to the end of the bytes given.
class RbspBytes {
public:
    RbspBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next byte; false at the end of the bytes.
    bool Next(uint8_t& out)
    {
        if (!Peek(out))
            return false;
        const size_t at = Skipped();
        // An emulation prevention byte ends the run of zeros in front of it:
        // a 3 behind "00 00 03 00" is a byte of the payload.
        if (at != at_)
            zeros_ = 0;
        at_ = at + 1;
        zeros_ = out == 0 ? zeros_ + 1 : 0;
        return true;
    }

    // Passes n bytes over; false where the bytes end first. Bytes that are
    // not zero are passed at once: no emulation prevention byte lies among
    // them but behind two zeros.
    bool Skip(int64_t n)
    {
        while (n > 0) {
            if (zeros_ == 0 && at_ < size_) {
                const size_t span = size_t(std::min<int64_t>(n, int64_t(size_ - at_)));
                const void* zero = std::memchr(data_ + at_, 0, span);
                const size_t plain = zero ? size_t(static_cast<const uint8_t*>(zero) - (data_ + at_)) : span;
                at_ += plain;
                n -= int64_t(plain);
                if (n == 0)
                    return true;
            }
            uint8_t b = 0;
            if (!Next(b))
                return false;
            --n;
        }
        return true;
    }

    bool Peek(uint8_t& out) const
    {
        const size_t at = Skipped();
        if (at >= size_)
            return false;
        out = data_[at];
        return true;
    }

private:
    // Where the next byte lies: behind an emulation prevention byte.
    size_t Skipped() const { return at_ < size_ && zeros_ >= 2 && data_[at_] == 3 ? at_ + 1 : at_; }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    int zeros_ = 0;
};

// Where the NAL unit whose payload starts at data ends: at the next start
// code (two zeros and a byte below 3, which no payload holds). When the bytes
// end first, `size` and *ends false.
size_t NalUnitEnd(const uint8_t* data, size_t size, bool* ends)
{
    for (size_t i = 0; i + 2 < size; ++i) {
        const void* zero = std::memchr(data + i, 0, size - 2 - i);
        if (!zero)
            break;
        i = size_t(static_cast<const uint8_t*>(zero) - data);
        if (data[i + 1] == 0 && data[i + 2] < 3) {
            *ends = true;
            return i;
        }
    }
    *ends = false;
    return size;
}

// The first start code (00 00 01) from `from` on whose NAL unit's type byte
// lies in the bytes too; size when none does. The 1 is looked for, the rarer
// byte of a picture's data.
size_t NextStartCode(const uint8_t* data, size_t size, size_t from)
{
    for (size_t i = from; i + 3 < size;) {
        const void* one = std::memchr(data + i + 2, 1, size - 1 - (i + 2));
        if (!one)
            break;
        const size_t at = size_t(static_cast<const uint8_t*>(one) - data) - 2;
        if (data[at] == 0 && data[at + 1] == 0)
            return at;
        i = at + 1;
    }
    return size;
}

// Whether the messages of an SEI NAL unit (its payload as far as it was
// read; `ends` when the unit ends there) hold a recovery point, where a
// decoder may start on a predicted picture. A message's size counts its own
// bytes, the emulation prevention bytes of one that holds zeros left out.
SeiFinding FindRecoveryPoint(const uint8_t* p, size_t size, bool ends)
{
    RbspBytes bytes(p, size);
    // Cut by the end of what was read, a message may go on behind it; cut by
    // the unit's own end, it is damaged and nothing more is looked for.
    const SeiFinding cut = ends ? SeiFinding::kNone : SeiFinding::kCutShort;
    auto number = [&](int64_t& value) {
        value = 0;
        uint8_t b = 0;
        do {
            if (!bytes.Next(b))
                return false;
            value += b;
        } while (b == 0xFF);
        return true;
    };
    for (;;) {
        int64_t type = 0, length = 0;
        if (!number(type) || !number(length))
            return cut;
        if (type == kRecoveryPointType)
            return SeiFinding::kRecoveryPoint;
        uint8_t b = 0;
        if (!bytes.Skip(length))
            return cut;
        // The trailing bits (0x80) end the messages.
        if (!bytes.Peek(b))
            return cut;
        if (b == 0x80)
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
    for (size_t i = NextStartCode(data, size, 0); i < size; i = NextStartCode(data, size, i + 1)) {
        const int type = data[i + 3] & 0x1F;
        if (type == kNalIdr)
            return H264PictureKind::kIdr;
        if (type == kNalSei) {
            bool ends = false;
            const size_t unit = NalUnitEnd(data + i + 4, size - (i + 4), &ends);
            const SeiFinding sei = FindRecoveryPoint(data + i + 4, unit, ends);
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

bool IsH264BPicture(const uint8_t* data, size_t size)
{
    for (size_t i = 0; data && i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int type = data[i + 3] & 0x1F;
        if (type == kNalIdr)
            return false;
        if (type == kNalSlice || type == kNalSlicePartitionA)
            return SliceType(data + i + 4, size - (i + 4)) % 5 == 1;
    }
    return false;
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
