// Writing the user's files: only a regular file at the name given, never
// through a link, never a FIFO that would hold the program; a whole file or
// the old one when the disk is full.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include "FileSizeLimit.h"
#include "RegularFile.h"
#include "TempFolder.h"
#include "Watchdog.h"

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
