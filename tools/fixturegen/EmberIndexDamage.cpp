/*
 * Builds the table of damages that can be applied to the key-frame index at the end of a
 * recording's bytes, and counts that index's entries. Each row wraps a lambda. When it is applied,
 * a fresh Index finds the first entry through the header's offset field, and the lambda changes
 * the caller's bytes in place. Entry numbers become byte offsets in one place, and reads and
 * writes stop at the buffer's end.
 */
#include "EmberIndexDamage.h"
#include <algorithm>

namespace {

// 64 bits are needed: 20 hours are 72,000,000,000 microseconds.
constexpr int64_t kHourUs = 3600LL * 1000000;
constexpr size_t kIndexOffsetField = 68;    // header: where the index starts
constexpr size_t kIndexHeadSize = 8;        // its magic and 4 free bytes
// The first quarter, 16 bytes, already holds offset and time, so CutInside leaves both of entry i
// but not the whole entry.
constexpr size_t kEntrySize = 64;
constexpr size_t kEntryOffset = 4;          // uint32 offset of the key chunk
constexpr size_t kEntryTime = 8;            // int64 time in microseconds

// Little-endian; bytes behind the buffer's end read as zero.
uint64_t Field(const std::vector<uint8_t>& b, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width && at + size_t(i) < b.size(); ++i)
        v |= uint64_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

// Writes the low `width` bytes of v and drops those behind the end; the buffer never grows.
void SetField(std::vector<uint8_t>& b, size_t at, uint64_t v, int width)
{
    for (int i = 0; i < width && at + size_t(i) < b.size(); ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The index as the recording's bytes hold it.
class Index {
public:
    explicit Index(std::vector<uint8_t>& b)
        : bytes_(b), first_(size_t(Field(b, kIndexOffsetField, 4)) + kIndexHeadSize)
    {
        count = first_ < b.size() ? (b.size() - first_) / kEntrySize : 0;
    }
    // Whole entries at construction; Erase and CutInside leave it unchanged.
    size_t count = 0;

    // A negative shift works through unsigned wrap-around: adding -200000 as uint64 subtracts 0.2
    // s.
    void MoveTime(size_t i, int64_t by) { Move(Entry(i) + kEntryTime, uint64_t(by), 8); }
    void MoveOffset(size_t i, uint32_t by) { Move(Entry(i) + kEntryOffset, by, 4); }
    // Fills whole entries, `from` included and `to` not.
    void Fill(size_t from, size_t to, uint8_t value)
    {
        std::fill(bytes_.begin() + Place(from), bytes_.begin() + Place(to), value);
    }
    // Later entries move up to close the gap, so their numbers change.
    void Erase(size_t from, size_t to) { bytes_.erase(bytes_.begin() + Place(from), bytes_.begin() + Place(to)); }
    // The file ends inside entry i.
    void CutInside(size_t i) { bytes_.resize(std::min(bytes_.size(), Entry(i) + kEntrySize / 4)); }
    // The entry of the key frame that lies the time after the first one's (count: none).
    size_t At(int64_t fromFirstUs) const
    {
        // The match is exact: with key frames 1 s apart, 20000000 gives entry 20, with 0.4 s entry
        // 50.
        for (size_t i = 0; i < count; ++i)
            if (Field(bytes_, Entry(i) + kEntryTime, 8) == Field(bytes_, Entry(0) + kEntryTime, 8) + uint64_t(fromFirstUs))
                return i;
        return count;
    }

private:
    size_t Entry(size_t i) const { return first_ + kEntrySize * i; }
    // Clamped to the buffer's end, so a range reaching past the last entry is shortened.
    std::ptrdiff_t Place(size_t i) const { return std::ptrdiff_t(std::min(bytes_.size(), Entry(i))); }
    void Move(size_t at, uint64_t by, int width) { SetField(bytes_, at, Field(bytes_, at, width) + by, width); }

    std::vector<uint8_t>& bytes_;
    size_t first_;
};

using Damage = std::function<void(Index&)>;

EmberIndexDamage Make(const char* name, Damage damage, bool engine = false)
{
    return {name, [damage](std::vector<uint8_t>& bytes) {
                Index index(bytes);
                // With no entry, count - 1 would wrap to a huge number.
                if (index.count > 0)
                    damage(index);
            },
            engine};
}

void EveryTime(Index& x, int64_t by)
{
    for (size_t i = 0; i < x.count; ++i)
        x.MoveTime(i, by);
}

}  // namespace

// An offset of 0 means no index. The size test comes first because the unsigned subtraction would
// wrap. Offset 1000 in 2928 bytes gives (2928 - 1000 - 8) / 64 = 30.
size_t EmberIndexEntries(const std::vector<uint8_t>& bytes)
{
    const size_t at = size_t(Field(bytes, kIndexOffsetField, 4));
    return at == 0 || at + kIndexHeadSize > bytes.size() ? 0 : (bytes.size() - at - kIndexHeadSize) / kEntrySize;
}

const std::vector<EmberIndexDamage>& EmberIndexDamages()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<EmberIndexDamage> damages = {
        Make("last two entries' times 20 h later", [](Index& x) {
            // Both move alike, so ascending times still ascend and only the gap before the pair
            // grows.
            x.MoveTime(x.count - 2, 20 * kHourUs);
            x.MoveTime(x.count - 1, 20 * kHourUs);
        }, true),
        Make("second half zeroed", [](Index& x) { x.Fill(x.count / 2, x.count, 0); }, true),
        Make("second half 0xFF", [](Index& x) { x.Fill(x.count / 2, x.count, 0xFF); }),
        Make("first half zeroed", [](Index& x) { x.Fill(0, x.count / 2, 0); }),
        Make("first half 0xFF", [](Index& x) { x.Fill(0, x.count / 2, 0xFF); }),
        Make("every offset 100 bytes on", [](Index& x) {
            // 100 bytes on is behind the key chunk's 32-byte header, so no entry names its chunk's
            // start any more.
            for (size_t i = 0; i < x.count; ++i)
                x.MoveOffset(i, 100);
        }, true),
        Make("every time an hour back", [](Index& x) { EveryTime(x, -kHourUs); }, true),
        Make("every time 20 h on", [](Index& x) { EveryTime(x, 20 * kHourUs); }),
        Make("one entry's time 20 h on", [](Index& x) { x.MoveTime(x.count / 2, 20 * kHourUs); }),
        Make("one entry's offset 100 bytes on", [](Index& x) { x.MoveOffset(x.count / 2, 100); }),
        // Still in order with their neighbours: only their chunks tell.
        Make("the offset of the entry at 20 s 100 bytes on", [](Index& x) { x.MoveOffset(x.At(20000000), 100); }),
        Make("one entry's time 0.2 s early", [](Index& x) { x.MoveTime(x.count / 2, -200000); }),
        Make("two adjacent entries' times 20 h on", [](Index& x) {
            // Of 30 entries these are 14 and 15; their distance from each other stays right.
            x.MoveTime(x.count / 2 - 1, 20 * kHourUs);
            x.MoveTime(x.count / 2, 20 * kHourUs);
        }),
        Make("two adjacent entries' offsets 100 bytes on", [](Index& x) {
            x.MoveOffset(x.count / 2 - 1, 100);
            x.MoveOffset(x.count / 2, 100);
        }),
        Make("index written half", [](Index& x) { x.CutInside(x.count / 2); }),
        Make("first ten entries left out", [](Index& x) { x.Erase(0, 10); }),
        // The last key frame unlisted: the recording's last picture lies more
        // than a key frame's distance behind the index's end.
        Make("last entry left out", [](Index& x) { x.Erase(x.count - 1, x.count); }),
        // From the middle to five sixths: at 30 s a seek to 20 s finds no entry near it.
        Make("entries from the middle to five sixths left out", [](Index& x) { x.Erase(x.count / 2, x.count * 5 / 6); }),
    };
    return damages;
}
