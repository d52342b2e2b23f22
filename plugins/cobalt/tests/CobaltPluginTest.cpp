// The built fendra_cobalt.so, loaded as the engine loads it, on a fixture card:
// its exports, the search, reading every file, and that nothing is written.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include "FixtureFamily.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "PluginExports.h"

namespace {

// Two adjacent string literals joined at compile time, so TRAMVUE_BIN_DIR has to be a quoted
// string.
const char* kPluginPath = TRAMVUE_BIN_DIR "/fendra_cobalt.so";

// The entry points these tests call, looked up by name. A pointer stays null when the library did
// not load or lacks that name.
struct Plugin {
    void* library = nullptr;
    PFN_AVFILE_SearchDay searchDay = nullptr;
    PFN_AVFILE_SearchFile searchFile = nullptr;
    PFN_AVFILE_CheckFolder checkFolder = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin = nullptr;
    PFN_AVFILE_FEReadFrame readFrame = nullptr;
    PFN_AVFILE_FEGetTerminalInfo terminalInfo = nullptr;
    PFN_AVFILE_CheckWaterMark checkWaterMark = nullptr;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search callback: user must point to a vector of FileGroupRecord. The record is copied, so
// nothing here depends on r after the call returns.
void CollectGroup(const FileGroupRecord* r, void* user)
{
    static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*r);
}

// The library is loaded once for the whole suite, while each test gets its own temporary folder
// and a newly written card, so what one test does to its files can't reach the next.
class CobaltPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved symbol fail here, with dlerror() to name it, and not in the
        // middle of a test. RTLD_LOCAL keeps the library's symbols out of later lookups by other
        // libraries.
        plugin_.library = dlopen(kPluginPath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin_.library, nullptr) << dlerror();
        auto bind = [](const char* name) { return dlsym(plugin_.library, name); };
        plugin_.searchDay = reinterpret_cast<PFN_AVFILE_SearchDay>(bind("AVFILE_SearchDay"));
        plugin_.searchFile = reinterpret_cast<PFN_AVFILE_SearchFile>(bind("AVFILE_SearchFile"));
        plugin_.checkFolder = reinterpret_cast<PFN_AVFILE_CheckFolder>(bind("AVFILE_CheckFolder"));
        plugin_.open = reinterpret_cast<PFN_AVFILE_FEOpenFile>(bind("AVFILE_FEOpenFile"));
        plugin_.close = reinterpret_cast<PFN_AVFILE_FECloseFile>(bind("AVFILE_FECloseFile"));
        plugin_.seekBegin = reinterpret_cast<PFN_AVFILE_FESeekBegin>(bind("AVFILE_FESeekBegin"));
        plugin_.readFrame = reinterpret_cast<PFN_AVFILE_FEReadFrame>(bind("AVFILE_FEReadFrame"));
        plugin_.terminalInfo = reinterpret_cast<PFN_AVFILE_FEGetTerminalInfo>(bind("AVFILE_FEGetTerminalInfo"));
        plugin_.checkWaterMark = reinterpret_cast<PFN_AVFILE_CheckWaterMark>(bind("AVFILE_CheckWaterMark"));
    }

    void SetUp() override
    {
        // An ASSERT in SetUpTestSuite leaves only that function, so each test checks again. This
        // one pointer is null both after a failed load and when its own name is missing.
        ASSERT_NE(plugin_.readFrame, nullptr);
        FixtureOptions options;
        options.outFolder = tmp_.Path() + "card/";
        options.days = 2;
        options.channels = 4;
        options.seconds = 2;
        ASSERT_EQ(RunCobaltFixture(options), 0);
        card_ = options.outFolder;
        ASSERT_TRUE(Manifest::Read(card_ + "manifest.txt", files_, nullptr));
        // 2 days x 2 groups a day x 4 channels = 16 files, one channel to a file.
        ASSERT_EQ(files_.size(), 16u);
    }

    // Every record the plug-in delivers from the file, as manifest lines.
    std::vector<std::string> ReadFrames(const std::string& path)
    {
        void* handle = nullptr;
        // ASSERT can't be used in a function that returns a value, so a failed open is recorded
        // here and the null handle ends the read below.
        EXPECT_EQ(plugin_.open(path.c_str(), 0, nullptr, 0, 0, &handle), RESULT_OK) << path;
        std::vector<std::string> lines;
        if (!handle)
            return lines;
        EXPECT_EQ(plugin_.seekBegin(handle), RESULT_OK);
        // Any result but RESULT_OK ends the loop, so a read that breaks off early shows up as
        // lines missing against the manifest.
        for (;;) {
            // Zeroed anew for each call: a length left from the previous call would otherwise add
            // a record twice.
            FrameRecord main{}, aux{};
            if (plugin_.readFrame(handle, &main, &aux) != RESULT_OK)
                break;
            // One call may fill either record or both; main goes first, and the caller's
            // comparison with the manifest depends on that order.
            if (main.length)
                lines.push_back(FrameLine(main.time, main.type, main.data, main.length));
            if (aux.length)
                lines.push_back(FrameLine(aux.time, aux.type, aux.data, aux.length));
        }
        plugin_.close(handle);
        return lines;
    }

    std::vector<FileGroupRecord> SearchEverything(const std::string& card)
    {
        TerminalInfo terminal{};
        IoNames io{};
        EXPECT_EQ(plugin_.checkFolder(card.c_str(), nullptr, 0, 0, &terminal, &io), RESULT_OK);
        std::vector<std::string> days;
        // A lambda without captures converts to a plain function pointer, so the vector has to
        // travel through the user argument.
        plugin_.searchDay(card.c_str(), &days, [](const DayRecord* r, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(r->path);
        });
        EXPECT_EQ(days.size(), 2u);
        std::vector<FileGroupRecord> groups;
        for (const std::string& day : days)
            plugin_.searchFile(day.c_str(), &groups, CollectGroup);
        return groups;
    }

    // Static because gtest makes a new fixture object for each test, and because SetUpTestSuite
    // runs without one.
    static Plugin plugin_;
    TempFolder tmp_;
    std::string card_;
    std::vector<ManifestFile> files_;
};

