/*
 * Checks output files by their bytes: a BMP picture against its own header and an expected size,
 * an AVI file through ffprobe plus a walk over its chunks. Both checks read multi-byte fields
 * through one little-endian helper, which does no bounds check, so callers test the length first.
 * AVI results are kept for the life of the process, keyed by file content.
 */
#include "OutputChecks.h"
#include <algorithm>
#include <cstdlib>
#include <map>
#include "ChildRun.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened before its shift: as an int, 0x80 or more shifted by 24 would not
    // fit.
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

}  // namespace

std::string BmpProblem(const std::vector<uint8_t>& b, int width, int height)
{
    // 54 bytes are the file header (14) and the info header (40), so the fixed offsets read below
    // are in range.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return "no BMP header (" + std::to_string(b.size()) + " bytes)";
    if (U32(b, 2) != b.size())
        return "its size field says " + std::to_string(U32(b, 2)) + " bytes of " + std::to_string(b.size());
    const int32_t w = int32_t(U32(b, 18)), h = int32_t(U32(b, 22));
    const int bits = b[28] | b[29] << 8;
    // A negative height marks rows stored top-down, so only its size is compared.
    if (w != width || std::abs(h) != height)
        return "it is " + std::to_string(w) + "x" + std::to_string(h) + ", the engine said " + std::to_string(width) +
               "x" + std::to_string(height);
    if (bits != 24 && bits != 32)
        return std::to_string(bits) + " bits a pixel";
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
    const uint64_t row = (uint64_t(w) * uint64_t(bits) / 8 + 3) / 4 * 4;
    if (w <= 0 || U32(b, 10) + row * uint64_t(std::abs(h)) > b.size())
        return "its pixels do not fit the file";
    return "";
}

AviSummary ProbeAvi(const std::string& path)
{
    const std::vector<uint8_t> b = ReadFileBytes(path);
    // Many damaged copies convert to the same file: ffprobe, slow to start,
    // reads each file only once.
    static std::map<std::string, AviSummary> read;
    const std::string key(b.begin(), b.end());
    if (const auto known = read.find(key); known != read.end())
        return known->second;
    AviSummary s;
    const ChildResult probe =
        RunProgramWithLimit({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                             "-show_entries", "stream=width,height,nb_read_packets", "-of",
                             "default=noprint_wrappers=1", path},
                            60);
    s.error = probe.err.substr(0, 400);
    for (const std::string& line : SplitLines(probe.out)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const long long value = std::atoll(line.c_str() + equals + 1);
        if (name == "width")
            s.width = int(value);
        else if (name == "height")
            s.height = int(value);
        else if (name == "nb_read_packets") {
            s.videoFrames = value;
            // Stays false without a packet count line, even when ffprobe exits with 0.
            s.read = probe.exitStatus == 0;
        }
    }
    // The index: the top-level idx1 chunk behind LIST movi.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        // Entries are 16 bytes; a size running past the end of the file counts only what is there.
        if (b[at] == 'i' && b[at + 1] == 'd' && b[at + 2] == 'x' && b[at + 3] == '1')
            s.indexEntries = int(std::min<uint64_t>(size, b.size() - at - 8) / 16);
        // Chunks start at even offsets: a size of 5 moves on by 14.
        at += 8 + uint64_t(size) + (size & 1);
    }
    read.emplace(key, s);
    return s;
}
