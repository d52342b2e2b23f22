// Overwrites the time base of an AVI file's first stream header (the video
// stream in the recorders' and in ffmpeg's files), as a damaged card may hold it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// false when the bytes hold no stream header.
inline bool SetFirstStreamTimeBase(std::vector<uint8_t>& avi, uint32_t scale, uint32_t rate, uint32_t start = 0)
{
    for (size_t at = 0; at + 8 + 32 <= avi.size(); ++at) {
        if (std::memcmp(&avi[at], "strh", 4) != 0)
            continue;
        const uint32_t fields[3] = {scale, rate, start};     // strh offsets 20, 24, 28
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 4; ++i)
                avi[at + 8 + 20 + size_t(f) * 4 + size_t(i)] = uint8_t(fields[f] >> (8 * i));
        return true;
    }
    return false;
}

// Sets the main header's frame duration (avih, microseconds per frame).
inline bool SetMainHeaderFrameDuration(std::vector<uint8_t>& avi, uint32_t us)
{
    for (size_t at = 0; at + 12 <= avi.size(); ++at) {
        if (std::memcmp(&avi[at], "avih", 4) != 0)
            continue;
        for (int i = 0; i < 4; ++i)
            avi[at + 8 + size_t(i)] = uint8_t(us >> (8 * i));
        return true;
    }
    return false;
}
