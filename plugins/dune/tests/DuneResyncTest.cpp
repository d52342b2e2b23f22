// One damaged record costs only itself: in a 30-second recording a picture
// of channel 0 whose length word runs past the end of the file or takes in the
// records after it is passed over, one whose time lies hours outside the
// recording keeps its place with the time of the picture before it, and every
// other record of every channel comes as the file holds it (the search for
// the next record goes byte by byte, records lie unaligned). A damaged time
// on the first key frame sets neither the start nor the length; a header end
// time the pictures contradict gives their length; a seek after the last key
// frame lands on it.
#include <gtest/gtest.h>
#include "DamagedCardSupport.h"

using namespace damaged_card;

TEST(DuneResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("dune", "fendra_dune", DamageAtTwoSeconds());
}

// The first file gives its end time in the header, the second in its chain.
TEST(DuneResync, TheLengthIsWhatThePicturesHoldWhenTheHeaderClaimsMore)
{
    auto endAfter = [](uint32_t seconds) {
        return [seconds](std::vector<uint8_t>& b) { PutField(b, 32, FieldOf(b, 28, 4) + seconds, 4); };
    };
    ExpectHeaderLengthBoundByThePictures("dune", "fendra_dune",
                                         {
                                             {"end 1000 s after the start", endAfter(1000)},
                                             {"end 100 s after the start", endAfter(100)},
                                             {"end 33 s after the start", endAfter(33)},
                                         });
    ExpectLengthFromThePictures("dune", "fendra_dune", 4, DamageToTheLastPictureTime(), 0);
}

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(DuneResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("dune", "fendra_dune", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(DuneResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    ExpectSeekAfterTheLastKeyFrameLandsOnIt("dune", "fendra_dune");
}

TEST(DuneResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("dune", "fendra_dune");
}
