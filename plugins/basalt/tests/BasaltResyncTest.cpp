// One damaged record costs only itself: in a 30-second recording a picture
// of the file's first channel whose length word runs past the end of the file
// or takes in the frames after it is passed over, one whose time lies hours
// outside the recording keeps its place with the time of the picture before
// it, and every other frame comes as the file holds it. A damaged time on the
// first key frame sets neither the start nor the length; a recorded length
// the pictures contradict gives their length; a seek after the last key frame
// lands on it.
#include <gtest/gtest.h>
#include "DamagedCardSupport.h"

using namespace damaged_card;

TEST(BasaltResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("basalt", "fendra_basalt", DamageAtTwoSeconds());
}

TEST(BasaltResync, TheLengthIsWhatThePicturesHoldWhenTheHeaderClaimsMore)
{
    // Channel 0's recorded length, in microseconds.
    auto length = [](uint64_t us) { return [us](std::vector<uint8_t>& b) { PutField(b, 1024 + 16, us, 8); }; };
    ExpectHeaderLengthBoundByThePictures("basalt", "fendra_basalt",
                                         {
                                             {"length 0x80000000 us (36 minutes)", length(0x80000000ULL)},
                                             {"length 2^63 us", length(1ULL << 63)},
                                             {"length 2^64 - 1 us", length(UINT64_MAX)},
                                             {"length 40 s", length(40000000)},
                                         });
    ExpectLengthFromThePictures("basalt", "fendra_basalt", 4, DamageToTheLastPictureTime(), 0);
}

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(BasaltResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("basalt", "fendra_basalt", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(BasaltResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("basalt", "fendra_basalt");
}
