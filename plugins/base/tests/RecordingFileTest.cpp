// Reads at offsets through the blocks held in memory give the file's own
// bytes, whatever the order of the reads: forwards, backwards as the tail
// searches walk, across the block's edges and at the file's end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "RecordingFile.h"

namespace {

class RecordingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/recording-file-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/file";
        // Not a whole number of blocks or pages, and no two pages alike.
        bytes_.resize(3 * CRecordingFile::kBlockSize + 12345);
        for (size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = uint8_t(i * 131 + (i >> 12) * 7 + (i >> 16));
        FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes_.data(), 1, bytes_.size(), f), bytes_.size());
        std::fclose(f);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // The read of n bytes at offset gives exactly the file's bytes there.
    void ExpectRead(CRecordingFile& file, int64_t offset, size_t n, const std::string& walk)
    {
        std::vector<uint8_t> got(n + 1, 0xEE);
        const size_t count = file.ReadAt(offset, got.data(), n);
        const int64_t size = int64_t(bytes_.size());
        const size_t expected = offset < 0 || offset >= size ? 0 : size_t(std::min<int64_t>(int64_t(n), size - offset));
        ASSERT_EQ(count, expected) << walk << ": " << n << " bytes at " << offset;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + count, bytes_.begin() + (count ? offset : 0)))
            << walk << ": " << n << " bytes at " << offset;
        EXPECT_EQ(got[count], 0xEE) << walk << ": written past the bytes read, at " << offset;
    }

    std::string folder_, path_;
    std::vector<uint8_t> bytes_;
};

TEST_F(RecordingFileTest, ReadsInAnyOrderGiveTheFilesBytes)
{
    const int64_t size = int64_t(bytes_.size());
    const int64_t block = int64_t(CRecordingFile::kBlockSize);
    struct Read {
        int64_t offset;
        size_t n;
    };
    struct Walk {
        const char* name;
        std::vector<Read> reads;
    };
    std::vector<Walk> walks;
    Walk forwards{"forwards in small steps", {}};
    for (int64_t at = 0; at < size; at += 997)
        forwards.reads.push_back({at, 24});
    walks.push_back(forwards);
    // As the last-picture search: blocks read backwards from the end, each
    // reaching a little into the one after it, with short reads behind.
    Walk backwards{"backwards by blocks from the end", {}};
    for (int64_t end = size; end > 0; end -= 4096) {
        const int64_t start = std::max<int64_t>(0, end - 4096);
        backwards.reads.push_back({start, size_t(end - start + 31)});
        backwards.reads.push_back({std::min(size - 1, end + 5), 8});
    }
    walks.push_back(backwards);
    walks.push_back({"across the block's edges",
                     {{block - 4, 8}, {block - 1, 2}, {2 * block - 8, 16}, {block + 10, size_t(block - 4096)},
                      {5, 3}, {block - 4096 - 1, size_t(block - 4096)}}});
    walks.push_back({"at and past the file's end",
                     {{size - 8, 8}, {size - 3, 8}, {size, 8}, {size + 100, 8}, {size - 1, 1}, {-5, 8}, {0, 0}}});
    walks.push_back({"larger than the block, then small",
                     {{100, size_t(block + 7)}, {size - block - 3, size_t(block) + 3}, {200, 16}, {size - 20, 40}}});
    for (const Walk& walk : walks) {
        CRecordingFile file;
        ASSERT_TRUE(file.Open(path_.c_str()));
        EXPECT_EQ(file.Size(), size);
        for (const Read& r : walk.reads)
            ExpectRead(file, r.offset, r.n, walk.name);
    }
}

TEST_F(RecordingFileTest, ReadsNothingOnceClosedAndRefusesWhatIsNoRegularFile)
{
    CRecordingFile file;
    ASSERT_TRUE(file.Open(path_.c_str()));
    uint8_t b[8];
    EXPECT_EQ(file.ReadAt(0, b, sizeof(b)), sizeof(b));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadAt(0, b, sizeof(b)), 0u);

    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(fifo.c_str()));      // at once: no writer is waited for
    EXPECT_FALSE(file.Open(folder_.c_str()));
    EXPECT_FALSE(file.Open((folder_ + "/missing").c_str()));
}

}  // namespace
