// The engine's side of a sound test: a callback that hands out numbered
// blocks, a private folder for SDL's disk driver, and reading its file back.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "RecordTypes.h"

using Block = std::vector<uint8_t>;

// Block number k (from 1): 16-bit samples, none zero, all even so that half
// of each is exact, the sign alternating.
inline Block NumberedBlock(int k, int bytes)
{
    Block block(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes / 2; ++i) {
        const int magnitude = 2 * (k * 16 + i % 16 + 1);
        const int16_t sample = int16_t(i % 2 ? -magnitude : magnitude);
        block[size_t(i) * 2] = uint8_t(uint16_t(sample));
        block[size_t(i) * 2 + 1] = uint8_t(uint16_t(sample) >> 8);
    }
    return block;
}

inline Block Halved(const Block& block)
{
    Block out(block.size());
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        const int16_t sample = int16_t(int16_t(uint16_t(block[i] | block[i + 1] << 8)) / 2);
        out[i] = uint8_t(uint16_t(sample));
        out[i + 1] = uint8_t(uint16_t(sample) >> 8);
    }
    return out;
}

inline bool IsSilent(const Block& block)
{
    for (uint8_t b : block)
        if (b != 0)
            return false;
    return true;
}

inline AudioFormat Pcm8kMono()
{
    AudioFormat format{};
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = 8000;
    format.avgBytesPerSec = 16000;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    return format;
}

// Numbered blocks on request; "fill" may write less and says how much.
class BlockSource {
public:
    using Fill = std::function<int(int call, uint8_t* buffer, int bytes)>;

    BlockSource()
        : fill_([](int call, uint8_t* buffer, int bytes) {
              const Block block = NumberedBlock(call, bytes);
              std::copy(block.begin(), block.end(), buffer);
              return bytes;
          })
    {
    }
    void SetFill(Fill fill)
    {
        std::lock_guard<std::mutex> guard(lock_);
        fill_ = std::move(fill);
    }

    static int32_t Callback(uint8_t* buffer, int32_t bytes, void* user)
    {
        auto* self = static_cast<BlockSource*>(user);
        std::lock_guard<std::mutex> guard(self->lock_);
        const int written = self->fill_(++self->calls_, buffer, bytes);
        self->changed_.notify_all();
        return written;
    }

    int Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }

    // The device pulls in real time; the limit only keeps a broken build
    // from hanging the test run.
    bool WaitForCalls(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return calls_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int calls_ = 0;
    Fill fill_;
};

// A private folder, and SDL's disk driver writing into it.
class DiskAudio {
public:
    DiskAudio()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-wave-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        unsetenv("SDL_DISKAUDIODELAY");
        UseFile("out.raw");
    }
    ~DiskAudio()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Devices opened from now on write into this file.
    void UseFile(const std::string& name)
    {
        file_ = folder_ + "/" + name;
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    const std::string& File() const { return file_; }

    std::vector<Block> ReadBlocks(const std::string& file, int blockBytes) const
    {
        std::vector<Block> blocks;
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f)
            return blocks;
        Block block(static_cast<size_t>(blockBytes));
        while (std::fread(block.data(), 1, block.size(), f) == block.size())
            blocks.push_back(block);
        std::fclose(f);
        return blocks;
    }

    // Waits until the file holds at least "count" blocks.
    bool WaitForBlocks(int count, int blockBytes) const
    {
        for (int i = 0; i < 3000; ++i) {
            std::error_code error;
            const auto size = std::filesystem::file_size(file_, error);
            if (!error && size >= uintmax_t(count) * blockBytes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string folder_;
    std::string file_;
};

// The blocks after the leading silence (SDL's own while the device starts,
// then the two silent buffers that every start plays first).
inline std::vector<Block> AfterLeadIn(const std::vector<Block>& blocks, size_t* leadIn = nullptr)
{
    size_t first = 0;
    while (first < blocks.size() && IsSilent(blocks[first]))
        ++first;
    if (leadIn)
        *leadIn = first;
    return std::vector<Block>(blocks.begin() + long(first), blocks.end());
}
