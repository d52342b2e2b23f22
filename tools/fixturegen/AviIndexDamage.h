// Damages of an AVI recording's idx1 as cards out of vehicles hold them (a
// key-frame table written half, a sector of it lost), the chunks themselves
// untouched, so that a reader must still deliver every frame as before:
//   flags         the key flag (0x10) cleared in every entry
//   first-key     cleared in the first video key frame's entry
//   keys-from-N   cleared in the video key frames' entries from the Nth (1-based) on
//   all-key       set in every entry
//   flags-moved   each entry takes the flags of the entry before it
//   offsets       every offset 2 bytes further on (no entry names its chunk)
// Several joined with '+' damage the index in each way in turn
// (fixturegen --damage-idx1, the AVI tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// false when the bytes hold no idx1, or how names no damage.
bool DamageAviIndex(std::vector<uint8_t>& avi, const std::string& how);
// Whether how names damages DamageAviIndex knows.
bool IsAviIndexDamage(const std::string& how);
