/*
 * Plays a group of recordings in a forked child and judges from the child's printed events whether
 * the right pictures and readings came. PlayGroup forks, PlayAndTell opens the files, makes the
 * scripted steps and prints the log, and PlayGroup parses those lines back into events. PlayFaults
 * then replays the events once per channel through a ChannelJudge, which walks the recording's own
 * picture list and tracks rate changes and seeks. The events must stay in the order they were
 * logged, because a picture is judged by the steps in front of it. FiguresOf only counts, without
 * judging order.
 */
#include "GroupPlay.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include "AVPlay.h"
#include "ChildRun.h"
#include "FixtureTestSupport.h"
#include "MemoryWindow.h"
#include "PlayLog.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the engine's callbacks saw, in the order they came.
struct Log {
    // Guards events and drawn, as callbacks and the script loop both append events; the two
    // atomics are read without it.
    std::mutex lock;
    AVPLAY_HANDLE handle = nullptr;
    std::vector<PlayEvent> events;
    std::vector<bool> drawn;        // per channel: a picture was drawn
    std::atomic<int> ends{0};
    std::atomic<int> endClockMs{-1};

    int PlayTime()
    {
        int ms = 0;
        AVPLAY_GetPlayTime(handle, &ms);
        return ms;
    }
    size_t Add(PlayEvent e)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
        return events.size() - 1;
    }
};

void OnPicture(int32_t channel, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t, int32_t, int32_t,
               void* user)
{
    auto* log = static_cast<Log*>(user);
    // The time comes in two 32-bit halves: high 1 and low 0 give 4294967296 us. The widening has
    // to come before the shift.
    const int64_t time = int64_t(uint64_t(high) << 32 | low);
    const int clockMs = log->PlayTime();
    std::lock_guard<std::mutex> guard(log->lock);
    if (channel < 0 || size_t(channel) >= log->drawn.size())
        return;
    // Time 0 marks a repeat of the last picture, but for a first picture at 0 (amber's time line).
    if (time == 0 && log->drawn[size_t(channel)])
        return;
    log->drawn[size_t(channel)] = true;
    log->events.push_back({PlayEvent::Picture, channel, time, clockMs});
}

void OnReading(int channel, const uint8_t*, int, uint32_t low, uint32_t high, void* user)
{
    auto* log = static_cast<Log*>(user);
    log->Add({PlayEvent::Reading, channel, int64_t(uint64_t(high) << 32 | low), log->PlayTime()});
}

void MakeStep(AVPLAY_HANDLE handle, const PlayStep& step)
{
    switch (step.kind) {
    case PlayStep::Rate:
        AVPLAY_SetPlayRate(handle, step.value);
        break;
    case PlayStep::Pause:
        AVPLAY_Pause(handle, 1);
        break;
    case PlayStep::Resume:
        AVPLAY_Pause(handle, 0);
        break;
    case PlayStep::Seek:
        AVPLAY_SetPlayTime(handle, step.value);
        break;
    }
}

