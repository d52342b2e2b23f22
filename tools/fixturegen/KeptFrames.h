// What a reader must keep of a damaged copy, and what it kept: the frames of
// the records wholly in front of the damage, as the undamaged recording
// delivers them, and the pictures of the records wholly behind it. Frames are
// compared as fixturegen's manifest lines ("<time_us> <type> <length> <crc>").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "RecordMap.h"

// The changed bytes of a damaged copy: [first, end); a cut runs to the original's end.
struct DamageSpot {
    size_t first = 0;
    size_t end = 0;
};
DamageSpot FindDamage(const std::vector<uint8_t>& original, const std::vector<uint8_t>& damaged);

struct KeptExpectation {
    size_t framesBefore = 0;        // frames of the records wholly in front of the damage
    size_t picturesBefore = 0;
    bool firstPictureBefore = false;
    size_t firstLineBehind = 0;     // the first original frame of the records wholly behind it
    size_t picturesBehind = 0;
};
KeptExpectation ExpectKept(const std::vector<RecordSpan>& records, const DamageSpot& spot);

struct Kept {
    size_t prefix = 0;              // leading frames delivered as in the original
    size_t picturesBehind = 0;      // pictures behind the damage delivered as in the original, in order
};
Kept CompareKept(const std::vector<std::string>& original, const std::vector<std::string>& delivered,
                 const KeptExpectation& expected);

// A manifest line's frame type, or -1.
int LineType(const std::string& line);

// The damage tests' stand-in for a reader that keeps nothing of a damaged
// copy (it refuses every one): set by TRAMVUE_TEST_READER_KEEPS_NOTHING, to
// show that their judgments of what is kept fail for such a reader.
bool TestReaderKeepsNothing();
