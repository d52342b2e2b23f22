#include "FormatManager.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include "FileGrouping.h"
#include "LogFile.h"
#include "PathUtil.h"
#include "RecordingReader.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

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

bool ScanNameField(const char* text, int width, int* value, const char** end)
{
    if (!text)
        return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    int taken = 0;
    if (width > 0 && (*text == '+' || *text == '-')) {
        negative = *text++ == '-';
        ++taken;
    }
    constexpr uint64_t kLimit = uint64_t(INT64_MAX) + 1;     // the magnitude of INT64_MIN
    int digits = 0;
    uint64_t number = 0;
    for (; taken < width && *text >= '0' && *text <= '9'; ++taken, ++digits) {
        const uint64_t digit = uint64_t(*text++ - '0');
        number = number > (kLimit - digit) / 10 ? kLimit : number * 10 + digit;
    }
    if (end)
        *end = text;
    if (digits == 0)
        return false;
    const int64_t held = negative ? (number >= kLimit ? INT64_MIN : -int64_t(number))
                                  : int64_t(std::min(number, kLimit - 1));
    *value = int(held);
    return true;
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
        std::string path = base + e.name;
        int result = RESULT_FAIL;
        if (e.isFolder) {
            if (!ParseDayFolderName(e.name.c_str(), nullptr))
                continue;
            result = CheckFolder((path + "/").c_str(), passwords, count, requirePassword, terminal,
                                 ioNames, 0);
        } else if (e.isFile && CheckFileName(path.c_str())) {
            std::vector<int> channels;
            GetChannels(path.c_str(), channels);
            int channel = channels.empty() ? 0 : channels.front();
            result = OpenForRecords(path.c_str(), channel, passwords, count, requirePassword, terminal,
                                    ioNames);
        }
        // A file that does not open (damaged, unreadable, not a recording)
        // says nothing of the others: the first that opens decides.
        if (result == RESULT_OK || result == RESULT_NEED_PASSWORD)
            return result;
    }
    return RESULT_FAIL;
}

CRecordingReader* CFormatManager::OpenForSearch(const char* path, int channel)
{
    std::unique_ptr<CRecordingReader> reader(NewReader(path));
    if (!reader) {
        int result = RESULT_FAIL;
        return Open(path, channel, nullptr, 0, 0, &result);
    }
    return reader->OpenForSearch(path, channel) == RESULT_OK ? reader.release() : nullptr;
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
        // Only regular files: opening a FIFO named like a recording would wait for ever.
        if (!e.isFile || !MatchPattern(e.name.c_str(), pattern))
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
        for (size_t k = 0; k < channels.size(); ++k) {
            if (!ChannelListed(entry.path, channels[k]))
                continue;
            entry.channel = channels[k];
            // One channel a file mostly: its entry moves, the path not copied.
            if (k + 1 == channels.size())
                out.push_back(std::move(entry));
            else
                out.push_back(entry);
        }
    }
}

bool CFormatManager::ChannelListed(const std::string& path, int channel)
{
    if (channel >= 0 && channel < MAX_GROUP_CHANNELS)
        return true;
    // Its channel decides its pane and its group: a guess would show it as
    // another camera's recording. The log says why it is not listed.
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteFormat(2, "%s is left out of the listing: its name gives channel %d, and a group has channels 1 to %d",
                         path.c_str(), channel + 1, MAX_GROUP_CHANNELS);
    return false;
}

int CFormatManager::SearchFile(const char* folder, const char* pattern, void* user,
                               FileCallBack callback)
{
    std::vector<FileEntry> list;
    ListFiles(folder, pattern, list);
    auto record = std::make_unique<FileGroupRecord>();
    GroupByStartTime(list, [&](std::vector<FileEntry>& group) {
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        record->start = group.front().start;
        PlaceByChannel(group, record.get());
        if (FillGroupInfo(record.get()) == 1 && callback)
            callback(record.get(), user);
    });
    return RESULT_OK;
}

void CFormatManager::PlaceByChannel(const std::vector<FileEntry>& members, FileGroupRecord* record)
{
    for (int channel = 0; channel < MAX_GROUP_CHANNELS; ++channel) {
        auto member = std::find_if(members.begin(), members.end(),
                                   [channel](const FileEntry& m) { return m.channel == channel; });
        if (member == members.end())
            continue;
        CopyPathText(record->paths[record->count], MAX_PATH_LEN, member->path);
        record->channels[record->count] = channel;
        record->count++;
    }
}

