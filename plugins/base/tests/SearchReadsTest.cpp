// What the search of a card reads of its recordings, counted: every family's
// plug-in, loaded as the engine loads it, searches a day folder of fixturegen's
// recordings in a child process, where each read of a file at an offset
// (pread or preadv, which every reader's file reads are) is noted by this program with
// the file's bytes it returned, and the kernel counts all that the child's
// reads returned (rchar) beside. The search reads no byte of a file twice,
// and reads only what its length needs, the head and the last records: a
// recording three times as long costs it no more (but for the index records
// an AVI file keeps behind its frames, which grow with it). Recordings that
// were never finished are left out: their length is read from their chain of
// records.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "ChildWithin.h"
#include "DamagedCardSupport.h"
#include "FileBlocks.h"
#include "ProcessUtil.h"

namespace {

// The reads noted in the child: the file's path, then its bytes read.
struct Read {
    std::string path;
    int64_t offset;
    int64_t count;
};
std::vector<Read>* gReads = nullptr;

void NoteRead(int fd, off_t offset, ssize_t got)
{
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    gReads->push_back({n > 0 ? std::string(path, size_t(n)) : std::string(), int64_t(offset), int64_t(got)});
}

}  // namespace

// The readers' reads at offsets come here (this program lends the plug-ins
// its pread): noted while gReads is set, then made as the C library makes them.
extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_pread64, fd, buffer, count, offset));
    if (gReads && got > 0)
        NoteRead(fd, offset, got);
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

