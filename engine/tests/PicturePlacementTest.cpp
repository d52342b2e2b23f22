// The rule that places a picture whose time is out of line with its
// neighbours', which play and conversion share: one picture around its
// neighbours; a run of pictures with one picture's time moved by each of the
// moves play and conversion are tried with; and runs timed as recorders time
// them (pictures dropped, jitter, a pause, rates other than 25), whose
// pictures all keep their own times.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>
#include "PictureMoveTable.h"
#include "PicturePlacement.h"

namespace {

constexpr int64_t kStart = 1000000000;

// Places each picture of a run in turn from picture `from` on, as play and
// conversion take them after a new position there: where the first one does
// not lie in line with the pictures behind it, the pictures in front of it
// are read first (none at the recording's start). The placed times.
std::vector<int64_t> PlaceRun(const std::vector<int64_t>& own, size_t from = 0)
{
    CPicturePlacement placement;
    std::vector<int64_t> placed;
    for (size_t i = from; i < own.size(); ++i) {
        int64_t behind[kPicturesBehindWeighed] = {};
        int count = 0;
        while (count < kPicturesBehindWeighed && i + 1 + size_t(count) < own.size()) {
            behind[count] = own[i + 1 + size_t(count)];
            ++count;
        }
        if (i == from && !placement.FirstInLine(own[i], behind, count))
            for (size_t j = from - std::min<size_t>(from, kPicturesBehindWeighed); j < from; ++j)
                placement.Take(own[j]);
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
// and gave a conversion a picture too many). So also the last picture of the
// recording, with none behind it, and the moved one as the first after a
// new position (a seek landing on it), with the pictures in front of it read.
// The first of the recording, with nothing in front of it, has only the
// pictures behind it to go by: moved back by up to two intervals it keeps
// its time, as a first picture does behind which the recorder dropped as
// many (those behind bear it out); moved further, it goes to its place.
TEST(PicturePlacement, AMoveOfOnePictureCostsOnlyThatPicture)
{
    constexpr int kPictures = 12;
    for (const int moved : {0, 1, 6, kPictures - 2, kPictures - 1}) {
        for (const PictureMove& move : kPictureMoves) {
            for (const size_t from : {size_t(0), size_t(moved)}) {
                SCOPED_TRACE("picture " + std::to_string(moved) + " of " + std::to_string(kPictures) + " moved " +
                             move.what + ", placed from picture " + std::to_string(from));
                std::vector<int64_t> own;
                for (int i = 0; i < kPictures; ++i)
                    own.push_back(kStart + i * kMoveIntervalUs);
                own[size_t(moved)] += move.byUs;
                const bool keepsItsOwn = moved == 0 && move.byUs < 0 && move.byUs >= -2 * kMoveIntervalUs;
                const std::vector<int64_t> placed = PlaceRun(own, from);
                for (int i = int(from); i < kPictures; ++i)
                    EXPECT_EQ(placed[size_t(i) - from],
                              i == moved && keepsItsOwn ? own[size_t(i)] : kStart + i * kMoveIntervalUs)
                        << "picture " << i;
            }
        }
    }
}

// Runs of pictures as recorders time them: two pictures dropped behind each
// key picture, one dropped here and there, the clock's jitter, a pause of a
// minute behind a key picture, at 25, 30, 15 and 12.5 pictures a second.
// Every picture keeps its own time, placed from the recording's start (the
// first one by the pictures behind it alone) and from every picture as the
// first after a seek landing there (with the pictures in front of it read
// where those behind it do not show it in line). A good picture moved was
// shown late or early with its reading stamped so (the key picture behind
// two dropped ones, 80 ms late, was the first after every seek).
TEST(PicturePlacement, PicturesTimedAsRecordersTimeThemKeepTheirTimes)
{
    struct Recorder {
        const char* what;
        int64_t perSecond100;           // pictures a second, in hundredths
        int keyEvery;                   // pictures a key picture
        bool dropsBehindKeys;           // the two pictures behind each key picture
        int dropsEvery;                 // one picture of so many (0: none)
        int64_t jitterUs;
        int pauseAfterKey;              // the key picture with a minute's pause behind it (-1: none)
    };
    const Recorder recorders[] = {
        {"two dropped behind each key picture", 2500, 25, true, 0, 0, -1},
        {"one dropped in twelve", 2500, 25, false, 12, 0, -1},
        {"jitter of 15 ms", 2500, 25, false, 0, 15000, -1},
        {"jitter of 3 ms, dropped pictures", 2500, 25, true, 12, 3000, -1},
        {"a pause of a minute behind a key picture", 2500, 25, true, 0, 0, 2},
        {"all of it", 2500, 25, true, 12, 15000, 2},
        {"30 a second, all of it", 3000, 30, true, 12, 15000, 1},
        {"15 a second, all of it", 1500, 15, true, 12, 15000, 1},
        {"12.5 a second, all of it", 1250, 12, true, 12, 15000, 1},
    };
    // The clock's jitter of one picture after another, in fifteenths of the most.
    constexpr int kJitter[] = {15, -15, 3, -9, 12, -3, 0, 7, -12, 15, -15, 9, -6, 1, 14, -14, 5};
    for (const Recorder& r : recorders) {
        std::vector<int64_t> own;
        int64_t pauseUs = 0;
        for (int slot = 0; slot < 5 * r.keyEvery; ++slot) {
            const int inGroup = slot % r.keyEvery;
            const bool dropped = (r.dropsBehindKeys && (inGroup == 1 || inGroup == 2)) ||
                                 (r.dropsEvery > 0 && slot % r.dropsEvery == r.dropsEvery - 1);
            if (slot == (r.pauseAfterKey + 1) * r.keyEvery - r.keyEvery + 1)
                pauseUs = r.pauseAfterKey >= 0 ? 60 * 1000000 : 0;
            // Nothing dropped in front of the last: a gap there is a time moved ahead (see above).
            if (dropped && slot < 5 * r.keyEvery - 3)
                continue;
            const int64_t jitter = r.jitterUs * kJitter[slot % std::size(kJitter)] / 15;
            own.push_back(kStart + int64_t(slot) * 100000000 / r.perSecond100 + pauseUs + jitter);
        }
        for (size_t from = 0; from < own.size(); ++from) {
            const std::vector<int64_t> placed = PlaceRun(own, from);
            for (size_t i = from; i < own.size(); ++i) {
                EXPECT_EQ(placed[i - from], own[i])
                    << r.what << ": picture " << i << " (at " << (own[i] - kStart) / 1000 << " ms), placed from picture "
                    << from;
            }
        }
    }
}

}  // namespace
