// Paths, folder trees and the dated folder listing with its size limit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ctime>
#include <gnu/libc-version.h>
#include <fstream>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PathUtil.h"
#include "TempFolder.h"

namespace {

// Sets a file's last-write time to a local calendar time.
void SetWriteTime(const std::string& path, int y, int mo, int d, int h, int mi, int s)
{
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void MakeFile(const std::string& path, int64_t size, int hour, int minute, int second)
{
    ASSERT_EQ(CreateFileOfLength(path, size), 1) << path;
    SetWriteTime(path, 2013, 5, 7, hour, minute, second);
}

std::vector<std::string> NamesOf(const std::vector<FolderFileEntry>& list)
{
    std::vector<std::string> names;
    for (const FolderFileEntry& e : list)
        names.push_back(FileNameOf(e.path));
    return names;
}

TEST(ListFolderFiles, OrdersByTwoSecondWriteTimeKeepingListingOrder)
{
    TempFolder temp;
    // Listed by name as b, c, a stand in the example: "1b", "2c", "3a".
    MakeFile(temp / "1b", 10, 10, 0, 1);
    MakeFile(temp / "2c", 20, 10, 0, 0);
    MakeFile(temp / "3a", 30, 9, 59, 58);
    ASSERT_EQ(mkdir((temp / "folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((temp / "1b").c_str(), (temp / "link").c_str()), 0);

    std::vector<FolderFileEntry> list;
    int64_t total = -1;
    ListFolderFiles(temp.Path(), list, total);
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"3a", "1b", "2c"}));
    EXPECT_EQ(total, 60);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].dosDate, ((2013 - 1980) << 9) | (5 << 5) | 7);
    EXPECT_EQ(list[0].dosTime, (9 << 11) | (59 << 5) | 29);
    EXPECT_EQ(list[1].dosTime, list[2].dosTime);
    EXPECT_EQ(list[0].path, temp / "3a");

    std::vector<FolderFileEntry> none;
    ListFolderFiles(temp / "missing/", none, total);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(total, 0);
}

// Root opens any file, whatever its mode: run as root (as CI does), the
// listing is made by a forked child that runs as the unprivileged user 65534,
// in a folder that user can reach. Forked, not started anew: a program
// started as that user would need to read itself and the sanitizers' files
// in the checkout, which may lie in a folder only root can read.
constexpr uid_t kNobody = 65534;

// Whether every folder from the root down lets other users through.
bool OthersCanReach(const std::filesystem::path& folder)
{
    for (std::filesystem::path p = folder;; p = p.parent_path()) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (p == p.root_path() || p.parent_path() == p)
            return true;
    }
}

struct Listing {
    bool readable = true;       // whether the lister could read the file named
    size_t count = 0;
    int64_t firstSize = -1;
    int64_t total = -1;
};

// ListFolderFiles of folder, and whether file can be read, as this process
// sees them, or as user 65534 does when this process runs as root. False
// when the child could not become that user or gave no answer.
bool ListUnprivileged(const std::string& folder, const std::string& file, Listing& out)
{
    const auto list = [&] {
        Listing l;
        l.readable = access(file.c_str(), R_OK) == 0;
        std::vector<FolderFileEntry> entries;
        ListFolderFiles(folder, entries, l.total);
        l.count = entries.size();
        l.firstSize = entries.empty() ? -1 : entries[0].size;
        return l;
    };
    if (geteuid() != 0) {
        out = list();
        return true;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(2);
        const Listing l = list();
        _exit(write(fds[1], &l, sizeof l) == ssize_t(sizeof l) ? 0 : 3);
    }
    close(fds[1]);
    const bool answered = pid > 0 && read(fds[0], &out, sizeof out) == ssize_t(sizeof out);
    close(fds[0]);
    int status = 0;
    return answered && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ListFolderFiles, UnreadableFileCountsZero)
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (geteuid() == 0 && !OthersCanReach(base))
        base = "/tmp";
    ASSERT_TRUE(geteuid() != 0 || OthersCanReach(base)) << base << " cannot be reached by user " << kNobody;
    std::string folder = (base / "tramvue-unreadable-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
    struct Removed {
        std::string path;
        ~Removed()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{folder};
    const std::string locked = folder + "/locked";
    MakeFile(locked, 100, 10, 0, 0);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    }
    Listing listing;
    ASSERT_TRUE(ListUnprivileged(folder, locked, listing)) << "no listing as user " << kNobody;
    ASSERT_FALSE(listing.readable) << "the file must be unreadable to the lister";
    ASSERT_EQ(listing.count, 1u);
    EXPECT_EQ(listing.firstSize, 0);
    EXPECT_EQ(listing.total, 0);
}

