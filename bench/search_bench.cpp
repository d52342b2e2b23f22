// search_bench [--family cobalt|ember|flint|amber-asf|basalt] [--counts 10000,30000,100000]
//              [--before-plugins DIR]
// Times the search of one day folder holding 10,000, 30,000 and 100,000
// recordings through a family's plug-in, loaded as the engine loads it: the
// folder check of the card, the day search and the file-group search of the
// day, as zentrik-probe's search does. The recordings are hard links to the
// files of one group that fixturegen writes (four channel files; basalt's one
// file holds its channels), under names three seconds apart (one second for
// a group of one file, so basalt's day holds at most 86,400). With
// --before-plugins the same folders are searched with the plug-ins of
// another build as well (main's, say), and the figures are printed side by
// side. Each search runs in a child process of its own, whose processor
// time and peak memory are printed too.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "CpuTime.h"
#include "FixtureFamily.h"
#include "PathUtil.h"
#include "PluginExports.h"

namespace {

struct Family {
    const char* name;
    int (*write)(const FixtureOptions&);
    const char* plugin;
    size_t clockAt;     // where a file name holds its start time, hhmmss
};

const Family kFamilies[] = {
    {"cobalt", &RunCobaltFixture, "fendra_cobalt.so", 7},
    {"ember", &RunEmberFixture, "fendra_ember.so", 16},
    {"flint", &RunFlintFixture, "fendra_flint.so", 7},
    {"amber-asf", &RunAmberAsfFixture, "fendra_amber.so", 10},
    {"basalt", &RunBasaltFixture, "fendra_basalt.so", 10},
};

struct Result {
    double seconds = -1;        // wall clock
    double cpuSeconds = -1;     // user and system: on a busy machine the steadier figure
    long groups = -1;
    long peakKiB = 0;
};


// The recordings of the fixture card's first day that start at 10:15:00.
std::vector<std::string> FirstGroupFiles(const std::string& plugin, const std::string& day, size_t clockAt)
{
    std::vector<std::string> files;
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return files;
    auto known = reinterpret_cast<PFN_AVFILE_CheckFileName>(dlsym(library, "AVFILE_CheckFileName"));
    std::vector<DirEntry> entries;
    ListDirectory(day, entries);
    for (const DirEntry& e : entries)
        if (e.isFile && e.name.size() > clockAt + 6 && e.name.compare(clockAt, 6, "101500") == 0 &&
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

// A day folder of about count recordings: links to the group's files under
// names whose start times lie GroupStep seconds apart.
bool MakeDay(const std::string& source, const std::vector<std::string>& group, size_t clockAt, int count,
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
        const int second = g * GroupStep(group);
        char clock[8];
        std::snprintf(clock, sizeof(clock), "%02d%02d%02d", second / 3600 % 24, second / 60 % 60, second % 60);
        for (const std::string& name : group) {
            std::string linked = name;
            linked.replace(clockAt, 6, clock);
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

Result SearchIn(const std::string& plugin, const std::string& card, const std::string& day)
{
    // In a child: each search starts from a fresh process, and its peak memory is its own.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result r;
        void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) {
            auto check = reinterpret_cast<PFN_AVFILE_CheckFolder>(dlsym(library, "AVFILE_CheckFolder"));
            auto searchDay = reinterpret_cast<PFN_AVFILE_SearchDay>(dlsym(library, "AVFILE_SearchDay"));
            auto searchFile = reinterpret_cast<PFN_AVFILE_SearchFile>(dlsym(library, "AVFILE_SearchFile"));
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = CpuSeconds();
            TerminalInfo terminal{};
            IoNames io{};
            check(card.c_str(), nullptr, 0, 0, &terminal, &io);
            searchDay(card.c_str(), nullptr, [](const DayRecord*, void*) {});
            r.groups = 0;
            searchFile(day.c_str(), &r.groups, &CountGroup);
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            r.cpuSeconds = CpuSeconds() - cpuStart;
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            r.peakKiB = usage.ru_maxrss;
        }
        ssize_t written = write(fds[1], &r, sizeof(r));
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

std::string Folder(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

int Usage()
{
    std::fprintf(stderr, "usage: search_bench [--family cobalt|ember|flint|amber-asf|basalt] "
                         "[--counts N,N,...] [--before-plugins DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const Family* family = &kFamilies[0];
    std::vector<int> counts = {10000, 30000, 100000};
    std::string before;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--family") {
            family = nullptr;
            for (const Family& f : kFamilies)
                if (value == f.name)
                    family = &f;
            if (!family)
                return Usage();
        } else if (option == "--counts") {
            counts.clear();
            for (const char* p = value.c_str(); *p;) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 1 || n > 1000000)
                    return Usage();
                counts.push_back(int(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (option == "--before-plugins") {
            before = Folder(value);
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
    FixtureOptions options;
    options.outFolder = scratch + "fixture/";
    options.channels = 4;
    options.seconds = 2;
    if (family->write(options) != 0) {
        std::fprintf(stderr, "search_bench: fixturegen's %s card could not be written\n", family->name);
        return 1;
    }
    std::vector<DirEntry> days;
    ListDirectory(options.outFolder, days);
    std::string source;
    for (const DirEntry& e : days)
        if (e.isFolder && source.empty() && e.name.rfind("20", 0) == 0)
            source = options.outFolder + e.name + "/";
    const std::string after = GetModuleFolderOf(nullptr);
    const std::vector<std::string> group = FirstGroupFiles(after + family->plugin, source, family->clockAt);
    if (group.empty()) {
        std::fprintf(stderr, "search_bench: no group at 10:15:00 in %s\n", source.c_str());
        return 1;
    }

    const std::string card = scratch + "card/";
    const std::string day = card + "2023-01-15/";
    std::printf("search of one day folder, %s (%s, %zu recording files a group)\n", family->name, family->plugin,
                group.size());
    std::printf("%8s %10s %10s %10s %10s %10s %10s %10s %10s\n", "files", "before s", "after s", "before cpu",
                "after cpu", "groups", "groups", "before MiB", "after MiB");
    for (int count : counts) {
        if (!FitsInADay(group, count)) {
            std::printf("%8d   more groups than a day has seconds\n", count);
            continue;
        }
        if (!MakeDay(source, group, family->clockAt, count, day)) {
            std::fprintf(stderr, "search_bench: the day folder of %d files could not be made\n", count);
            return 1;
        }
        const Result now = SearchIn(after + family->plugin, card, day);
        const Result then = before.empty() ? Result{} : SearchIn(before + family->plugin, card, day);
        auto figure = [](double v) { return v < 0 ? std::string("-") : std::to_string(v).substr(0, 6); };
        auto mebibytes = [](long kib) { return kib > 0 ? std::to_string(kib / 1024) : std::string("-"); };
        std::printf("%8d %10s %10s %10s %10s %10ld %10ld %10s %10s\n", count, figure(then.seconds).c_str(),
                    figure(now.seconds).c_str(), figure(then.cpuSeconds).c_str(), figure(now.cpuSeconds).c_str(),
                    then.groups, now.groups, mebibytes(then.peakKiB).c_str(), mebibytes(now.peakKiB).c_str());
        std::fflush(stdout);
    }
    DeleteFolderTree(scratch);
    return 0;
}
