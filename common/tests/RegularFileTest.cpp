// Writing the user's files: only a regular file at the name given, never
// through a link, never a FIFO that would hold the program; a whole file or
// the old one when the disk is full.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include "FileSizeLimit.h"
#include "LinkPlanter.h"
#include "RegularFile.h"
#include "TempFolder.h"
#include "Watchdog.h"

// A disk and a neighbour that fail at chosen steps: this program's own fsync
// and mkdirat stand before the C library's, and pass every call on unless a
// test has set a fault.
namespace faults {
std::atomic<int> fsyncError{0};
// Runs right after a folder was made, with the folder and the new name.
std::function<void(int folderFd, const char* name)> afterMkdirat;
}  // namespace faults

extern "C" int fsync(int fd)
{
    if (const int error = faults::fsyncError.load()) {
        errno = error;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int mkdirat(int folderFd, const char* name, mode_t mode)
{
    const int result = static_cast<int>(syscall(SYS_mkdirat, folderFd, name, mode));
    if (result == 0 && faults::afterMkdirat)
        faults::afterMkdirat(folderFd, name);
    return result;
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// Sets a fault for one scope.
class Fault {
public:
    explicit Fault(int fsyncError) { faults::fsyncError = fsyncError; }
    explicit Fault(std::function<void(int, const char*)> afterMkdirat) { faults::afterMkdirat = std::move(afterMkdirat); }
    ~Fault()
    {
        faults::fsyncError = 0;
        faults::afterMkdirat = nullptr;
    }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;
};

}  // namespace

TEST(RegularFileForWriting, RefusesAnythingButARegularFileAtTheName)
{
    TempFolder folder;
    const std::string home = folder / "home-file";
    WriteFile(home, "the user's own");
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> make;
    } cases[] = {
        {"a link to a file", [&](const std::string& name) { ASSERT_EQ(symlink(home.c_str(), name.c_str()), 0); }},
        {"a dangling link",
         [&](const std::string& name) { ASSERT_EQ(symlink((folder / "made-by-the-link").c_str(), name.c_str()), 0); }},
        {"a FIFO without a reader", [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& name) { ASSERT_EQ(mkdir(name.c_str(), 0700), 0); }},
    };
    CWatchdog watchdog("opening names that are not regular files", std::chrono::seconds(20));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder / ("out" + std::to_string(n++));
        c.make(name);
        for (int flags : {O_WRONLY | O_TRUNC, O_RDWR}) {
            errno = 0;
            EXPECT_EQ(OpenRegularFileForWriting(name.c_str(), flags), -1);
            EXPECT_NE(errno, 0);
        }
    }
    EXPECT_EQ(ReadFile(home), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(folder / "made-by-the-link"));

    // A regular file is reused (emptied when asked) or made.
    const std::string plain = folder / "plain";
    WriteFile(plain, "0123456789");
    for (const auto& [flags, left] : {std::pair{O_RDWR, "ab23456789"}, std::pair{O_WRONLY | O_TRUNC, "ab"}}) {
        const int fd = OpenRegularFileForWriting(plain.c_str(), flags);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(WriteAll(fd, "ab", 2));
        EXPECT_EQ(close(fd), 0);
        EXPECT_EQ(ReadFile(plain), left);
    }
    const int fd = OpenRegularFileForWriting((folder / "new").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
}

TEST(ReplaceFileWhole, FullDiskLeavesTheOldFileOrNothing)
{
    TempFolder folder;
    const std::string old = folder / "old.jpg", fresh = folder / "new.jpg";
    WriteFile(old, "an earlier picture");
    const std::string picture(5000, 'p');
    {
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.IsSet());
        EXPECT_EQ(ReplaceFileWhole(old, picture.data(), picture.size(), 0666), EFBIG);
        EXPECT_EQ(ReplaceFileWhole(fresh, picture.data(), picture.size(), 0666), EFBIG);
        // A write that takes nothing at all fails too.
        FileSizeLimit none(0);
        EXPECT_EQ(ReplaceFileWhole(fresh, "x", 1, 0666), EFBIG);
    }
    EXPECT_EQ(ReadFile(old), "an earlier picture");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"old.jpg"});

    // With room, the name holds the whole new file; a link there is replaced, not written through.
    const std::string target = folder / "target";
    WriteFile(target, "kept");
    ASSERT_EQ(symlink(target.c_str(), fresh.c_str()), 0);
    for (const std::string& name : {old, fresh})
        EXPECT_EQ(ReplaceFileWhole(name, picture.data(), picture.size(), 0640), 0);
    EXPECT_EQ(ReadFile(old), picture);
    EXPECT_FALSE(IsLink(fresh));
    EXPECT_EQ(ReadFile(fresh), picture);
    EXPECT_EQ(ReadFile(target), "kept");
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0640, 0u);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"new.jpg", "old.jpg", "target"}));
}

// A disk that takes every write and fails only when the data must reach it.
TEST(ReplaceFileWhole, FlushFailureLeavesTheOldFileOrNothing)
{
    TempFolder folder;
    const std::string old = folder / "old.jpg", fresh = folder / "new.jpg";
    WriteFile(old, "an earlier picture");
    const std::string picture(5000, 'p');
    for (const int error : {EIO, ENOSPC, EDQUOT}) {
        Fault failingFlush(error);
        EXPECT_EQ(ReplaceFileWhole(old, picture.data(), picture.size(), 0666), error);
        EXPECT_EQ(ReplaceFileWhole(fresh, picture.data(), picture.size(), 0666), error);
    }
    EXPECT_EQ(ReadFile(old), "an earlier picture");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"old.jpg"});
    EXPECT_EQ(ReplaceFileWhole(old, picture.data(), picture.size(), 0666), 0);
    EXPECT_EQ(ReadFile(old), picture);
}