// In the child: plays and prints one line per event.
int PlayAndTell(const std::vector<GroupMember>& members, const std::vector<PlayStep>& script, double limitSeconds)
{
    constexpr int kMaxMembers = 16;
    // The fixed arrays below hold 16 members. Each early return leaves the "opened" line
    // unprinted, and by that PlayGroup knows the group did not open.
    if (members.empty() || members.size() > kMaxMembers)
        return 0;
    PluginName name{};
    if (AVPLAY_CheckFileName(members[0].path.c_str(), &name) != 0)
        return 0;
    char paths[kMaxMembers][MAX_PATH_LEN] = {};
    int channels[kMaxMembers] = {};
    // Each window sits in its own allocation, so it does not move while the vector grows. The
    // windows and the log are destroyed only on return, after the file is closed.
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    WindowHandle* handles[kMaxMembers] = {};
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].path.size() >= MAX_PATH_LEN)
            return 0;
        std::memcpy(paths[i], members[i].path.data(), members[i].path.size());
        channels[i] = members[i].channel;
        windows.push_back(std::make_unique<CMemoryWindow>(kJudgedWindowWidth, kJudgedWindowHeight));
        handles[i] = windows.back()->Handle();
    }
    Log log;
    log.drawn.assign(members.size(), false);
    if (AVPLAY_OpenFile(name.name, paths, channels, handles, int(members.size()), nullptr, 0, 0, &log.handle) != 0)
        return 0;
    FileInfo info{};
    AVPLAY_GetFileInfo(log.handle, &info);
    std::printf("opened length_ms %d\n", info.durationMs);
    AVPLAY_SetDisplayCallBack(log.handle, &log, &OnPicture);
    AVPLAY_SetBFrameCallBack(log.handle, &log, &OnReading);
    AVPLAY_SetEndCallBack(log.handle, &log, [](int, void* user) {
        auto* log = static_cast<Log*>(user);
        // The clock is stored before ends is raised, so whoever sees ends change finds the clock
        // already set.
        log->endClockMs = log->PlayTime();
        ++log->ends;
    });
    const auto until = Clock::now() + std::chrono::duration<double>(limitSeconds);
    const auto running = [&] { return log.ends == 0 && Clock::now() < until; };
    AVPLAY_Play(log.handle);
    for (size_t i = 0; i < script.size() && running(); ++i) {
        // A step waits for the play clock, not for wall time. When the clock is already past
        // atClockMs the step is made at once, and steps left over when play ends or the limit
        // passes are not made.
        while (running() && log.PlayTime() < script[i].atClockMs)
            std::this_thread::sleep_for(2ms);
        if (!running())
            break;
        // Logged before the step is made, so that pictures it causes come behind it in the log;
        // the clock is filled in afterwards, and channel carries the script index.
        const size_t at = log.Add({PlayEvent::Step, int(i), 0, -1});
        MakeStep(log.handle, script[i]);
        {
            std::lock_guard<std::mutex> guard(log.lock);
            log.events[at].clockMs = log.PlayTime();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(script[i].holdMs));
    }
    while (running())
        std::this_thread::sleep_for(5ms);
    AVPLAY_Stop(log.handle);
    {
        // The words must stand in the order of PlayEvent::Kind, which indexes them, and match
        // those PlayGroup compares.
        static const char* const kKinds[] = {"picture", "reading", "step"};
        std::lock_guard<std::mutex> guard(log.lock);
        for (const PlayEvent& e : log.events)
            std::printf("event %s %d %lld %d\n", kKinds[e.kind], e.channel, static_cast<long long>(e.time), e.clockMs);
    }
    std::printf("ends %d clock %d\n", log.ends.load(), log.endClockMs.load());
    AVPLAY_CloseFile(log.handle);
    return 0;
}

// A line that ends after its time leaves type at 9, which CardRecording::Of skips.
int64_t TimeOf(const std::string& line, unsigned* type)
{
    long long time = 0;
    *type = 9;
    std::istringstream(line) >> time >> *type;
    return time;
}

// Judges one channel's pictures, and collects the readings that play had to deliver.
class ChannelJudge {
public:
    ChannelJudge(const CardRecording& card, int channel, int64_t startUs, std::vector<std::string>& faults)
        : card_(card), channel_(channel), startUs_(startUs), faults_(faults)
    {
    }

    // clockMs: the play clock right after the step was made.
    void OnStep(const PlayStep& step, int clockMs)
    {
        if (step.kind == PlayStep::Rate) {
            // Rate values of 4 and above are key-frame play. The flag holds until the next known
            // picture is judged, so steps from 1 to 4 and on to 8 still count as one change.
            intoFast_ = intoFast_ || (step.value >= 4 && rate_ < 4);
            // A key frame due just as the step was made may be drawn behind it:
            // the pictures within the 50 ms a picture comes early are not judged.
            if (step.value < 4 && rate_ >= 4) {
                leftFast_ = true;
                // With the start at 1000000 us and a clock of 2000 ms this gives 3050000 us.
                leftFastUs_ = startUs_ + int64_t(clockMs) * 1000 + 50000;
            }
            rate_ = step.value;
            // Stays set when the rate drops below 4 again before a picture comes, so a gap made in
            // a short spell of key-frame play is still judged by the looser rules.
            fastSince_ = fastSince_ || rate_ >= 4;
        } else if (step.kind == PlayStep::Seek) {
            seekUs_ = startUs_ + int64_t(step.value) * 1000;
            seeking_ = true;
        }
    }