TEST(LimitFolderSize, DeletesOldestUntilBelowTheLimit)
{
    struct Case {
        int limitMiB;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {1, {"new1.log", "new2.log", "other.txt"}},
        {0, {"other.txt"}},
        {2, {"new1.log", "new2.log", "old.log", "other.txt"}},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        MakeFile(temp / "old.log", 600 * 1024, 8, 0, 0);
        MakeFile(temp / "new1.log", 300 * 1024, 9, 0, 0);
        MakeFile(temp / "new2.log", 300 * 1024, 9, 0, 2);
        MakeFile(temp / "other.txt", 5 << 20, 7, 0, 0);    // oldest and largest, but not matching
        LimitFolderSize(temp.Path(), c.limitMiB, "*.LOG");
        std::vector<DirEntry> entries;
        ASSERT_TRUE(ListDirectory(temp.Path(), entries));
        std::vector<std::string> left;
        for (const DirEntry& e : entries)
            left.push_back(e.name);
        EXPECT_EQ(left, c.left) << "limit " << c.limitMiB;
    }
}

TEST(FolderTree, CreateDeleteAndCopy)
{
    TempFolder temp;
    ASSERT_EQ(mkdir((temp / "a").c_str(), 0700), 0);
    EXPECT_EQ(CreateFolderTree(temp / "a/b/c/"), 1);
    EXPECT_TRUE(IsFolder(temp / "a/b/c"));
    EXPECT_EQ(CreateFolderTree(temp / "a/b/c"), 1);
    EXPECT_EQ(CreateFolderTree("no-such-relative-folder"), 0);
    ASSERT_EQ(CreateEmptyFile(temp / "a/b/file"), 1);
    EXPECT_EQ(CreateFolderTree(temp / "a/b/file/x"), 0);

    // Outside the tree: a link to it must never lead the delete or copy there.
    ASSERT_EQ(CreateFolderTree(temp / "outside"), 1);
    ASSERT_EQ(CreateFileOfLength(temp / "outside/precious", 3), 1);
    ASSERT_EQ(symlink((temp / "outside").c_str(), (temp / "a/b/to-outside").c_str()), 0);
    ASSERT_EQ(symlink((temp / "a").c_str(), (temp / "a/b/c/loop").c_str()), 0);

    EXPECT_EQ(CopyFolderTree(temp / "copy/", temp / "a"), 1);
    EXPECT_TRUE(FileExists(temp / "copy/b/file"));
    EXPECT_TRUE(IsFolder(temp / "copy/b/c"));
    struct stat st {};
    EXPECT_NE(lstat((temp / "copy/b/to-outside").c_str(), &st), 0);
    EXPECT_NE(lstat((temp / "copy/b/c/loop").c_str(), &st), 0);
    EXPECT_EQ(CopyFolderTree(temp / "copy2/", temp / "missing"), 0);

    EXPECT_EQ(DeleteFolderTree(temp / "a"), 1);
    EXPECT_FALSE(FileExists(temp / "a"));
    EXPECT_TRUE(FileExists(temp / "outside/precious"));
    EXPECT_EQ(DeleteFolderTree(temp / "a"), 0);

    // A name beginning with a point is left, and so is its folder.
    ASSERT_EQ(CreateEmptyFile(temp / "copy/b/.hidden"), 1);
    EXPECT_EQ(DeleteFolderTree(temp / "copy/"), 1);
    EXPECT_TRUE(FileExists(temp / "copy/b/.hidden"));
    EXPECT_FALSE(FileExists(temp / "copy/b/file"));

    // A link given as the tree itself is not followed.
    ASSERT_EQ(symlink((temp / "outside").c_str(), (temp / "link-root").c_str()), 0);
    EXPECT_EQ(DeleteFolderTree(temp / "link-root"), 0);
    EXPECT_TRUE(FileExists(temp / "outside/precious"));
}

