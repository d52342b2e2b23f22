#include "RecordMap.h"
#include <cstring>
#include <functional>
#include <map>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t U16(const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | uint64_t(U32(b, at + 4)) << 32; }
bool Is(const Bytes& b, size_t at, const char* text)
{
    const size_t n = std::strlen(text);
    return at + n <= b.size() && std::memcmp(&b[at], text, n) == 0;
}
bool Digit(uint8_t c) { return c >= 0x30 && c <= 0x3F; }

struct Walk {
    const Bytes& b;
    std::vector<RecordSpan>& out;
    std::string& why;

    bool Fail(const std::string& cause)
    {
        why = cause;
        return false;
    }
    void Add(size_t start, size_t end, int frames, bool picture, bool key, size_t lengthAt, size_t timeAt)
    {
        out.push_back({start, end, frames, picture, key, lengthAt, timeAt});
    }
};

// 176-byte header, then chunks at 8-byte steps: video "0dc"/"1dc" + "H264"
// (88 or 64 bytes of header, length at 8, time at 16; the reader builds a side
// record from each), audio "03wb" (8 bytes, 16-bit length at 4).
bool Cobalt(Walk& w)
{
    const Bytes& b = w.b;
    for (size_t pos = 176; pos + 8 <= b.size();) {
        const bool tag = (b[pos] & 0xF0) == 0x30;
        if (tag && (Is(b, pos + 1, "0dc") || Is(b, pos + 1, "1dc")) && Is(b, pos + 4, "H264")) {
            const bool key = b[pos + 1] == '0';
            const size_t head = key ? 88 : 64;
            if (pos + head > b.size())
                break;
            const size_t end = pos + head + U32(b, pos + 8);
            if (end > b.size())
                break;
            w.Add(pos, end, 2, true, key, pos + 8, pos + 16);
            pos = (end + 7) / 8 * 8;
        } else if (tag && Is(b, pos + 1, "3wb")) {
            const size_t end = pos + 8 + U16(b, pos + 4);
            if (end > b.size())
                break;
            w.Add(pos, end, 1, false, false, pos + 4, RecordSpan::kNone);
            pos = (end + 7) / 8 * 8;
        } else {
            pos += 8;
        }
    }
    return !w.out.empty() || w.Fail("no cobalt chunk");
}

// 172-byte header, chunks one behind the other from 512 + the word at 72 up
// to the index (word at 68): video 32 bytes of header (time at 16), audio 16
// (time at 8), side data 16; the length at 4.
bool Ember(Walk& w)
{
    const Bytes& b = w.b;
    if (b.size() < 172)
        return w.Fail("no ember header");
    const size_t start = 512 + U32(b, 72);
    const size_t end = U32(b, 68) ? U32(b, 68) : b.size();
    for (size_t pos = start; pos + 16 <= end && end <= b.size();) {
        if (b[pos] > 0x3F)
            return w.Fail("no ember chunk at " + std::to_string(pos));
        const bool video = Is(b, pos + 1, "0dc") || Is(b, pos + 1, "1dc");
        const bool audio = Is(b, pos + 1, "1wb");
        if (!video && !audio && !Is(b, pos + 1, "9dc"))
            return w.Fail("no ember chunk at " + std::to_string(pos));
        const size_t chunkEnd = pos + (video ? 32 : 16) + U32(b, pos + 4);
        if (chunkEnd > end)
            break;
        w.Add(pos, chunkEnd, 1, video, video && b[pos + 1] == '0', pos + 4,
              video ? pos + 16 : audio ? pos + 8 : RecordSpan::kNone);
        pos = chunkEnd;
    }
    return !w.out.empty() || w.Fail("no ember chunk");
}