    void OnPicture(int64_t time)
    {
        const int b = card_.IndexOf(time);
        // An unknown picture leaves prev_ as it was, so the next one is measured from the last
        // picture the recording does hold.
        if (b < 0) {
            Fault("a picture at " + MsFrom(time, startUs_) + " that the recording does not hold was drawn");
            return;
        }
        std::string why;
        bool consecutive = b == prev_ + 1;
        // The order of these cases matters: a pending seek excuses jumps that the later cases
        // would report. A key frame beside the target ends the seek, and consecutive is cleared
        // even when it directly follows prev_, so no readings across the jump are demanded.
        if (seeking_ && IsSeekKey(b)) {
            consecutive = false;
            seeking_ = false;
        } else if (seeking_ && consecutive) {
            // drawn before the seek took hold
        } else if (seeking_) {
            why = "the first picture after the seek to " + MsFrom(seekUs_, startUs_) + " is not a key frame beside it";
        } else if (intoFast_ && prev_ >= 0 && !prevFast_) {
            // With picture 10 drawn below rate 4 and then a change to rate 4, picture 11 must
            // still come next; a jump to key frame 24 is a fault.
            if (!consecutive)
                why = "the pictures read before the change into key-frame play were passed over";
        } else if (leftFast_ && rate_ < 4 && b > prev_ && PicturesFrom(leftFastUs_, prev_, b) > 0) {
            // With a picture each 40 ms from time 0, prev_ 20, b 40 and leftFastUs_ 1050000,
            // pictures 27 to 39 are timed after the limit, so 13 count as lost. The earlier ones,
            // 21 to 26, are forgiven.
            lostLeavingFast_ += PicturesFrom(leftFastUs_, prev_, b);
            why = std::to_string(PicturesFrom(leftFastUs_, prev_, b)) + " pictures from the clock (" +
                  MsFrom(leftFastUs_, startUs_) + ") on lost at the change out of key-frame play";
        } else if (fastSince_ || prevFast_) {
            // Gaps are normal here as long as no key frame lies inside: with key frames at 0, 12
            // and 24, going from 0 to 12 passes and from 0 to 24 does not.
            if (b <= prev_)
                why = "drawn again or out of order in key-frame play";
            else if (KeyBetween(prev_, b))
                why = "a key frame was passed over in key-frame play";
        } else if (!consecutive) {
            // From prev_ 5 to b 8 gives 2 pictures lost. As prev_ starts at -1, a first picture
            // with index 3 gives 3.
            why = b > prev_ ? std::to_string(b - prev_ - 1) + " pictures lost" : "drawn again or out of order";
        }
        if (!why.empty())
            Fault(why + " (after " + (prev_ >= 0 ? MsFrom(card_.pictures[size_t(prev_)], startUs_) : "the start") +
                  " came " + MsFrom(time, startUs_) + ", rate " + std::to_string(rate_) + ")");
        // Readings are demanded only where play was unbroken, or for a key frame reached by a jump
        // in key-frame play; after a gap at lower rates none are.
        if (consecutive)
            RequireReadingsAfter(prev_);
        else if (rate_ >= 4 && card_.key[size_t(b)])
            RequireReadingOf(b);
        prev_ = b;
        prevFast_ = rate_ >= 4;
        intoFast_ = false;
        leftFast_ = leftFast_ && rate_ >= 4;
        fastSince_ = rate_ >= 4;
    }

