// Drives, private temporary files, the program's version, processes and the
// file record copy of the shared interface functions.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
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

// One private folder per process, removed with everything in it at exit.
class PrivateTempFolder {
public:
    ~PrivateTempFolder()
    {
        if (!folder_.empty())
            DeleteFolderTree(folder_);
    }
    const std::string& Get()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (folder_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp");
            if (pattern.back() != '/')
                pattern += '/';
            pattern += "tramvue-XXXXXX";
            if (mkdtemp(pattern.data()))
                folder_ = pattern + '/';
        }
        return folder_;
    }
    unsigned NextNumber() { return ++counter_; }

private:
    std::mutex lock_;
    std::string folder_;
    std::atomic<unsigned> counter_{0};
};

PrivateTempFolder& TempFolder()
{
    static PrivateTempFolder folder;
    return folder;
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
