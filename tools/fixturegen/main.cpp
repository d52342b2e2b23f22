// fixturegen <family> --out DIR [--days N] [--channels N] [--seconds N]
//            [--plate TEXT] [--driver TEXT] [--company TEXT]
//            [--clip FILE] [--damage-at SECONDS|last] [--damage-length VALUE] [--damage-time MICROSECONDS]
//            [--damage-gps position|direction|speed|fraction]
//            [--rate R] [--rate-change SECOND,R] [--named-rate N] [--missing-behind-key N]
//            [--missing-every N] [--jitter MS] [--jitter-seed N] [--pause SECOND,LENGTH]
// Writes a card of recordings of one recorder family and DIR/manifest.txt;
// the vehicle's texts, where given, take the places of the family's samples
// in the headers that carry them.
//   --clip FILE          another H.264 stream (Annex B, an access-unit delimiter
//                        before every frame, a key frame first) in place of the
//                        built-in clip
//   --damage-at          the picture at that second of every recording (of a
//                        file's first channel) is damaged:
//   --damage-length      its length word becomes VALUE (decimal or 0x hex),
//   --damage-time        its time stamp moves by MICROSECONDS (may be negative);
//   --damage-gps         the GPS item of the first sample with a fix from that
//                        second on gets readings no receiver gives (FixtureFamily.h).
//   --damage-idx1 HOW    amber-avi: every recording's idx1 damaged, its chunks
//                        untouched (AviIndexDamage.h: flags, first-key, ...)
//   --damage-start-date BYTE  amber-asf: the date and time bytes of every
//                        recording's user data all BYTE (the name keeps the start)
//   --damage-index FIRST,COUNT,MICROSECONDS,BYTES
//                        the key-frame index entries FIRST to FIRST+COUNT-1 of
//                        every recording that has one (ember's second group)
//                        name a time MICROSECONDS and an offset BYTES away
//                        from their key frame's (either may be negative).
// Recorder-like cards: picture times as real recorders leave them (TimingPlan
// in FixtureFamily.h: what each option means in each family, and a command
// line for each kind of card). Any of them may be combined, with the damages too.
//   --rate R             pictures a second (30, 15, 12.5: 1 to 60, in tenths)
//   --rate-change SECOND,R  from SECOND of the recording on, R pictures a second
//   --named-rate N       the rate the file's name or header states (default the
//                        pictures' first rate, whole part, where the family can
//                        state it, else 25; dune and flint always state 25)
//   --missing-behind-key N  the N pictures behind each key picture dropped
//   --missing-every N    one predicted picture in N dropped
//   --jitter MS          every picture but the first off its slot by 3..MS ms,
//                        earlier or later; --jitter-seed N picks which (default 1)
//   --pause SECOND,LENGTH  the recorder stops behind the picture at SECOND for
//                        LENGTH seconds: pictures, sound and readings
// A dropped picture keeps the pictures behind it at their slots' times, and
// the sound and readings run on. amber-avi has no time of its own: a dropped
// picture is an empty chunk there, a pause empty chunks, and it refuses
// jitter and a rate change. An option a family cannot express is refused.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "AviIndexDamage.h"
#include "FixtureClip.h"
#include "FixtureFamily.h"
#include "FixtureTiming.h"
#include "SideItems.h"