    void OnEnd()
    {
        const int last = int(card_.pictures.size()) - 1;
        // One past the last picture serves as the far end, so that the last picture itself can be
        // counted as lost too.
        if (leftFast_ && prev_ >= 0 && PicturesFrom(leftFastUs_, prev_, last + 1) > 0) {
            lostLeavingFast_ += PicturesFrom(leftFastUs_, prev_, last + 1);
            Fault(std::to_string(PicturesFrom(leftFastUs_, prev_, last + 1)) + " pictures from the clock (" +
                  MsFrom(leftFastUs_, startUs_) + ") on to the end lost at the change out of key-frame play");
        }
        if (prev_ < 0) {
            Fault("no picture was drawn");
        } else if (rate_ < 4 && prev_ != last) {
            Fault("play ended at " + MsFrom(card_.pictures[size_t(prev_)], startUs_) + ", not at the last picture");
        } else if (prev_ < LastKey()) {
            // Reached only at rate 4 and above, where pictures behind the last key frame may stay
            // undrawn.
            Fault("key-frame play ended before the last key frame");
        }
        if (prev_ == last)
            RequireReadingsAfter(last);
    }

    const std::set<int64_t>& Required() const { return required_; }
    int LostLeavingFast() const { return lostLeavingFast_; }
    // A reading with a time in each of these ranges had to come.
    const std::vector<std::pair<int64_t, int64_t>>& RequiredRanges() const { return ranges_; }

private:
    void Fault(const std::string& what)
    {
        // Only the first four faults of a channel are kept, so one early slip does not flood the
        // list.
        if (++faultCount_ <= 4)
            faults_.push_back("channel " + std::to_string(channel_) + ": " + what);
    }
    // The key frame at or in front of the time a seek asked for, or the first behind it.
    bool IsSeekKey(int picture) const
    {
        // before starts at 0, so a seek in front of the first key frame accepts picture 0; after
        // stays -1, which no picture matches, when no key frame follows. With key frames at 0, 500
        // and 1000 ms, a seek to 700 ms accepts 500 or 1000. The times are taken to rise through
        // the list.
        int before = 0, after = -1;
        for (size_t i = 0; i < card_.pictures.size(); ++i) {
            if (!card_.key[i])
                continue;
            if (card_.pictures[i] <= seekUs_)
                before = int(i);
            else if (after < 0)
                after = int(i);
        }
        return picture == before || picture == after;
    }
    // The pictures between a and b (both left out) timed after the time.
    int PicturesFrom(int64_t time, int a, int b) const
    {
        int n = 0;
        for (int i = a + 1; i < b; ++i)
            n += card_.pictures[size_t(i)] > time;
        return n;
    }
    bool KeyBetween(int a, int b) const
    {
        for (int i = a + 1; i < b; ++i)
            if (card_.key[size_t(i)])
                return true;
        return false;
    }
    int LastKey() const
    {
        for (size_t i = card_.key.size(); i-- > 0;)
            if (card_.key[i])
                return int(i);
        return 0;
    }
    // Picture -1 selects the readings stored in front of the first picture.
    void RequireReadingsAfter(int picture)
    {
        for (const CardRecording::Reading& r : card_.readings)
            if (r.after == picture)
                required_.insert(r.time);
    }
    // Its own reading (behind it, at its time) or the last one in front of
    // it, which a recorder whose readings keep a clock of their own may have
    // timed a little after it.
    void RequireReadingOf(int picture)
    {
        const int64_t time = card_.pictures[size_t(picture)];
        bool any = false;
        int64_t from = time;
        for (const CardRecording::Reading& r : card_.readings) {
            if (r.after < picture) {
                from = r.time;
                any = true;
            }
            any = any || (r.after == picture && r.time == time);
        }
        // One reading anywhere inside the range will do. For a picture at 2000000 us whose
        // preceding reading is timed 2010000, the range is 2000000 to 2010000; min and max keep it
        // the right way round. A picture without either kind of reading demands nothing.
        if (any)
            ranges_.push_back({std::min(from, time), std::max(from, time)});
    }

    const CardRecording& card_;
    const int channel_;
    const int64_t startUs_;
    std::vector<std::string>& faults_;
    int faultCount_ = 0;
    int rate_ = 0;
    int prev_ = -1;
    bool prevFast_ = false;
    bool intoFast_ = false;
    bool fastSince_ = false;
    bool seeking_ = false;
    int64_t seekUs_ = 0;
    int lostLeavingFast_ = 0;
    bool leftFast_ = false;         // no picture drawn since key-frame play was left
    int64_t leftFastUs_ = 0;        // the clock when it was left
    std::set<int64_t> required_;
    std::vector<std::pair<int64_t, int64_t>> ranges_;
};

}  // namespace

