// seek_bench [--family NAME]... [--minutes M] [--repeat N]
// Paused seeks through libzentrik into a long recording of each family, as
// the program makes them when the user drags the seek bar: fixturegen
// writes the recording (dune: one 15-minute file of four channels, 65 MB;
// the others one channel of 15 minutes, basalt's and flint's of 10, their
// writer's longest), its first group is opened, played and paused, and seeks
// are made to 1 s (the reference: a seek near the start), and to the start
// (5 %), the middle and the end (95 %) of the recording, each after a seek
// elsewhere. Each round opens the group afresh, so that no seek finds the
// blocks of the same seek a round before still held (the file stays in the
// page cache). Prints for each the median wall time of the call (a paused
// seek draws its pictures before it returns) and the bytes the process read
// (the kernel's rchar) from the call until its channels have settled (the
// read-ahead of their workers included), beside the reference's.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "AVPlay.h"
#include "BenchWindow.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

struct Family {
    const char* name;
    int channels;
    int maxMinutes;     // the longest recording the family's writer makes
};

const Family kFamilies[] = {
    {"dune", 4, 15},  {"amber-asf", 1, 15}, {"amber-avi", 1, 15}, {"basalt", 1, 10},
    {"cobalt", 1, 15}, {"ember", 1, 15},    {"flint", 1, 10},
};

// What this process has read through system calls so far (rchar).
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

struct Seek {
    double seconds = 0;
    long long bytes = 0;
};

// The channels' workers refill their queues after a seek: the bytes are
// counted until they have had this long.
constexpr auto kSettle = std::chrono::milliseconds(400);

Seek PausedSeek(AVPLAY_HANDLE handle, int ms)
{
    Seek s;
    const long long before = BytesRead();
    const auto start = std::chrono::steady_clock::now();
    AVPLAY_SetPlayTime(handle, ms);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(kSettle);
    s.bytes = BytesRead() - before;
    return s;
}

template <typename T>
T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T() : values[values.size() / 2];
}

// The first group of a card fixturegen writes into folder; false when it failed.
bool WriteRecording(const Family& family, int minutes, const std::string& folder, std::vector<ManifestFile>& group)
{
    const std::string bin = std::string(TRAMVUE_BIN_DIR) + "/";
    if (RunProgram({bin + "fixturegen", family.name, "--out", folder, "--days", "1", "--channels",
                    std::to_string(family.channels), "--seconds", std::to_string(minutes * 60)})
            .status != 0)
        return false;
    std::vector<ManifestFile> files;
    if (!Manifest::Read(folder + "manifest.txt", files, nullptr) || files.empty())
        return false;
    for (const ManifestFile& f : files)
        if (f.group == files[0].group)
            group.push_back(f);
    return true;
}

bool BenchFamily(const Family& family, int minutes, int repeat, const std::string& folder)
{
    minutes = std::min(minutes, family.maxMinutes);
    std::vector<ManifestFile> group;
    if (!WriteRecording(family, minutes, folder, group))
        return fprintf(stderr, "seek_bench: fixturegen wrote no %s recording\n", family.name), false;
    std::vector<char> table(group.size() * MAX_PATH_LEN, 0);
    std::vector<int> channels;
    std::vector<std::unique_ptr<CBenchWindow>> windows;
    std::vector<WindowHandle*> handles;
    long long size = 0;
    for (size_t i = 0; i < group.size(); ++i) {
        const std::string path = folder + group[i].relativePath;
        snprintf(&table[i * MAX_PATH_LEN], MAX_PATH_LEN, "%s", path.c_str());
        channels.push_back(group[i].channel);
        windows.push_back(std::make_unique<CBenchWindow>(352, 288, false));
        handles.push_back(windows.back()->Handle());
        if (i == 0 || group[i].relativePath != group[i - 1].relativePath)
            size += (long long)std::ifstream(path, std::ios::binary | std::ios::ate).tellg();
    }
    PluginName plugin{};
    if (AVPLAY_CheckFileName(&table[0], &plugin) != 0)
        return fprintf(stderr, "seek_bench: no plug-in takes the %s recording\n", family.name), false;
    constexpr size_t kTargets = 4;
    std::vector<std::vector<Seek>> runs(kTargets);
    const char* const names[kTargets] = {"near the start (1 s)", "start (5 %)", "middle", "end (95 %)"};
    int length = 0;
    for (int r = 0; r < repeat; ++r) {
        AVPLAY_HANDLE handle = nullptr;
        if (AVPLAY_OpenFile(plugin.name, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(table.data()),
                            channels.data(), handles.data(), int(group.size()), nullptr, 0, 0, &handle) != 0)
            return fprintf(stderr, "seek_bench: the engine did not open the %s recording\n", family.name), false;
        FileInfo info{};
        AVPLAY_GetFileInfo(handle, &info);
        AVPLAY_Play(handle);
        AVPLAY_Pause(handle, 1);
        std::this_thread::sleep_for(kSettle);
        length = info.durationMs;
        const int at[kTargets] = {1000, length / 20, length / 2, length - length / 20};
        for (size_t t = 0; t < kTargets; ++t)
            runs[t].push_back(PausedSeek(handle, at[t]));
        AVPLAY_CloseFile(handle);
    }
    printf("%s: %zu channel(s), %d:%02d, %.1f MB\n", family.name, group.size(), length / 60000, length / 1000 % 60,
           double(size) / 1e6);
    std::vector<double> seconds;
    std::vector<long long> bytes;
    for (const Seek& s : runs[0]) {
        seconds.push_back(s.seconds);
        bytes.push_back(s.bytes);
    }
    const double referenceSeconds = Median(seconds);
    const long long referenceBytes = Median(bytes);
    for (size_t t = 0; t < kTargets; ++t) {
        seconds.clear();
        bytes.clear();
        for (const Seek& s : runs[t]) {
            seconds.push_back(s.seconds);
            bytes.push_back(s.bytes);
        }
        const double sec = Median(seconds);
        const long long read = Median(bytes);
        printf("  seek to %-22s %9.3f ms %9.3f MB   (%5.2f x the time, %5.2f x the bytes near the start)\n",
               names[t], sec * 1e3, double(read) / 1e6, referenceSeconds > 0 ? sec / referenceSeconds : 0.0,
               referenceBytes > 0 ? double(read) / double(referenceBytes) : 0.0);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<const Family*> families;
    int minutes = 15, repeat = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--family") {
            for (const Family& f : kFamilies)
                if (f.name == std::string(argv[i + 1]))
                    families.push_back(&f);
        } else if (arg == "--minutes") {
            minutes = atoi(argv[i + 1]);
        } else if (arg == "--repeat") {
            repeat = atoi(argv[i + 1]);
        } else {
            return fprintf(stderr, "usage: seek_bench [--family NAME]... [--minutes 1..15] [--repeat 1..50]\n"), 2;
        }
    }
    if (argc % 2 == 0 || minutes < 1 || minutes > 15 || repeat < 1 || repeat > 50)
        return fprintf(stderr, "usage: seek_bench [--family NAME]... [--minutes 1..15] [--repeat 1..50]\n"), 2;
    if (families.empty())
        for (const Family& f : kFamilies)
            families.push_back(&f);
    AVPLAY_Initialize();
    bool ok = true;
    for (const Family* f : families) {
        TempFolder folder;
        ok = BenchFamily(*f, minutes, repeat, folder.Path()) && ok;
    }
    AVPLAY_UnInitialize();
    return ok ? 0 : 1;
}
