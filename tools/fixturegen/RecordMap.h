// Where the records of fixturegen's recordings lie, family by family, found
// by each format's own marks (chunk tags, record heads, packets): what a
// damaged copy's judge needs to tell which frames lie wholly in front of the
// damage and which behind it, and where a record keeps its length and time.
// It walks the undamaged original only, and only the layouts fixturegen and
// its writers (AmberWriters.h) write; it is no reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RecordSpan {
    static constexpr size_t kNone = size_t(-1);
    size_t start = 0;           // the record's first byte
    size_t end = 0;             // behind its last byte
    int frames = 0;             // frame records a reader delivers from it (a picture with its side data: 2)
    bool picture = false;
    bool key = false;
    size_t lengthAt = kNone;    // the record's length word
    size_t timeAt = kNone;      // its 64-bit time in microseconds, where the format keeps one
};

// The records of the channel in file order (those a reader of the channel
// delivers frames from); false, with the cause in why, when the bytes are
// not fixturegen's layout of the family.
bool MapRecords(const std::string& family, const std::vector<uint8_t>& bytes, int channel,
                std::vector<RecordSpan>& out, std::string& why);
