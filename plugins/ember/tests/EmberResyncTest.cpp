// One damaged record costs only itself: in a 30-second recording a picture
// whose length word runs past the end of the data or takes in the chunks after
// it, or whose time lies hours outside the recording, is passed over and every
// other record comes as the recording holds it. The length comes from the
// pictures a damaged time does not contradict; a seek after the last key
// frame lands on it.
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

TEST(EmberResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("ember", "fendra_ember");
}

TEST(EmberResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("ember", "fendra_ember");
}
