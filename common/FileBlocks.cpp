#include "FileBlocks.h"
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>
#include "RegularFile.h"

namespace {

// A read of this many blocks from a block's start on reads the whole blocks
// nobody holds straight into the caller's memory: they would take the place
// of every block held.
constexpr size_t kBypassBlocks = CFileBlocks::kBlocksHeld / 2;

// Blocks given back, kept for the next file's reads on the same thread: a
// search opens thousands of files one after the other, and memory fetched
// from the system afresh for each costs more than reading them.
thread_local std::vector<std::unique_ptr<uint8_t[]>> tFreeBlocks;

std::unique_ptr<uint8_t[]> TakeBlock()
{
    if (tFreeBlocks.empty())
        return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[CFileBlocks::kBlockSize]);
    std::unique_ptr<uint8_t[]> block = std::move(tFreeBlocks.back());
    tFreeBlocks.pop_back();
    return block;
}

void GiveBack(std::unique_ptr<uint8_t[]>& block)
{
    if (block && tFreeBlocks.size() < CFileBlocks::kBlocksHeld)
        tFreeBlocks.push_back(std::move(block));
    block.reset();
}

// Up to n bytes at offset. A block's read (whole) stops at a read cut short,
// the file's end mostly: asking again at once would cost every file's last
// block a second system call, and a block held short is read on when a read
// wants more of it. A caller's own bytes are read on to the end.
size_t ReadUpTo(int fd, int64_t offset, uint8_t* dst, size_t n, bool whole)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, dst + done, n - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
        if (!whole)
            break;
    }
    return done;
}

}  // namespace

CFileBlocks::~CFileBlocks()
{
    Detach();
}

void CFileBlocks::Attach(int fd, int holes, size_t blockSize)
{
    fd_ = fd;
    const bool power = blockSize >= kPageSize && blockSize <= kBlockSize && (blockSize & (blockSize - 1)) == 0;
    block_ = int64_t(power ? blockSize : kBlockSize);
    for (size_t k = 0; k < inUse_; ++k) {
        blocks_[k].index = -1;
        blocks_[k].count = 0;
        GiveBack(blocks_[k].bytes);
    }
    inUse_ = 0;
    sparse_ = fd >= 0 && holes >= 0 ? holes : -1;
    last_ = nullptr;
}

CFileBlocks::Block* CFileBlocks::Held(int64_t index)
{
    if (last_ && last_->index == index)
        return last_;
    for (size_t k = 0; k < inUse_; ++k)
        if (blocks_[k].index == index)
            return &blocks_[k];
    return nullptr;
}

CFileBlocks::Block* CFileBlocks::Victim()
{
    // The blocks are taken in turn until all hold one, then the one used
    // longest ago gives way.
    Block* victim = &blocks_[0];
    if (inUse_ < kBlocksHeld) {
        victim = &blocks_[inUse_++];
    } else {
        for (Block& b : blocks_)
            if (b.used < victim->used)
                victim = &b;
    }
    if (!victim->bytes) {
        victim->bytes = TakeBlock();
        if (!victim->bytes)
            return nullptr;
    }
    return victim;
}

CFileBlocks::Block* CFileBlocks::Load(int64_t index)
{
    const size_t size = size_t(block_);
    if (Block* held = Held(index)) {
        if (held->count < size)
            held->count += ReadUpTo(fd_, index * block_ + int64_t(held->count), held->bytes.get() + held->count,
                                    size - held->count, false);
        return held;
    }
    Block* victim = Victim();
    if (!victim)
        return nullptr;
    victim->index = index;
    victim->count = ReadUpTo(fd_, index * block_, victim->bytes.get(), size, false);
    return victim;
}

CFileBlocks::Block* CFileBlocks::LoadRun(int64_t index, size_t more, int64_t* last)
{
    size_t run = 1;
    while (run < std::min(more, kBypassBlocks) && !Held(index + int64_t(run)))
        ++run;
    *last = index;
    if (run == 1)
        return Load(index);
    Block* taken[kBypassBlocks];
    iovec parts[kBypassBlocks];
    for (size_t k = 0; k < run; ++k) {
        // Each taken block is stamped as used now: the next is another.
        taken[k] = Victim();
        if (!taken[k]) {
            run = k;
            break;
        }
        taken[k]->index = index + int64_t(k);
        taken[k]->count = 0;
        taken[k]->used = ++clock_;
        parts[k] = {taken[k]->bytes.get(), size_t(block_)};
    }
    if (run == 0)
        return nullptr;
    ssize_t got = -1;
    do
        got = preadv(fd_, parts, int(run), off_t(index * block_));
    while (got < 0 && errno == EINTR);
    // A read cut short (the file's end) leaves the blocks behind it empty,
    // as Load leaves one.
    size_t left = got > 0 ? size_t(got) : 0;
    for (size_t k = 0; k < run; ++k) {
        taken[k]->count = std::min(left, size_t(block_));
        left -= taken[k]->count;
    }
    *last = index + int64_t(run) - 1;
    return taken[0];
}

