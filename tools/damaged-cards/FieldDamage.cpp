#include "FieldDamage.h"
#include <cstdio>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void Put64(Bytes& b, size_t at, uint64_t v)
{
    Put32(b, at, uint32_t(v));
    Put32(b, at + 4, uint32_t(v >> 32));
}
uint32_t U32(const Bytes& b, size_t at)
{
    return at + 4 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24) : 0;
}
uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | uint64_t(U32(b, at + 4)) << 32; }

constexpr uint64_t kHourUs = 3600ULL * 1000000;

Damage Changed(const Bytes& original, const std::string& name, size_t at, uint64_t value, size_t size)
{
    Damage d{name, "duration", original, false};
    if (size == 8)
        Put64(d.bytes, at, value);
    else
        Put32(d.bytes, at, uint32_t(value));
    return d;
}

// Where the first "strh" chunk of the given type keeps its data; 0 when none.
size_t StreamHeader(const Bytes& b, const char* type)
{
    for (size_t at = 12; at + 12 <= b.size(); ++at)
        if (std::memcmp(&b[at], "strh", 4) == 0 && std::memcmp(&b[at + 8], type, 4) == 0)
            return at + 8;
    return 0;
}

// The ASF File Properties object's body; 0 when none.
size_t AsfFileProperties(const Bytes& b)
{
    static const uint8_t kGuid[4] = {0xA1, 0xDC, 0xAB, 0x8C};
    for (size_t at = 30; at + 24 + 72 <= b.size() && at < 4096; ++at)
        if (std::memcmp(&b[at], kGuid, 4) == 0)
            return at + 24;
    return 0;
}

}  // namespace

Damage LengthWordDamage(const std::vector<uint8_t>& original, const RecordSpan& picture, int pictureIndex,
                        uint32_t value)
{
    char name[64];
    std::snprintf(name, sizeof(name), "length@picture%d=%x", pictureIndex, value);
    Damage d{name, "length", original, false};
    d.single = true;
    Put32(d.bytes, picture.lengthAt, value);
    return d;
}

std::vector<Damage> DurationDamages(const std::string& family, const std::vector<uint8_t>& b, int channel,
                                    const std::vector<RecordSpan>& records)
{
    std::vector<Damage> out;
    if (family == "amber-asf") {
        // The play duration in 100 ns units: 100 hours, and the largest.
        if (const size_t body = AsfFileProperties(b)) {
            out.push_back(Changed(b, "play-duration=100h", body + 40, 100 * 3600ULL * 10000000, 8));
            out.push_back(Changed(b, "play-duration=max", body + 40, 0x7FFFFFFFFFFFFFFFULL, 8));
        }
    } else if (family == "amber-avi") {
        // The video stream's unit of time: a minute and an hour a picture.
        if (const size_t strh = StreamHeader(b, "vids")) {
            Damage minute = Changed(b, "video-scale/rate=1500/25", strh + 20, 1500, 4);
            Put32(minute.bytes, strh + 24, 25);
            out.push_back(minute);
            Damage hour = Changed(b, "video-scale/rate=90000/25", strh + 20, 90000, 4);
            Put32(hour.bytes, strh + 24, 25);
            out.push_back(hour);
        }
    } else if (family == "basalt") {
        // The channel's length in microseconds.
        const size_t at = 1024 + 32 * size_t(channel) + 16;
        out.push_back(Changed(b, "channel-length=80000000", at, 0x80000000ULL, 8));
        out.push_back(Changed(b, "channel-length=2^63", at, 1ULL << 63, 8));
    } else if (family == "cobalt" && b.size() > 54) {
        // The header's end time: ten hours later, and a second before the start.
        Damage later{"end-time+10h", "duration", b, false};
        later.bytes[51] = uint8_t((b[48] + 10) % 24);
        out.push_back(later);
        Damage before{"end-time=start-1s", "duration", b, false};
        const int start = b[48] * 3600 + b[49] * 60 + b[50];
        const int end = (start + 86399) % 86400;
        before.bytes[51] = uint8_t(end / 3600);
        before.bytes[52] = uint8_t(end / 60 % 60);
        before.bytes[53] = uint8_t(end % 60);
        out.push_back(before);
    } else if (family == "dune") {
        // The header's end time, 1000 s after the start: under the 1024 s a recording may last.
        out.push_back(Changed(b, "end-time=start+1000s", 32, U32(b, 28) + 1000ULL, 4));
    } else if (family == "ember" || family == "flint") {
        // The last picture's time, 20 hours on: the readers take the length from it.
        for (auto r = records.rbegin(); r != records.rend(); ++r)
            if (r->picture && r->timeAt != RecordSpan::kNone) {
                out.push_back(Changed(b, "last-picture-time+20h", r->timeAt, U64(b, r->timeAt) + 20 * kHourUs, 8));
                break;
            }
    }
    return out;
}