// A replaced file keeps its mode, never more than the writer's own; a new
// one follows the umask, and so does one that replaces a link.
TEST(ReplaceFileWhole, KeepsTheReplacedFilesModeAndNoMore)
{
    TempFolder folder;
    const std::string elsewhere = folder / "elsewhere";
    WriteFile(elsewhere, "x");
    ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
    const struct Case {
        const char* what;
        unsigned before;  // 0: no file, ~0u: a link to a file of mode 0600
        unsigned mode;
        unsigned after;
    } cases[] = {
        {"a private picture", 0600, 0666, 0600},
        {"a picture for the group", 0640, 0666, 0640},
        {"a picture for all", 0604, 0666, 0604},
        {"an executable", 0755, 0666, 0644},
        {"a private file over an open one", 0644, 0600, 0600},
        {"a new picture", 0, 0666, 0644},
        {"a link", ~0u, 0666, 0644},
    };
    const mode_t umaskBefore = umask(022);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder / ("file" + std::to_string(n++));
        if (c.before == ~0u) {
            ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
        } else if (c.before != 0) {
            WriteFile(name, "old");
            ASSERT_EQ(chmod(name.c_str(), c.before), 0);
        }
        EXPECT_EQ(ReplaceFileWhole(name, "new", 3, c.mode), 0);
        EXPECT_EQ(ReadFile(name), "new");
        EXPECT_EQ(ModeOf(name), c.after) << std::oct << ModeOf(name);
    }
    umask(umaskBefore);
    EXPECT_EQ(ModeOf(elsewhere), 0600u);
    EXPECT_EQ(ReadFile(elsewhere), "x");
}

// The new file's own folder is the only name the file is ever reached by
// besides its descriptor: when that name leads elsewhere by the time it is
// opened, the file is not made.
TEST(StagedFile, RefusesWhatIsSwappedInForItsFolder)
{
    TempFolder folder, elsewhere;
    const std::string target = folder / "report.pdf";
    WriteFile(target, "the old report");
    const struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(int folderFd, const char* name)> swap;
    } cases[] = {
        {"a link to another folder", false,
         [&](int folderFd, const char* name) {
             renameat(folderFd, name, folderFd, ".aside");
             symlinkat(elsewhere.Path().c_str(), folderFd, name);
         }},
        {"another user's folder", true,
         [&](int folderFd, const char* name) {
             renameat(folderFd, name, folderFd, ".aside");
             syscall(SYS_mkdirat, folderFd, name, 0777);
             fchownat(folderFd, name, 65534, 65534, AT_SYMLINK_NOFOLLOW);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            std::printf("skipped without root: %s\n", c.what);
            continue;
        }
        {
            Fault swapped(c.swap);
            CStagedFile file;
            EXPECT_NE(file.Begin(target, 0666), 0);
            EXPECT_EQ(file.Commit(), EBADF);
        }
        EXPECT_EQ(ReadFile(target), "the old report");
        EXPECT_TRUE(Names(elsewhere.Path()).empty());
        std::filesystem::remove_all(folder / ".aside");
    }
}

// A neighbour swaps every name that appears beside the file for a link to a
// file or folder of the user's elsewhere, while files are written whole over
// a name, by their descriptor or through the name given to a library: nothing
// ever reaches the victim, and the name holds the old file or the new one,
// never a link.
TEST(StagedFile, LinksPlantedBesideItNeverCarryTheFile)
{
    TempFolder folder, home;
    const std::string victim = home / "notes.txt";
    WriteFile(victim, "the user's own");
    const std::string target = folder / "list.xlsx";
    WriteFile(target, "version 0");
    CWatchdog watchdog("writing beside a link planter", std::chrono::seconds(60));
    LinkPlanter planter(folder.Path().substr(0, folder.Path().size() - 1), victim, {"list.xlsx"});
    ASSERT_TRUE(planter.IsWatching());
    std::string expected = "version 0";
    int written = 0;
    for (int i = 1; i <= 40; ++i) {
        const std::string content = "version " + std::to_string(i) + std::string(100000, '.');
        int result = 0;
        if (i % 2) {
            result = ReplaceFileWhole(target, content.data(), content.size(), 0666);
        } else {
            // As a library that opens the file again by name writes it, once
            // the neighbour has had its go at the new names.
            CStagedFile file;
            const int swapsBefore = planter.Swaps();
            result = file.Begin(target, 0666);
            for (int wait = 0; result == 0 && planter.Swaps() == swapsBefore && wait < 2000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (result == 0) {
                std::ofstream(file.ReachableName(), std::ios::binary | std::ios::trunc) << content;
                result = file.Commit();
            }
        }
        if (result == 0) {
            expected = content;
            ++written;
        }
        ASSERT_FALSE(IsLink(target)) << "write " << i;
        const std::string now = ReadFile(target);
        ASSERT_TRUE(now == expected) << "write " << i << ": the name holds \"" << now.substr(0, 12) << "\", "
                                     << now.size() << " bytes";
    }
    EXPECT_EQ(ReadFile(victim), "the user's own");
    EXPECT_EQ(Names(home.Path()), std::vector<std::string>{"notes.txt"});
    EXPECT_GT(planter.Swaps(), 0);
    std::printf("%d of 40 writes kept, %d names swapped for links\n", written, planter.Swaps());
}