// Only files of group 0 count, up to maxMembers. The path is folder and relativePath joined as
// they are, so the separator must come with one of them; members and cards stay in step by index.
CardGroup FirstGroupOf(const std::vector<ManifestFile>& files, const std::string& folder, size_t maxMembers)
{
    CardGroup group;
    std::vector<const ManifestFile*> first;
    for (const ManifestFile& file : files) {
        if (file.group != 0 || first.size() >= maxMembers)
            continue;
        first.push_back(&file);
        group.members.push_back({folder + file.relativePath, file.channel});
        group.cards.push_back(CardRecording::Of(file.frameLines));
        if (!group.cards.back().pictures.empty())
            group.startUs = std::min(group.startUs, group.cards.back().pictures.front());
    }
    group.lengthMs = first.empty() ? 0 : GroupLengthMs(first);
    return group;
}

std::string MsFrom(int64_t timeUs, int64_t startUs)
{
    return std::to_string((timeUs - startUs) / 1000) + " ms";
}

std::vector<int> GroupPlayed::StepClocks(size_t steps) const
{
    std::vector<int> clocks(steps, -1);
    for (const PlayEvent& e : events)
        if (e.kind == PlayEvent::Step && e.channel >= 0 && size_t(e.channel) < steps)
            clocks[size_t(e.channel)] = e.clockMs;
    return clocks;
}

GroupPlayed PlayGroup(const std::vector<GroupMember>& members, const std::vector<PlayStep>& script,
                      double limitSeconds)
{
    // Once, before any child: the children inherit the plug-ins loaded.
    static const int initialized = AVPLAY_Initialize();
    (void)initialized;
    // The child ends play by itself after limitSeconds; the 20 seconds on top leave it time to
    // open, stop and print.
    const ChildResult r =
        RunForkedWithLimit([&] { return PlayAndTell(members, script, limitSeconds); }, limitSeconds + 20);
    GroupPlayed played;
    played.fault = r.Fault();
    if (!played.fault.empty())
        played.fault += "\n" + r.err.substr(0, 3000);
    for (const std::string& line : SplitLines(r.out)) {
        char kind[16] = {};
        long long time = 0;
        int a = 0, b = 0;
        if (std::sscanf(line.c_str(), "opened length_ms %d", &a) == 1) {
            played.opened = true;
            played.lengthMs = a;
        } else if (std::sscanf(line.c_str(), "event %15s %d %lld %d", kind, &a, &time, &b) == 4) {
            const std::string k = kind;
            const PlayEvent::Kind e = k == "picture" ? PlayEvent::Picture
                                      : k == "reading" ? PlayEvent::Reading
                                                       : PlayEvent::Step;
            played.events.push_back({e, a, time, b});
        } else if (std::sscanf(line.c_str(), "ends %d clock %d", &a, &b) == 2) {
            played.ends = a;
            played.endClockMs = b;
        }
    }
    return played;
}

CardRecording CardRecording::Of(const std::vector<std::string>& frameLines)
{
    CardRecording card;
    for (const std::string& line : frameLines) {
        unsigned type = 9;
        const int64_t time = TimeOf(line, &type);
        if (type <= 1) {
            card.pictures.push_back(time);
            card.key.push_back(type == 0);
        } else if (type == 3) {
            // after is the index of the picture last read, or -1 for a reading in front of the
            // first. Types 0, 3, 1, 3 give two pictures and readings after 0 and 1.
            card.readings.push_back({time, int(card.pictures.size()) - 1});
        }
    }
    return card;
}

// The match is exact to the microsecond; when two pictures share a time the first index is
// returned.
int CardRecording::IndexOf(int64_t time) const
{
    const auto at = std::find(pictures.begin(), pictures.end(), time);
    return at == pictures.end() ? -1 : int(at - pictures.begin());
}

