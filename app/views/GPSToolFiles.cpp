// The recording-name helpers, the sub-folder test, and the further status and
// distance texts that the program keeps beside the main formatters.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <QDebug>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "AVPlayer.h"
#include "GPSTool.h"
#include "Language.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// The exact length is what lets the helpers below index a name directly, up to character 19,
// without bounds checks of their own.
constexpr size_t kRecordingNameLength = 26;

// QString::number ignores the process locale, so the separator stays a point. Two decimals are
// kept: 65.4 with "km/h" gives "65.40 km/h".
QString FormatValueUnit(double value, const char* unit)
{
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(unit);
}

// The parent must already end in a separator, because the name is appended to it as it stands.
bool IsSubfolder(const std::string& parent, const char* name)
{
    if (!strcmp(name, ".") || !strcmp(name, ".."))
        return false;
    struct stat info {};
    // lstat: a link to a folder is not one of the drive's own folders.
    return lstat((parent + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The result points into the caller's path and lives no longer than it. A backslash counts as the
// separator only when the path holds no forward slash, and a bare name without a folder gives
// nullptr.
const char* CGPSTool::GetRecordingFileName(const char* path)
{
    if (!path)
        return nullptr;
    const char* slash = strrchr(path, '/');
    if (!slash)
        slash = strrchr(path, '\\');
    if (!slash)
        return nullptr;
    const char* name = slash + 1;
    if (strlen(name) != kRecordingNameLength || name[9] != '-')
        return nullptr;
    return name;
}

bool CGPSTool::GetChannelFromFileName(const char* path, int& channel)
{
    const char* name = GetRecordingFileName(path);
    if (!name)
        return false;
    // Zero-based: '1' gives channel 0 and '4' gives 3.
    channel = name[19] - '1';
    return true;
}

bool CGPSTool::IsSpecialFileName(const char* path)
{
    const char* name = GetRecordingFileName(path);
    return name && name[18] != 'N';
}

bool CGPSTool::GetTimeFromFileName(const char* path, SYSTEMTIME& time)
{
    const char* name = GetRecordingFileName(path);
    if (!name)
        return false;
    // Character 0 is skipped and character 9 is the dash. The widths keep neighbouring digits
    // apart: "X20240131-081530" at the start of a name reads as 2024-01-31 08:15:30. A field that
    // does not parse stays 0, and the remaining members of time are not written.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    sscanf(name + 1, "%4d", &year);
    sscanf(name + 5, "%2d", &month);
    sscanf(name + 7, "%2d", &day);
    sscanf(name + 10, "%2d", &hour);
    sscanf(name + 12, "%2d", &minute);
    sscanf(name + 14, "%2d", &second);
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    time.wDay = static_cast<uint16_t>(day);
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    time.wSecond = static_cast<uint16_t>(second);
    return true;
}

int CGPSTool::ReadIoNames(CAVPlayer& player, FileGroupRecord& record)
{
    if (player.GetIOName(record.ioNames))
        return 1;
    for (int i = 0; i < MAX_IO_NAMES; ++i)
        snprintf(record.ioNames.names[i], sizeof record.ioNames.names[i], "IO_%d", i);
    return MAX_IO_NAMES;
}

// The separator stays in the result: "/a/b" gives "/a/". A null path or one without a separator
// gives an empty string.
void CGPSTool::GetFolderPart(const char* path, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    if (!path)
        return;
    const char* slash = strrchr(path, '/');
    if (!slash)
        slash = strrchr(path, '\\');
    if (!slash)
        return;
    // One byte is kept for the terminator, so a longer folder is cut: "/a/b" into a buffer of 3
    // gives "/a".
    const size_t length = std::min(static_cast<size_t>(slash - path + 1), size - 1);
    memcpy(buffer, path, length);
    buffer[length] = 0;
}

void CGPSTool::AppendOnOffText(bool on, QString& first, QString& second)
{
    if (on)
        AppendListItem(first, Text(63007));
    else
        AppendListItem(second, Text(63008));
}

void CGPSTool::AppendFlag80Text(unsigned flags, QString& first, QString& second)
{
    if (flags & 0x80)
        AppendListItem(first, Text(63010));
    else
        AppendListItem(second, Text(63011));
}

// Bits 10 to 12 choose the text, and the mask keeps the index inside the eight entries. A word of
// 0x0C00 gives index 3, text 63018; codes 0 and 1 share one text.
void CGPSTool::AppendStateCodeText(unsigned word, QString& text)
{
    static const int kTexts[8] = {63027, 63027, 63017, 63018, 63019, 63020, 63015, 63026};
    AppendListItem(text, Text(kTexts[(word >> 10) & 7]));
}

// With unit 1, 16093 metres become 16.093 km and then "10.00 mp"; other units give "16.09 km".
QString CGPSTool::FormatDistance(unsigned metres, int unit)
{
    float kilometres = metres / 1000.0f;
    if (unit == 1)
        return FormatValueUnit(static_cast<float>(kilometres / kKilometresPerMile), "mp");
    return FormatValueUnit(kilometres, "km");
}

QString CGPSTool::FormatDistanceValue(float kilometres, int unit)
{
    if (unit == 1)
        return FormatValueUnit(kilometres / kKilometresPerMile, "mp");
    return FormatValueUnit(kilometres, "km");
}

QString CGPSTool::FormatSpeedValue(float kmh, int unit)
{
    if (unit == 1)
        return FormatValueUnit(kmh / kKilometresPerMile, "mp/h");
    return FormatValueUnit(kmh, "km/h");
}

// The value is already in the unit shown, so unit changes only the suffix: 654 gives "65.40 mp/h"
// or "65.40 km/h".
QString CGPSTool::FormatSpeedTenths(unsigned tenths, int unit)
{
    return FormatValueUnit(tenths / 10.0f, unit == 1 ? "mp/h" : "km/h");
}

QString CGPSTool::FormatSpeedParts(int whole, int fraction, int unit)
{
    const QString number = QString::asprintf("%d.%d", whole, fraction);
    if (unit == 1)   // read back in the C locale, as it was written
        return FormatValueUnit(number.toDouble() / kKilometresPerMile, "mp/h");
    return number + QStringLiteral(" km/h");
}

bool CGPSTool::FindSubfolders(const QString& folder, const QString& pattern, std::vector<QString>* names)
{
    if (folder.isEmpty())
        return false;
    // An empty pattern succeeds without looking at the disk, so names gets nothing.
    if (pattern.isEmpty())
        return true;
    std::string parent = folder.toStdString();
    if (parent.back() != '/' && parent.back() != '\\')
        parent += '/';
    const std::string wanted = pattern.toStdString();
    qDebug().noquote() << QString::fromStdString(parent + wanted);
    DIR* dir = opendir(parent.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        // FNM_PERIOD makes a leading dot match only a literal dot, so "*" passes over hidden
        // folders. The pattern is tested first, which spares an lstat for entries that do not
        // match.
        if (fnmatch(wanted.c_str(), entry->d_name, FNM_PERIOD) != 0 || !IsSubfolder(parent, entry->d_name))
            continue;
        // Without a list one match settles the answer. With one the scan runs on, and names arrive
        // in directory order, unsorted.
        if (!names) {
            found = true;
            break;
        }
        names->push_back(QString::fromUtf8(entry->d_name));
    }
    closedir(dir);
    return names ? !names->empty() : found;
}
