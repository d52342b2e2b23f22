// The two groupings of channel files written the plain way, as the rules
// read: a walk of the remaining list for every group. Slow on a large folder
// (the search does it in one pass), but obviously right; tests compare the
// search's groups with these.
#pragma once
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>
#include "FormatManager.h"
#include "TimeUtil.h"

// The members of each group, first entry first, then in the order they joined.
// The remaining list is kept by position: taking an entry out of it moves no
// paths (most of the time of a large list in an unoptimised test).
inline std::vector<std::vector<FileEntry>> ReferenceGroupsByStartTime(const std::vector<FileEntry>& entries)
{
    std::vector<std::vector<FileEntry>> groups;
    auto hasChannel = [](const std::vector<FileEntry>& group, int32_t channel) {
        for (const FileEntry& e : group)
            if (e.channel == channel)
                return true;
        return false;
    };
    std::vector<size_t> list(entries.size());
    std::iota(list.begin(), list.end(), size_t(0));
    while (!list.empty()) {
        std::vector<FileEntry> group{entries[list.front()]};
        list.erase(list.begin());
        const SYSTEMTIME first = group.front().start;
        auto walk = [&](auto&& sameTime) {
            for (size_t i = 0; i < list.size() && group.size() < 4;) {
                const FileEntry& e = entries[list[i]];
                if (!sameTime(e.start) || hasChannel(group, e.channel)) {
                    ++i;
                    continue;
                }
                group.push_back(e);
                list.erase(list.begin() + std::ptrdiff_t(i));
            }
        };
        walk([&](const SYSTEMTIME& t) {
            return t.wHour == first.wHour && t.wMinute == first.wMinute && t.wSecond == first.wSecond;
        });
        if (group.size() < 4)
            walk([&](const SYSTEMTIME& t) { return std::llabs(DiffSystemTime(t, first)) <= 3; });
        groups.push_back(group);
    }
    return groups;
}

// Per group: the current entry last, after the later entries it took.
inline std::vector<std::vector<FileEntry>> ReferenceGroupsByPathPrefix(const std::vector<FileEntry>& entries,
                                                                       size_t suffix)
{
    std::vector<std::vector<FileEntry>> groups;
    std::vector<size_t> list(entries.size());
    std::iota(list.begin(), list.end(), size_t(0));
    for (size_t k = 0; k < list.size(); ++k) {
        const std::string& current = entries[list[k]].path;
        const size_t prefix = current.size() > suffix ? current.size() - suffix : 0;
        std::vector<FileEntry> group;
        for (size_t i = k + 1; i < list.size();) {
            const std::string& path = entries[list[i]].path;
            if (path.size() >= prefix && path.compare(0, prefix, current, 0, prefix) == 0) {
                group.push_back(entries[list[i]]);
                list.erase(list.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        group.push_back(entries[list[k]]);
        groups.push_back(group);
    }
    return groups;
}