int CFormatManager::FillGroupInfo(FileGroupRecord* group)
{
    if (!group || group->count <= 0)
        return 0;
    const int count = std::min(group->count, int(MAX_GROUP_CHANNELS));
    // Each file is opened for the search, with its member's channel: its start
    // and length as play's open finds them, from its head and its last
    // records, and whether the file itself calls it an alarm recording. A file
    // that holds several members is opened once. One that does not open
    // (damaged, unreadable, gone) leaves the group; the rest still play.
    struct Member {
        int slot;
        FileInfo info;
        IoNames ioNames;
        int special;        // SpecialRecording
    };
    std::vector<Member> opened;
    std::vector<int> failed;
    auto samePath = [group](int a, int b) { return std::strncmp(group->paths[a], group->paths[b], MAX_PATH_LEN) == 0; };
    for (int i = 0; i < count; ++i) {
        if (std::any_of(failed.begin(), failed.end(), [&](int f) { return samePath(f, i); }))
            continue;
        auto known = std::find_if(opened.begin(), opened.end(), [&](const Member& m) { return samePath(m.slot, i); });
        if (known != opened.end()) {
            Member member = *known;
            member.slot = i;
            opened.push_back(member);
            continue;
        }
        std::unique_ptr<CRecordingReader> reader(OpenForSearch(group->paths[i], group->channels[i]));
        if (!reader) {
            failed.push_back(i);
            continue;
        }
        Member member{i, {}, {}, reader->SpecialRecording()};
        reader->GetFileInfo(&member.info);
        reader->GetIoNames(&member.ioNames);
        reader->Close();
        opened.push_back(member);
    }
    if (opened.empty())
        return 0;

    // The members that opened move up into the first slots, in order (a
    // member's slot never lies in front of its place); the slots behind them
    // are cleared.
    int kept = 0;
    for (Member& m : opened) {
        if (m.slot != kept) {
            std::memcpy(group->paths[kept], group->paths[m.slot], MAX_PATH_LEN);
            group->channels[kept] = group->channels[m.slot];
        }
        m.slot = kept++;
    }
    for (int i = kept; i < group->count && i < MAX_GROUP_CHANNELS; ++i) {
        std::memset(group->paths[i], 0, MAX_PATH_LEN);
        group->channels[i] = 0;
    }
    group->count = kept;

    // The first member with a length represents the group, else the last.
    size_t represents = opened.size() - 1;
    for (size_t i = 0; i + 1 < opened.size(); ++i) {
        if (opened[i].info.durationMs != 0) {
            represents = i;
            break;
        }
    }
    const Member& m = opened[represents];
    const char* path = group->paths[represents];
    group->ioNames = m.ioNames;
    if (m.info.start.wYear != 0)
        group->start = m.info.start;
    else
        GetTimeFromName(path, &group->start);
    group->special = m.special >= 0 ? m.special : IsSpecialName(path) ? 1 : 0;

    // Play runs from the earliest member's start until the last has ended.
    // The starts are the names' clock times, which the grouping compared
    // (a damaged member's own times may lie anywhere); partners lie seconds
    // apart, perhaps on either side of midnight.
    auto clockOf = [this](const char* path) {
        SYSTEMTIME t{};
        GetTimeFromName(path, &t);
        return int64_t(t.wHour) * 3600 + t.wMinute * 60 + t.wSecond;
    };
    const int64_t reference = clockOf(path);
    std::vector<int64_t> offsets;
    for (const Member& o : opened) {
        int64_t offset = ((clockOf(group->paths[o.slot]) - reference) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
        if (offset > kSecondsPerDay / 2)
            offset -= kSecondsPerDay;
        offsets.push_back(offset);
    }
    const int64_t earliest = *std::min_element(offsets.begin(), offsets.end());
    int64_t longest = 0;
    for (size_t i = 0; i < opened.size(); ++i)
        longest = std::max(longest, (offsets[i] - earliest) * 1000 + opened[i].info.durationMs);
    group->durationMs = int32_t(std::min<int64_t>(longest, INT32_MAX));
    return 1;
}
