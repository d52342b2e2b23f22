// Reads through the blocks held in memory: the file's own bytes whatever the
// order of the reads, also past as many blocks as are held and in reads
// larger than all of them; no byte read from the file again while its block
// is held, nor a block's end asked again right after a read cut short by the
// file's end (the kernel's counts of this process's reads say); a file that has
// grown since is read on; the holes of a sparse file are found, not read.
// Blocks may be pages: the pages one read wants come in one call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "FileBlocks.h"
#include "PathUtil.h"
#include "ProcessUtil.h"

namespace {

constexpr int64_t kBlock = int64_t(CFileBlocks::kBlockSize);

// The read calls this process has made so far, as the kernel counts them.
int64_t ReadCallsSoFar()
{
    char text[512] = {};
    const int fd = open("/proc/self/io", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof(text) - 1) : -1;
    if (fd >= 0)
        close(fd);
    const char* at = n > 0 ? std::strstr(text, "syscr:") : nullptr;
    return at ? std::atoll(at + 6) : -1;
}

class FileBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/file-blocks-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = std::string(folder) + "/";
    }
    void TearDown() override { DeleteFolderTree(folder_); }

    // A file of size bytes, no two pages alike; its descriptor.
    int Write(const std::string& name, size_t size)
    {
        bytes_.resize(size);
        for (size_t i = 0; i < size; ++i)
            bytes_[i] = uint8_t(i * 131 + (i >> 12) * 7 + (i >> 16));
        const int fd = open((folder_ + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(write(fd, bytes_.data(), size), ssize_t(size));
        return fd;
    }

    // The read of n bytes at offset gives exactly the file's bytes there.
    void ExpectRead(CFileBlocks& blocks, int64_t offset, size_t n, const char* walk)
    {
        std::vector<uint8_t> got(n);
        const size_t count = blocks.ReadAt(offset, got.data(), n);
        const size_t expected = size_t(std::clamp<int64_t>(int64_t(bytes_.size()) - offset, 0, int64_t(n)));
        ASSERT_EQ(count, expected) << walk << ": " << n << " bytes at " << offset;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(count), bytes_.begin() + offset))
            << walk << ": " << n << " bytes at " << offset;
    }

    std::string folder_;
    std::vector<uint8_t> bytes_;
};

TEST_F(FileBlocksTest, ReadsGiveTheFilesBytesPastTheBlocksHeldAndLargerThanAllOfThem)
{
    const int64_t size = int64_t(CFileBlocks::kBlocksHeld + 9) * kBlock + 777;
    const int fd = Write("file", size_t(size));
    struct Read {
        int64_t offset;
        size_t n;
    };
    const std::vector<std::pair<const char*, std::vector<Read>>> walks = {
        {"forwards across every block, then back to the start",
         {{0, 16}, {kBlock * 20 + 5, 40}, {size - 100, 100}, {3, 16}, {kBlock - 8, 16}}},
        {"a read larger than all the blocks, then within it",
         {{kBlock / 2, size_t(size - kBlock)}, {kBlock * 3 + 1, 64}, {size - 1, 1}}},
        {"whole blocks, the middle ones held", {{kBlock * 4, 8}, {kBlock * 2, size_t(kBlock * 6)}}},
    };
    for (const auto& [name, reads] : walks) {
        CFileBlocks blocks;
        blocks.Attach(fd);
        for (int64_t at = size - 1; name == walks[0].first && at >= 0; at -= kBlock / 3)
            ExpectRead(blocks, at, 24, "backwards across every block");
        for (const Read& r : reads)
            ExpectRead(blocks, r.offset, r.n, name);
    }
    close(fd);
}

TEST_F(FileBlocksTest, NoByteIsReadAgainWhileItsBlockIsHeld)
{
    const int64_t size = 6 * kBlock + 1000;
    const int fd = Write("file", size_t(size));
    CFileBlocks blocks;
    blocks.Attach(fd);
    // The read calls that asking /proc costs, counted apart.
    const int64_t asking = ReadCallsSoFar();
    const int64_t asked = ReadCallsSoFar() - asking;
    const int64_t before = BytesReadSoFar();
    const int64_t calls = ReadCallsSoFar();
    // As a search steps: a chunk's header, the bytes behind it, a scan back from the end.
    for (int round = 0; round < 3; ++round) {
        for (int64_t at = 0; at + 88 <= size; at += 4099)
            ExpectRead(blocks, at, 88, "forwards");
        for (int64_t at = size - 8; at >= 0; at -= 997)
            ExpectRead(blocks, at, 8, "backwards");
    }
    // One read a block, the last one's short read too: a read cut short at
    // the file's end is not asked again at once (the block is read on when a
    // read wants more of it).
    EXPECT_EQ(ReadCallsSoFar() - calls, 7 + asked) << "read calls for the file's 7 blocks";
    const int64_t read = BytesReadSoFar() - before;
    EXPECT_LE(read, size + 500) << "the file's bytes read (a little of it /proc's, asked three times)";
    close(fd);
}

