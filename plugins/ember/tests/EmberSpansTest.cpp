// The stretches ember's search holds of a recording: whatever the reads ask
// for (at a stretch's edge, across two, in front of or behind one, past the
// last stretch there is room for), they give the file's bytes, and no byte of
// the file is read twice; what a search's regions needed sizes the next
// file's stretches. This program lends the reader its pread and preadv and
// notes every read at an offset.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "EmberSpans.h"
#include "FixtureTestSupport.h"
#include "RecordingFile.h"

namespace {

std::vector<std::pair<int64_t, int64_t>>* gReads = nullptr;     // offset, bytes

void Note(off_t offset, ssize_t got)
{
    if (gReads && got > 0)
        gReads->push_back({int64_t(offset), int64_t(got)});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_pread64, fd, buffer, count, offset));
    Note(offset, got);
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

extern "C" __attribute__((visibility("default"))) ssize_t preadv(int fd, const iovec* parts, int count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_preadv, fd, parts, count, offset, 0));
    Note(offset, got);
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t preadv64(int fd, const iovec* parts, int count, off_t offset)
{
    return preadv(fd, parts, count, offset);
}

namespace {

constexpr int64_t kFileSize = 300 * 1024 + 123;     // not a whole number of pages

uint8_t ByteAt(int64_t at)
{
    return uint8_t((at * 2654435761u) >> 13);
}

std::string WriteFile(const TempFolder& tmp)
{
    const std::string path = tmp.Path() + "spans.grec";
    std::vector<uint8_t> bytes(static_cast<size_t>(kFileSize));
    for (int64_t i = 0; i < kFileSize; ++i)
        bytes[size_t(i)] = ByteAt(i);
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    return written ? path : std::string();
}

// A step of a search: a stretch loaded, or a read (expected bytes: the file's).
struct Step {
    bool load;
    int64_t from;
    int64_t to;     // a load's end; a read's byte count
};

struct ReadCase {
    const char* what;
    std::vector<Step> steps;
};

// How many of the file's bytes the reads read more than once, and the first of them.
std::pair<int64_t, int64_t> BytesReadAgain(const std::vector<std::pair<int64_t, int64_t>>& reads)
{
    std::vector<uint8_t> times(static_cast<size_t>(kFileSize), 0);
    int64_t again = 0, first = -1;
    for (const auto& [offset, count] : reads)
        for (int64_t at = offset; at < offset + count && at < kFileSize; ++at)
            if (++times[size_t(at)] > 1 && again++ == 0)
                first = at;
    return {again, first};
}

TEST(EmberSpans, EveryReadGivesTheFilesBytesAndNoByteIsReadTwice)
{
    TempFolder tmp;
    const std::string path = WriteFile(tmp);
    ASSERT_FALSE(path.empty());
    constexpr int64_t kEnd = kFileSize;
    std::vector<Step> hops;     // more lone stretches than there is room for, then the blocks
    for (int64_t at = 8192 + 100; at + 40 < kEnd; at += 9000)
        hops.push_back({false, at, 40});
    // Every stretch taken, then a read across one of them.
    std::vector<Step> across(hops.begin(), hops.begin() + std::ptrdiff_t(CEmberSpans::kSpans));
    across.push_back({false, hops[5].from - 6000, 12000});
    std::vector<Step> scan = {{true, kEnd - 20000, kEnd}};  // backwards past the tail's stretch
    for (int64_t at = kEnd - 4096; at > 150000; at -= 4096)
        scan.push_back({false, at, 4127});
    const ReadCase cases[] = {
        {"within and across the head's stretch",
         {{true, 0, 28672}, {false, 0, 172}, {false, 28000, 600}, {false, 28600, 9000}, {false, 28672, 8}}},
        {"head and tail stretches that would overlap",
         {{true, 0, 200000}, {true, 150000, kEnd}, {false, 190000, 20000}, {false, kEnd - 9, 9}, {false, kEnd - 3, 50}}},
        {"a stretch loaded inside others and between them",
         {{true, 0, 8192}, {true, 16384, 24576}, {true, 4000, 20000}, {true, 0, 30000}, {false, 0, 30000}}},
        {"a read behind the file's end and at a negative offset", {{false, kEnd, 10}, {false, -5, 10}, {false, 5, 10}}},
        {"forward hops past the head, more than the stretches", hops},
        {"a read across a stretch when no more are left", across},
        {"a scan backwards past the tail's stretch", scan},
    };
    for (const ReadCase& c : cases) {
        CRecordingFile file;
        ASSERT_TRUE(file.Open(path.c_str(), 4096)) << c.what;
        CEmberSpans spans;
        std::vector<std::pair<int64_t, int64_t>> reads;
        gReads = &reads;
        spans.Begin(&file, file.Size());
        for (const Step& s : c.steps) {
            if (s.load) {
                spans.Load(s.from, s.to);
                continue;
            }
            std::vector<uint8_t> got(size_t(s.to), 0xEE);
            const size_t n = spans.Read(s.from, got.data(), got.size());
            const int64_t expected = s.from < 0 ? 0 : std::clamp<int64_t>(kEnd - s.from, 0, s.to);
            ASSERT_EQ(int64_t(n), expected) << c.what << ": " << s.from << " +" << s.to;
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(got[i], ByteAt(s.from + int64_t(i))) << c.what << ": byte " << s.from + int64_t(i);
            if (const uint8_t* view = spans.View(s.from, n))
                EXPECT_EQ(std::memcmp(view, got.data(), n), 0) << c.what;
        }
        spans.End();
        gReads = nullptr;
        const auto [again, first] = BytesReadAgain(reads);
        EXPECT_EQ(again, 0) << c.what << ": read twice from " << first;
    }
}

TEST(EmberSpans, TheNextFilesStretchesAreAsLongAsTheLastFileNeeded)
{
    TempFolder tmp;
    const std::string path = WriteFile(tmp);
    ASSERT_FALSE(path.empty());
    CRecordingFile file;
    ASSERT_TRUE(file.Open(path.c_str(), 4096));
    constexpr int64_t kDataEnd = 290000, kLastKey = 150000;
    uint8_t bytes[64];
    CEmberSpans spans;
    spans.Begin(&file, file.Size());
    spans.Read(0, bytes, 32);
    spans.Read(27000, bytes, 8);
    spans.SetRegion(CEmberSpans::kTail);
    spans.Read(kDataEnd - 4000, bytes, 8, false);     // a scan's block: counts only where it finds
    spans.Note(kDataEnd - 3000, 32);
    spans.Read(kDataEnd + 100, bytes, 64);          // the index behind the data
    spans.SetRegion(CEmberSpans::kKey);
    spans.Read(kLastKey - 20000, bytes, 32);
    spans.Read(kLastKey + 14000, bytes, 8);
    spans.SetRegion(CEmberSpans::kOther);
    spans.Read(kLastKey + 90000, bytes, 8);         // a walk behind the last key frame: not counted
    spans.End(kDataEnd, kLastKey);
    EXPECT_EQ(CEmberSpans::HeadNeeded(), 27008);
    EXPECT_EQ(CEmberSpans::TailNeeded(), 3000);
    EXPECT_EQ(CEmberSpans::KeyFrontNeeded(), 20000);
    EXPECT_EQ(CEmberSpans::KeyBackNeeded(), 14008);
    // A file without an index, or whose regions read nothing, keeps what the others told.
    spans.Begin(&file, file.Size());
    spans.SetRegion(CEmberSpans::kTail);
    spans.Read(kDataEnd - 5000, bytes, 8);
    spans.End(kDataEnd, -1);
    EXPECT_EQ(CEmberSpans::HeadNeeded(), 27008);
    EXPECT_EQ(CEmberSpans::TailNeeded(), 5000);
    EXPECT_EQ(CEmberSpans::KeyFrontNeeded(), 20000);
    EXPECT_EQ(CEmberSpans::WithRoom(3200, 49152), 3300);
    EXPECT_EQ(CEmberSpans::WithRoom(0, 49152), 49152);
}

}  // namespace
