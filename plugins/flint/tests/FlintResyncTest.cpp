// One damaged record costs only itself: in a 30-second recording a picture
// whose length word runs past the end of the data or takes in the chunks after
// it, or whose time lies hours outside the recording, is passed over and every
// other record comes as the recording holds it. The length comes from the
// pictures a damaged time does not contradict; a seek after the last key
// frame lands on it.
#include <gtest/gtest.h>
#include "DamagedCardSupport.h"

using namespace damaged_card;

namespace {

// The logs of the plug-ins that fendra-probe loads go to a scratch folder.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

}  // namespace

TEST(FlintResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("flint", "fendra_flint", DamageAtTwoSeconds());
}

// The first group gives the data's end in its header, the second does not.
TEST(FlintResync, TheLengthIsWhatThePicturesHoldWhateverOnePictureTimeSays)
{
    ExpectLengthFromThePictures("flint", "fendra_flint", 4,
                                {
                                    {"last picture 20 h later", {"--damage-at", "last", "--damage-time", "72000000000"}},
                                    {"last picture 20 h earlier", {"--damage-at", "last", "--damage-time", "-72000000000"}},
                                },
                                0);
    // The recording then starts at its second key frame: the sound before
    // the first picture takes that time, not the lost picture's.
    ExpectLengthFromThePictures("flint", "fendra_flint", 4,
                                {
                                    {"first picture 20 h later", {"--damage-at", "0", "--damage-time", "72000000000"}},
                                    {"first picture's length damaged", {"--damage-at", "0", "--damage-length", "0x7FFFFFF0"}},
                                },
                                400, false);
}

TEST(FlintResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("flint", "fendra_flint");
}
