// What an H.264 picture says of itself, on hand-built access units: the
// first slice's NAL unit type and slice type, a recovery point in front of
// it, pictures cut short, and the key-frame rule that weighs a header's word
// against the picture's.
#include <gtest/gtest.h>
#include <algorithm>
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

}  // namespace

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
