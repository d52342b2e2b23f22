// Small flint files built by hand in the tests, byte by byte from the
// format's tables (kept apart from fixturegen's writer on purpose).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Assembles a flint recording in memory and writes it out whole or cut short, so that tests can
// state a file byte by byte. The constructor lays down a 65536-byte header with a start time and a
// device type; chunks are then appended behind it in call order. Header setters overwrite in place
// and chain, while the chunk writers return the offset at which their chunk starts, which lets a
// test damage it through the byte access. A data-end value taken from the current size therefore
// has to be read before any stale chunks are added.
class FlintBytes {
public:
    explicit FlintBytes(const char* deviceType = "QWV_REC_77ZZ", size_t deviceTypeBytes = SIZE_MAX)
    {
        bytes_.assign(65536, 0);
        const uint8_t start[6] = {23, 1, 15, 10, 15, 0};
        std::memcpy(&bytes_[37], start, 6);
        // Thirteen bytes are let through, one more than the default type has, so that a test can
        // store a name that is one character too long.
        std::memcpy(&bytes_[80], deviceType, std::min(std::strlen(deviceType), std::min<size_t>(deviceTypeBytes, 13)));
    }
    FlintBytes& Text(size_t offset, const char* text, size_t n)
    {
        std::memcpy(&bytes_[offset], text, n);
        return *this;
    }
    FlintBytes& DataEnd(uint32_t offset)
    {
        Put(68, offset, 4);
        return *this;
    }
    // A video chunk; side information of sideLength bytes (GPS fix, distance
    // and acceleration as given), video data of videoLength pattern bytes.
    size_t Video(bool key, uint64_t time, uint32_t videoLength, uint16_t sideLength = 44, uint32_t distance = 0,
                 const std::vector<uint8_t>& side = {})
    {
        std::vector<uint8_t> video(videoLength);
        for (uint32_t i = 0; i < videoLength; ++i)
            video[i] = uint8_t(0x80 + i % 50);
        return Picture(key, time, video, sideLength, distance, side);
    }
    // A video chunk holding the picture's own bytes.
    size_t Picture(bool key, uint64_t time, const std::vector<uint8_t>& picture, uint16_t sideLength = 44,
                   uint32_t distance = 0, const std::vector<uint8_t>& side = {})
    {
        const uint32_t videoLength = uint32_t(picture.size());
        const size_t at = bytes_.size();
        // The 24 header bytes must exist before Put, which overwrites and never grows the buffer.
        bytes_.resize(at + 24, 0);
        bytes_[at] = '0';
        bytes_[at + 1] = key ? '0' : '1';
        bytes_[at + 2] = 'i';
        bytes_[at + 3] = 'p';
        Put(at + 8, videoLength, 4);
        Put(at + 12, sideLength, 2);
        Put(at + 16, time, 8);
        std::vector<uint8_t> s(sideLength, 0);
        if (!side.empty() && !s.empty())
            std::memcpy(s.data(), side.data(), std::min(side.size(), s.size()));
        // The distance goes over bytes 32 to 35 of the given side bytes, even when it is 0; a
        // block shorter than 36 bytes has no room and drops it. A distance of 300 is stored as 2C
        // 01 00 00.
        if (sideLength >= 36)
            for (int i = 0; i < 4; ++i)
                s[32 + i] = uint8_t(distance >> (8 * i));
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.insert(bytes_.end(), picture.begin(), picture.end());
        return at;
    }
    size_t Audio(uint16_t length)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + 8, 0);
        std::memcpy(&bytes_[at], "00aa", 4);
        Put(at + 4, length, 2);
        for (uint16_t i = 0; i < length; ++i)
            bytes_.push_back(uint8_t(0x80 + i % 40));
        return at;
    }
    FlintBytes& Fill(size_t n, uint8_t value = 0)
    {
        bytes_.insert(bytes_.end(), n, value);
        return *this;
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    bool Write(const std::string& path, size_t cut = SIZE_MAX) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  std::streamsize(cut < bytes_.size() ? cut : bytes_.size()));
        return static_cast<bool>(out);
    }

private:
    void Put(size_t at, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes_[at + i] = uint8_t(v >> (8 * i));
    }
    std::vector<uint8_t> bytes_;
};
