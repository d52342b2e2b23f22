// search_bench [--family NAME|all] [--card small|minute|both] [--counts N,N,...]
//              [--minute-counts N,N,...] [--before-plugins DIR] [--runs N]
// Times the search of one day folder through a family's plug-in, loaded as
// the engine loads it: the day search and the file-group search of the day,
// as zentrik-probe's search does. The folder check of the card before them
// (play's open of its first recording, once a card whatever it holds) is
// timed apart and printed below each family's figures. The
// recordings are hard links to the files of one group that fixturegen writes
// (four channel files; basalt's and dune's one file holds its channels),
// under names three seconds apart (one second for a group of one file, so
// such a day holds at most 86,400).
// Two cards: small files (fixturegen's two seconds of its own clip; 10,000,
// 30,000 and 100,000 files) and files of a minute at 2 Mbit/s a channel (an
// ffmpeg stream of that rate in place of the clip; 2,000 files).
// Beside each search stands the floor on the same folder: listing it, and
// opening every file and reading 4 KiB at its head and 4 KiB at its tail,
// the least a search of its lengths could cost. With --before-plugins the
// same folders are searched with the plug-ins of another build as well
// (main's, say). Each search and the floor run in a child process of their
// own, whose processor time, bytes read (the kernel's count of what its
// reads returned) and peak memory are printed too. With --runs N each runs N
// times in turn, and the fastest of them is printed: on a busy machine the
// others carry its load.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "CpuTime.h"
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "FixtureTestSupport.h"
#include "PathUtil.h"
#include "PluginExports.h"
#include "ProcessUtil.h"