void CFileBlocks::UseLast(Block* b)
{
    if (last_ != b && last_)
        last_->used = ++clock_;
    b->used = ++clock_;
    last_ = b;
}

size_t CFileBlocks::ReadThroughBlocks(int64_t offset, uint8_t* dst, size_t n)
{
    if (fd_ < 0 || offset < 0)
        return 0;
    const size_t size = size_t(block_);
    int64_t loaded = -1;        // the last block read by this read: not read on at once
    size_t done = 0;
    while (done < n) {
        const int64_t at = offset + int64_t(done);
        const int64_t index = at / block_;
        const size_t within = size_t(at % block_);
        const size_t want = std::min(n - done, size - within);
        Block* b = Held(index);
        if (!b && within == 0 && n - done >= kBypassBlocks * size) {
            // Many whole blocks that nobody holds (a large frame's bytes):
            // straight from the file, past the blocks.
            size_t span = 0;
            while (span + size <= n - done && !Held(index + int64_t(span / size)))
                span += size;
            const size_t got = ReadUpTo(fd_, at, dst + done, span, true);
            done += got;
            if (got < span)
                return done;
            continue;
        }
        if (!b)
            b = LoadRun(index, (within + n - done + size - 1) / size, &loaded);
        else if (index > loaded && b->count < within + want && b->count < size)
            b = Load(index);
        if (!b || b->count <= within)
            return done;
        const size_t take = std::min(want, b->count - within);
        std::memcpy(dst + done, b->bytes.get() + within, take);
        UseLast(b);
        done += take;
        if (take < want)
            return done;
    }
    return done;
}

size_t CFileBlocks::ReadUnheld(int64_t offset, uint8_t* dst, size_t n)
{
    return fd_ >= 0 && offset >= 0 ? ReadUpTo(fd_, offset, dst, n, true) : 0;
}

const uint8_t* CFileBlocks::BlockAt(int64_t offset, int64_t* start, size_t* count)
{
    if (fd_ < 0 || offset < 0)
        return nullptr;
    const int64_t index = offset / block_;
    Block* b = Held(index);
    if (!b || (b->count < size_t(block_) && b->count <= size_t(offset % block_)))
        b = Load(index);
    if (!b || b->count <= size_t(offset % block_))
        return nullptr;
    UseLast(b);
    *start = index * block_;
    *count = b->count;
    return b->bytes.get();
}

void CFileBlocks::Prefetch(int64_t offset, size_t n)
{
    if (fd_ < 0 || offset < 0 || n == 0)
        return;
    const int64_t last = (offset + int64_t(n) - 1) / block_;
    for (int64_t index = offset / block_; index <= last; ++index) {
        if (Held(index))
            continue;
        int64_t loaded = -1;
        const Block* b = LoadRun(index, size_t(last - index + 1), &loaded);
        if (!b || b->count < size_t(block_))
            return;     // the file's end, or no memory
    }
}

bool CFileBlocks::Sparse()
{
    if (sparse_ < 0) {
        struct stat st {};
        sparse_ = fd_ >= 0 && fstat(fd_, &st) == 0 && HasHoles(st) ? 1 : 0;
    }
    return sparse_ == 1;
}

int64_t CFileBlocks::DataFrom(int64_t offset)
{
    if (offset < 0 || !Sparse())
        return offset;
    const off_t data = lseek(fd_, off_t(offset), SEEK_DATA);
    if (data >= 0)
        return std::max<int64_t>(offset, int64_t(data));
    struct stat st {};
    // No data behind offset: the hole runs to the end of the file.
    return errno == ENXIO && fstat(fd_, &st) == 0 ? std::max<int64_t>(offset, int64_t(st.st_size)) : offset;
}

int64_t CFileBlocks::DataBefore(int64_t offset)
{
    if (offset <= 0 || !Sparse())
        return offset;
    // The file's stretches of data and holes from its start on, up to the
    // one that holds the byte in front of offset: a sparse recording has few.
    for (int64_t from = 0;;) {
        const off_t data = lseek(fd_, off_t(from), SEEK_DATA);
        if (data < 0)
            return errno == ENXIO ? from : offset;
        if (int64_t(data) >= offset)
            return from;
        const off_t hole = lseek(fd_, data, SEEK_HOLE);
        if (hole < 0 || int64_t(hole) >= offset || int64_t(hole) <= from)
            return offset;
        from = int64_t(hole);
    }
}
