// One damaged record costs only itself: in a 30-second recording a picture
// whose length word runs past the end of the data or takes in the chunks after
// it, or whose time lies hours outside the recording, is passed over and every
// other record comes as the recording holds it. The length comes from the
// pictures a damaged time does not contradict; a seek after the last key
// frame lands on it.
#include <gtest/gtest.h>
#include "DamagedCardSupport.h"

using namespace damaged_card;

TEST(FlintResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("flint", "fendra_flint", DamageAtTwoSeconds());
}

// The first group gives the data's end in its header, the second does not.
TEST(FlintResync, TheLengthIsWhatThePicturesHoldWhateverOnePictureTimeSays)
{
    ExpectLengthFromThePictures("flint", "fendra_flint", 4, DamageToTheLastPictureTime(), 0);
    // The recording then starts at its second key frame: the sound before
    // the first picture takes that time, not the lost picture's.
    ExpectLengthFromThePictures("flint", "fendra_flint", 4, DamageToTheFirstPicture(), 400, false);
}

TEST(FlintResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("flint", "fendra_flint");
}

TEST(FlintResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("flint", "fendra_flint");
}
