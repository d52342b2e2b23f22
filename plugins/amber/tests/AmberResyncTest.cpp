// One damaged record costs only itself, in the ASF and in the AVI recordings
// of 30 seconds: a picture whose length word runs past the end of the file or
// takes in the records after it is lost, one (ASF) whose time lies hours
// outside the recording keeps its place with the time of the picture before
// it, and every other record comes as the file holds it. A damaged time on
// the first key frame sets neither the start nor the length; a damaged play
// duration or video time base does not stretch a recording past its
// pictures; a seek after the last key frame lands on it.
#include <gtest/gtest.h>
#include <cstring>
#include "DamagedCardSupport.h"

using namespace damaged_card;

namespace {

// The AVI recordings' video stream header (strh of type vids): scale and rate.
std::function<void(std::vector<uint8_t>&)> VideoTimeBase(uint32_t scale, uint32_t rate)
{
    return [scale, rate](std::vector<uint8_t>& b) {
        for (size_t at = 0; at + 8 + 28 <= b.size(); ++at) {
            if (std::memcmp(&b[at], "strh", 4) == 0 && std::memcmp(&b[at + 8], "vids", 4) == 0) {
                PutField(b, at + 8 + 20, scale, 4);
                PutField(b, at + 8 + 24, rate, 4);
                return;
            }
        }
        ADD_FAILURE() << "no video stream header";
    };
}

// The ASF recordings' play duration (100-ns units): File Properties, right
// behind the 30-byte head of the header object.
std::function<void(std::vector<uint8_t>&)> PlayDuration(uint64_t value)
{
    return [value](std::vector<uint8_t>& b) { PutField(b, 30 + 64, value, 8); };
}

}  // namespace

TEST(AmberResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("amber-asf", "fendra_amber", DamageAtTwoSeconds());
    // An AVI chunk carries no time of its own: only its size can be damaged.
    std::vector<PictureDamageCase> sizes;
    for (const PictureDamageCase& c : DamageAtTwoSeconds())
        if (c.args.size() > 2 && c.args[2] == "--damage-length")
            sizes.push_back(c);
    ExpectDamageCostsOnlyItsPicture("amber-avi", "fendra_amber", sizes);
}

TEST(AmberResync, TheLengthIsWhatThePicturesHoldWhenAHeaderWordClaimsMore)
{
    ExpectHeaderLengthBoundByThePictures("amber-asf", "fendra_amber",
                                         {
                                             {"play duration 2^63", PlayDuration(1ULL << 63)},
                                             {"play duration 100 hours", PlayDuration(3600000000000ULL)},
                                             {"play duration 45 s", PlayDuration(450000000)},
                                         });
    ExpectHeaderLengthBoundByThePictures("amber-avi", "fendra_amber",
                                         {
                                             {"a picture a minute (1500/25)", VideoTimeBase(1500, 25)},
                                             {"a picture an hour (90000/25)", VideoTimeBase(90000, 25)},
                                             {"a picture every 68 years", VideoTimeBase(0x7FFFFFFF, 1)},
                                         });
    ExpectLengthFromThePictures("amber-asf", "fendra_amber", 4, DamageToTheLastPictureTime(), 0);
}

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(AmberResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("amber-asf", "fendra_amber", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(AmberResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("amber-asf", "fendra_amber");
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("amber-avi", "fendra_amber");
}
