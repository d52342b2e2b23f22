// The two ways the plug-ins gather a day folder's channel files into groups,
// each in about the time of one pass over the listing: a card may hold a
// hundred thousand recordings in one day folder, and a walk of the remaining
// list for every group would take minutes there.
#pragma once
#include <cstddef>
#include <functional>
#include <vector>
#include "FormatManager.h"

// The base grouping by start time. In list order, the first entry not yet
// grouped starts a group; its partners are the entries left whose start has
// the same hour, minute and second (the date is not compared), then, while
// the group has fewer than 4 members, those whose start lies within 3 seconds
// of it, each pass in list order. A group never holds two members of one
// channel nor more than 4 members. onGroup gets the members, the first entry
// first and then in the order they joined; it may move them away.
// Start times are taken in whole seconds.
void GroupByStartTime(std::vector<FileEntry>& list, const std::function<void(std::vector<FileEntry>& group)>& onGroup);

// The grouping by name prefix of fendra_amber and fendra_basalt. In list
// order, every entry not yet taken (the current one) takes the later entries
// whose paths begin with its own path without its last suffixLength
// characters. onGroup gets the current entry and the entries it took, in list
// order; it may move them away.
void GroupByPathPrefix(std::vector<FileEntry>& list, size_t suffixLength,
                       const std::function<void(FileEntry& current, std::vector<FileEntry>& taken)>& onGroup);