// A run of blocks read in one call lands in several buffers: noted as one read.
extern "C" __attribute__((visibility("default"))) ssize_t preadv(int fd, const iovec* parts, int count, off_t offset)
{
    const ssize_t got = ssize_t(syscall(SYS_preadv, fd, parts, count, offset, 0));
    if (gReads && got > 0)
        NoteRead(fd, offset, got);
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t preadv64(int fd, const iovec* parts, int count, off_t offset)
{
    return preadv(fd, parts, count, offset);
}

namespace {

using namespace damaged_card;

struct Family {
    const char* name;
    const char* plugin;
    std::vector<int> minutes;       // the groups searched: those that start at 10:mm
};

// Dune's group at 10:20 was never finished; ember's is the one with the key-frame index.
const Family kFamilies[] = {
    {"amber-asf", "fendra_amber", {15}}, {"amber-avi", "fendra_amber", {15}}, {"basalt", "fendra_basalt", {15}},
    {"cobalt", "fendra_cobalt", {15, 20}}, {"dune", "fendra_dune", {15}},     {"ember", "fendra_ember", {15, 20}},
    {"flint", "fendra_flint", {15, 20}},
};

struct SearchedFile {
    std::string name;
    int64_t frames = 0;
};

struct Searched {
    // The files searched by their group's minute and first channel, which
    // name the same recording on cards of other lengths.
    std::map<int, SearchedFile> files;
    std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> reads;     // by file name, in turn
    int64_t counted = -1;                       // by the kernel
    int64_t noted = 0;                          // by pread
    int groups = 0;
};

// Writes a card of the family's recordings of `seconds`, links the files of
// its groups that are searched into a day folder of their own and searches
// that in a child.
Searched Search(const Family& family, const std::string& folder, int seconds,
                const std::vector<std::string>& cardArgs = {})
{
    Searched s;
    const std::vector<ManifestFile> files = WriteCard(family.name, folder + "card/", seconds, cardArgs);
    const std::string day = folder + "day/";
    if (files.empty() || !CreateFolderTree(day))
        return s;
    std::set<std::string> linked;
    for (const ManifestFile& f : files) {
        const std::string name = f.relativePath.substr(f.relativePath.rfind('/') + 1);
        if (f.start.wHour != 10 || std::count(family.minutes.begin(), family.minutes.end(), f.start.wMinute) == 0 ||
            !linked.insert(name).second)
            continue;
        s.files[f.start.wMinute * 100 + f.channel] = {name, int64_t(f.frameLines.size())};
        if (link((folder + "card/" + f.relativePath).c_str(), (day + name).c_str()) != 0)
            return s;
    }
    const std::optional<std::string> out = RunInChildWithin(std::chrono::seconds(60), [&] {
        void* library = dlopen(Bin(std::string(family.plugin) + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto search = library ? reinterpret_cast<PFN_AVFILE_SearchFile>(dlsym(library, "AVFILE_SearchFile")) : nullptr;
        if (!search)
            return std::string();
        std::vector<Read> reads;
        int groups = 0;
        const int64_t before = BytesReadSoFar();
        gReads = &reads;
        search(day.c_str(), &groups, [](const FileGroupRecord*, void* user) { ++*static_cast<int*>(user); });
        gReads = nullptr;
        const int64_t after = BytesReadSoFar();
        std::ostringstream text;
        text << groups << " " << after - before << "\n";
        for (const Read& r : reads)
            text << r.offset << " " << r.count << " " << r.path << "\n";
        return text.str();
    });
    if (!out)
        return s;
    std::istringstream text(*out);
    text >> s.groups >> s.counted;
    for (int64_t offset = 0, count = 0; text >> offset >> count;) {
        std::string path;
        std::getline(text, path);
        s.reads[path.substr(path.rfind('/') + 1)].push_back({offset, count});
        s.noted += count;
    }
    return s;
}

// The bytes of the file read twice, as "[a, b)" stretches; empty when none.
std::string ReadTwice(std::vector<std::pair<int64_t, int64_t>> reads)
{
    std::sort(reads.begin(), reads.end());
    std::ostringstream twice;
    int64_t end = 0;
    for (const auto& [offset, count] : reads) {
        if (offset < end)
            twice << " [" << offset << ", " << std::min(end, offset + count) << ")";
        end = std::max(end, offset + count);
    }
    return twice.str();
}

int64_t BytesOf(const std::vector<std::pair<int64_t, int64_t>>& reads)
{
    int64_t n = 0;
    for (const auto& r : reads)
        n += r.second;
    return n;
}

TEST(SearchReads, EveryFileOnceAndOnlyWhatItsLengthNeeds)
{
    // A recording three times as long may cost the tail's reads a block
    // more: the last records lie otherwise across the blocks read.
    constexpr int64_t kTailSlack = 64 * 1024;
    // An AVI file's idx1 lists every chunk in 16 bytes, at the file's end.
    constexpr int64_t kAviIndexEntry = 16;
    for (const Family& family : kFamilies) {
        TempFolder tmp;
        const Searched shorter = Search(family, tmp.Path() + "shorter/", 20);
        const Searched longer = Search(family, tmp.Path() + "longer/", 60);
        ASSERT_FALSE(shorter.files.empty() || longer.files.empty()) << family.name << ": no card written";
        for (const Searched* s : {&shorter, &longer}) {
            EXPECT_EQ(s->groups, int(family.minutes.size())) << family.name;
            // Every read of the search is one of those noted (the kernel's
            // count holds a few bytes of this program's own look at it).
            EXPECT_GE(s->counted, s->noted) << family.name;
            EXPECT_LE(s->counted, s->noted + 1024) << family.name << ": the search reads otherwise than at offsets";
            for (const auto& [name, reads] : s->reads)
                EXPECT_EQ(ReadTwice(reads), "") << family.name << ": " << name << " read twice";
        }
        const auto readOf = [](const Searched& s, const SearchedFile& file) {
            return s.reads.count(file.name) ? BytesOf(s.reads.at(file.name)) : 0;
        };
        for (const auto& [key, file] : longer.files) {
            ASSERT_TRUE(shorter.files.count(key)) << family.name << ": " << file.name;
            const SearchedFile& same = shorter.files.at(key);
            const bool avi = family.name == std::string("amber-avi");
            const int64_t grows = kTailSlack + (avi ? kAviIndexEntry * (file.frames - same.frames) : 0);
            EXPECT_LE(readOf(longer, file), readOf(shorter, same) + grows)
                << family.name << ": the search of " << file.name << " reads " << readOf(longer, file)
                << " bytes, of " << same.name << ", three times shorter, " << readOf(shorter, same);
        }
    }
}

// At 2 Mbit/s (ffmpeg's stream, a key frame every two seconds) a recording's
// length needs its head's key frame and the two pictures behind it, and its
// last three pictures, where their times lie in line: four blocks and a
// half of reads at most (64, 107 and 128 KiB), where the nine pictures at
// each end that the rule weighs otherwise cost five blocks and more (160,
// 203 and 224 KiB). Ember's group at 10:20 holds the pictures of the one at
// 10:15 and its key-frame index behind them; the recording ends with its
// last entry's key frame. Where the recording's last picture bears the
// index's end out, the index costs its own bytes and the look at that key
// frame and the pictures in front of it, and no walk of the chunks behind
// it (up to 500 KB that the length does not need). Each end's reads are one
// call: three calls a file, four with the index (amber's ASF files, whose
// header lies in the head's read, two). Dune's one file holds four
// channels, whose pictures of one moment carry one time: its length needs the
// header and the last two pictures (the last borne out by the one in front of
// it), two blocks at most, where the nine pictures that the rule weighs
// otherwise cost three blocks and more.
TEST(SearchReads, AtTwoMegabitsTheLengthCostsTheFewPicturesAtEitherEnd)
{
    TempFolder tmp;
    const std::string clip = tmp.Path() + "clip.h264";
    ASSERT_EQ(RunProgram({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=352x288:rate=25:duration=4", "-c:v", "libx264", "-preset", "veryfast",
                          "-threads", "1", "-b:v", "2M", "-pix_fmt", "yuv420p", "-x264-params",
                          "keyint=50:min-keyint=50:scenecut=0:bframes=0:aud=1:repeat-headers=1", "-f", "h264", clip})
                  .status,
              0)
        << "ffmpeg made no H.264 stream";
    constexpr int64_t kBlock = int64_t(CFileBlocks::kBlockSize);
    const Family families[] = {{"amber-asf", "fendra_amber", {15}}, {"cobalt", "fendra_cobalt", {15}},
                               {"ember", "fendra_ember", {15, 20}}, {"flint", "fendra_flint", {15}}};
    for (const Family& family : families) {
        const std::string folder = tmp.Path() + family.name + "/";
        const Searched s = Search(family, folder, 20, {"--clip", clip});
        ASSERT_EQ(s.groups, int(family.minutes.size())) << family.name;
        const auto readOf = [&](const SearchedFile& file) {
            return s.reads.count(file.name) ? BytesOf(s.reads.at(file.name)) : 0;
        };
        // A read call costs more than the bytes it brings: the head's pages
        // come in one, the tail's in another (beside the header's), and the
        // index's last key frame's in one more.
        const auto callsOf = [&](const SearchedFile& file) {
            return s.reads.count(file.name) ? s.reads.at(file.name).size() : 0;
        };
        // An ASF file's header lies in its head's pages: two calls.
        const size_t header = family.name == std::string("amber-asf") ? 0 : 1;
        for (const auto& [key, file] : s.files) {
            EXPECT_LE(callsOf(file), (key / 100 == 15 ? 2u : 3u) + header)
                << family.name << ": " << file.name << " read in " << callsOf(file) << " calls";
            if (key / 100 == 15) {
                EXPECT_LE(readOf(file), 4 * kBlock + kBlock / 2) << family.name << ": " << file.name << " reads " << readOf(file);
                continue;
            }
            ASSERT_TRUE(s.files.count(1500 + key % 100)) << file.name;
            const SearchedFile& plain = s.files.at(1500 + key % 100);
            const int64_t index = int64_t(std::filesystem::file_size(folder + "day/" + file.name)) -
                                  int64_t(std::filesystem::file_size(folder + "day/" + plain.name));
            EXPECT_LE(readOf(file), readOf(plain) + index + 3 * kBlock)
                << file.name << " (its index " << index << " bytes) beside " << plain.name << ": " << readOf(file)
                << " bytes read for " << readOf(plain);
        }
    }
    const Searched dune = Search({"dune", "fendra_dune", {15}}, tmp.Path() + "dune/", 20, {"--clip", clip});
    ASSERT_EQ(dune.groups, 1);
    for (const auto& [key, file] : dune.files) {
        const int64_t read = dune.reads.count(file.name) ? BytesOf(dune.reads.at(file.name)) : 0;
        EXPECT_LE(read, 2 * kBlock) << file.name << " reads " << read;
    }
}

}  // namespace
