// What the search's open of a flint recording reads, each read of the file
// noted: this program's pread and preadv stand in for the C library's (the
// reader is linked in). The pieces give the file's bytes wherever a read
// falls and read no byte twice; the next file's first reads reach as far
// as the last file's steps went, and a larger file's steps read on in a
// call or two at either end.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <utility>
#include <vector>
#include "FixtureTestSupport.h"
#include "FlintBytes.h"
#include "FlintReader.h"
#include "FlintSearchBytes.h"
#include "RecordingFile.h"

namespace {

// The reads of the file at offsets while noting: offset and bytes read.
std::vector<std::pair<int64_t, int64_t>>* gReads = nullptr;

void Note(off_t offset, ssize_t got)
{
    if (gReads && got > 0)
        gReads->push_back({int64_t(offset), int64_t(got)});
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_pread64, fd, buffer, count, offset));
    Note(offset, got);
    return got;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

extern "C" ssize_t preadv(int fd, const iovec* parts, int count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_preadv, fd, parts, count, offset, 0));
    Note(offset, got);
    return got;
}

extern "C" ssize_t preadv64(int fd, const iovec* parts, int count, off_t offset)
{
    return preadv(fd, parts, count, offset);
}

namespace {

const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

constexpr uint64_t kT0 = 1673777700000000ULL;
constexpr int64_t kDataStart = CFileFlint::kDataStart;

uint8_t PatternAt(int64_t at)
{
    return uint8_t((at * 2654435761u) >> 13);
}

// How many of the file's bytes the reads gave more than once.
int64_t BytesReadTwice(const std::vector<std::pair<int64_t, int64_t>>& reads)
{
    std::vector<uint8_t> seen;
    int64_t twice = 0;
    for (const auto& [offset, count] : reads) {
        seen.resize(std::max(seen.size(), size_t(offset + count)), 0);
        for (int64_t at = offset; at < offset + count; ++at)
            twice += seen[size_t(at)]++ > 0 ? 1 : 0;
    }
    return twice;
}

int64_t BytesOf(const std::vector<std::pair<int64_t, int64_t>>& reads)
{
    return std::accumulate(reads.begin(), reads.end(), int64_t(0),
                           [](int64_t n, const std::pair<int64_t, int64_t>& r) { return n + r.second; });
}

TEST(FlintSearchBytes, PiecesGiveTheFileBytesWhereverAReadFallsAndReadNoneTwice)
{
    TempFolder tmp;
    constexpr int64_t kSize = 600000;
    std::vector<uint8_t> bytes(kSize);
    for (int64_t i = 0; i < kSize; ++i)
        bytes[size_t(i)] = PatternAt(i);
    FlintBytes file;
    file.Bytes() = bytes;
    ASSERT_TRUE(file.Write(tmp.Path() + "f.h264"));
    // The reads of the search, in turn: at the head, behind it (read on),
    // far from it (through the blocks); then, once the tail is read, in
    // front of it (read on backwards), across the head's end, and across
    // the gap into the tail.
    struct Step {
        bool tail;
        int64_t at;
        int64_t count;
    };
    // The data start off a page (so do the pieces' ends): the bytes between
    // a piece and the pages in front of or behind it are read by themselves.
    // The steps fall where they are told below in the program's first
    // search (its first reads 32 and 48 KiB); elsewhere they still give the
    // file's bytes, each read once.
    constexpr int64_t kStart = kDataStart + 4465;
    const Step steps[] = {
        {false, 75000, 100},  {false, 102000, 1000}, {false, 300000, 50},    {false, 300100, 20},
        {true, 579000, 1000}, {true, 529000, 2000},  {true, 135400, 300},    {true, 481000, 1000},
        {true, 150000, 255000}, {true, 599990, 100},
    };
    {
        CRecordingFile recording;
        ASSERT_TRUE(recording.Open((tmp.Path() + "f.h264").c_str(), CFileBlocks::kPageSize));
        std::vector<std::pair<int64_t, int64_t>> reads;
        gReads = &reads;
        CFlintSearchBytes search;
        search.Start(&recording, kStart, kSize);
        for (const Step& step : steps) {
            if (step.tail)
                search.StartTail();
            std::vector<uint8_t> got(size_t(step.count), 0);
            const size_t n = search.ReadAt(step.at, got.data(), got.size());
            const size_t want = size_t(std::min(step.count, kSize - step.at));
            ASSERT_EQ(n, want) << step.at;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(n), bytes.begin() + step.at)) << step.at;
        }
        // In place where a piece holds them all: the tail's last bytes, not
        // the bytes across the head's end.
        const uint8_t* held = search.Held(kSize - 4096, 4096);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(std::equal(held, held + 4096, bytes.begin() + (kSize - 4096)));
        EXPECT_EQ(search.Held(135400, 300), nullptr);
        gReads = nullptr;
        search.Stop(false);
        EXPECT_EQ(BytesReadTwice(reads), 0);
    }
}

