// Drives, private temporary files, the program's version, processes and the
// file record copy of the shared interface functions.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include "OsVersion.h"
#include "PathUtil.h"
#include "ProcessUtil.h"
#include "UITool.h"

extern char** environ;

namespace {

// File systems of local disks, removable media and RAM disks.
const std::set<std::string> kLocalFileSystems = {
    "ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk",
    "f2fs", "jfs", "reiserfs", "hfsplus", "ramfs", "tmpfs",
};

// Undoes the octal escapes (\040 for a blank) of the mounts table.
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Where the private folders lie: $TMPDIR, else /tmp.
std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string root = tmp && *tmp ? tmp : "/tmp";
    if (root.back() != '/')
        root += '/';
    return root;
}

constexpr char kTempPrefix[] = "tramvue-";
// Made in a folder once its process holds the folder's lock: a folder with it
// whose lock is free belongs to a copy that has ended.
constexpr char kOwnerMark[] = "owner";

// One private folder per process, removed with everything in it at exit. The
// process holds an advisory lock on the folder for as long as it runs, so the
// folder of a copy that was killed can be told from that of a running one.
class PrivateTempFolder {
public:
    ~PrivateTempFolder()
    {
        if (!folder_.empty())
            DeleteFolderTree(folder_);
        if (lockFd_ >= 0)
            close(lockFd_);
    }
    const std::string& Get()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (folder_.empty()) {
            std::string pattern = TempRoot() + kTempPrefix + "XXXXXX";
            if (mkdtemp(pattern.data())) {
                folder_ = pattern + '/';
                Claim();
            }
        }
        return folder_;
    }
    // Empty while the process has made no folder.
    std::string Current()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return folder_;
    }
    unsigned NextNumber() { return ++counter_; }

private:
    // Locks the folder, then marks it. Without the lock (a file system that
    // cannot take one) there is no mark, and no later start will clear it.
    void Claim()
    {
        lockFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
            return;
        const int mark = open((folder_ + kOwnerMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (mark >= 0) {
            const std::string pid = std::to_string(getpid()) + "\n";
            ssize_t written = write(mark, pid.data(), pid.size());
            (void)written;      // the pid is for people; the lock is what counts
            close(mark);
        }
    }

    std::mutex lock_;
    std::string folder_;
    int lockFd_ = -1;
    std::atomic<unsigned> counter_{0};
};

PrivateTempFolder& TempFolder()
{
    static PrivateTempFolder folder;
    return folder;
}

// A name mkdtemp could have made from our pattern.
bool IsPrivateTempName(const std::string& name)
{
    const size_t prefix = sizeof kTempPrefix - 1;
    if (name.size() != prefix + 6 || name.compare(0, prefix, kTempPrefix) != 0)
        return false;
    return std::all_of(name.begin() + prefix, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::vector<QString> ParseLocalDrives(const std::string& mountsText)
{
    std::vector<QString> drives;
    std::set<std::string> seen;
    std::istringstream lines(mountsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint, type;
        if (!(fields >> source >> mountPoint >> type))
            continue;
        if (!kLocalFileSystems.count(type))
            continue;
        mountPoint = UnescapeMountField(mountPoint);
        // tmpfs counts only where a RAM disk is mounted for use, not the system's own.
        if (type == "tmpfs" && mountPoint.rfind("/mnt/", 0) != 0 && mountPoint.rfind("/media/", 0) != 0)
            continue;
        if (type != "tmpfs" && type != "ramfs" && source.rfind("/dev/", 0) != 0)
            continue;
        if (mountPoint.rfind("/boot", 0) == 0 || mountPoint.rfind("/snap/", 0) == 0)
            continue;
        if (!seen.insert(mountPoint).second)
            continue;
        drives.push_back(QString::fromStdString(mountPoint));
    }
    return drives;
}

std::vector<QString> GetLocalDrives()
{
    std::ifstream mounts("/proc/self/mounts");
    std::stringstream text;
    text << mounts.rdbuf();
    return ParseLocalDrives(text.str());
}

QString GetPrivateTempFolder()
{
    return QString::fromStdString(TempFolder().Get());
}

int ClearStaleTempFolders()
{
    const std::string root = TempRoot();
    const std::string own = TempFolder().Current();
    std::vector<DirEntry> entries;
    if (!ListDirectory(root, entries))
        return 0;
    int cleared = 0;
    for (const DirEntry& entry : entries) {
        if (entry.isLink || !entry.isFolder || !IsPrivateTempName(entry.name))
            continue;
        const std::string path = root + entry.name;
        if (path + '/' == own)
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Ours beyond doubt: this user's, private, marked by the process that
        // made it, and that process holds its lock no more.
        struct stat folder {}, mark {}, now {};
        const bool stale = fstat(fd, &folder) == 0 && folder.st_uid == geteuid() &&
                           (folder.st_mode & 07777) == 0700 &&
                           fstatat(fd, kOwnerMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
                           mark.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Still the folder that was locked, not one made under its name since.
        if (stale && lstat(path.c_str(), &now) == 0 && now.st_ino == folder.st_ino && now.st_dev == folder.st_dev) {
            DeleteFolderTree(path);
            cleared += lstat(path.c_str(), &now) != 0;
        }
        close(fd);
    }
    return cleared;
}

QString MakeTempFilePath(const QString& prefix, const QString& suffix)
{
    const std::string folder = TempFolder().Get();
    if (folder.empty())
        return QString();
    // Only the prefix's first three characters, and no path separators in either part.
    QString safePrefix = prefix.left(3);
    QString safeSuffix = suffix;
    safePrefix.replace('/', '_');
    safeSuffix.replace('/', '_');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1%2.tmp%3")
                                 .arg(safePrefix)
                                 .arg(TempFolder().NextNumber(), 4, 16, QLatin1Char('0'))
                                 .arg(safeSuffix);
        const std::string path = folder + name.toStdString();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return QString::fromStdString(path);
        }
        if (errno != EEXIST)
            break;
    }
    return QString();
}

bool GetOwnFileVersion(QString& version)
{
    std::string text;
    if (!GetExeFileVersion(text))
        return false;
    version = QString::fromStdString(text);
    return true;
}

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments, int* childId)
{
    if (program.empty())
        return false;
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Without a caller to wait for the child, it is reaped when it ends.
    return LaunchProcess(program.c_str(), argv, childId) != 0;
}

bool IsWindows7()
{
    return IsWindows7(GetOsVersion());
}

void CopyFileRecord(FileRecord& destination, const FileGroupRecord& source)
{
    for (int i = 0; i < MAX_GROUP_CHANNELS; ++i) {
        // As a zero-terminated text, the rest of the field cleared: play
        // lists copy the whole record, never bytes the search did not set.
        const size_t length = strnlen(source.paths[i], MAX_PATH_LEN - 1);
        std::memcpy(destination.paths[i], source.paths[i], length);
        std::memset(destination.paths[i] + length, 0, MAX_PATH_LEN - length);
        destination.channels[i] = source.channels[i];
    }
    destination.count = source.count;
    destination.start = source.start;
    destination.durationMs = source.durationMs;
    destination.special = source.special;
    destination.ioNames = source.ioNames;
    std::memset(destination.previewPath, 0, sizeof destination.previewPath);
}
