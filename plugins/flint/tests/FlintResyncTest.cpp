// One damaged record costs only itself: in a 30-second recording a picture
// whose length word runs past the end of the data or takes in the chunks after
// it is passed over, one whose time lies hours outside the recording keeps its
// place with the time of the picture before it, and every other record comes
// as the recording holds it. The start and the length come from the pictures
// a damaged time does not contradict; a seek after the last key frame lands
// on it.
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

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(FlintResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("flint", "fendra_flint", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(FlintResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("flint", "fendra_flint");
}

TEST(FlintResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("flint", "fendra_flint");
}
