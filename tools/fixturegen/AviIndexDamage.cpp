/*
 * Spoils the idx1 of an AVI held in memory without changing its length or its other chunks. The
 * damage text is split at '+', and every part is first tried on a made-up index. Only when all are
 * known and the real index is found are they applied to it in turn. Each part works on what the
 * one before left, so "first-key+first-key" clears the first two video key frames.
 */
#include "AviIndexDamage.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr uint32_t kKeyFlag = 0x10;
constexpr size_t kEntry = 16;       // id, flags, offset, size

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The entries of the first RIFF part's idx1: [begin, end); false without one.
bool FindIndex(const std::vector<uint8_t>& b, size_t& begin, size_t& end)
{
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0)
        return false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const size_t size = Get32(b, at + 4);
        if (std::memcmp(&b[at], "idx1", 4) == 0) {
            begin = at + 8;
            // A size larger than the bytes left is cut to them, then rounded down to whole
            // entries: 40 bytes give 32, two entries. The loops over entries rely on this to stay
            // inside the buffer.
            end = begin + std::min(size, b.size() - begin) / kEntry * kEntry;
            return true;
        }
        // RIFF chunks are padded to an even length that their size does not count: size 5 moves on
        // by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

bool IsVideoKey(const std::vector<uint8_t>& b, size_t entry)
{
    // The third character of a chunk id tells video ("00dc", "00db") from sound ("01wb").
    return b[entry + 2] == 'd' && (Get32(b, entry + 4) & kKeyFlag) != 0;
}

// The key flag cleared in the video key frames' entries from the nth (0-based) on, up to the limit.
void ClearVideoKeys(std::vector<uint8_t>& b, size_t begin, size_t end, long from, long limit)
{
    long key = 0;
    for (size_t e = begin; e < end; e += kEntry) {
        if (!IsVideoKey(b, e))
            continue;
        if (key >= from && key < limit)
            Set32(b, e + 4, Get32(b, e + 4) & ~kKeyFlag);
        // Counts the keys outside the range too, so that from and limit stay positions among the
        // video keys found.
        ++key;
    }
}

// One damage; false when it names none.
bool DamageOnce(std::vector<uint8_t>& b, size_t begin, size_t end, const std::string& how)
{
    if (how == "flags" || how == "all-key") {
        for (size_t e = begin; e < end; e += kEntry)
            Set32(b, e + 4, how == "flags" ? Get32(b, e + 4) & ~kKeyFlag : Get32(b, e + 4) | kKeyFlag);
    } else if (how == "first-key") {
        ClearVideoKeys(b, begin, end, 0, 1);
    } else if (how.rfind("keys-from-", 0) == 0) {
        char* rest = nullptr;
        const long n = std::strtol(how.c_str() + 10, &rest, 10);
        // A missing number parses as 0 and fails here, as does text after the digits.
        if (n < 1 || *rest)
            return false;
        ClearVideoKeys(b, begin, end, n - 1, LONG_MAX);
    } else if (how == "flags-moved") {
        // Runs from the last entry back, so each takes its neighbour's old flags; forwards, the
        // first entry's flags would spread over all. The first entry keeps its own.
        for (size_t e = end; e >= begin + 2 * kEntry; e -= kEntry)
            Set32(b, e - kEntry + 4, Get32(b, e - 2 * kEntry + 4));
    } else if (how == "offsets") {
        for (size_t e = begin; e < end; e += kEntry)
            Set32(b, e + 8, Get32(b, e + 8) + 2);
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> Parts(const std::string& how)
{
    std::vector<std::string> parts;
    std::istringstream in(how);
    // An empty text gives no parts; "a++b" gives an empty one in the middle, which DamageOnce
    // refuses.
    for (std::string part; std::getline(in, part, '+');)
        parts.push_back(part);
    return parts;
}

}  // namespace

bool DamageAviIndex(std::vector<uint8_t>& avi, const std::string& how)
{
    size_t begin = 0, end = 0;
    // Checked before the first change, so a text with one unknown part leaves the bytes as they
    // were.
    if (!IsAviIndexDamage(how) || !FindIndex(avi, begin, end))
        return false;
    for (const std::string& part : Parts(how))
        DamageOnce(avi, begin, end, part);
    return true;
}

bool IsAviIndexDamage(const std::string& how)
{
    // Tried on a small index of its own: every part must name a damage.
    const std::vector<std::string> parts = Parts(how);
    std::vector<uint8_t> probe(3 * kEntry, 0);
    for (const std::string& part : parts)
        if (!DamageOnce(probe, 0, probe.size(), part))
            return false;
    return !parts.empty();
}
