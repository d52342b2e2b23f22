// What an H.264 picture says of itself, on hand-built access units: the
// first slice's NAL unit type and slice type, a recovery point in front of
// it (also behind a message holding zeros), pictures cut short anywhere
// (every read within the bytes given), and the key-frame rule that weighs a
// header's word against the picture's.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "H264Picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kDelimiter = {0, 0, 0, 1, 0x09, 0x10};
const Bytes kParameterSet = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9};
const Bytes kIdrSlice = {0, 0, 1, 0x65, 0x88, 0x84, 0x21};
// first_mb_in_slice 0 ('1'), then slice_type 5 (P) '00110', 7 (I) '0001000'.
const Bytes kPSlice = {0, 0, 1, 0x41, 0x9A, 0x02, 0x30};
const Bytes kISlice = {0, 0, 1, 0x41, 0x88, 0x20, 0x30};
// SEI messages: a recovery point (type 6), user data (type 5), each with its trailing bits.
const Bytes kRecoveryPoint = {0, 0, 1, 0x06, 0x06, 0x01, 0x84, 0x80};
const Bytes kUserData = {0, 0, 1, 0x06, 0x05, 0x03, 0x11, 0x22, 0x33, 0x80};

// User data (type 5) of four zero bytes and a one, stored with the
// emulation prevention bytes that zeros take in front of a zero or a one
// (00 00 03 00 00 03 01): seven bytes in the unit, five in the message's own
// count. Then a recovery point in the same unit, or the trailing bits.
const Bytes kZerosThenRecoveryPoint = {0, 0, 1, 0x06, 0x05, 0x05, 0, 0, 3, 0, 0, 3, 0x01, 0x06, 0x01, 0x84, 0x80};
const Bytes kZerosOnly = {0, 0, 1, 0x06, 0x05, 0x05, 0, 0, 3, 0, 0, 3, 0x01, 0x80};
// Three zeros to the message's end (00 00 03 00), then a recovery point.
const Bytes kZerosAtTheEnd = {0, 0, 1, 0x06, 0x05, 0x03, 0, 0, 3, 0, 0x06, 0x01, 0x84, 0x80};
// Three zeros and a 3 (00 00 03 00 03: the last 3 follows one zero since the
// emulation prevention byte, a byte of the message), then a recovery point.
const Bytes kZerosAndAThree = {0, 0, 1, 0x06, 0x05, 0x04, 0, 0, 3, 0, 3, 0x06, 0x01, 0x84, 0x80};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

H264PictureKind Kind(const Bytes& b, bool whole = true)
{
    return ClassifyH264Picture(b.data(), b.size(), whole);
}

// Memory whose end is the start of a page no one may read: a read past the
// bytes placed at its end faults at once, in every build.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t capacity)
    {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        size_ = (capacity + page_ - 1) / page_ * page_ + page_;
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (base_)
            mprotect(base_ + size_ - page_, page_, PROT_NONE);
    }
    ~GuardedBytes()
    {
        if (base_)
            munmap(base_, size_);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    // The first n bytes of b, placed to end right at the guard.
    const uint8_t* Place(const Bytes& b, size_t n)
    {
        uint8_t* at = base_ + size_ - page_ - n;
        std::memcpy(at, b.data(), n);
        return at;
    }
    bool ok() const { return base_ != nullptr; }

private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t page_ = 0;
};


TEST(H264Picture, TheFirstSliceSaysWhatThePictureIs)
{
    EXPECT_EQ(Kind(Join({kDelimiter, kParameterSet, kIdrSlice})), H264PictureKind::kIdr);
    EXPECT_EQ(Kind(Join({kDelimiter, kPSlice})), H264PictureKind::kPredicted);
    EXPECT_EQ(Kind(Join({kDelimiter, kISlice})), H264PictureKind::kIntra);
    EXPECT_EQ(Kind(Join({kDelimiter, kRecoveryPoint, kPSlice})), H264PictureKind::kRecoveryPoint);
    EXPECT_EQ(Kind(Join({kDelimiter, kUserData, kPSlice})), H264PictureKind::kPredicted);
    // The first slice decides: a later IDR slice does not make a P picture one.
    EXPECT_EQ(Kind(Join({kPSlice, kIdrSlice})), H264PictureKind::kPredicted);
    EXPECT_EQ(Kind(Bytes{'n', 'o', 't', ' ', 'v', 'i', 'd', 'e', 'o'}), H264PictureKind::kUnknown);
    EXPECT_EQ(Kind(Join({kDelimiter, kParameterSet})), H264PictureKind::kUnknown);
    EXPECT_EQ(ClassifyH264Picture(nullptr, 0, true), H264PictureKind::kUnknown);
}

