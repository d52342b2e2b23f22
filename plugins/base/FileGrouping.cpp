#include "FileGrouping.h"
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include "TimeUtil.h"

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();
constexpr size_t kMaxGroupMembers = 4;
constexpr int64_t kPartnerWindowSeconds = 3;

// The list positions of the entries that share one key (a clock time, or one
// second), kept per channel in list order. A position already grouped is
// passed over when it comes to the head of its queue, once and for good.
class CPartnerIndex {
public:
    void Add(int64_t key, int32_t channel, size_t position)
    {
        std::vector<ChannelQueue>& queues = keys_[key];
        auto it = std::find_if(queues.begin(), queues.end(),
                               [channel](const ChannelQueue& q) { return q.channel == channel; });
        if (it == queues.end())
            it = queues.insert(queues.end(), ChannelQueue{channel, {}, 0});
        it->positions.push_back(position);
    }

    // The earliest position under key that is not grouped and whose channel
    // is not among channels; kNone when there is none.
    size_t Earliest(int64_t key, const std::vector<bool>& grouped, const std::vector<int32_t>& channels)
    {
        auto found = keys_.find(key);
        if (found == keys_.end())
            return kNone;
        size_t best = kNone;
        for (ChannelQueue& q : found->second) {
            if (std::find(channels.begin(), channels.end(), q.channel) != channels.end())
                continue;
            while (q.head < q.positions.size() && grouped[q.positions[q.head]])
                ++q.head;
            if (q.head < q.positions.size())
                best = std::min(best, q.positions[q.head]);
        }
        return best;
    }

private:
    struct ChannelQueue {
        int32_t channel;
        std::vector<size_t> positions;
        size_t head;
    };
    std::unordered_map<int64_t, std::vector<ChannelQueue>> keys_;
};

// Hour, minute and second as one key; the date is left out.
int64_t ClockKey(const SYSTEMTIME& t)
{
    return int64_t(t.wHour) << 32 | int64_t(t.wMinute) << 16 | int64_t(t.wSecond);
}

}  // namespace

void GroupByStartTime(std::vector<FileEntry>& list, const std::function<void(std::vector<FileEntry>& group)>& onGroup)
{
    const size_t count = list.size();
    CPartnerIndex byClock, bySecond;
    std::vector<int64_t> seconds(count);
    for (size_t i = 0; i < count; ++i) {
        seconds[i] = SystemTimeToSeconds(list[i].start);
        byClock.Add(ClockKey(list[i].start), list[i].channel, i);
        bySecond.Add(seconds[i], list[i].channel, i);
    }

    std::vector<bool> grouped(count, false);
    std::vector<size_t> members;
    std::vector<int32_t> channels;
    auto take = [&](size_t position) {
        grouped[position] = true;
        members.push_back(position);
        channels.push_back(list[position].channel);
    };
    // Taking the earliest partner that fits, again and again, takes what a
    // walk of the list in order would take: a member's channel stays in the
    // group, so an entry passed over never fits later.
    for (size_t first = 0; first < count; ++first) {
        if (grouped[first])
            continue;
        members.clear();
        channels.clear();
        take(first);
        const int64_t clock = ClockKey(list[first].start);
        while (members.size() < kMaxGroupMembers) {
            const size_t next = byClock.Earliest(clock, grouped, channels);
            if (next == kNone)
                break;
            take(next);
        }
        while (members.size() < kMaxGroupMembers) {
            size_t next = kNone;
            for (int64_t d = -kPartnerWindowSeconds; d <= kPartnerWindowSeconds; ++d)
                next = std::min(next, bySecond.Earliest(seconds[first] + d, grouped, channels));
            if (next == kNone)
                break;
            take(next);
        }
        std::vector<FileEntry> group;
        group.reserve(members.size());
        for (size_t position : members)
            group.push_back(std::move(list[position]));
        onGroup(group);
    }
}

void GroupByPathPrefix(std::vector<FileEntry>& list, size_t suffixLength,
                       const std::function<void(FileEntry& current, std::vector<FileEntry>& taken)>& onGroup)
{
    const size_t count = list.size();
    auto prefixLength = [&](size_t i) {
        const size_t n = list[i].path.size();
        return n > suffixLength ? n - suffixLength : 0;
    };
    // For every prefix length that occurs (one, when all paths are as long),
    // the positions of the entries by the prefix of that length they begin with.
    struct Queue {
        std::vector<size_t> positions;
        size_t head = 0;
    };
    std::map<size_t, std::unordered_map<std::string, Queue>> byLength;
    for (size_t i = 0; i < count; ++i)
        byLength[prefixLength(i)];
    for (auto& [length, prefixes] : byLength)
        for (size_t i = 0; i < count; ++i)
            if (list[i].path.size() >= length)
                prefixes[list[i].path.substr(0, length)].positions.push_back(i);

    std::vector<bool> taken(count, false);
    std::vector<FileEntry> later;
    for (size_t k = 0; k < count; ++k) {
        if (taken[k])
            continue;
        const size_t length = prefixLength(k);
        // The entries of this prefix up to k lie behind the walk for good,
        // and those after it are all taken now: each queue is walked once.
        Queue& queue = byLength[length][list[k].path.substr(0, length)];
        later.clear();
        for (; queue.head < queue.positions.size(); ++queue.head) {
            const size_t j = queue.positions[queue.head];
            if (j <= k || taken[j])
                continue;
            taken[j] = true;
            later.push_back(std::move(list[j]));
        }
        onGroup(list[k], later);
    }
}
