// Hand-built ".mdv" files for the tests, byte by byte from the layout in
// platform/tressil/README.md: a 2048-byte header, then 16-byte frame heads
// ("MF", channel, kind, length, time) each followed by its data.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

class MdvBytes {
public:
    MdvBytes()
    {
        bytes_.resize(2048, 0);
        std::memcpy(&bytes_[0], "MDVH", 4);
        Put32(4, 1);
    }
    // Channel c's description with its length in microseconds.
    MdvBytes& Channel(int c, uint64_t lengthUs)
    {
        const size_t at = 1024 + 32 * size_t(c);
        std::memcpy(&bytes_[at], "H264", 4);
        Put64(at + 16, lengthUs);
        bytes_[8] |= uint8_t(1u << c);
        return *this;
    }
    // Text at a header offset, at most field bytes of it.
    MdvBytes& Text(size_t at, const std::string& text, size_t field)
    {
        std::memcpy(&bytes_[at], text.data(), text.size() < field ? text.size() : field);
        return *this;
    }
    MdvBytes& Flags(uint8_t flags)
    {
        bytes_[100] = flags;
        return *this;
    }
    MdvBytes& Frame(int channel, int kind, uint64_t time, const std::vector<uint8_t>& data)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + 16, 0);
        bytes_[at] = 'M';
        bytes_[at + 1] = 'F';
        bytes_[at + 2] = uint8_t(channel);
        bytes_[at + 3] = uint8_t(kind);
        Put32(at + 4, uint32_t(data.size()));
        Put64(at + 8, time);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // A frame of length bytes, every byte the given value.
    MdvBytes& Frame(int channel, int kind, uint64_t time, size_t length, uint8_t fill)
    {
        return Frame(channel, kind, time, std::vector<uint8_t>(length, fill));
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
        return bool(out);
    }

private:
    void Put32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i)); }
    void Put64(size_t at, uint64_t v) { for (int i = 0; i < 8; ++i) bytes_[at + i] = uint8_t(v >> (8 * i)); }
    std::vector<uint8_t> bytes_;
};

// A side-data block in the MDV layout with only a GPS item, at gpsAt.
inline std::vector<uint8_t> MdvGpsBlock(size_t gpsAt, char valid, uint8_t latDeg, uint8_t latMin, uint8_t lonDeg,
                                        uint8_t lonMin, char ns, char ew, uint16_t speed = 0)
{
    std::vector<uint8_t> b(gpsAt + 20, 0);
    b[0] = 0x08;
    b[2] = uint8_t(gpsAt);
    b[3] = uint8_t(gpsAt >> 8);
    b[gpsAt] = uint8_t(valid);
    b[gpsAt + 2] = uint8_t(speed);
    b[gpsAt + 3] = uint8_t(speed >> 8);
    b[gpsAt + 4] = latDeg;
    b[gpsAt + 5] = latMin;
    b[gpsAt + 6] = lonDeg;
    b[gpsAt + 7] = lonMin;
    b[gpsAt + 18] = uint8_t(ns);
    b[gpsAt + 19] = uint8_t(ew);
    return b;
}
