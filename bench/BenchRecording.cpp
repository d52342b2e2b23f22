/*
 * Builds test input in two steps: ffmpeg encodes a generated picture to an H.264 file, which is
 * read back and parsed into frames, and those frames are then laid out in memory as one recording
 * and written in a single call. MakeBenchClip must have filled the clip first. The second step
 * only reads it, so one clip can serve several channels.
 */
#include "BenchRecording.h"
#include <spawn.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

// Stores the low bytes of v, least significant first, so 0x55662345 over four bytes becomes 45 23
// 66 55. It never grows b; the caller sizes it beforehand.
void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void PadTo8(std::vector<uint8_t>& b)
{
    while (b.size() % 8)
        b.push_back(0);
}

// Microseconds of 2023-01-15 10:15:00 local wall time, as the recorders count.
constexpr int64_t kBaseTime = int64_t(1673777700) * 1000000;

}  // namespace

bool MakeBenchClip(const std::string& folder, const BenchSize& size, int seconds, FixtureClip& clip)
{
    const std::string out = folder + size.name + ".h264";
    const std::string source = "testsrc2=size=" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                               ":rate=25:duration=" + std::to_string(seconds);
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                     "-c:v", "libx264", "-profile:v", "baseline", "-preset", "veryfast",
                                     "-tune", "zerolatency", "-pix_fmt", "yuv420p", "-x264-params",
                                     "keyint=25:min-keyint=25:scenecut=0:bframes=0:aud=1:repeat-headers=1",
                                     "-f", "h264", out};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the spawn is done.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return clip.Parse(bytes.data(), bytes.size()) && !clip.Frames().empty();
}

std::string WriteBenchRecording(const std::string& folder, const FixtureClip& clip, int channel, int seconds)
{
    std::vector<uint8_t> b(176, 0);
    Put(b, 0, 0x55662345, 4);
    b[48] = 10;
    b[49] = 15;
    b[50] = 0;
    b[51] = 10;
    // Whole minutes are added to the start minute without a carry into the hour: 95 seconds ends
    // at 10:16:35, and 2699 is the longest that fits.
    b[52] = uint8_t(15 + seconds / 60);
    b[53] = uint8_t(seconds % 60);
    b[54] = 1;
    const auto& frames = clip.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t at = b.size();
        const size_t head = frames[i].key ? 88 : 64;
        b.resize(at + head, 0);
        b[at] = '0';
        b[at + 1] = frames[i].key ? '0' : '1';
        b[at + 2] = 'd';
        b[at + 3] = 'c';
        memcpy(&b[at + 4], "H264", 4);
        // The length is that of the frame alone, without the padding added below.
        Put(b, at + 8, frames[i].bytes.size(), 4);
        // 40000 microseconds per frame is 25 frames per second, so frame 25 lies one second after
        // the base.
        Put(b, at + 16, uint64_t(kBaseTime + int64_t(i) * 40000), 8);
        b.insert(b.end(), frames[i].bytes.begin(), frames[i].bytes.end());
        PadTo8(b);
    }
    char name[64];
    snprintf(name, sizeof(name), "230115-101500-10%02d%02d-%c0100P000000-0001.h264", 15 + seconds / 60, seconds % 60,
             char('1' + channel));
    const std::string path = folder + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}
