/*
 * Turns the mount table into an ordered drive list and signals when the table changes.
 * CProcMountSource keeps a descriptor open only for the notification; GetDrives reads the table
 * afresh and lets ListMountedVolumes sort it with IsRemovableDevice. The list therefore works even
 * when the watch could not be set up.
 */
#include "MountWatcher.h"
#include <QSocketNotifier>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include "UITool.h"

namespace {
// A file that cannot be opened gives an empty string, which callers treat as no content.
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Undoes the octal escapes (\040 for a blank) of the mounts table.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        // A first digit of at most 3 keeps the value within one byte. "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a blank; an incomplete escape is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}
}

std::vector<QString> ListMountedVolumes(const std::string& mountsText,
                                        const std::function<bool(const std::string&)>& isRemovable)
{
    std::map<QString, std::string> deviceOf;
    std::istringstream lines(mountsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint;
        // emplace keeps the first device when a mount point appears twice.
        if (fields >> source >> mountPoint)
            deviceOf.emplace(QString::fromStdString(Unescape(mountPoint)), source);
    }
    std::vector<QString> removable;
    std::vector<QString> fixed;
    for (const QString& drive : ParseLocalDrives(mountsText)) {
        const auto at = deviceOf.find(drive);
        const bool isMedia = drive.startsWith(QLatin1String("/media/")) || drive.startsWith(QLatin1String("/run/media/"));
        // The media folders decide by path alone, before the device is asked about. An empty
        // isRemovable is allowed and leaves the other drives in the fixed group.
        if (isMedia || (at != deviceOf.end() && isRemovable && isRemovable(at->second)))
            removable.push_back(drive);
        else
            fixed.push_back(drive);
    }
    removable.insert(removable.end(), fixed.begin(), fixed.end());
    return removable;
}

bool IsRemovableDevice(const std::string& device)
{
    // Only a plain name directly under /dev/ goes on to the sysfs path; "/dev/mapper/x" gives
    // false.
    if (device.rfind("/dev/", 0) != 0 || device.find("..") != std::string::npos)
        return false;
    const std::string name = device.substr(5);
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    // The class entry is a link, and resolving it gives the real device folder, where a partition
    // lies inside its disk: .../sdb/sdb1. realpath allocates the result, hence the free below.
    char* real = realpath(("/sys/class/block/" + name).c_str(), nullptr);
    if (!real)
        return false;
    std::string folder = real;
    free(real);
    // A partition's flag lies with its disk, one folder up.
    struct stat info {};
    if (stat((folder + "/partition").c_str(), &info) == 0) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            return false;
        folder.resize(slash);
    }
    return ReadAll(folder + "/removable").rfind('1', 0) == 0;
}

CProcMountSource::CProcMountSource(QObject* parent) : IMountSource(parent)
{
    fd_ = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { OnTableChanged(); });
}

CProcMountSource::~CProcMountSource()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    delete notifier_;
    if (fd_ >= 0)
        close(fd_);
}

void CProcMountSource::OnTableChanged()
{
    // Reading the table to its end acknowledges the change.
    char buffer[4096];
    // The previous read left the offset at the end, so without the rewind there would be nothing
    // to read.
    lseek(fd_, 0, SEEK_SET);
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
    emit MountsChanged();
}

std::vector<QString> CProcMountSource::GetDrives()
{
    return ListMountedVolumes(ReadAll("/proc/self/mounts"), IsRemovableDevice);
}
