#include "FormatManager.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include "PathUtil.h"
#include "RecordingReader.h"
#include "TimeUtil.h"

namespace {

constexpr size_t kMaxGroupMembers = 4;
constexpr int64_t kPartnerWindowSeconds = 3;

std::string WithSeparator(const char* folder)
{
    std::string s = folder ? folder : "";
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

bool AllDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int ParseDigits(std::string_view s)
{
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

bool SameClockTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

bool HasChannel(const std::vector<FileEntry>& group, int32_t channel)
{
    for (const FileEntry& e : group)
        if (e.channel == channel)
            return true;
    return false;
}

}  // namespace

std::string GetFolderOfPath(const char* path)
{
    if (!path)
        return {};
    const char* cut = std::strrchr(path, '/');
    if (!cut)
        cut = std::strrchr(path, '\\');
    if (!cut)
        return {};
    return std::string(path, cut + 1);
}

const char* FindFileNameOfPath(const char* path)
{
    if (!path)
        return nullptr;
    const char* cut = std::strrchr(path, '/');
    if (!cut)
        cut = std::strrchr(path, '\\');
    return cut ? cut + 1 : nullptr;
}

bool CFormatManager::ParseDayFolderName(const char* name, DayRecord* out)
{
    if (!name)
        return false;
    std::vector<std::string_view> pieces;
    std::string_view rest(name);
    for (;;) {
        size_t dash = rest.find('-');
        pieces.push_back(rest.substr(0, dash));
        if (dash == std::string_view::npos)
            break;
        rest.remove_prefix(dash + 1);
    }
    if (pieces.size() < 3)
        return false;
    if (pieces[0].size() != 4 || !AllDigits(pieces[0]))
        return false;
    if (pieces[1].size() != 2 || !AllDigits(pieces[1]))
        return false;
    if (pieces[2].size() < 2 || !AllDigits(pieces[2].substr(0, 2)))
        return false;
    int year = ParseDigits(pieces[0]);
    int month = ParseDigits(pieces[1]);
    int day = ParseDigits(pieces[2].substr(0, 2));
    if (year < 1970 || year > 2050 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    if (out) {
        out->year = year;
        out->month = month;
        out->day = day;
    }
    return true;
}

int CFormatManager::SearchDay(const char* rootFolder, void* user, DayCallBack callback)
{
    std::string root = WithSeparator(rootFolder);
    std::vector<DirEntry> entries;
    if (root.empty() || !ListDirectory(root, entries))
        return RESULT_OK;
    for (const DirEntry& e : entries) {
        // Links are never followed: one pointing back up would be found again and again.
        if (!e.isFolder || e.isLink || !MatchPattern(e.name.c_str(), "*-*-*"))
            continue;
        DayRecord record{};
        if (!ParseDayFolderName(e.name.c_str(), &record))
            continue;
        if (!CopyPathText(record.path, sizeof(record.path), root + e.name + "/"))
            continue;
        if (callback)
            callback(&record, user);
    }
    return RESULT_OK;
}

int CFormatManager::CheckFolder(const char* folder, const PasswordEntry* passwords, int count,
                                int requirePassword, TerminalInfo* terminal, IoNames* ioNames,
                                int topLevel)
{
    std::string base = WithSeparator(folder);
    std::vector<DirEntry> entries;
    if (base.empty() || !ListDirectory(base, entries))
        return RESULT_FAIL;
    for (const DirEntry& e : entries) {
        if (e.isLink)
            continue;
        std::string path = base + e.name;
        if (e.isFolder) {
            if (!ParseDayFolderName(e.name.c_str(), nullptr))
                continue;
            int result = CheckFolder((path + "/").c_str(), passwords, count, requirePassword,
                                     terminal, ioNames, 0);
            if (result == RESULT_OK || result == RESULT_NEED_PASSWORD)
                return result;
            continue;
        }
        if (!CheckFileName(path.c_str()))
            continue;
        std::vector<int> channels;
        GetChannels(path.c_str(), channels);
        int channel = channels.empty() ? 0 : channels.front();
        return OpenForRecords(path.c_str(), channel, passwords, count, requirePassword, terminal,
                              ioNames);
    }
    return RESULT_FAIL;
}

int CFormatManager::OpenForRecords(const char* path, int channel, const PasswordEntry* passwords,
                                   int count, int requirePassword, TerminalInfo* terminal,
                                   IoNames* ioNames)
{
    int result = RESULT_FAIL;
    std::unique_ptr<CRecordingReader> reader(
        Open(path, channel, passwords, count, requirePassword, &result));
    if (!reader)
        return result == RESULT_OK ? RESULT_FAIL : result;
    reader->GetTerminalInfo(terminal);
    reader->GetIoNames(ioNames);
    reader->Close();
    return RESULT_OK;
}

void CFormatManager::ListFiles(const char* folder, const char* pattern, std::vector<FileEntry>& out)
{
    std::string base = WithSeparator(folder);
    std::vector<DirEntry> entries;
    if (base.empty() || !ListDirectory(base, entries))
        return;
    for (const DirEntry& e : entries) {
        if (e.isFolder || e.isLink || !MatchPattern(e.name.c_str(), pattern))
            continue;
        FileEntry entry;
        entry.path = base + e.name;
        // A path the records cannot hold could never be opened from them.
        if (entry.path.size() >= MAX_PATH_LEN || !CheckFileName(entry.path.c_str()))
            continue;
        OnNameAccepted(entry.path.c_str());
        GetTimeFromName(entry.path.c_str(), &entry.start);
        std::vector<int> channels;
        GetChannels(entry.path.c_str(), channels);
        for (int channel : channels) {
            entry.channel = channel;
            out.push_back(entry);
        }
    }
}

void CFormatManager::GatherPartners(std::vector<FileEntry>& list, std::vector<FileEntry>& group)
{
    const SYSTEMTIME first = group.front().start;
    auto walk = [&](auto&& sameTime) {
        for (size_t i = 0; i < list.size() && group.size() < kMaxGroupMembers;) {
            if (!sameTime(list[i].start)) {
                ++i;
                continue;
            }
            if (HasChannel(group, list[i].channel)) {
                ++i;
                continue;
            }
            group.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    };
    walk([&](const SYSTEMTIME& t) { return SameClockTime(t, first); });
    if (group.size() < kMaxGroupMembers)
        walk([&](const SYSTEMTIME& t) {
            return std::llabs(DiffSystemTime(t, first)) <= kPartnerWindowSeconds;
        });
}

int CFormatManager::SearchFile(const char* folder, const char* pattern, void* user,
                               FileCallBack callback)
{
    std::vector<FileEntry> list;
    ListFiles(folder, pattern, list);
    while (!list.empty()) {
        std::vector<FileEntry> group;
        group.push_back(std::move(list.front()));
        list.erase(list.begin());
        GatherPartners(list, group);

        auto record = std::make_unique<FileGroupRecord>();
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        record->start = group.front().start;
        for (int channel = 0; channel < MAX_GROUP_CHANNELS; ++channel) {
            for (const FileEntry& member : group) {
                if (member.channel != channel)
                    continue;
                int slot = record->count;
                CopyPathText(record->paths[slot], MAX_PATH_LEN, member.path);
                record->channels[slot] = channel;
                record->count++;
                break;
            }
        }
        if (FillGroupInfo(record.get()) == 1 && callback)
            callback(record.get(), user);
    }
    return RESULT_OK;
}

int CFormatManager::FillGroupInfo(FileGroupRecord* group)
{
    if (!group || group->count <= 0)
        return 0;
    int count = group->count < MAX_GROUP_CHANNELS ? group->count : MAX_GROUP_CHANNELS;
    for (int i = 0; i < count; ++i) {
        const char* path = group->paths[i];
        int result = RESULT_FAIL;
        std::unique_ptr<CRecordingReader> reader(
            Open(path, group->channels[0], nullptr, 0, 0, &result));
        if (!reader)
            return 0;
        FileInfo info{};
        reader->GetFileInfo(&info);
        bool represents = count < 2 || i == count - 1 || info.durationMs != 0;
        if (!represents) {
            reader->Close();
            continue;
        }
        reader->GetIoNames(&group->ioNames);
        reader->Close();
        reader.reset();
        if (info.start.wYear != 0)
            group->start = info.start;
        else
            GetTimeFromName(path, &group->start);
        group->durationMs = info.durationMs;
        group->special = IsSpecialName(path) ? 1 : 0;
        return 1;
    }
    return 0;
}
