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

TEST(EmberResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("ember", "fendra_ember", DamageAtTwoSeconds());
}

// The first group is scanned, the second has a key-frame index.
TEST(EmberResync, TheLengthIsWhatThePicturesHoldWhateverOnePictureTimeSays)
{
    std::vector<PictureDamageCase> cases = DamageToTheLastPictureTime();
    for (const PictureDamageCase& c : DamageToTheFirstPicture())
        cases.push_back(c);
    ExpectLengthFromThePictures("ember", "fendra_ember", 4, cases, 400);
}

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(EmberResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("ember", "fendra_ember", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(EmberResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("ember", "fendra_ember");
}

TEST(EmberResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("ember", "fendra_ember");
}
