// Small ember files built by hand in the tests, byte by byte from the format's
// tables (kept apart from fixturegen's writer on purpose).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Grows one vector in file order: the chunk and index methods append and return *this, so the
// order of a chain is the order in the file, while Hour and Text overwrite bytes already there.
// Nothing checks that lengths, times or index entries agree, so a test can build inconsistent
// files as easily as valid ones.
class EmberBytes {
public:
    // The 172-byte header (magic, start 2023-01-15 10:15:00), zeros up to 512 + dataStart.
    explicit EmberBytes(uint32_t dataStart = 0, bool magic = true)
    {
        bytes_.assign(512 + dataStart, 0);
        if (magic)
            Put(0, 0x12345678, 4);
        const uint8_t start[6] = {23, 1, 15, 10, 15, 0};
        std::memcpy(&bytes_[37], start, 6);
        Put(72, dataStart, 4);
    }
    EmberBytes& Hour(uint8_t hour)
    {
        // The hour is the fourth of the six start bytes: 37 + 3.
        bytes_[40] = hour;
        return *this;
    }
    EmberBytes& Text(size_t offset, const char* text)
    {
        // Copies no terminator; the zeros from the constructor end the text. It does not grow the
        // vector, so the text must fit in the bytes present.
        std::memcpy(&bytes_[offset], text, std::strlen(text));
        return *this;
    }
    // A key or predicted frame: 32-byte header, payload of `length` bytes.
    EmberBytes& Video(bool key, uint64_t time, uint32_t length, uint32_t distance = 0, uint8_t tagByte = 0)
    {
        // Tag returns a position, not a pointer, since appending may move the bytes. The length
        // field counts the payload alone: a length of 100 adds 132 bytes.
        size_t at = Tag(tagByte, key ? "0dc" : "1dc", 32, length);
        Put(at + 12, distance, 4);
        Put(at + 16, time, 8);
        Payload(length);
        return *this;
    }
    // A key or predicted frame holding the picture's own bytes.
    EmberBytes& Picture(bool key, uint64_t time, const std::vector<uint8_t>& picture, uint32_t distance = 0)
    {
        // The tag follows key alone, so it can contradict what the picture's bytes say.
        size_t at = Tag(0, key ? "0dc" : "1dc", 32, uint32_t(picture.size()));
        Put(at + 12, distance, 4);
        Put(at + 16, time, 8);
        bytes_.insert(bytes_.end(), picture.begin(), picture.end());
        return *this;
    }
    EmberBytes& Audio(uint64_t time, uint32_t length)
    {
        // Audio's header is half as long as a video one, and the time sits at 8 instead of 16.
        size_t at = Tag(0x3F, "1wb", 16, length);
        Put(at + 8, time, 8);
        Payload(length);
        return *this;
    }
    EmberBytes& Side(const std::vector<uint8_t>& payload)
    {
        Tag(0x01, "9dc", 16, uint32_t(payload.size()));
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        return *this;
    }
    // The index behind the data: magic, then one 64-byte entry per key frame.
    EmberBytes& Index(const std::vector<std::pair<uint32_t, uint64_t>>& entries, uint32_t magic = 0x08070620)
    {
        // Taken before the vector grows, since offset 68 must name where the magic starts. Two
        // entries make the index 8 + 2 * 64 = 136 bytes long.
        const size_t at = bytes_.size();
        Put(68, at, 4);
        bytes_.resize(at + 8, 0);
        Put(at, magic, 4);
        for (const auto& e : entries) {
            const size_t p = bytes_.size();
            bytes_.resize(p + 64, 0);
            Put(p + 4, e.first, 4);
            Put(p + 8, e.second, 8);
        }
        return *this;
    }
    EmberBytes& Raw(const std::vector<uint8_t>& raw)
    {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        return static_cast<bool>(out);
    }

private:
    size_t Tag(uint8_t first, const char* kind, size_t headerSize, uint32_t length)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + headerSize, 0);
        bytes_[at] = first;
        std::memcpy(&bytes_[at + 1], kind, 3);
        Put(at + 4, length, 4);
        return at;
    }
    void Payload(uint32_t length)
    {
        // Values run from 0x80 to 0xBC, so a payload never contains the ASCII letters of a chunk
        // tag.
        for (uint32_t i = 0; i < length; ++i)
            bytes_.push_back(uint8_t(0x80 + i % 61));
    }
    void Put(size_t at, uint64_t v, int n)
    {
        // Lowest byte first: 0x12345678 in 4 bytes becomes 78 56 34 12.
        for (int i = 0; i < n; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    std::vector<uint8_t> bytes_;
};

// A side-data payload: flags, item offset, then the GPS item at itemAt.
inline std::vector<uint8_t> SidePayload(uint16_t flags, uint16_t itemOffset, size_t itemAt, const uint8_t* item,
                                        size_t length = SIZE_MAX)
{
    // The item is placed by itemAt, whatever itemOffset says; itemAt must be at least 4 to leave
    // the flags and the offset intact.
    std::vector<uint8_t> p(itemAt + 20, 0);
    p[0] = uint8_t(flags);
    p[1] = uint8_t(flags >> 8);
    p[2] = uint8_t(itemOffset);
    p[3] = uint8_t(itemOffset >> 8);
    std::memcpy(&p[itemAt], item, 20);
    // Only shortens: with itemAt 4, the 24 bytes cut to 10 keep 6 of the item's 20.
    if (length < p.size())
        p.resize(length);
    return p;
}

// A GPS item: status, unit, speed, lat/lon degrees and minutes, fractions, direction, hemispheres.
inline std::vector<uint8_t> GpsItem(char status, uint8_t unit, uint16_t speed, uint8_t latDeg, uint8_t latMin,
                                    uint8_t lonDeg, uint8_t lonMin, uint32_t latFrac, uint32_t lonFrac,
                                    uint16_t direction, char ns, char ew)
{
    std::vector<uint8_t> g(20, 0);
    g[0] = uint8_t(status);
    g[1] = unit;
    g[2] = uint8_t(speed);
    g[3] = uint8_t(speed >> 8);
    g[4] = latDeg;
    g[5] = latMin;
    g[6] = lonDeg;
    g[7] = lonMin;
    // Two little-endian fractions side by side, latitude at 8 to 11 and longitude at 12 to 15.
    for (int i = 0; i < 4; ++i) {
        g[8 + i] = uint8_t(latFrac >> (8 * i));
        g[12 + i] = uint8_t(lonFrac >> (8 * i));
    }
    g[16] = uint8_t(direction);
    g[17] = uint8_t(direction >> 8);
    g[18] = uint8_t(ns);
    g[19] = uint8_t(ew);
    return g;
}