namespace {

struct Family {
    const char* name;
    int (*run)(const FixtureOptions&);
};

const Family kFamilies[] = {
    {"cobalt", &RunCobaltFixture},
    {"amber-asf", &RunAmberAsfFixture}, {"amber-avi", &RunAmberAviFixture}, {"eventlogs", &RunAmberEventLogFixture},
    {"basalt", &RunBasaltFixture},
    {"dune", &RunDuneFixture},
    {"flint", &RunFlintFixture},
    {"ember", &RunEmberFixture},
};

int Usage()
{
    std::fprintf(stderr, "usage: fixturegen <family> --out DIR [--days N] [--channels N] [--seconds N]\n"
                         "                  [--plate TEXT] [--driver TEXT] [--company TEXT]\n"
                         "       [--clip FILE] [--damage-at SECONDS|last] [--damage-length VALUE]"
                         " [--damage-time MICROSECONDS]\n"
                         "       [--damage-idx1 HOW] (amber-avi) [--damage-start-date BYTE] (amber-asf)\n"
                         "       [--damage-index FIRST,COUNT,MICROSECONDS,BYTES]\n"
                         "       [--damage-gps position|direction|speed|fraction]\n"
                         "  recorder-like (FixtureFamily.h: TimingPlan):\n"
                         "       [--rate R] (30, 15, 12.5) [--rate-change SECOND,R] [--named-rate N]\n"
                         "       [--missing-behind-key N] [--missing-every N] [--jitter MS] [--jitter-seed N]\n"
                         "       [--pause SECOND,LENGTH]\n"
                         "    amber-avi: a dropped picture or a pause is empty chunks; no jitter, no rate change\n"
                         "    dune, flint: --named-rate 25 only; basalt: 16..35 (up to four channels);\n"
                         "    ember: not 10, 12, 14, 15; cobalt, amber: up to 35\n"
                         "families:");
    for (const Family& f : kFamilies)
        std::fprintf(stderr, " %s", f.name);
    std::fprintf(stderr, "\n");
    return 2;
}

bool ParseCount(const char* text, int& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 10000)
        return false;
    out = int(v);
    return true;
}

