// Little-endian fields at fixed offsets of a recording being written: what
// every family's layout is made of. A field must already lie inside the buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A text in a field of `field` bytes: cut at the field's end, no zero added
// (the buffer's zeros end a shorter text).
inline void PutText(std::vector<uint8_t>& b, size_t at, const char* text, size_t field)
{
    const size_t n = std::strlen(text);
    std::memcpy(&b[at], text, n < field ? n : field);
}

// The bytes of a record as a reader delivers it (expected side data).
template <typename Record>
void AppendBytesOf(std::vector<uint8_t>& out, const Record& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof(record));
}
