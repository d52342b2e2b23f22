// Small cobalt files built by hand in the tests, byte by byte from the format's
// tables (kept apart from fixturegen's writer on purpose).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Grows a recording in memory: the constructor lays down a zeroed header, Times, Kind and Text
// overwrite places in it, and Video, Audio and Raw append chunks behind it. These calls return the
// object, so a file is written as one chain and its chunks lie in the order of the calls. No range
// is checked and values go in as given, which lets a test build a damaged or contradictory file.
class CobaltBytes {
public:
    // The 176-byte header: magic, start and end clock times, kind.
    explicit CobaltBytes(bool magic = true)
    {
        bytes_.assign(176, 0);
        if (magic) {
            bytes_[0] = 0x45;
            bytes_[1] = 0x23;
            bytes_[2] = 0x66;
            bytes_[3] = 0x55;
        }
    }
    CobaltBytes& Times(uint8_t h0, uint8_t m0, uint8_t s0, uint8_t h1, uint8_t m1, uint8_t s1)
    {
        const uint8_t t[6] = {h0, m0, s0, h1, m1, s1};
        std::memcpy(&bytes_[48], t, 6);
        return *this;
    }
    CobaltBytes& Kind(uint8_t kind)
    {
        bytes_[54] = kind;
        return *this;
    }
    CobaltBytes& Text(size_t offset, const char* text, size_t length)
    {
        std::memcpy(&bytes_[offset], text, length);
        return *this;
    }
    // A video chunk: 88-byte header for a key frame, 64 for a predicted one.
    CobaltBytes& Video(bool key, uint64_t time, uint32_t dataLength, uint8_t tagByte = 0x30,
                       const uint8_t* gps24 = nullptr, uint8_t second = 0, size_t writtenData = SIZE_MAX)
    {
        size_t at = bytes_.size();
        bytes_.resize(at + (key ? 88 : 64), 0);
        bytes_[at] = tagByte;
        bytes_[at + 1] = key ? '0' : '1';
        bytes_[at + 2] = 'd';
        bytes_[at + 3] = 'c';
        std::memcpy(&bytes_[at + 4], "H264", 4);
        Put(at + 8, dataLength, 4);
        Put(at + 16, time, 8);
        Put(at + 24, uint16_t(-12), 2);     // acceleration x, y, z, scale
        Put(at + 26, 34, 2);
        Put(at + 28, 980, 2);
        Put(at + 30, 100, 2);
        bytes_[at + 38] = 0xA5;             // input lines
        bytes_[at + 39] = 0;                // ignition on
        if (key && gps24)
            std::memcpy(&bytes_[at + 56], gps24, 24);
        // The last 8 bytes of either header hold the clock time, with hour, minute and second at
        // 3, 4 and 5: bytes 83 to 85 of a key frame's 88, bytes 59 to 61 of a predicted one's 64.
        bytes_[at + (key ? 80 : 56) + 3] = 10;
        bytes_[at + (key ? 80 : 56) + 4] = 15;
        bytes_[at + (key ? 80 : 56) + 5] = second;
        // A smaller writtenData gives a chunk whose header promises more than the file holds. The
        // payload stays within 0x80 to 0xBC, so no ASCII tag can turn up inside it.
        size_t n = writtenData == SIZE_MAX ? dataLength : writtenData;
        for (size_t i = 0; i < n; ++i)
            bytes_.push_back(uint8_t(0x80 + i % 61));
        Pad();
        return *this;
    }
    CobaltBytes& Audio(uint16_t length)
    {
        size_t at = bytes_.size();
        bytes_.resize(at + 8, 0);
        std::memcpy(&bytes_[at], "03wb", 4);
        Put(at + 4, length, 2);
        for (size_t i = 0; i < length; ++i)
            bytes_.push_back(uint8_t(i));
        Pad();
        return *this;
    }
    CobaltBytes& Raw(const std::vector<uint8_t>& raw)
    {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        return static_cast<bool>(out);
    }

private:
    // Low byte first: -12 goes in as 0xFFF4, so as F4 FF.
    void Put(size_t at, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    // Keeps chunk starts on multiples of 8: 176 + 88 + 20 bytes make 284, filled up to 288. Raw
    // does not pad, so its caller has to keep the alignment.
    void Pad()
    {
        while (bytes_.size() % 8)
            bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
};