Plugin CobaltPlugin::plugin_;

}  // namespace

TEST_F(CobaltPlugin, ExportsTheNineteenFunctionsOnly)
{
    // -D reads the dynamic symbol table, which is what a loader can see, and --defined-only leaves
    // out the imports.
    ProgramResult nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", kPluginPath});
    ASSERT_EQ(nm.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(nm.out)) {
        // The name follows the last space: "0000000000001139 T AVFILE_SearchDay" gives
        // "AVFILE_SearchDay".
        std::string name = line.substr(line.rfind(' ') + 1);
        // Code, data, read-only and weak symbols all count, so a C++ template instance that slips
        // out of the library breaks the total of 19. Other types, such as absolute symbols, are
        // passed over.
        if (line.find(" T ") == std::string::npos && line.find(" W ") == std::string::npos &&
            line.find(" D ") == std::string::npos && line.find(" B ") == std::string::npos &&
            line.find(" V ") == std::string::npos && line.find(" R ") == std::string::npos)
            continue;
        names.push_back(name);
    }
    EXPECT_EQ(names.size(), 19u);
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("AVFILE_", 0), 0u) << name;
    const uint8_t frame[3] = {1, 2, 3};
    EXPECT_EQ(plugin_.checkWaterMark(frame, 3), RESULT_OK) << "this family has no watermark";
}

TEST_F(CobaltPlugin, SearchFindsTwoFourChannelGroupsPerDay)
{
    std::vector<FileGroupRecord> groups = SearchEverything(card_);
    ASSERT_EQ(groups.size(), 4u);
    for (const FileGroupRecord& g : groups) {
        // The loops below index channels and paths by this count, so a wrong one stops the test
        // here.
        ASSERT_EQ(g.count, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g.channels[i], i);
        const std::string first = g.paths[0];
        const ManifestFile* m = nullptr;
        std::vector<const ManifestFile*> members;
        for (const ManifestFile& f : files_) {
            // The search must return the card path exactly as it was given, trailing slash
            // included, for these strings to match.
            if (card_ + f.relativePath == first)
                m = &f;
            for (int i = 0; i < g.count; ++i)
                if (card_ + f.relativePath == g.paths[i])
                    members.push_back(&f);
        }
        ASSERT_NE(m, nullptr) << first;
        ASSERT_EQ(members.size(), 4u) << first;
        // The alarm group's channels started a second apart: it plays until the last has ended.
        EXPECT_EQ(g.durationMs, GroupLengthMs(members)) << first;
        EXPECT_EQ(g.special, m->special) << first;
        EXPECT_EQ(g.start.wHour, m->start.wHour);
        EXPECT_EQ(g.start.wMinute, m->start.wMinute);
        EXPECT_EQ(g.ioNames.count, 8);
    }
}

