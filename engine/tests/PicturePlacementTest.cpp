// The rule that places a picture whose time is out of line with its
// neighbours', which play and conversion share: one picture around its
// neighbours, and a run of pictures with one picture's time moved by each of
// the moves play and conversion are tried with.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "PictureMoveTable.h"
#include "PicturePlacement.h"

namespace {

constexpr int64_t kStart = 1000000000;

// Places each picture of a run in turn, as play and conversion take them;
// the placed times.
std::vector<int64_t> PlaceRun(const std::vector<int64_t>& own)
{
    CPicturePlacement placement;
    std::vector<int64_t> placed;
    for (size_t i = 0; i < own.size(); ++i) {
        int64_t behind[kPicturesBehindWeighed] = {};
        int count = 0;
        while (count < kPicturesBehindWeighed && i + 1 + size_t(count) < own.size()) {
            behind[count] = own[i + 1 + size_t(count)];
            ++count;
        }
        placed.push_back(placement.Place(own[i], behind, count, true));
        placement.Take(placed.back());
    }
    return placed;
}

// A picture keeps its own time unless it lies outside its neighbours': then
// it goes halfway between them (a damaged time costs only itself).
TEST(PicturePlacement, PictureOutOfLineIsPlacedBetweenItsNeighbours)
{
    struct PlaceCase {
        const char* name;
        bool hasBefore;
        int64_t before, own;
        bool hasAfter;
        int64_t after, placed;
    };
    const PlaceCase cases[] = {
        {"in line", true, 4960000, 5000000, true, 5040000, 5000000},
        {"five seconds ahead", true, 4960000, 10000000, true, 5040000, 5000000},
        {"three seconds behind", true, 4960000, 2000000, true, 5040000, 5000000},
        {"0.9 s ahead, past the next", true, 4960000, 5900000, true, 5040000, 5000000},
        {"on the picture before", true, 4960000, 4960000, true, 5040000, 4960000},
        {"a pause after it is its own", true, 4960000, 9000000, true, 9040000, 9000000},
        {"the clock set back behind it: its own", true, 4960000, 2000000, true, 2040000, 2000000},
        {"the next before the one before: nothing to go by", true, 4960000, 9000000, true, 3000000, 9000000},
        {"the first", false, 0, 9000000, true, 5040000, 9000000},
        {"the last", true, 4960000, 9000000, false, 0, 9000000},
        {"absurd times", true, INT64_MAX - 40000, INT64_MIN, true, INT64_MAX, INT64_MAX - 20000},
    };
    for (const PlaceCase& c : cases) {
        CPicturePlacement placement;
        if (c.hasBefore)
            placement.Take(c.before);
        EXPECT_EQ(placement.Place(c.own, &c.after, c.hasAfter ? 1 : 0, true), c.placed) << c.name;
    }
}

// A run of pictures 40 ms apart, one of them moved by each move play and
// conversion are tried with: every other picture keeps its time, and the
// moved one goes back to its place between its neighbours (one moved by an
// interval onto a neighbour's time too, where it hid that picture in play
// and gave a conversion a picture too many). So also the first picture after
// a new position and the last of the recording, with no picture on one side.
TEST(PicturePlacement, AMoveOfOnePictureCostsOnlyThatPicture)
{
    constexpr int kPictures = 12;
    for (const int moved : {0, 1, 6, kPictures - 2, kPictures - 1}) {
        for (const PictureMove& move : kPictureMoves) {
            SCOPED_TRACE("picture " + std::to_string(moved) + " of " + std::to_string(kPictures) + " moved " +
                         move.what);
            std::vector<int64_t> own;
            for (int i = 0; i < kPictures; ++i)
                own.push_back(kStart + i * kMoveIntervalUs);
            own[size_t(moved)] += move.byUs;
            const std::vector<int64_t> placed = PlaceRun(own);
            for (int i = 0; i < kPictures; ++i)
                EXPECT_EQ(placed[size_t(i)], kStart + i * kMoveIntervalUs) << "picture " << i;
        }
    }
}

}  // namespace