// Blocks of a page, as the search of a card reads: the file's bytes whatever
// the order of the reads; the pages one read wants that nobody holds come in
// one call, and those held are not read again.
TEST_F(FileBlocksTest, PagesGiveTheFilesBytesAndTheOnesAReadWantsComeInOneCall)
{
    constexpr int64_t kPage = int64_t(CFileBlocks::kPageSize);
    const int64_t size = int64_t(CFileBlocks::kBlocksHeld + 9) * kPage + 777;
    const int fd = Write("file", size_t(size));
    {
        CFileBlocks blocks;
        blocks.Attach(fd, -1, CFileBlocks::kPageSize);
        for (int64_t at = size - 1; at >= 0; at -= kPage / 3)
            ExpectRead(blocks, at, 24, "pages, backwards across every one");
        ExpectRead(blocks, kPage / 2, size_t(size - kPage), "pages, a read larger than all of them");
        ExpectRead(blocks, kPage * 3 + 1, 64, "pages, within that read");
        ExpectRead(blocks, size - 5000, 6000, "pages, across the file's end");
    }
    const int64_t asking = ReadCallsSoFar();
    const int64_t asked = ReadCallsSoFar() - asking;
    struct Step {
        int64_t offset;
        size_t n;
        int64_t calls;      // the read calls it costs
        const char* what;
    };
    const Step steps[] = {
        {kPage * 2 + 100, size_t(kPage * 3), 1, "four pages nobody holds"},
        {kPage * 5, size_t(kPage * 2), 1, "a held page, then one nobody holds"},
        {kPage, size_t(kPage * 7), 2, "a page nobody holds, held ones, one nobody holds"},
        {size - 5000, 6000, 1, "the file's last pages, asked past its end"},
        {size - 100, 200, 1, "past the file's end again: read on (it may have grown)"},
        {kPage + 10, size_t(kPage * 5), 0, "held pages only, still"},
    };
    CFileBlocks blocks;
    blocks.Attach(fd, -1, CFileBlocks::kPageSize);
    for (const Step& step : steps) {
        const int64_t calls = ReadCallsSoFar();
        ExpectRead(blocks, step.offset, step.n, step.what);
        EXPECT_EQ(ReadCallsSoFar() - calls - asked, step.calls) << step.what;
    }
    close(fd);
}

TEST_F(FileBlocksTest, AFileThatHasGrownIsReadOn)
{
    const int fd = Write("file", 1000);
    CFileBlocks blocks;
    blocks.Attach(fd);
    uint8_t b[600] = {};
    EXPECT_EQ(blocks.ReadAt(990, b, 20), 10u);
    EXPECT_EQ(blocks.ReadAt(1000, b, 20), 0u);
    // A recorder writes on.
    std::vector<uint8_t> more(500, 0x5A);
    ASSERT_EQ(pwrite(fd, more.data(), more.size(), 1000), 500);
    EXPECT_EQ(blocks.ReadAt(900, b, 600), 600u);
    EXPECT_EQ(b[99], bytes_[999]);
    EXPECT_EQ(b[100], 0x5A);
    EXPECT_EQ(b[599], 0x5A);
    close(fd);
}

TEST_F(FileBlocksTest, TheHolesOfASparseFileAreFoundNotRead)
{
    const int64_t data = int64_t(64) << 20;         // behind a hole of 64 MiB
    const int fd = Write("sparse", 4096);
    ASSERT_EQ(pwrite(fd, bytes_.data(), 4096, data), 4096);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    if (int64_t(st.st_blocks) * 512 >= st.st_size)
        GTEST_SKIP() << "the file system keeps no holes";
    // (A file system may keep a little more than was written as data.)
    const int64_t middle = data / 2;
    CFileBlocks blocks;
    blocks.Attach(fd);
    EXPECT_EQ(blocks.DataFrom(100), 100) << "in data";
    EXPECT_EQ(blocks.DataFrom(middle), data);
    EXPECT_EQ(blocks.DataFrom(data + 4096), data + 4096) << "no data behind the last: the file's end";
    const int64_t holeStart = blocks.DataBefore(middle);
    EXPECT_GE(holeStart, 4096);
    EXPECT_LT(holeStart, middle);
    EXPECT_EQ(blocks.DataBefore(data), holeStart);
    EXPECT_EQ(blocks.DataBefore(data + 100), data + 100) << "in data";
    EXPECT_EQ(blocks.DataBefore(100), 100) << "in data";
    close(fd);

    // A file without holes: nothing to pass over.
    const int whole = Write("whole", 3 * 4096);
    CFileBlocks plain;
    plain.Attach(whole);
    EXPECT_EQ(plain.DataFrom(5000), 5000);
    EXPECT_EQ(plain.DataBefore(5000), 5000);
    close(whole);
}

}  // namespace
