// What a reader must keep of a damaged copy, and what it kept: the frames of
// the records wholly in front of the damage, as the undamaged recording
// delivers them, and the pictures of the records wholly behind it. Frames are
// compared as fixturegen's manifest lines ("<time_us> <type> <length> <crc>").
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // The pictures behind it from its first key picture on: what a reader
    // that takes up again at the next record it can take must deliver (the
    // pictures up to that key frame it may drop, as the decoder would).
    size_t picturesFromKeyBehind = 0;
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

// A copy of original with the length word of its middle picture record set
// to value (one damaged record amid others); an empty copy when no picture
// record in the middle has a length word.
std::vector<uint8_t> WithMiddleLengthWord(const std::vector<uint8_t>& original, const std::vector<RecordSpan>& records,
                                          uint32_t value);

// What a reader that delivered these frames of a damaged copy lacks, said in
// words: the frames wholly in front of the damage as the original's, and
// every picture behind it from its first key picture on. Empty when it lacks
// nothing. For one damaged record amid others, and for a cut (behind which
// nothing lies).
std::string MissingAroundTheDamage(const std::vector<uint8_t>& original, const std::vector<uint8_t>& damaged,
                                   const std::vector<RecordSpan>& records, const std::vector<std::string>& originalLines,
                                   const std::vector<std::string>& delivered);

// Copies with one picture's length word in the middle set past the file's end
// and past the largest a picture can be, each given to read (false: it was
// refused; the stand-in reader refuses every one) and judged as
// MissingAroundTheDamage: what was refused or lacks, one line each, or empty.
using ReadCopy = std::function<bool(const std::vector<uint8_t>& copy, std::vector<std::string>& delivered)>;
std::string JudgeDamagedLengthWords(const std::vector<uint8_t>& original, const std::vector<RecordSpan>& records,
                                    const std::vector<std::string>& originalLines, const ReadCopy& read);
