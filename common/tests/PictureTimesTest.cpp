// How the readers weigh their pictures' times: which times the pictures next
// to them bear out (following at picture intervals, not merely within ten
// minutes), which pictures start and end a recording, and which time a
// picture whose own time does not fit is given. Tables of damaged times,
// early and late, small and large, on pictures 40 ms apart and on uneven ones.
#include <gtest/gtest.h>
#include <climits>
#include <vector>
#include "PictureTimes.h"

namespace {

constexpr int64_t kMs = 1000;
constexpr int64_t kSecond = 1000000;

// Pictures from `from` on, `step` apart.
std::vector<int64_t> Pictures(int64_t from, int64_t step, int count)
{
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(from + i * step);
    return times;
}

std::vector<int64_t> With(std::vector<int64_t> times, size_t at, int64_t value)
{
    times.at(at) = value;
    return times;
}

}  // namespace

TEST(PictureTimes, ThePicturesBehindATimeBearItOutAtTheirOwnIntervals)
{
    const std::vector<int64_t> behind = Pictures(40 * kMs, 40 * kMs, 8);       // a key frame at 0 and its run
    struct Case {
        const char* what;
        int64_t time;
        std::vector<int64_t> behind;
        bool borne;
    };
    const Case cases[] = {
        {"its own time", 0, behind, true},
        {"a picture late (one dropped)", 0, With(behind, 0, 80 * kMs), true},
        {"5 minutes early, within ten minutes", -300 * kSecond, behind, false},
        {"5 s early", -5 * kSecond, behind, false},
        {"half a second early", -500 * kMs, behind, false},
        {"5 s late: the pictures behind lie before it", 5 * kSecond, behind, false},
        {"an hour early", -3600 * kSecond, behind, false},
        {"the first picture behind damaged, the second bears it out", 0, With(behind, 0, 7200 * kSecond), true},
        {"the first picture behind timed before it", 0, With(behind, 0, -kSecond), true},
        {"5 s early, a picture behind it 4.5 s ahead (one long step)", -5 * kSecond,
         With(behind, 2, 4500 * kMs), false},
        {"one picture behind, half a second on", 0, {500 * kMs}, true},
        {"one picture behind, 5 s on", 0, {5 * kSecond}, false},
        {"none behind", 12345, {}, true},
        {"pictures in pairs a second apart", 0, {40 * kMs, kSecond, kSecond + 40 * kMs, 2 * kSecond}, true},
        {"pictures a second apart, 300 s early", -300 * kSecond, Pictures(kSecond, kSecond, 8), false},
        {"the lowest time", INT64_MIN, behind, false},
        {"the highest time", INT64_MAX, behind, false},
        {"pictures at the highest times", INT64_MAX - 400 * kMs, Pictures(INT64_MAX - 360 * kMs, 40 * kMs, 8), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicturesBearOut(c.time, c.behind.data(), c.behind.size()), c.borne) << c.what;
}

TEST(PictureTimes, ThePicturesInFrontOfATimeBearItOutTheSameWay)
{
    const std::vector<int64_t> inFront = Pictures(-40 * kMs, -40 * kMs, 8);    // the last picture at 0
    struct Case {
        const char* what;
        int64_t time;
        bool borne;
    };
    const Case cases[] = {
        {"its own time", 0, true},
        {"5 minutes late", 300 * kSecond, false},
        {"20 hours late", 72000 * kSecond, false},
        {"5 s early: the pictures in front lie behind it", -5 * kSecond, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicturesBearOut(c.time, inFront.data(), inFront.size(), true), c.borne) << c.what;
}

// The start: the first of the first pictures (from the first key frame)
// whose time those behind it bear out, and the recording starts as many of
// their intervals in front of it as pictures lie in front of it, where those
// were taken; the end likewise from the back.
TEST(PictureTimes, ARecordingStartsAndEndsWithPicturesTheirNeighboursBearOut)
{
    const std::vector<int64_t> run = Pictures(0, 40 * kMs, 16);
    struct Case {
        const char* what;
        std::vector<int64_t> times;
        size_t first;
        int64_t at = 0;         // the start's time
    };
    const Case starts[] = {
        {"a sound start", run, 0},
        {"the first key frame 300 s early", With(run, 0, -300 * kSecond), 1},
        {"the first key frame 590 s early", With(run, 0, -590 * kSecond), 1},
        {"the first key frame 5 s late", With(run, 0, 5 * kSecond), 1},
        {"the first key frame an hour early", With(run, 0, -3600 * kSecond), 1},
        {"the picture behind it damaged", With(run, 1, 7200 * kSecond), 0},
        {"the second key frame damaged", With(run, 10, -3600 * kSecond), 0},
        {"the first two damaged", With(With(run, 0, -300 * kSecond), 1, 600 * kSecond), 2},
        {"the first damaged, uneven steps behind: their middle one", With(With(run, 0, -300 * kSecond), 2, 100 * kMs),
         1},
        {"the first damaged, 12.5 pictures a second", With(Pictures(0, 80 * kMs, 16), 0, 5 * kSecond), 1},
        {"two pictures far apart: no better start", {0, 700 * kSecond}, 0},
        {"one picture", {42}, 0, 42},
    };
    for (const Case& c : starts) {
        const size_t first = FirstCrediblePicture(c.times.data(), c.times.size());
        EXPECT_EQ(first, c.first) << "start: " << c.what;
        EXPECT_EQ(CredibleStartTime(c.times.data(), c.times.size(), first), c.at) << "start: " << c.what;
    }
    // The picture behind a damaged one alone tells no interval: it starts the recording.
    const std::vector<int64_t> two = {-300 * kSecond, 40 * kMs};
    EXPECT_EQ(CredibleStartTime(two.data(), two.size(), 1), 40 * kMs);

    std::vector<int64_t> backwards(run.rbegin(), run.rend());
    const Case ends[] = {
        {"a sound end", backwards, 0},
        {"the last picture 300 s late", With(backwards, 0, backwards[0] + 300 * kSecond), 1},
        {"the last picture 20 hours early", With(backwards, 0, -72000 * kSecond), 1},
        {"the picture in front of it damaged", With(backwards, 1, 7200 * kSecond), 0},
        {"two pictures ten minutes apart: a recording that long", {600 * kSecond, 0}, 0},
        {"two pictures just over ten minutes apart: the earlier ends it", {600 * kSecond + 1, 0}, 1},
        {"one picture", {42}, 0},
    };
    for (const Case& c : ends)
        EXPECT_EQ(LastCrediblePicture(c.times.data(), c.times.size()), c.first) << "end: " << c.what;
}

// A reader reads a recording's first (last) few pictures and stops there
// where they lie in line: the start (end) they give must then be the one all
// of them would give, and a damaged time among them must make it read on.
TEST(PictureTimes, TheFewEndPicturesSettleOnlyWhereTheyLieInLine)
{
    const std::vector<int64_t> run = Pictures(0, 40 * kMs, 16);
    const std::vector<int64_t> backwards(run.rbegin(), run.rend());
    const int64_t last = backwards[0];
    struct Case {
        const char* what;
        std::vector<int64_t> times;
        bool settled;
    };
    const Case starts[] = {
        {"a sound start", run, true},
        {"jitter of 10 ms", With(With(run, 1, 50 * kMs), 2, 90 * kMs), true},
        {"12.5 pictures a second, one missing", {0, 80 * kMs, 240 * kMs, 320 * kMs}, true},
        {"the first key frame 300 s early", With(run, 0, -300 * kSecond), false},
        {"the first key frame 5 s late", With(run, 0, 5 * kSecond), false},
        {"the first key frame 100 ms early", With(run, 0, -100 * kMs), false},
        {"the picture behind it damaged", With(run, 1, 7200 * kSecond), false},
        {"the third picture an hour early", With(run, 2, -3600 * kSecond), false},
        {"the first two 300 s early", With(With(run, 0, -300 * kSecond), 1, -300 * kSecond + 40 * kMs), false},
        {"pictures stamped alike", std::vector<int64_t>(16, 5 * kSecond), false},
        {"a 60 s pause behind the key frame", {0, 60 * kSecond, 60 * kSecond + 40 * kMs}, false},
        {"two pictures only", {0, 40 * kMs}, false},
    };
    for (const Case& c : starts) {
        const size_t n = std::min(c.times.size(), kEndPicturesInLine);
        EXPECT_EQ(EndPicturesSettled(c.times.data(), n), c.settled) << "start: " << c.what;
        if (c.settled)
            EXPECT_EQ(CredibleStartTime(c.times.data(), n, FirstCrediblePicture(c.times.data(), n)),
                      CredibleStartTime(c.times.data(), c.times.size(),
                                        FirstCrediblePicture(c.times.data(), c.times.size())))
                << "start: " << c.what;
    }
    const Case ends[] = {
        {"a sound end", backwards, true},
        {"the last picture 20 ms late", With(backwards, 0, last + 20 * kMs), true},
        {"the last picture 300 s late", With(backwards, 0, last + 300 * kSecond), false},
        {"the last picture 5 s late", With(backwards, 0, last + 5 * kSecond), false},
        {"the last picture 100 ms late", With(backwards, 0, last + 100 * kMs), false},
        {"the last picture 20 hours early", With(backwards, 0, -72000 * kSecond), false},
        {"the picture in front of it damaged", With(backwards, 1, 7200 * kSecond), false},
        {"the last two 300 s late", With(With(backwards, 0, last + 300 * kSecond), 1, last + 300 * kSecond - 40 * kMs),
         false},
        {"the last three after a 300 s pause: the recording goes on",
         With(With(With(backwards, 0, last + 300 * kSecond), 1, last + 300 * kSecond - 40 * kMs), 2,
              last + 300 * kSecond - 80 * kMs),
         true},
        {"a 60 s pause in front of the last picture", {60 * kSecond, 0, -40 * kMs}, false},
    };
    for (const Case& c : ends) {
        const size_t n = std::min(c.times.size(), kEndPicturesInLine);
        EXPECT_EQ(EndPicturesSettled(c.times.data(), n, true), c.settled) << "end: " << c.what;
        if (c.settled)
            EXPECT_EQ(c.times[LastCrediblePicture(c.times.data(), n)],
                      c.times[LastCrediblePicture(c.times.data(), c.times.size())])
                << "end: " << c.what;
    }
}

TEST(PictureTimes, APictureWhoseTimeDoesNotFitTakesThatOfThePictureBeforeIt)
{
    const int64_t first = 100 * kSecond, last = 110 * kSecond, before = 105 * kSecond;
    struct Case {
        const char* what;
        int64_t own;
        bool inFrontOfStart;
        int64_t placed;
    };
    const Case cases[] = {
        {"inside", 106 * kSecond, false, 106 * kSecond},
        {"at the start", first, false, first},
        {"out of line but inside: the engine places it", 101 * kSecond, false, 101 * kSecond},
        {"a microsecond before the start", first - 1, false, before},
        {"an hour early", first - 3600 * kSecond, false, before},
        {"behind the last picture, within ten minutes (written since)", last + 600 * kSecond, false,
         last + 600 * kSecond},
        {"just over ten minutes behind it", last + 600 * kSecond + 1, false, before},
        {"the highest time", INT64_MAX, false, before},
        {"the lowest time", INT64_MIN, false, before},
        {"in front of the start in the file", 108 * kSecond, true, first},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacedPictureTime(c.own, before, first, last, c.inFrontOfStart), c.placed) << c.what;
    // Before any picture was delivered, the start; a recording that ends
    // before it starts weighs nothing.
    EXPECT_EQ(PlacedPictureTime(INT64_MIN, INT64_MIN, first, last), first);
    EXPECT_EQ(PlacedPictureTime(first - 3600 * kSecond, before, last, first), first - 3600 * kSecond);
}

// A seek goes by a key frame whose time the pictures on either side bear
// out: a pause behind it leaves those in front to tell; one stamped early or
// late, even within the recording, is out of line.
TEST(PictureTimes, AKeyFrameLiesInLineWhereThePicturesOnEitherSideBearItOut)
{
    const std::vector<int64_t> behind = Pictures(10 * kSecond + 40 * kMs, 40 * kMs, 8);    // the key frame at 10 s
    const std::vector<int64_t> inFront = Pictures(10 * kSecond - 40 * kMs, -40 * kMs, 8);
    const std::vector<int64_t> afterAPause = Pictures(70 * kSecond, 40 * kMs, 8);
    const std::vector<int64_t> none;
    struct Case {
        const char* what;
        int64_t time;
        const std::vector<int64_t>& behind;
        const std::vector<int64_t>& inFront;
        bool inLine;
    };
    const Case cases[] = {
        {"its own time", 10 * kSecond, behind, inFront, true},
        {"two pictures missing behind it", 10 * kSecond, Pictures(10 * kSecond + 120 * kMs, 40 * kMs, 8), inFront,
         true},
        {"a 60 s pause behind it", 10 * kSecond, afterAPause, inFront, true},
        {"5 s early", 5 * kSecond, behind, inFront, false},
        {"5 s late", 15 * kSecond, behind, inFront, false},
        {"300 s early, the last key frame", -290 * kSecond, behind, inFront, false},
        {"the first key frame, 5 s early", 5 * kSecond, behind, none, false},
        {"the first key frame", 10 * kSecond, behind, none, true},
        {"the last picture of the recording", 10 * kSecond, none, inFront, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyTimeInLine(c.time, c.behind.data(), c.behind.size(), c.inFront.data(), c.inFront.size()),
                  c.inLine)
            << c.what;
}