// A message's size counts its own bytes: the emulation prevention bytes of
// one that holds zeros are not among them, and the recovery point behind it
// is found (x264's refreshed pictures behind a recorder's user data).
TEST(H264Picture, AMessageHoldingZerosIsReadWithoutItsEmulationPreventionBytes)
{
    struct Case {
        const char* what;
        Bytes picture;
        H264PictureKind kind;
    };
    // The slices go on, as whole pictures' do: more bytes could tell nothing more.
    const Bytes rest(8, 0x5A);
    const Case cases[] = {
        {"zeros, then a recovery point", Join({kDelimiter, kZerosThenRecoveryPoint, kPSlice, rest}),
         H264PictureKind::kRecoveryPoint},
        {"zeros, then nothing more", Join({kDelimiter, kZerosOnly, kPSlice, rest}), H264PictureKind::kPredicted},
        {"zeros to the message's end", Join({kDelimiter, kZerosAtTheEnd, kPSlice, rest}),
         H264PictureKind::kRecoveryPoint},
        {"zeros and a 3 behind an emulation prevention byte", Join({kDelimiter, kZerosAndAThree, kPSlice, rest}),
         H264PictureKind::kRecoveryPoint},
        {"zeros, a recovery point, an I slice", Join({kDelimiter, kZerosThenRecoveryPoint, kISlice, rest}),
         H264PictureKind::kRecoveryPoint},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kind(c.picture), c.kind) << c.what;
        EXPECT_EQ(Kind(c.picture, false), c.kind) << c.what << ", told more may come";
    }
}

// Every prefix of a picture, placed to end right at memory no one may read:
// no read goes past the bytes given (a check loosened by one would fault),
// a prefix that may go on asks for more or already says what the whole
// picture says, and one that is all there is never asks for more.
TEST(H264Picture, EveryReadStaysInsideTheBytesGiven)
{
    Bytes largeMessage = {0, 0, 1, 0x06, 0x05, 0xFF, 0x2D};    // 300 bytes of user data
    largeMessage.resize(largeMessage.size() + 300, 0x11);
    largeMessage.insert(largeMessage.end(), kRecoveryPoint.begin() + 4, kRecoveryPoint.end());
    const Bytes pictures[] = {
        Join({kDelimiter, kParameterSet, kIdrSlice}),
        Join({kDelimiter, kPSlice}),
        Join({kDelimiter, kISlice}),
        Join({kDelimiter, kRecoveryPoint, kPSlice}),
        Join({kDelimiter, kUserData, kPSlice}),
        Join({kDelimiter, kZerosThenRecoveryPoint, kPSlice}),
        Join({kDelimiter, kZerosOnly, kISlice}),
        Join({kDelimiter, kZerosAtTheEnd, kPSlice}),
        Join({kDelimiter, largeMessage, kPSlice}),
        // Messages that end where the unit does, without trailing bits, and
        // one whose size claims more than its unit holds.
        Join({{0, 0, 1, 0x06, 0x05, 0x02, 0x11, 0x22}, kPSlice}),
        Join({{0, 0, 1, 0x06, 0x05, 0x40, 0x11, 0x22}, kISlice}),
        // A unit of messages that the picture's end cuts.
        {0, 0, 1, 0x06, 0x05, 0x03, 0, 0, 3},
    };
    GuardedBytes memory(4096);
    ASSERT_TRUE(memory.ok());
    for (size_t p = 0; p < std::size(pictures); ++p) {
        const Bytes& picture = pictures[p];
        const H264PictureKind kind = Kind(picture);
        for (size_t n = 0; n <= picture.size(); ++n) {
            const uint8_t* at = memory.Place(picture, n);
            const H264PictureKind part = ClassifyH264Picture(at, n, false);
            EXPECT_TRUE(part == H264PictureKind::kCutShort || part == kind)
                << "picture " << p << ", its first " << n << " of " << picture.size() << " bytes: " << int(part)
                << ", the whole picture " << int(kind);
            EXPECT_NE(ClassifyH264Picture(at, n, true), H264PictureKind::kCutShort)
                << "picture " << p << ", its first " << n << " bytes, all there is";
        }
    }
}