// The engine passes this answer up as AVPLAY_GetTerminalInfo's: it says that
// the texts were filled in from the recording's header.
TEST_F(CobaltPlugin, TheTerminalInfoIsAnsweredAsGiven)
{
    void* handle = nullptr;
    ASSERT_EQ(plugin_.open((card_ + files_[0].relativePath).c_str(), 0, nullptr, 0, 0, &handle), RESULT_OK);
    TerminalInfo terminal{};
    EXPECT_EQ(plugin_.terminalInfo(handle, &terminal), RESULT_OK);
    EXPECT_STREQ(terminal.text1, "DEV000123");
    EXPECT_STREQ(terminal.text3, "DRIVER-LI");
    plugin_.close(handle);
}

TEST_F(CobaltPlugin, TheCardIsUnchangedAfterASearchAndAFullRead)
{
    std::map<std::string, std::string> before;
    std::map<std::string, int64_t> mtimes;
    for (const ManifestFile& f : files_) {
        before[f.relativePath] = ReadAll(card_ + f.relativePath);
        struct stat st{};
        stat((card_ + f.relativePath).c_str(), &st);
        // Nanoseconds in one 64-bit number: 2 s and 5 ns become 2000000005. The cast comes before
        // the multiplication to keep it in 64 bits.
        mtimes[f.relativePath] = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    SearchEverything(card_);
    for (const ManifestFile& f : files_)
        EXPECT_EQ(ReadFrames(card_ + f.relativePath), f.frameLines) << f.relativePath;
    for (const ManifestFile& f : files_) {
        // Contents and modification time are both compared, since rewriting a file with the same
        // bytes would show only in the time.
        EXPECT_EQ(ReadAll(card_ + f.relativePath), before[f.relativePath]) << f.relativePath << " changed";
        struct stat st{};
        stat((card_ + f.relativePath).c_str(), &st);
        EXPECT_EQ(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, mtimes[f.relativePath]);
    }
}

TEST_F(CobaltPlugin, RecordingsAreOpenedReadOnlyAndAReadOnlyCardPlays)
{
    const std::string path = card_ + files_[4].relativePath;
    void* handle = nullptr;
    ASSERT_EQ(plugin_.open(path.c_str(), 0, nullptr, 0, 0, &handle), RESULT_OK);
    // Find the plug-in's descriptor of the file and look at its access mode.
    int modes = 0;
    // 0 to 2 are the standard streams. Numbers not in use make readlink fail and are skipped.
    for (int fd = 3; fd < 1024; ++fd) {
        char link[4096];
        // readlink writes no terminating zero, so one byte is kept back for it.
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof(link) - 1);
        if (n <= 0)
            continue;
        link[n] = '\0';
        // The kernel reports the resolved absolute path, so the match needs a card path that is
        // absolute and free of symbolic links.
        if (path != link)
            continue;
        ++modes;
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    }
    // Exactly one descriptor must match; with none, the access mode check in the loop would never
    // have run.
    EXPECT_EQ(modes, 1);
    plugin_.close(handle);

    // A write-protected copy of the card, as from a locked card.
    const std::string copy = tmp_.Path() + "locked/";
    ASSERT_EQ(CopyFolderTree(copy, card_), 1);
    for (const ManifestFile& f : files_)
        chmod((copy + f.relativePath).c_str(), 0444);
    // Without the write bit on the day folders no file can be created or removed in them, so a
    // search or read that needs a side file there would fail.
    for (const char* day : {"2023-01-15/", "2023-01-16/"})
        chmod((copy + day).c_str(), 0555);
    std::vector<FileGroupRecord> groups = SearchEverything(copy);
    EXPECT_EQ(groups.size(), 4u);
    for (const ManifestFile& f : files_)
        EXPECT_EQ(ReadFrames(copy + f.relativePath), f.frameLines) << f.relativePath;
    // Removing files needs write permission on their folder, so it is given back before the
    // temporary folder goes.
    for (const char* day : {"2023-01-15/", "2023-01-16/"})
        chmod((copy + day).c_str(), 0755);
}

TEST_F(CobaltPlugin, SearchesOnSeveralThreadsAgree)
{
    // Sized before the threads start and never resized: each thread writes only its own element,
    // so no lock is needed. i is captured by value because the loop goes on changing it.
    std::vector<size_t> counts(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back([this, &counts, i] {
            std::vector<FileGroupRecord> groups;
            plugin_.searchFile((card_ + "2023-01-15/").c_str(), &groups, CollectGroup);
            counts[i] = groups.size();
        });
    // The counts may be read only after every thread has been joined.
    for (std::thread& t : threads)
        t.join();
    for (size_t c : counts)
        EXPECT_EQ(c, 2u);
}