namespace {

struct Family {
    const char* name;
    int (*write)(const FixtureOptions&);
    const char* plugin;
    const char* groupClock;     // the start of the group searched, as the names write it
    size_t clockAt;             // where a file name holds its start time
};

// Ember's second group carries its key-frame index; dune's names write the
// clock with colons.
const Family kFamilies[] = {
    {"cobalt", &RunCobaltFixture, "fendra_cobalt.so", "101500", 7},
    {"ember", &RunEmberFixture, "fendra_ember.so", "101500", 16},
    {"ember-index", &RunEmberFixture, "fendra_ember.so", "102000", 16},
    {"flint", &RunFlintFixture, "fendra_flint.so", "101500", 7},
    {"amber-asf", &RunAmberAsfFixture, "fendra_amber.so", "101500", 10},
    {"amber-avi", &RunAmberAviFixture, "fendra_amber.so", "101500", 10},
    {"basalt", &RunBasaltFixture, "fendra_basalt.so", "101500", 10},
    {"dune", &RunDuneFixture, "fendra_dune.so", "10:15:00", 39},
};

struct Result {
    double seconds = -1;        // wall clock
    double cpuSeconds = -1;     // user and system: on a busy machine the steadier figure
    long long bytes = -1;       // what the reads returned
    long groups = -1;
    long peakKiB = 0;
    double checkCpuSeconds = -1;    // the folder check, once a card
    long long checkBytes = -1;
};

// The recordings of the fixture card's first day in the family's group.
std::vector<std::string> GroupFiles(const Family& family, const std::string& plugin, const std::string& day)
{
    std::vector<std::string> files;
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return files;
    auto known = reinterpret_cast<PFN_AVFILE_CheckFileName>(dlsym(library, "AVFILE_CheckFileName"));
    const size_t clockLength = std::strlen(family.groupClock);
    std::vector<DirEntry> entries;
    ListDirectory(day, entries);
    for (const DirEntry& e : entries)
        if (e.isFile && e.name.size() > family.clockAt + clockLength &&
            e.name.compare(family.clockAt, clockLength, family.groupClock) == 0 &&
            known((day + e.name).c_str()) == RESULT_OK)
            files.push_back(e.name);
    dlclose(library);
    return files;
}

// Seconds between two groups' starts: far enough apart that four channel
// files never gather members of the next group.
int GroupStep(const std::vector<std::string>& group)
{
    return group.size() > 1 ? 3 : 1;
}

// Names carry a time of day: only so many groups fit in one day folder.
bool FitsInADay(const std::vector<std::string>& group, int count)
{
    const int groups = (count + int(group.size()) - 1) / int(group.size());
    return int64_t(groups) * GroupStep(group) <= 86400;
}

// The name with its start clock set to the second of the day.
std::string NameAt(const Family& family, std::string name, int second)
{
    char clock[16];
    const bool colons = std::strchr(family.groupClock, ':') != nullptr;
    std::snprintf(clock, sizeof(clock), colons ? "%02d:%02d:%02d" : "%02d%02d%02d", second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return name.replace(family.clockAt, std::strlen(clock), clock);
}

// A day folder of about count recordings: links to the group's files under
// names whose start times lie GroupStep seconds apart.
bool MakeDay(const Family& family, const std::string& source, const std::vector<std::string>& group, int count,
             const std::string& day)
{
    DeleteFolderTree(day);
    if (!CreateFolderTree(day))
        return false;
    const int groups = (count + int(group.size()) - 1) / int(group.size());
    // A file system allows only so many links to one file: every so many
    // groups the links go to fresh copies.
    constexpr int kLinksPerCopy = 50000;
    std::string from = source;
    for (int g = 0; g < groups; ++g) {
        if (g > 0 && g % kLinksPerCopy == 0) {
            from = day + "../../copy" + std::to_string(g / kLinksPerCopy) + "/";    // beside the card
            if (!CopyFolderTree(from, source))
                return false;
        }
        for (const std::string& name : group) {
            const std::string linked = NameAt(family, name, g * GroupStep(group));
            if (link((from + name).c_str(), (day + linked).c_str()) != 0) {
                std::perror(linked.c_str());
                return false;
            }
        }
    }
    return true;
}

void CountGroup(const FileGroupRecord*, void* user)
{
    ++*static_cast<long*>(user);
}

// Runs measure in a child: each run starts from a fresh process, and its
// peak memory and bytes read are its own.
template <typename Measure>
Result InChild(Measure&& measure)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r = measure();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        r.peakKiB = usage.ru_maxrss;
        const ssize_t written = write(fds[1], &r, sizeof(r));
        _exit(written == ssize_t(sizeof(r)) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    if (pid < 0 || read(fds[0], &r, sizeof(r)) != ssize_t(sizeof(r)))
        r = Result{};
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return r;
}

// The clock, processor time and bytes read around work.
template <typename Work>
void Measure(Result& r, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const long long bytesStart = BytesReadSoFar();
    work();
    const long long bytesEnd = BytesReadSoFar();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = CpuSeconds() - cpuStart;
    r.bytes = bytesStart >= 0 && bytesEnd >= bytesStart ? bytesEnd - bytesStart : -1;
}

Result SearchIn(const std::string& plugin, const std::string& card, const std::string& day)
{
    return InChild([&] {
        Result r;
        void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return r;
        auto check = reinterpret_cast<PFN_AVFILE_CheckFolder>(dlsym(library, "AVFILE_CheckFolder"));
        auto searchDay = reinterpret_cast<PFN_AVFILE_SearchDay>(dlsym(library, "AVFILE_SearchDay"));
        auto searchFile = reinterpret_cast<PFN_AVFILE_SearchFile>(dlsym(library, "AVFILE_SearchFile"));
        Result checked;
        Measure(checked, [&] {
            TerminalInfo terminal{};
            IoNames io{};
            check(card.c_str(), nullptr, 0, 0, &terminal, &io);
        });
        Measure(r, [&] {
            searchDay(card.c_str(), nullptr, [](const DayRecord*, void*) {});
            r.groups = 0;
            searchFile(day.c_str(), &r.groups, &CountGroup);
        });
        r.checkCpuSeconds = checked.cpuSeconds;
        r.checkBytes = checked.bytes;
        return r;
    });
}

// The least a search of the day's lengths costs: the folder listed, every
// file opened and 4 KiB read at its head and at its tail.
Result FloorOf(const std::string& day)
{
    return InChild([&] {
        Result r;
        Measure(r, [&] {
            std::vector<DirEntry> entries;
            ListDirectory(day, entries);
            static uint8_t block[4096];
            for (const DirEntry& e : entries) {
                if (!e.isFile)
                    continue;
                const int fd = open((day + e.name).c_str(), O_RDONLY | O_CLOEXEC);
                struct stat st{};
                if (fd < 0 || fstat(fd, &st) != 0 ||
                    pread(fd, block, sizeof(block), 0) < 0 ||
                    pread(fd, block, sizeof(block), std::max<off_t>(0, st.st_size - off_t(sizeof(block)))) < 0)
                    std::fprintf(stderr, "search_bench: %s could not be read\n", e.name.c_str());
                if (fd >= 0)
                    close(fd);
            }
        });
        return r;
    });
}

std::string Folder(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

int Usage()
{
    std::fprintf(stderr, "usage: search_bench [--family NAME|all] [--card small|minute|both] [--counts N,N,...]\n"
                         "                    [--minute-counts N,N,...] [--before-plugins DIR] [--runs N]\nfamilies:");
    for (const Family& f : kFamilies)
        std::fprintf(stderr, " %s", f.name);
    std::fprintf(stderr, "\n");
    return 2;
}

bool ParseCounts(const std::string& value, std::vector<int>& counts)
{
    counts.clear();
    for (const char* p = value.c_str(); *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 1 || n > 1000000)
            return false;
        counts.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
    }
    return !counts.empty();
}

// An H.264 stream of ten seconds at 2 Mbit/s (352x288, 25 pictures a second,
// a key frame every two seconds): fixturegen repeats it for a minute. One
// thread encodes it: the same stream every time.
bool MakeMinuteClip(const std::string& path)
{
    return RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc2=size=352x288:rate=25", "-frames:v", "250", "-c:v", "libx264", "-preset", "veryfast", "-threads", "1",
                       "-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize", "1M", "-g", "50", "-bf", "0",
                       "-x264-params", "aud=1:nal-hrd=cbr", "-pix_fmt", "yuv420p", "-f", "h264", path})
                   .status == 0 &&
           FixtureClip::UseFile(path);
}