TEST(Files, LengthsWriteTimesAndVersion)
{
    TempFolder temp;
    EXPECT_EQ(CreateFileOfLength(temp / "big.dat", 3 * 1048576LL + 5), 1);
    EXPECT_EQ(GetFileSize64(temp / "big.dat"), 3 * 1048576LL + 5);
    EXPECT_EQ(CreateFileOfLength(temp / "big.dat", 7), 1);
    EXPECT_EQ(GetFileSize64(temp / "big.dat"), 7);
    EXPECT_EQ(GetFileSize64(temp / "missing"), -1);
    EXPECT_EQ(CreateFileOfLength(temp / "no/folder", 1), 0);
    EXPECT_EQ(CreateEmptyFile(temp / "big.dat"), 1);
    EXPECT_EQ(GetFileSize64(temp / "big.dat"), 0);

    SetWriteTime(temp / "big.dat", 2013, 5, 7, 9, 3, 4);
    SYSTEMTIME t{};
    ASSERT_EQ(GetFileWriteTime(temp / "B*.DAT", t), 1);
    EXPECT_EQ(t.wYear, 2013);
    EXPECT_EQ(t.wHour, 9);
    EXPECT_EQ(t.wSecond, 4);
    EXPECT_EQ(GetFileWriteTime(temp / "*.none", t), 0);

    std::string version = "untouched";
    EXPECT_EQ(GetExeFileVersion(version), 1);
    EXPECT_FALSE(version.empty());
    EXPECT_NE(version, "untouched");
}

TEST(Paths, NamesAndJoins)
{
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "/b"), "/a/b");
    EXPECT_EQ(FileNameOf("/x/y.log"), "y.log");
    EXPECT_EQ(FolderOf("/x/y.log"), "/x/");
    EXPECT_EQ(FolderOf("y.log"), "");

    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"Tramvue----x----1.log", "Tramvue----*.log", true},
        {"TRAMVUE----x.LOG", "tramvue----*.log", true},
        {"other.log", "Tramvue----*.log", false},
        {"Tramvue----x.log.bak", "Tramvue----*.log", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"", "*", true},
        {"a", "", false},
        {"aXbXc", "*b*c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(Paths, ProgramNamesAndIniPath)
{
    EXPECT_EQ(GetExeName(), "common_path_test");
    EXPECT_EQ(GetModuleFolder().back(), '/');
    EXPECT_TRUE(IsFolder(GetModuleFolder()));
    EXPECT_EQ(GetModuleFolder().compare(0, GetModuleParentFolder().size(), GetModuleParentFolder()), 0);
    EXPECT_EQ(GetModuleFolderOf(nullptr), GetModuleFolder());
    EXPECT_EQ(GetModuleIniPath(nullptr), GetModuleFolder() + "common_path_test.ini");
    EXPECT_EQ(GetDataFolder().back(), '/');
    // A library's ini file lies in the program's folder under the library's name.
    const void* inLibc = reinterpret_cast<const void*>(&gnu_get_libc_version);
    EXPECT_NE(GetModuleFolderOf(inLibc), GetModuleFolder());
    EXPECT_EQ(GetModuleIniPath(inLibc), GetModuleFolder() + "libc.so.ini");
}

TEST(Paths, UserFoldersFollowXdg)
{
    TempFolder temp;
    setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (temp / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (temp / "run").c_str(), 1);
    ASSERT_EQ(mkdir((temp / "run").c_str(), 0700), 0);
    struct Case {
        std::string folder;
        std::string expected;
    };
    const Case cases[] = {
        {GetAppDataFolder(), temp / "config/tramvue/"},
        {GetStateFolder(), temp / "state/tramvue/"},
        {GetCacheFolder(), temp / "cache/tramvue/"},
        {GetRuntimeFolder(), temp / "run/tramvue/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.folder, c.expected);
        struct stat st {};
        ASSERT_EQ(stat(c.expected.c_str(), &st), 0) << c.expected;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.expected;
    }

    setenv("HOME", (temp / "home").c_str(), 1);
    EXPECT_EQ(GetVideosFolder(), temp / "home/Videos/");
    std::ofstream(temp / "config/user-dirs.dirs") << "# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    EXPECT_EQ(GetVideosFolder(), temp / "home/Filme/");
}

TEST(Paths, EnsureWritableFolderFallsBack)
{
    TempFolder temp;
    std::string path = temp / "wanted/deep/";
    EXPECT_EQ(EnsureWritableFolder(temp / "root", "Record", path), 1);
    EXPECT_EQ(path, temp / "wanted/deep/");
    EXPECT_FALSE(FileExists(path + "~tm_p~"));

    path.clear();
    EXPECT_EQ(EnsureWritableFolder(temp / "root", "Record", path), 1);
    EXPECT_EQ(path, temp / "root/Record/");
    EXPECT_TRUE(IsFolder(path));
}

} // namespace
