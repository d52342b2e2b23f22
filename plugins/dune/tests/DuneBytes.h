// Small dune files built by hand in the tests, byte by byte from the format's
// tables (kept apart from fixturegen's writer on purpose).
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

class DuneBytes {
public:
    DuneBytes(uint32_t start, uint32_t end, const char* text3 = "T3", bool mark = true, char r = 'R')
    {
        bytes_.assign(44, 0);
        std::memcpy(&bytes_[0], mark ? "DVSMEDIADATAV1.0" : "DVSMEDIADATXV1.0", 16);
        std::memcpy(&bytes_[16], text3, std::min<size_t>(std::strlen(text3), 12));
        Put(28, start, 4);
        Put(32, end, 4);
        bytes_[41] = uint8_t(r);
    }
    // One record: stream byte, kind byte, length as written, time, and the
    // payload bytes actually written (a pattern of that many bytes).
    DuneBytes& Record(uint8_t stream, uint8_t kind, int32_t length, uint64_t time, size_t written)
    {
        size_t at = bytes_.size();
        bytes_.resize(at + 16, 0);
        bytes_[at] = 'P';
        bytes_[at + 1] = 'H';
        bytes_[at + 2] = stream;
        bytes_[at + 3] = kind;
        Put(at + 4, uint32_t(length), 4);
        Put(at + 8, time, 8);
        for (size_t i = 0; i < written; ++i)
            bytes_.push_back(uint8_t(stream + i));
        return *this;
    }
    DuneBytes& Video(int channel, bool key, uint64_t time, int32_t length = 40)
    {
        return Record(uint8_t(0x10 + channel), key ? 1 : 0, length, time, size_t(length));
    }
    DuneBytes& Audio(int channel, uint64_t time, int32_t length = 24)
    {
        return Record(uint8_t(0x20 + channel), 0, length, time, size_t(length));
    }
    // A chain record (28 bytes) with the given next offset; its own end is
    // written right unless ownEnd says otherwise. Returns its offset.
    size_t Chain(uint64_t seconds, uint32_t next, int64_t ownEnd = -1)
    {
        size_t at = bytes_.size();
        Record('Z', 0, 12, seconds, 12);
        std::memset(&bytes_[at + 16], 0, 12);
        Put(at + 20, next, 4);
        Put(at + 24, ownEnd < 0 ? uint32_t(at + 28) : uint32_t(ownEnd), 4);
        return at;
    }
    // Points the chain record at offset at to next.
    void Link(size_t at, uint32_t next) { Put(at + 20, next, 4); }
    DuneBytes& Raw(const std::vector<uint8_t>& raw)
    {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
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
