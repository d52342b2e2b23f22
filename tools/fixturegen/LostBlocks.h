// Blocks of a card lost inside a recording, as a flash sector lost in a
// vehicle leaves them: zeros over a stretch of the file's bytes, placed by
// their share of its length so that the same case fits any recording.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LostBlock {
    double at = 0;          // of the recording's length
    size_t length = 0;
};

// The bytes a lost block took: [first, end).
struct LostBytes {
    size_t first = 0, end = 0;
};

// Zeros over each block of the bytes; where they lie.
inline std::vector<LostBytes> LoseBlocks(std::vector<uint8_t>& bytes, const std::vector<LostBlock>& blocks)
{
    std::vector<LostBytes> lost;
    for (const LostBlock& b : blocks) {
        const size_t first = std::min(bytes.size(), size_t(double(bytes.size()) * b.at));
        const size_t end = std::min(bytes.size(), first + b.length);
        std::fill(bytes.begin() + std::ptrdiff_t(first), bytes.begin() + std::ptrdiff_t(end), 0);
        lost.push_back({first, end});
    }
    return lost;
}
