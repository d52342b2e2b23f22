/*
 * Works out when the pictures and sound blocks of a recording fall, from its TimingPlan. The
 * constructor fills lists that share the slot number as index: recorded time, clock time, whether
 * the picture is dropped, and the picture's jittered time. Recorded time runs on without the pause
 * and clock time includes it; ClockUs leads from one to the other. TimingFits should accept a plan
 * before a timeline is built from it, because the slot times divide by its rates.
 */
#include "FixtureTiming.h"
#include <algorithm>
#include <cstdio>
#include "FixtureClip.h"
#include "PictureTimes.h"

namespace {

constexpr int64_t kSecondUs = 1000000;
constexpr int kMinJitterMs = 3;
constexpr int kMaxPauseSeconds = 599;      // readers take a gap of ten minutes for damage

// ceil(seconds x rateTenths / 10): the slots of a stretch of the clock.
int64_t SlotsIn(int64_t seconds, int rateTenths)
{
    // One second at 12.5 a second is 125 tenths and gives 13 slots, as slot 12 still starts inside
    // it, at 960000 us.
    return (seconds * rateTenths + 9) / 10;
}

// Slot i of a stretch, from its start: the clock's microseconds, cut down.
int64_t StepUs(int64_t i, int rateTenths)
{
    // Each slot is computed from the stretch's start, so rounding never adds up: at 30 a second
    // slot 1 is at 33333 us and slot 3 at exactly 100000.
    return i * 10 * kSecondUs / rateTenths;
}

// The same jitter for the same seed, channel and slot, on every machine.
uint64_t Mix(uint64_t x)
{
    // The unsigned sums and products wrap at 2^64 by the language's rules; that overflow is part
    // of the mixing.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

bool CanName(const std::string& family, int rate)
{
    if (family == "dune" || family == "flint")
        return rate == 25;
    if (family == "basalt")
        return rate >= 16 && rate <= 35;
    if (family == "ember")
        return rate >= 1 && rate <= 42 && rate != 10 && rate != 12 && rate != 14 && rate != 15;
    return rate >= 1 && rate <= 35;
}

bool Refuse(const std::string& family, const char* what)
{
    std::fprintf(stderr, "fixturegen %s: %s\n", family.c_str(), what);
    return false;
}

}  // namespace

RecordingTimeline::RecordingTimeline(const TimingPlan& plan, int seconds, const FixtureClip& clip, int channel,
                                     int64_t clipOffset)
    : plan_(plan), seconds_(seconds)
{
    const bool change = plan.changeAtSecond >= 0 && plan.changeAtSecond < seconds;
    // With a rate change the first stretch ends at its second: 6 seconds at 25, then 15 from
    // second 3 on, make 75 + 45 slots.
    const int64_t first = change ? SlotsIn(plan.changeAtSecond, plan.rateTenths) : SlotsIn(seconds, plan.rateTenths);
    for (int64_t i = 0; i < first; ++i)
        recordedUs_.push_back(StepUs(i, plan.rateTenths));
    if (change) {
        const int64_t second = SlotsIn(seconds - plan.changeAtSecond, plan.changedRateTenths);
        for (int64_t j = 0; j < second; ++j)
            recordedUs_.push_back(plan.changeAtSecond * kSecondUs + StepUs(j, plan.changedRateTenths));
    }
    const int64_t pauseAt = plan.HasPause() ? plan.pauseAtSecond * kSecondUs : INT64_MAX;
    // The clip is read from clipOffset on, so a slot counts as key by the frame it really carries.
    auto key = [&](int64_t slot) { return clip.FrameAt(slot + clipOffset).key; };
    for (size_t s = 0; s < recordedUs_.size(); ++s) {
        const int64_t r = recordedUs_[s];
        // Ends as the last slot at or before the pause: with a pause at second 2 and 25 pictures a
        // second that is slot 50, and slot 51 is the first one moved.
        if (r <= pauseAt)
            pauseBehind_ = plan.HasPause() ? int64_t(s) : -1;
        const int64_t slot = ClockUs(r);
        slotUs_.push_back(slot);
        bool drop = false;
        // Slot 0 and key pictures are never dropped; FirstKeptUs and LastPicture rely on slot 0
        // being there.
        if (s > 0 && !key(int64_t(s))) {
            // Looks back for a key picture: with missingBehindKey 2 and a key at slot 12, slots 13
            // and 14 go.
            for (int k = 1; k <= plan.missingBehindKey && k <= int(s); ++k)
                drop = drop || key(int64_t(s) - k);
            drop = drop || (plan.missingEvery > 1 && int64_t(s) % plan.missingEvery == plan.missingEvery - 1);
        }
        // A dropped slot still gets its entry in every list, which keeps the indexes in step.
        dropped_.push_back(drop);
        int64_t jitter = 0;
        if (s > 0 && plan.jitterMs >= kMinJitterMs) {
            // The channel sits from bit 40 up, clear of the slot number in the low bits.
            const uint64_t h = Mix(Mix(plan.jitterSeed) ^ (uint64_t(channel) << 40) ^ s);
            // For 15 ms the remainder is 0 to 12, which makes 3 to 15 ms; a separate bit of the
            // hash then picks the sign.
            jitter = int64_t(kMinJitterMs + int(h % uint64_t(plan.jitterMs - kMinJitterMs + 1))) * 1000;
            if ((h >> 32) & 1)
                jitter = -jitter;
        }
        pictureUs_.push_back(slot + jitter);
    }
}

int64_t RecordingTimeline::ClockUs(int64_t recordedUs) const
{
    const bool behind = plan_.HasPause() && recordedUs > plan_.pauseAtSecond * kSecondUs;
    return behind ? recordedUs + plan_.pauseSeconds * kSecondUs : recordedUs;
}

int64_t RecordingTimeline::SpanUs() const
{
    return plan_.SpanSeconds(seconds_) * kSecondUs;
}

int64_t RecordingTimeline::PauseSlots() const
{
    if (!plan_.HasPause())
        return 0;
    const bool changed = plan_.changeAtSecond >= 0 && plan_.changeAtSecond <= plan_.pauseAtSecond;
    // Uses the rate in force when the pause begins: 60 seconds at 12.5 a second are 750 slots.
    return int64_t(plan_.pauseSeconds) * (changed ? plan_.changedRateTenths : plan_.rateTenths) / 10;
}

int64_t RecordingTimeline::SoundBlocks(int64_t blockUs) const
{
    // Counts whole blocks of recorded time only, so a pause adds none.
    return seconds_ * kSecondUs / blockUs;
}

int64_t RecordingTimeline::SoundUs(int64_t block, int64_t blockUs) const
{
    const int64_t r = block * blockUs;
    // A block that starts exactly at the pause's second goes behind it, while ClockUs leaves a
    // picture at that same time in front.
    return plan_.HasPause() && r >= plan_.pauseAtSecond * kSecondUs ? r + plan_.pauseSeconds * kSecondUs : r;
}

int64_t RecordingTimeline::SoundDue(int64_t slot, int64_t blockUs) const
{
    // The last slot takes all blocks that remain.
    if (slot + 1 >= Slots())
        return SoundBlocks(blockUs);
    // A running total, rounded up, of the blocks that start before the next slot: with blocks of
    // 20000 us and the next slot at 40000 us it is 2.
    return std::min(SoundBlocks(blockUs), (recordedUs_[size_t(slot + 1)] + blockUs - 1) / blockUs);
}

int64_t RecordingTimeline::FirstSoundBehindPause(int64_t blockUs) const
{
    // Without a pause the result is the block count, so no block lies behind it.
    if (!plan_.HasPause())
        return SoundBlocks(blockUs);
    return std::min(SoundBlocks(blockUs), (plan_.pauseAtSecond * kSecondUs + blockUs - 1) / blockUs);
}

int64_t RecordingTimeline::PictureAt(int64_t us) const
{
    for (int64_t s = 0; s < Slots(); ++s)
        if (!Dropped(s) && SlotUs(s) >= us)
            return s;
    // One past the last slot means that no picture comes that late.
    return Slots();
}

int64_t RecordingTimeline::LastPicture() const
{
    int64_t s = Slots() - 1;
    while (s > 0 && Dropped(s))
        --s;
    return s;
}

PictureDamage RecordingTimeline::Placed(const PictureDamage& damage) const
{
    PictureDamage placed = damage;
    if (damage.picture == PictureDamage::kLast)
        placed.picture = LastPicture();
    else if (damage.picture >= 0)
        placed.picture = PictureAt(damage.picture * FixtureClip::kFrameStepUs);
    return placed;
}

int64_t RecordingTimeline::FirstKeptUs(const PictureDamage& placed) const
{
    const int64_t first = 0;        // the first slot always holds a picture
    // A lone picture has no other to start the recording from, so it keeps its own time.
    if (placed.picture != first || LastPicture() == first)
        return PictureUs(first);
    // The readers start the recording an interval of the pictures behind the
    // damaged one in front of the first of them (CredibleStartTime).
    int64_t times[kEndPicturesWeighed] = {PictureUs(first)};
    size_t n = 1;
    for (int64_t slot = first + 1; slot < Slots() && n < kEndPicturesWeighed; ++slot)
        if (!Dropped(slot))
            times[n++] = PictureUs(slot);
    return CredibleStartTime(times, n, 1);
}

int64_t RecordingTimeline::LastKeptUs(const PictureDamage& placed) const
{
    const int64_t last = LastPicture();
    // Expects damage that went through Placed: a raw kLast is -2 and would match no slot.
    if (placed.picture != last || last == 0)
        return PictureUs(last);
    int64_t s = last - 1;
    while (s > 0 && Dropped(s))
        --s;
    return PictureUs(s);
}

bool TimingFits(const TimingPlan& plan, int seconds, const std::string& family, int channels)
{
    if (plan.Regular())
        return true;
    auto rateOk = [](int tenths) { return tenths >= 10 && tenths <= 600; };
    // The rates are checked first because StepUs divides by them further down.
    if (!rateOk(plan.rateTenths))
        return Refuse(family, "--rate: 1 to 60 pictures a second");
    if (plan.changeAtSecond >= 0 && (!rateOk(plan.changedRateTenths) || plan.changeAtSecond < 1 ||
                                     plan.changeAtSecond >= seconds))
        return Refuse(family, "--rate-change SECOND,R: a second inside the recording, 1 to 60 pictures a second");
    if (plan.missingEvery == 1 || plan.missingEvery < 0 || plan.missingBehindKey < 0)
        return Refuse(family, "--missing-every: 2 or more; --missing-behind-key: 0 or more");
    const int fastest = std::max(plan.rateTenths, plan.changeAtSecond >= 0 ? plan.changedRateTenths : 0);
    // Neighbours that each move by less than half an interval cannot change places. At 25 a second
    // the interval is 40000 us, so 19 ms passes and 20 ms is refused.
    if (plan.jitterMs != 0 && (plan.jitterMs < kMinJitterMs || 2 * plan.jitterMs * 1000 >= StepUs(1, fastest)))
        return Refuse(family, "--jitter MS: 3 ms or more, and below half the interval of the pictures");
    if (plan.pauseAtSecond >= 0 &&
        (plan.pauseAtSecond < 1 || plan.pauseAtSecond >= seconds || plan.pauseSeconds < 1 ||
         plan.pauseSeconds > kMaxPauseSeconds))
        return Refuse(family, "--pause SECOND,LENGTH: a second inside the recording, 1 to 599 seconds long");
    if (plan.namedRate >= 0 && !CanName(family, plan.namedRate))
        return Refuse(family, "--named-rate: a rate this family's names or headers cannot state (see fixturegen's usage)");
    if (family == "basalt" && plan.namedRate >= 0 && channels > 4)
        return Refuse(family, "--named-rate: a file of more than four channels names no rate of its own");
    if (family == "amber-avi") {
        if (plan.jitterMs != 0)
            return Refuse(family, "--jitter: an AVI chunk's place is its time: no picture can be off its slot");
        if (plan.changeAtSecond >= 0)
            return Refuse(family, "--rate-change: an AVI stream has one rate");
        // One second at 12.5 a second is refused, two seconds are 25 pictures and pass. The first
        // rate is enough here, as a rate change was turned down above.
        if (plan.HasPause() && plan.pauseSeconds * plan.rateTenths % 10 != 0)
            return Refuse(family, "--pause: its length must hold whole pictures at the rate");
    }
    return true;
}

int NamedRate(const TimingPlan& plan, const std::string& family)
{
    if (plan.namedRate >= 0)
        return plan.namedRate;
    // A rate of 12.5 is named 12, but ember cannot state 12 and so names 25.
    return CanName(family, plan.FirstWholeRate()) ? plan.FirstWholeRate() : 25;
}

char RateCharacter(int rate)
{
    // 25 becomes 'P' and 35 becomes 'Z'; ember's highest, 42, runs on past the capitals to 'a'.
    return rate < 10 ? char('0' + rate) : char('A' + rate - 10);
}