TEST(H264Picture, APictureCutShortAsksForMore)
{
    const Bytes cutMessage = {0, 0, 1, 0x06, 0x05, 0x20, 0x11};
    const Bytes cutSlice = {0, 0, 1, 0x41};
    EXPECT_EQ(Kind(cutMessage, false), H264PictureKind::kCutShort);
    EXPECT_EQ(Kind(cutSlice, false), H264PictureKind::kCutShort);
    EXPECT_EQ(Kind(kParameterSet, false), H264PictureKind::kCutShort);
    // All there is: no more will tell.
    EXPECT_EQ(Kind(cutMessage, true), H264PictureKind::kUnknown);
    EXPECT_EQ(Kind(cutSlice, true), H264PictureKind::kUnknown);
}

TEST(H264Picture, AFrameIsReadALittleAtATimeUpToItsFirstSlice)
{
    // An IDR slice behind 3000 bytes of user data messages.
    Bytes frame = kDelimiter;
    while (frame.size() < 3000)
        frame.insert(frame.end(), kUserData.begin(), kUserData.end());
    frame.insert(frame.end(), kIdrSlice.begin(), kIdrSlice.end());
    frame.resize(frame.size() + 100000, 0x5A);
    size_t largest = 0;
    const H264FrameRead read = [&](size_t at, uint8_t* out, size_t count) {
        largest = std::max(largest, at + count);
        std::copy(frame.begin() + std::ptrdiff_t(at), frame.begin() + std::ptrdiff_t(at + count), out);
        return count;
    };
    EXPECT_EQ(ClassifyH264Frame(frame.size(), read), H264PictureKind::kIdr);
    EXPECT_LT(largest, 20000u) << "read more of the frame than its first slice needs";
    // A read that fails tells nothing; a frame without a slice in its first 64 KiB neither.
    EXPECT_EQ(ClassifyH264Frame(frame.size(), [](size_t, uint8_t*, size_t) { return size_t(0); }),
              H264PictureKind::kUnknown);
    const Bytes noSlice(200000, 0x5A);
    EXPECT_EQ(ClassifyH264Frame(noSlice.size(),
                                [&](size_t at, uint8_t* out, size_t count) {
                                    EXPECT_LE(at + count, 65536u);
                                    std::copy(noSlice.begin() + std::ptrdiff_t(at),
                                              noSlice.begin() + std::ptrdiff_t(at + count), out);
                                    return count;
                                }),
              H264PictureKind::kUnknown);
}

TEST(H264Picture, APictureOutweighsItsHeadersWord)
{
    struct Case {
        H264PictureKind picture;
        bool headerSaysKey;
        bool key;
    };
    const Case cases[] = {
        {H264PictureKind::kIdr, false, true},           {H264PictureKind::kRecoveryPoint, false, true},
        {H264PictureKind::kPredicted, true, false},     {H264PictureKind::kIntra, true, true},
        {H264PictureKind::kIntra, false, false},        {H264PictureKind::kUnknown, true, true},
        {H264PictureKind::kUnknown, false, false},      {H264PictureKind::kIdr, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKeyPicture(c.picture, c.headerSaysKey), c.key)
            << int(c.picture) << " with a header that says " << (c.headerSaysKey ? "key" : "predicted");
}

// first_mb_in_slice 0 ('1'), then slice_type 6 (B) '00111' in a picture no
// other refers to, and 1 (B) '010' in one that others refer to (a pyramid's).
TEST(H264Picture, BPicturesAreToldByTheirFirstSlice)
{
    const Bytes kBSlice = {0, 0, 1, 0x01, 0x9E, 0x02, 0x30};
    const Bytes kReferredBSlice = {0, 0, 1, 0x21, 0xA8, 0x02, 0x30};
    struct Case {
        const char* name;
        Bytes bytes;
        bool b;
    };
    const Case cases[] = {
        {"B", Join({kDelimiter, kBSlice}), true},
        {"B others refer to", Join({kDelimiter, kReferredBSlice}), true},
        {"P", Join({kDelimiter, kPSlice}), false},
        {"I", Join({kDelimiter, kISlice}), false},
        {"IDR", Join({kDelimiter, kParameterSet, kIdrSlice}), false},
        {"no slice", kDelimiter, false},
        {"slice header cut short", {0, 0, 1, 0x01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsH264BPicture(c.bytes.data(), c.bytes.size()), c.b) << c.name;
}

}  // namespace