// Chunks from 65536 up to the data end (word at 68): video "0ip"/"1ip", 24
// bytes of header (video length at 8, side length at 12, time at 16), the
// reader adding a side record when there is side information; audio "aa"
// (8 bytes, 16-bit length at 4).
bool Flint(Walk& w)
{
    const Bytes& b = w.b;
    constexpr size_t kData = 65536;
    if (b.size() < kData)
        return w.Fail("no flint data");
    const size_t end = U32(b, 68) ? U32(b, 68) : b.size();
    for (size_t pos = kData; pos + 24 <= end && end <= b.size();) {
        if (Digit(b[pos]) && (b[pos + 1] == '0' || b[pos + 1] == '1') && Is(b, pos + 2, "ip")) {
            const uint32_t side = U16(b, pos + 12);
            const size_t chunkEnd = pos + 24 + side + U32(b, pos + 8);
            if (chunkEnd > end)
                break;
            w.Add(pos, chunkEnd, side ? 2 : 1, true, b[pos + 1] == '0', pos + 8, pos + 16);
            pos = chunkEnd;
        } else if (Digit(b[pos]) && Digit(b[pos + 1]) && Is(b, pos + 2, "aa")) {
            const size_t chunkEnd = pos + 8 + U16(b, pos + 4);
            if (chunkEnd > end)
                break;
            w.Add(pos, chunkEnd, 1, false, false, pos + 4, RecordSpan::kNone);
            pos = chunkEnd;
        } else {
            ++pos;      // filler between chunks
        }
    }
    return !w.out.empty() || w.Fail("no flint chunk");
}

// Records of a 16-byte head from start on: a two-byte mark, the length at
// 4, the time at 8. take says whether the channel's reader delivers a record
// from the head, and whether it is a picture and a key frame.
struct Taken {
    bool delivered = false, picture = false, key = false;
};
bool HeadedRecords(Walk& w, size_t start, const char* mark, const std::function<Taken(const uint8_t*)>& take)
{
    const Bytes& b = w.b;
    for (size_t pos = start; pos + 16 <= b.size();) {
        if (!Is(b, pos, mark))
            return w.Fail(std::string("no record mark ") + mark + " at " + std::to_string(pos));
        const size_t end = pos + 16 + U32(b, pos + 4);
        if (end > b.size())
            break;
        const Taken t = take(&b[pos]);
        if (t.delivered)
            w.Add(pos, end, 1, t.picture, t.key, pos + 4, pos + 8);
        pos = end;
    }
    return !w.out.empty() || w.Fail(std::string("no ") + mark + " record of the channel");
}

// 44-byte header, then "PH" records: the stream at 2 (0x10 + channel video,
// 0x20 + channel audio, 'Z' chain), the kind at 3 (1 key frame).
bool Dune(Walk& w, int channel)
{
    return HeadedRecords(w, 44, "PH", [channel](const uint8_t* head) {
        const bool video = head[2] == 0x10 + channel;
        return Taken{video || head[2] == 0x20 + channel, video, video && head[3] == 1};
    });
}

// 2048-byte header, then "MF" frames: the channel at 2, the kind at 3 (0
// key, 1 predicted, 2 audio, 3 side data, delivered to every channel's reader).
bool Basalt(Walk& w, int channel)
{
    return HeadedRecords(w, 2048, "MF", [channel](const uint8_t* head) {
        const bool own = head[2] == channel;
        return Taken{own || head[3] == 3, own && head[3] <= 1, own && head[3] == 0};
    });
}

