// The ways a card damages the key-frame index behind an ember recording's
// data, as the damage tests apply them to a recording fixturegen wrote: times
// and offsets wrong (alone, in pairs, all of them), half the index zeroed or
// 0xFF, the index written half, entries left out. None touches a chunk: a
// reader that believes the index only where the chunks bear it out keeps
// every frame of every damaged copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct EmberIndexDamage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;     // to the recording's bytes
    bool engine;        // one of the few the damage tests also play and convert
};

// Every damage; each needs an index of at least 20 entries whose key frames
// lie 0.4 s or 1 s apart (fixturegen's clip, or ffmpeg's), over 30 seconds
// where a damage names a time.
const std::vector<EmberIndexDamage>& EmberIndexDamages();

// The number of entries in the recording's index (0 without one).
size_t EmberIndexEntries(const std::vector<uint8_t>& bytes);
