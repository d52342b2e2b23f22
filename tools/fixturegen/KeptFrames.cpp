/*
 * Measures how much of a recording a reader still delivers when some of its bytes are damaged. The
 * two byte strings are compared to get one damaged range, the record map is split at that range
 * into expected counts, and the delivered manifest lines are then held against the original lines
 * and those counts. The verdict is text, and an empty string means that nothing is lacking.
 * Records and original lines must describe the same frames in the same order, because line numbers
 * are worked out by adding up the records' frame counts.
 */
#include "KeptFrames.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include "RecordTypes.h"

DamageSpot FindDamage(const std::vector<uint8_t>& original, const std::vector<uint8_t>& damaged)
{
    const size_t common = std::min(original.size(), damaged.size());
    // Starting at common means "no difference found": identical inputs of n bytes give the empty
    // range [n, n), which has every byte in front of it.
    DamageSpot spot{common, common};
    for (size_t i = 0; i < common; ++i)
        if (original[i] != damaged[i]) {
            // The first difference fixes first and later ones only move end: changes at bytes 3
            // and 6 of 10 give [3, 7), unchanged bytes between them included.
            spot.first = spot.first == common ? i : spot.first;
            spot.end = i + 1;
        }
    if (spot.first == common)
        spot.end = common;
    // A copy of 10 bytes cut to 4 gives [4, 10), so no record of the original can lie behind a
    // cut.
    if (damaged.size() != original.size())
        spot.end = std::max(original.size(), damaged.size());
    return spot;
}

KeptExpectation ExpectKept(const std::vector<RecordSpan>& records, const DamageSpot& spot)
{
    KeptExpectation e;
    size_t line = 0;
    bool before = true, behind = false, keyBehind = false;
    for (const RecordSpan& r : records) {
        // Once a record reaches into the damage, before stays false. A record that overlaps the
        // range counts on neither side, but its frames still advance line: with frame counts 2, 1,
        // 2 and the middle record hit, framesBefore is 2 and firstLineBehind is 3.
        before = before && r.end <= spot.first;
        if (before) {
            e.framesBefore += size_t(r.frames);
            e.picturesBefore += r.picture ? 1 : 0;
            e.firstPictureBefore = e.firstPictureBefore || r.picture;
        } else if (r.start >= spot.end) {
            if (!behind)
                e.firstLineBehind = line;
            behind = true;
            e.picturesBehind += r.picture ? 1 : 0;
            keyBehind = keyBehind || (r.picture && r.key);
            e.picturesFromKeyBehind += keyBehind && r.picture ? 1 : 0;
        }
        line += size_t(r.frames);
    }
    // With nothing behind, the index goes past the last mapped frame, so CompareKept finds no
    // original lines to look for.
    if (!behind)
        e.firstLineBehind = line;
    return e;
}

int LineType(const std::string& line)
{
    // The type is the second word: "40000 1 512 0a1b2c3d" gives 1.
    const size_t space = line.find(' ');
    return space == std::string::npos ? -1 : std::atoi(line.c_str() + space + 1);
}

Kept CompareKept(const std::vector<std::string>& original, const std::vector<std::string>& delivered,
                 const KeptExpectation& expected)
{
    Kept kept;
    while (kept.prefix < delivered.size() && kept.prefix < original.size() &&
           delivered[kept.prefix] == original[kept.prefix])
        ++kept.prefix;
    // Behind the damage: every delivered frame that is one of the original's
    // frames there, in their order (times make the lines unique).
    std::unordered_map<std::string, size_t> behind;
    for (size_t i = expected.firstLineBehind; i < original.size(); ++i)
        behind.emplace(original[i], i);
    size_t next = expected.firstLineBehind;
    // The prefix may run on past the damage when the reader lost nothing. Starting no later than
    // framesBefore keeps those frames in the count of pictures behind.
    for (size_t i = std::min(kept.prefix, expected.framesBefore); i < delivered.size(); ++i) {
        const auto found = behind.find(delivered[i]);
        // next only moves forward, so a frame delivered twice or out of its order is not counted
        // again.
        if (found == behind.end() || found->second < next)
            continue;
        next = found->second + 1;
        const int type = LineType(delivered[i]);
        if (type == int(FRAME_VIDEO_KEY) || type == int(FRAME_VIDEO))
            ++kept.picturesBehind;
    }
    return kept;
}

bool TestReaderKeepsNothing()
{
    // Read once per process; the variable counts as set even when its value is empty.
    static const bool set = std::getenv("TRAMVUE_TEST_READER_KEEPS_NOTHING") != nullptr;
    return set;
}

std::vector<uint8_t> WithMiddleLengthWord(const std::vector<uint8_t>& original, const std::vector<RecordSpan>& records,
                                          uint32_t value)
{
    std::vector<const RecordSpan*> pictures;
    for (const RecordSpan& r : records)
        if (r.picture)
            pictures.push_back(&r);
    // Three pictures are the least that leave one on each side: of 3 the one at index 1 is taken,
    // of 4 the one at index 2.
    if (pictures.size() < 3 || pictures[pictures.size() / 2]->lengthAt == RecordSpan::kNone)
        return {};
    const RecordSpan& middle = *pictures[pictures.size() / 2];
    if (middle.lengthAt + 4 > original.size())
        return {};
    std::vector<uint8_t> copy = original;
    // Lowest byte first, as RecordMap reads length words: 0x00200000 is stored as 00 00 20 00.
    for (size_t i = 0; i < 4; ++i)
        copy[middle.lengthAt + i] = uint8_t(value >> (8 * i));
    return copy;
}

std::string MissingAroundTheDamage(const std::vector<uint8_t>& original, const std::vector<uint8_t>& damaged,
                                   const std::vector<RecordSpan>& records, const std::vector<std::string>& originalLines,
                                   const std::vector<std::string>& delivered)
{
    const KeptExpectation e = ExpectKept(records, FindDamage(original, damaged));
    const Kept kept = CompareKept(originalLines, delivered, e);
    std::string missing;
    if (kept.prefix < e.framesBefore)
        missing += "delivered " + std::to_string(kept.prefix) + " of the " + std::to_string(e.framesBefore) +
                   " frames in front of the damage as the original. ";
    if (kept.picturesBehind < e.picturesFromKeyBehind)
        missing += "delivered " + std::to_string(kept.picturesBehind) + " of the " + std::to_string(e.picturesBehind) +
                   " pictures behind the damage (at least " + std::to_string(e.picturesFromKeyBehind) + ").";
    return missing;
}

std::string JudgeDamagedLengthWords(const std::vector<uint8_t>& original, const std::vector<RecordSpan>& records,
                                    const std::vector<std::string>& originalLines, const ReadCopy& read)
{
    std::string judged;
    for (uint32_t value : {0x7FFFFFF0u, 0x00200000u}) {
        char name[48];
        std::snprintf(name, sizeof(name), "length word %08x: ", value);
        const std::vector<uint8_t> copy = WithMiddleLengthWord(original, records, value);
        if (copy.empty())
            return "no picture record in the middle has a length word";
        std::vector<std::string> delivered;
        if (TestReaderKeepsNothing() || !read(copy, delivered))
            judged += name + std::string("refused\n");
        const std::string missing = MissingAroundTheDamage(original, copy, records, originalLines, delivered);
        if (!missing.empty())
            judged += name + missing + "\n";
    }
    return judged;
}