// RIFF "AVI ": the chunks "00dc" (video), "01wb" (audio), "02sd" (side data)
// of LIST movi, their size at 4; the key flags from idx1.
bool AmberAvi(Walk& w)
{
    const Bytes& b = w.b;
    if (!Is(b, 0, "RIFF") || !Is(b, 8, "AVI "))
        return w.Fail("no RIFF AVI");
    size_t movi = 0;
    std::vector<bool> keys;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const size_t size = U32(b, pos + 4);
        if (Is(b, pos, "LIST") && Is(b, pos + 8, "movi"))
            movi = pos + 12;
        if (Is(b, pos, "idx1"))
            for (size_t e = pos + 8; e + 16 <= pos + 8 + size && e + 16 <= b.size(); e += 16)
                keys.push_back(Is(b, e, "00dc") ? (U32(b, e + 4) & 0x10) != 0 : false);
        pos += 8 + size + (size & 1);
    }
    if (!movi)
        return w.Fail("no LIST movi");
    const size_t moviEnd = std::min(b.size(), movi - 4 + U32(b, movi - 8));
    size_t entry = 0;
    for (size_t pos = movi; pos + 8 <= moviEnd; ++entry) {
        const size_t end = pos + 8 + U32(b, pos + 4);
        if (end > moviEnd)
            break;
        const bool video = Is(b, pos, "00dc");
        // An empty chunk is passed over: it is no frame.
        if (end > pos + 8 && (video || Is(b, pos, "01wb") || Is(b, pos, "02sd")))
            w.Add(pos, end, 1, video, video && entry < keys.size() && keys[entry], pos + 4, RecordSpan::kNone);
        pos = end + (end & 1);
    }
    return !w.out.empty() || w.Fail("no movi chunk");
}

// The ASF header object (File Properties: the packet size), then the data
// object's packets, each holding one payload of one media object as
// fixturegen writes them: stream byte at 13 (0x80 key), object number at 14,
// offset into the object at 15, the object's size at 20, its time (ms) at 24,
// the fragment from 28. Streams 1 video, 2 audio, 3 side data.
bool AmberAsf(Walk& w)
{
    const Bytes& b = w.b;
    static const uint8_t kFileProperties[4] = {0xA1, 0xDC, 0xAB, 0x8C};
    if (b.size() < 30)
        return w.Fail("no ASF header");
    const size_t headerSize = size_t(U64(b, 16));
    size_t packetSize = 0;
    for (size_t pos = 30; pos + 24 <= headerSize && headerSize <= b.size();) {
        const size_t size = size_t(U64(b, pos + 16));
        if (size < 24)
            break;
        if (std::memcmp(&b[pos], kFileProperties, 4) == 0 && pos + 24 + 72 <= b.size())
            packetSize = U32(b, pos + 24 + 68);
        pos += size;
    }
    if (packetSize < 32 || headerSize + 50 > b.size())
        return w.Fail("no ASF packet size");
    struct Open { size_t start, lengthAt, timeAt; };
    std::map<std::pair<int, int>, Open> open;
    for (size_t p = headerSize + 50; p + packetSize <= b.size(); p += packetSize) {
        if (b[p] != 0x82 || b[p + 3] != 0x10 || b[p + 4] != 0x5D || b[p + 19] != 8)
            return w.Fail("not fixturegen's ASF packet at " + std::to_string(p));
        const int stream = b[p + 13] & 0x7F;
        const std::pair<int, int> object{stream, b[p + 14]};
        const uint32_t offset = U32(b, p + 15), size = U32(b, p + 20);
        const uint32_t fragment = uint32_t(packetSize - 28 - U16(b, p + 5));
        if (offset == 0)
            open[object] = {p, p + 20, p + 24};
        if (offset + fragment < size || !open.count(object))
            continue;
        const Open& o = open[object];
        if (stream >= 1 && stream <= 3)
            w.Add(o.start, p + packetSize, 1, stream == 1, stream == 1 && (b[p + 13] & 0x80), o.lengthAt,
                  RecordSpan::kNone);
        open.erase(object);
    }
    return !w.out.empty() || w.Fail("no ASF media object");
}

}  // namespace

bool MapRecords(const std::string& family, const std::vector<uint8_t>& bytes, int channel,
                std::vector<RecordSpan>& out, std::string& why)
{
    out.clear();
    Walk w{bytes, out, why};
    if (family == "cobalt")
        return Cobalt(w);
    if (family == "ember")
        return Ember(w);
    if (family == "flint")
        return Flint(w);
    if (family == "dune")
        return Dune(w, channel);
    if (family == "basalt")
        return Basalt(w, channel);
    if (family == "amber-avi")
        return AmberAvi(w);
    if (family == "amber-asf")
        return AmberAsf(w);
    return w.Fail("no map of family " + family);
}