std::string Figure(double v)
{
    return v < 0 ? std::string("-") : std::to_string(v).substr(0, 6);
}

std::string Ratio(double a, double b)
{
    if (a < 0 || b <= 0)
        return "-";
    char text[16];
    std::snprintf(text, sizeof(text), "%.2f", a / b);
    return text;
}

std::string PerFile(long long bytes, size_t files)
{
    return bytes < 0 || files == 0 ? std::string("-") : std::to_string(bytes / (long long)files);
}

// The searches of one family's card at each count; false when the card
// could not be made.
// The run of the least processor time, of those given.
Result Fastest(const std::vector<Result>& runs)
{
    Result best;
    for (const Result& r : runs)
        if (r.cpuSeconds >= 0 && (best.cpuSeconds < 0 || r.cpuSeconds < best.cpuSeconds))
            best = r;
    return best;
}

bool BenchFamily(const Family& family, const std::string& scratch, const std::string& kind, int seconds,
                 const std::vector<int>& counts, const std::string& before, int runs)
{
    FixtureOptions options;
    options.outFolder = scratch + "fixture/";
    options.channels = 4;
    options.seconds = seconds;
    DeleteFolderTree(options.outFolder);
    if (family.write(options) != 0) {
        std::fprintf(stderr, "search_bench: fixturegen's %s card could not be written\n", family.name);
        return false;
    }
    std::vector<DirEntry> days;
    ListDirectory(options.outFolder, days);
    std::string source;
    for (const DirEntry& e : days)
        if (e.isFolder && source.empty() && e.name.rfind("20", 0) == 0)
            source = options.outFolder + e.name + "/";
    const std::string after = GetModuleFolderOf(nullptr);
    const std::vector<std::string> group = GroupFiles(family, after + family.plugin, source);
    if (group.empty()) {
        std::fprintf(stderr, "search_bench: no %s group at %s in %s\n", family.name, family.groupClock,
                     source.c_str());
        return false;
    }
    struct stat st{};
    const long long size = stat((source + group.front()).c_str(), &st) == 0 ? (long long)st.st_size : -1;

    const std::string card = scratch + "card/";
    const std::string day = card + "2023-01-15/";
    std::printf("\nsearch of one day folder, %s, %s files (%s, %zu recording files a group of %lld bytes each)\n",
                family.name, kind.c_str(), family.plugin, group.size(), size);
    std::printf("%8s %8s %8s %8s %6s %8s %8s %8s %6s %9s %9s %9s %6s %7s %7s %6s %6s\n", "files", "before s",
                "after s", "floor s", "a/f", "bef cpu", "aft cpu", "flr cpu", "a/f", "before B", "after B", "floor B",
                "a/f", "groups", "groups", "b MiB", "a MiB");
    for (int count : counts) {
        if (!FitsInADay(group, count)) {
            std::printf("%8d   more groups than a day has seconds\n", count);
            continue;
        }
        if (!MakeDay(family, source, group, count, day)) {
            std::fprintf(stderr, "search_bench: the day folder of %d files could not be made\n", count);
            return false;
        }
        std::vector<DirEntry> listed;
        ListDirectory(day, listed);
        const size_t files = listed.size();
        // The floor first, then each search, in turn: every one finds the
        // files in the page cache.
        FloorOf(day);
        std::vector<Result> floors, nows, thens;
        for (int run = 0; run < runs; ++run) {
            floors.push_back(FloorOf(day));
            nows.push_back(SearchIn(after + family.plugin, card, day));
            thens.push_back(before.empty() ? Result{} : SearchIn(before + family.plugin, card, day));
        }
        const Result floor = Fastest(floors), now = Fastest(nows), then = Fastest(thens);
        auto mebibytes = [](long kib) { return kib > 0 ? std::to_string(kib / 1024) : std::string("-"); };
        std::printf("%8zu %8s %8s %8s %6s %8s %8s %8s %6s %9s %9s %9s %6s %7ld %7ld %6s %6s\n", files,
                    Figure(then.seconds).c_str(), Figure(now.seconds).c_str(), Figure(floor.seconds).c_str(),
                    Ratio(now.seconds, floor.seconds).c_str(), Figure(then.cpuSeconds).c_str(),
                    Figure(now.cpuSeconds).c_str(), Figure(floor.cpuSeconds).c_str(),
                    Ratio(now.cpuSeconds, floor.cpuSeconds).c_str(), PerFile(then.bytes, files).c_str(),
                    PerFile(now.bytes, files).c_str(), PerFile(floor.bytes, files).c_str(),
                    Ratio(double(now.bytes), double(floor.bytes)).c_str(), then.groups, now.groups,
                    mebibytes(then.peakKiB).c_str(), mebibytes(now.peakKiB).c_str());
        std::printf("%8s folder check, once a card: before %s s %lld B, after %s s %lld B\n", "", Figure(then.checkCpuSeconds).c_str(),
                    then.checkBytes, Figure(now.checkCpuSeconds).c_str(), now.checkBytes);
        std::fflush(stdout);
    }
    DeleteFolderTree(card);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<const Family*> families = {&kFamilies[0]};
    std::vector<int> counts = {10000, 30000, 100000};
    std::vector<int> minuteCounts = {2000};
    std::string before, cards = "both";
    int runs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--family") {
            families.clear();
            for (const Family& f : kFamilies)
                if (value == f.name || value == "all")
                    families.push_back(&f);
            if (families.empty())
                return Usage();
        } else if (option == "--card" && (value == "small" || value == "minute" || value == "both")) {
            cards = value;
        } else if (option == "--counts") {
            if (!ParseCounts(value, counts))
                return Usage();
        } else if (option == "--minute-counts") {
            if (!ParseCounts(value, minuteCounts))
                return Usage();
        } else if (option == "--before-plugins") {
            before = Folder(value);
        } else if (option == "--runs") {
            runs = std::atoi(value.c_str());
            if (runs < 1 || runs > 20)
                return Usage();
        } else {
            return Usage();
        }
    }
    if (argc % 2 == 0)
        return Usage();

    char pattern[] = "/tmp/search-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string scratch = Folder(pattern);
    int status = 0;
    if (cards != "minute")
        for (const Family* family : families)
            if (!BenchFamily(*family, scratch, "small", 2, counts, before, runs))
                status = 1;
    if (cards != "small") {
        if (!MakeMinuteClip(scratch + "minute.h264")) {
            std::fprintf(stderr, "search_bench: ffmpeg's stream of 2 Mbit/s could not be made\n");
            status = 1;
        } else {
            for (const Family* family : families)
                if (!BenchFamily(*family, scratch, "minute-long 2 Mbit/s", 60, minuteCounts, before, runs))
                    status = 1;
        }
    }
    DeleteFolderTree(scratch);
    return status;
}
