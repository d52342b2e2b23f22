// The search's one-pass groupings against the rules written plainly, on large
// lists made to meet every rule: channels met twice, equal clock times on
// other dates, starts a few seconds apart, crowded seconds, paths of several
// lengths and the same path listed twice.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "FileGrouping.h"
#include "ReferenceGrouping.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

Groups PathsOf(const std::vector<std::vector<FileEntry>>& groups)
{
    Groups out;
    for (const std::vector<FileEntry>& group : groups) {
        out.emplace_back();
        for (const FileEntry& e : group)
            out.back().push_back(e.path);
    }
    return out;
}

struct Spread {
    const char* what;
    int entries;
    int seconds;        // starts fall within this many seconds of 10:00:00
    int days;           // on this many dates
    int channels;
};

std::vector<FileEntry> MakeList(const Spread& spread, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<FileEntry> list;
    for (int i = 0; i < spread.entries; ++i) {
        FileEntry e;
        e.path = "/card/f" + std::to_string(i);
        const int day = int(random() % unsigned(spread.days));
        e.start = OffsetSystemTime(SYSTEMTIME{2023, 1, 0, uint16_t(1 + day), 10, 0, 0, 0},
                                   int64_t(random() % unsigned(spread.seconds)));
        // Now and then a channel outside the group's slots.
        e.channel = random() % 50 == 0 ? 20 : int32_t(random() % unsigned(spread.channels));
        list.push_back(e);
    }
    return list;
}

}  // namespace

TEST(FileGrouping, ByStartTimeTakesWhatTheRulesTake)
{
    const Spread spreads[] = {
        {"a day of recordings", 6000, 3 * 3600, 1, 4},
        {"crowded seconds, more channels than a group holds", 6000, 30, 1, 9},
        {"the same clock times on three dates", 6000, 600, 3, 4},
        {"one channel only", 3000, 100, 2, 1},
    };
    unsigned seed = 1;
    for (const Spread& spread : spreads) {
        const std::vector<FileEntry> list = MakeList(spread, seed++);
        std::vector<FileEntry> work = list;
        Groups grouped;
        GroupByStartTime(work, [&](std::vector<FileEntry>& group) {
            grouped.emplace_back();
            for (const FileEntry& e : group)
                grouped.back().push_back(e.path);
        });
        EXPECT_EQ(grouped, PathsOf(ReferenceGroupsByStartTime(list))) << spread.what;
    }
}

TEST(FileGrouping, ByPathPrefixTakesWhatTheRulesTake)
{
    std::mt19937 random(7);
    const char* folders[] = {"/card/2023-02-20/", "/card/2023-02-21/", "/c/"};
    const char* tails[] = {"00N1P0.264", "00N2P0.264", "00S3P0.avi", "0N1P0.264", "000N1P0.264"};
    std::vector<FileEntry> list;
    for (int i = 0; i < 8000; ++i) {
        FileEntry e;
        char second[8];
        std::snprintf(second, sizeof(second), "%06u", unsigned(100000 + random() % 400));
        e.path = std::string(folders[random() % 3]) + char('A' + random() % 2) + "20230220-" + second +
                 tails[random() % 5];
        e.channel = int32_t(random() % 4);
        list.push_back(e);
        if (random() % 20 == 0)
            list.push_back(e);      // the same file listed again
    }
    std::vector<FileEntry> work = list;
    Groups grouped;
    GroupByPathPrefix(work, 10, [&](FileEntry& current, std::vector<FileEntry>& taken) {
        grouped.emplace_back();
        for (const FileEntry& e : taken)
            grouped.back().push_back(e.path);
        grouped.back().push_back(current.path);
    });
    EXPECT_EQ(grouped, PathsOf(ReferenceGroupsByPathPrefix(list, 10)));
}

// A name's fields read as sscanf's "%4d" and "%2d" read them, damaged names
// included: white space in front, signs, a digit short, no digit at all.
TEST(NameFields, ReadAsScanfReadsThem)
{
    const char* const fields[] = {"2023", "07", "7x", "x7", " 7", "  ", "\t9", "+5", "-5", "+-", "-", "+",
                                  "", "123", "0", "00", "9", "-12", "1-2", " -3", "\n\v1", "2023-01", "20 23",
                                  "4294967301", "9999999999999999999999", "-9223372036854775808", "-99999999999999999999"};
    for (const char* field : fields) {
        for (int width : {2, 4, 0}) {
            char format[8];
            // Width 0: "%d", as far as the digits go.
            std::snprintf(format, sizeof(format), width ? "%%%dd" : "%%d", width);
            int expected = 77, value = 77;
            const bool read = std::sscanf(field, format, &expected) == 1;
            EXPECT_EQ(ScanNameField(field, width ? width : INT32_MAX, &value), read) << '"' << field << "\" width " << width;
            EXPECT_EQ(value, expected) << '"' << field << "\" width " << width;
        }
    }
}