std::string PlayFigures::Text() const
{
    std::ostringstream out;
    for (size_t i = 0; i < shown.size(); ++i)
        out << "channel " << i << ": " << shown[i] << " of " << onCard[i] << " pictures drawn; ";
    out << readingsDelivered << " of " << readingsOnCard << " readings delivered";
    return out.str();
}

PlayFigures FiguresOf(const GroupPlayed& played, const std::vector<CardRecording>& cards)
{
    PlayFigures figures;
    // Sets, so a picture drawn twice counts once, and a reading with the same time on several
    // channels counts once too.
    std::vector<std::set<int64_t>> drawn(cards.size());
    std::set<int64_t> delivered, onCard;
    for (const PlayEvent& e : played.events) {
        const size_t c = size_t(e.channel);
        if (e.kind == PlayEvent::Picture && c < cards.size() && cards[c].IndexOf(e.time) >= 0)
            drawn[c].insert(e.time);
        else if (e.kind == PlayEvent::Reading)
            delivered.insert(e.time);
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        figures.shown.push_back(int(drawn[i].size()));
        figures.onCard.push_back(int(cards[i].pictures.size()));
        for (const CardRecording::Reading& r : cards[i].readings)
            onCard.insert(r.time);
    }
    figures.readingsOnCard = int(onCard.size());
    for (int64_t t : delivered)
        figures.readingsDelivered += int(onCard.count(t));
    return figures;
}

std::vector<std::string> PlayFaults(const GroupPlayed& played, const std::vector<PlayStep>& script,
                                    const std::vector<CardRecording>& cards, int64_t startUs, int* lostLeavingFast)
{
    if (lostLeavingFast)
        *lostLeavingFast = 0;
    std::vector<std::string> faults;
    if (!played.fault.empty())
        return {played.fault};
    if (!played.opened)
        return {"the engine did not open the group"};
    // The count is 0 when the time limit stopped play before its end.
    if (played.ends != 1)
        faults.push_back("the end of play was reported " + std::to_string(played.ends) + " times");
    // Readings are pooled over the channels, so one delivered on any channel meets the demand.
    std::multiset<int64_t> delivered;
    for (const PlayEvent& e : played.events)
        if (e.kind == PlayEvent::Reading)
            delivered.insert(e.time);
    std::set<int64_t> required;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (size_t c = 0; c < cards.size(); ++c) {
        ChannelJudge judge(cards[c], int(c), startUs, faults);
        for (const PlayEvent& e : played.events) {
            if (e.kind == PlayEvent::Step && size_t(e.channel) < script.size())
                judge.OnStep(script[size_t(e.channel)], e.clockMs);
            else if (e.kind == PlayEvent::Picture && size_t(e.channel) == c)
                judge.OnPicture(e.time);
        }
        judge.OnEnd();
        if (lostLeavingFast)
            *lostLeavingFast += judge.LostLeavingFast();
        required.insert(judge.Required().begin(), judge.Required().end());
        ranges.insert(ranges.end(), judge.RequiredRanges().begin(), judge.RequiredRanges().end());
    }
    int missing = 0;
    std::string firstMissing;
    // missing rises only for an absent time, and its old value 0 picks the first, which is the
    // earliest as the set is sorted.
    for (int64_t t : required)
        if (!delivered.count(t) && missing++ == 0)
            firstMissing = MsFrom(t, startUs);
    if (missing > 0)
        faults.push_back(std::to_string(missing) + " of " + std::to_string(required.size()) +
                         " readings between pictures drawn one after the other not delivered, the first at " +
                         firstMissing);
    missing = 0;
    for (const auto& [from, to] : ranges) {
        // lower_bound finds the earliest delivered reading not before from; it satisfies the range
        // when it is not past to.
        const auto at = delivered.lower_bound(from);
        if ((at == delivered.end() || *at > to) && missing++ == 0)
            firstMissing = MsFrom(to, startUs);
    }
    if (missing > 0)
        faults.push_back(std::to_string(missing) + " of " + std::to_string(ranges.size()) +
                         " key frames drawn in key-frame play came without their reading, the first at " +
                         firstMissing);
    return faults;
}