bool ParseNumber(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (!end || end == text || *end || errno || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool ParseIndexDamage(const char* text, IndexDamage& damage)
{
    long long first = 0, count = 0, time = 0, offset = 0;
    int end = 0;
    if (std::sscanf(text, "%lld,%lld,%lld,%lld%n", &first, &count, &time, &offset, &end) != 4 || text[end] != 0 ||
        first < 0 || count < 0 || first > 1000000 || count > 1000000 || std::llabs(time) > (1LL << 62) ||
        std::llabs(offset) > (1LL << 32))
        return false;
    damage = {first, count, time, offset};
    return true;
}

// A rate in pictures a second with at most one decimal ("12.5"), in tenths.
bool ParseRate(const char* text, int& tenths)
{
    unsigned whole = 0, tenth = 0;
    int end = 0;
    if (std::sscanf(text, "%3u%n", &whole, &end) == 1 && text[end] == 0)
        tenths = int(whole * 10);
    else if (std::sscanf(text, "%3u.%1u%n", &whole, &tenth, &end) == 2 && text[end] == 0)
        tenths = int(whole * 10 + tenth);
    else
        return false;
    return text[0] >= '0' && text[0] <= '9';
}

// "SECOND,VALUE": a second of the recording and a count, or a rate (tenths).
bool ParseSecondAnd(const char* text, int& second, int& value, bool rate)
{
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return false;
    const std::string first(text, comma);
    return ParseCount(first.c_str(), second) && (rate ? ParseRate(comma + 1, value) : ParseCount(comma + 1, value));
}

bool ParseDamagePicture(const char* text, PictureDamage& damage)
{
    long long seconds = 0;
    if (std::strcmp(text, "last") == 0)
        damage.picture = PictureDamage::kLast;
    else if (ParseNumber(text, 0, 10000, seconds))
        damage.picture = FixtureClip::PicturesIn(int(seconds));
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const Family* family = nullptr;
    for (const Family& f : kFamilies)
        if (std::strcmp(argv[1], f.name) == 0)
            family = &f;
    if (!family)
        return Usage();
    FixtureOptions options;
    std::string clipPath;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        long long number = 0;
        bool ok = true;
        if (arg == "--out") {
            options.outFolder = value;
        } else if (arg == "--plate") {
            options.vehicle.plate = value;
        } else if (arg == "--driver") {
            options.vehicle.driver = value;
        } else if (arg == "--company") {
            options.vehicle.company = value;
        } else if (arg == "--clip") {
            clipPath = value;
        } else if (arg == "--damage-at") {
            ok = ParseDamagePicture(value, options.damage);
        } else if (arg == "--damage-length") {
            ok = ParseNumber(value, 0, UINT32_MAX, number);
            options.damage.setLength = true;
            options.damage.length = uint32_t(number);
        } else if (arg == "--damage-idx1") {
            options.aviIndexDamage = value;
            ok = IsAviIndexDamage(value) && std::strcmp(family->name, "amber-avi") == 0;
        } else if (arg == "--damage-start-date") {
            ok = ParseNumber(value, 0, 255, number) && std::strcmp(family->name, "amber-asf") == 0;
            options.asfStartDamage = int(number);
        } else if (arg == "--damage-index") {
            ok = ParseIndexDamage(value, options.indexDamage);
        } else if (arg == "--damage-gps") {
            ok = ParseGpsDamage(value, options.damage.gps);
        } else if (arg == "--damage-time") {
            ok = ParseNumber(value, -(1LL << 62), 1LL << 62, number);
            options.damage.timeShiftUs = number;
        } else if (arg == "--rate") {
            ok = ParseRate(value, options.timing.rateTenths);
        } else if (arg == "--rate-change") {
            ok = ParseSecondAnd(value, options.timing.changeAtSecond, options.timing.changedRateTenths, true);
        } else if (arg == "--pause") {
            ok = ParseSecondAnd(value, options.timing.pauseAtSecond, options.timing.pauseSeconds, false);
        } else if (arg == "--jitter-seed") {
            ok = ParseNumber(value, 0, UINT32_MAX, number);
            options.timing.jitterSeed = uint32_t(number);
        } else if (arg == "--named-rate" || arg == "--missing-behind-key" || arg == "--missing-every" ||
                   arg == "--jitter") {
            int& count = arg == "--named-rate"           ? options.timing.namedRate
                         : arg == "--missing-behind-key" ? options.timing.missingBehindKey
                         : arg == "--missing-every"      ? options.timing.missingEvery
                                                         : options.timing.jitterMs;
            ok = ParseCount(value, count);
        } else {
            ok = arg == "--days" ? ParseCount(value, options.days)
                 : arg == "--channels" ? ParseCount(value, options.channels)
                 : arg == "--seconds" && ParseCount(value, options.seconds);
        }
        if (!ok)
            return Usage();
    }
    // A GPS damage names the second it starts from.
    if (options.outFolder.empty() || (options.damage.gps != GpsDamage::None && options.damage.picture < 0))
        return Usage();
    // The plan fits what the family can write, or is refused before anything is.
    const bool recordings = std::strcmp(family->name, "eventlogs") != 0;
    if ((!recordings && !options.timing.Regular()) ||
        !TimingFits(options.timing, options.seconds, family->name, options.channels))
        return Usage();
    if (!clipPath.empty() && !FixtureClip::UseFile(clipPath)) {
        std::fprintf(stderr, "fixturegen: %s is no H.264 stream with access-unit delimiters\n", clipPath.c_str());
        return 1;
    }
    // The card's folders are made from the root down: a folder given relative
    // to the current one is made absolute first.
    std::error_code error;
    const std::filesystem::path out = std::filesystem::absolute(options.outFolder, error);
    if (error) {
        std::fprintf(stderr, "fixturegen: cannot use %s: %s\n", options.outFolder.c_str(), error.message().c_str());
        return 1;
    }
    options.outFolder = out.lexically_normal().string();
    if (options.outFolder.back() != '/')
        options.outFolder += '/';
    if (FixtureClip::Builtin().Frames().empty()) {
        std::fprintf(stderr, "fixturegen: the built-in clip is empty\n");
        return 1;
    }
    return family->run(options);
}