// A recording of 150 pictures, a key frame every 25, an audio block in
// front of each; the chunk offsets of its first three pictures and its last
// three.
struct Recording {
    FlintBytes bytes;
    std::vector<int64_t> pictures;
    int64_t pictureSize = 0;
};

Recording Pictures(uint32_t pictureBytes)
{
    Recording r;
    for (int i = 0; i < 150; ++i) {
        r.bytes.Audio(100);
        r.pictures.push_back(int64_t(r.bytes.Video(i % 25 == 0, kT0 + uint64_t(i) * 40000, pictureBytes)));
    }
    r.pictureSize = 24 + 44 + int64_t(pictureBytes);
    return r;
}

TEST(FlintSearchBytes, TheNextFileReadsAsFarAsTheLastOnesStepsWentAndALargerOneReadsOn)
{
    TempFolder tmp;
    const Recording small = Pictures(2000), large = Pictures(8000);
    ASSERT_TRUE(small.bytes.Write(tmp.Path() + "a.h264") && small.bytes.Write(tmp.Path() + "b.h264") &&
                large.bytes.Write(tmp.Path() + "c.h264"));
    // The steps at the head reach behind the third picture (the tag behind
    // it); at the tail, to the window of 1 KiB that the third picture from
    // the end lies in. The first reads of the next file reach as far and a
    // sixteenth more, 8 KiB at least: with the header, all it reads.
    const int64_t end = int64_t(small.bytes.Size());
    const int64_t headNeed = small.pictures[2] + small.pictureSize + 4 - kDataStart;
    const int64_t tailNeed = end - small.pictures[small.pictures.size() - 3] + 1024;
    const auto firstRead = [](int64_t need) { return std::max(CFlintSearchBytes::kLeastFirst, need + need / 16); };
    const int64_t most = CFileFlint::kHeaderSize + firstRead(headNeed) + firstRead(tailNeed);
    {
        std::vector<std::pair<int64_t, int64_t>> reads[3];
        FileInfo info[3] = {};
        int i = 0;
        for (const char* name : {"a.h264", "b.h264", "c.h264"}) {
            CFileFlint reader;
            gReads = &reads[i];
            ASSERT_EQ(reader.OpenForSearch((tmp.Path() + name).c_str(), 0), RESULT_OK) << name;
            gReads = nullptr;
            reader.GetFileInfo(&info[i++]);
        }
        EXPECT_EQ(info[1].durationMs, info[0].durationMs);
        EXPECT_EQ(info[2].durationMs, info[0].durationMs);
        EXPECT_EQ(reads[1].size(), 3u) << "the header, the head and the tail";
        EXPECT_LE(BytesOf(reads[1]), most);
        // Pictures four times as large: each end reads on, as far again as it reached.
        EXPECT_LE(reads[2].size(), 7u);
        for (const auto& r : reads)
            EXPECT_EQ(BytesReadTwice(r), 0);
    }
}

}  // namespace
