// Damaged copies of a recording, made the same way on every run: cuts (inside
// the header, inside frames, one byte short), flipped bytes, zeroed runs, and
// size, count and time fields set to 0, to their maximum or negative. The
// fields are found without knowing the format: the words of the file's header,
// and the words just in front of a picture's start code, where the formats
// keep a frame's length, type and time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Damage {
    std::string name;           // what was done, e.g. "cut@64", "word@12=ffffffff", "frame3-8=0"
    std::string kind;           // cut, flip, zero, word, frame (and, made elsewhere, length, duration)
    std::vector<uint8_t> bytes;
    bool engine = false;        // one of the few the engine also plays, captures and converts
    bool single = false;        // one damaged record amid others: the records behind it must still come
};

// Every damaged copy of original; the same original and seed give the same copies.
std::vector<Damage> MakeDamagedCopies(const std::vector<uint8_t>& original, uint32_t seed);

// Where the pictures' start codes (00 00 00 01) lie, in order.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& bytes);
