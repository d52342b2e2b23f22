// One damaged record costs only itself: in a 30-second recording a picture
// whose length word runs past the end of the file or takes in the chunks
// after it is passed over, one whose time lies hours outside the recording
// keeps its place with the time of the picture before it, and every other
// record comes as the recording holds it. A damaged time on the first key
// frame sets neither the start nor the length; the length comes from the
// pictures when the header's end time claims more; a seek after the last key
// frame lands on it.
#include <gtest/gtest.h>
#include <memory>
#include "CobaltBytes.h"
#include "CobaltManager.h"
#include "CobaltReader.h"
#include "DamagedCardSupport.h"

using namespace damaged_card;

namespace {

constexpr int64_t kSecond = 1000000;

std::unique_ptr<CRecordingReader> OpenReader(CCobaltManager& manager, const std::string& path)
{
    int result = RESULT_FAIL;
    return std::unique_ptr<CRecordingReader>(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result));
}

// The next picture's time after a seek, -1 at the end.
int64_t NextPictureTime(CRecordingReader& reader)
{
    for (;;) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return -1;
        if (main.length && main.type <= FRAME_VIDEO)
            return main.time;
    }
}

}  // namespace

TEST(CobaltResync, ADamagedPictureCostsOnlyItself)
{
    ExpectDamageCostsOnlyItsPicture("cobalt", "fendra_cobalt", DamageAtTwoSeconds());
}

TEST(CobaltResync, TheLengthIsWhatThePicturesHoldWhenTheHeaderClaimsMore)
{
    auto endHour = [](uint8_t hour) { return [hour](std::vector<uint8_t>& b) { b.at(51) = hour; }; };
    ExpectHeaderLengthBoundByThePictures("cobalt", "fendra_cobalt",
                                         {
                                             {"end hour 22 (12 hours)", endHour(22)},
                                             {"end hour before the start (a day less an hour)", endHour(9)},
                                             {"end hour 255: no time of day", endHour(255)},
                                         });
    // One picture's time damaged: the header's end time stands.
    ExpectLengthFromThePictures("cobalt", "fendra_cobalt", 4, DamageToTheLastPictureTime(), 0);
}

// A damaged time on the first key frame: the recording starts with the
// picture behind it and keeps its length; the key frame keeps its place.
TEST(CobaltResync, ADamagedFirstKeyFrameTimeSetsNeitherTheStartNorTheLength)
{
    ExpectLengthFromThePictures("cobalt", "fendra_cobalt", 4, DamageToTheFirstKeyFrameTime(), 0);
}

TEST(CobaltResync, ASeekAfterTheLastKeyFrameLandsOnIt)
{
    TempFolder tmp;
    const std::vector<ManifestFile> files = WriteCard("cobalt", tmp.Path(), 30, {});
    ASSERT_FALSE(files.empty());
    CCobaltManager manager;
    auto reader = OpenReader(manager, tmp.Path() + files.front().relativePath);
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    const int64_t first = info.firstFrameTime;
    ASSERT_EQ(info.lastFrameTime - first, 29600000) << "the clip's last key frame";
    for (int64_t after : {int64_t(0), int64_t(100000), int64_t(360000)}) {
        ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
        EXPECT_EQ(reader->SeekIFrame(first + 29600000 + after, 0), RESULT_OK) << after;
        EXPECT_EQ(NextPictureTime(*reader), first + 29600000) << after;
    }
    // Past the last picture the seek fails, and nothing more is read.
    ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
    EXPECT_EQ(reader->SeekIFrame(first + 29970000, 0), RESULT_FAIL);
    EXPECT_EQ(NextPictureTime(*reader), -1);
}

// Three hours with a key frame a minute and a predicted frame a second.
TEST(CobaltResync, ASeekAfterTheLastKeyFrameOfALongRecordingLandsOnIt)
{
    TempFolder tmp;
    CobaltBytes b;
    b.Times(7, 0, 0, 10, 0, 0);
    constexpr int64_t kBase = 1000 * kSecond;
    constexpr int kSeconds = 3 * 3600;
    for (int s = 0; s < kSeconds; ++s)
        b.Video(s % 60 == 0, uint64_t(kBase + s * kSecond), 24);
    const std::string path = tmp.Path() + "230115-070000-100000-1abcdPxyzuvw-0001.h264";
    ASSERT_TRUE(b.Write(path));
    CCobaltManager manager;
    auto reader = OpenReader(manager, path);
    ASSERT_TRUE(reader);
    const int64_t lastKey = kBase + (kSeconds - 60) * kSecond;
    for (int64_t t : {lastKey, lastKey + 1, lastKey + 30 * kSecond, kBase + (kSeconds - 1) * kSecond}) {
        ASSERT_EQ(reader->SeekBegin(), RESULT_OK);
        EXPECT_EQ(reader->SeekIFrame(t, 0), RESULT_OK) << t;
        EXPECT_EQ(NextPictureTime(*reader), lastKey) << t;
    }
}

TEST(CobaltResync, ASeekOutsideTheRecordingStandsAtAnEnd)
{
    ExpectSeekOutsideTheRecordingStandsAtAnEnd("cobalt", "fendra_cobalt");
}
