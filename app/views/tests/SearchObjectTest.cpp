// The stand-alone search object: the order in which found groups are kept
// and the time filter over a list of groups.
#include <gtest/gtest.h>
#include <cstring>
#include "SearchObject.h"

namespace {

// All times fall on one fixed day, so the order and the filter depend on the clock time alone.
SYSTEMTIME At(int hour, int minute, int second = 0)
{
    SYSTEMTIME t {};
    t.wYear = 2011;
    t.wMonth = 3;
    t.wDay = 26;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// A found group told apart from others by its channel count.
FileGroupRecord Group(const SYSTEMTIME& start, int tag)
{
    // The record is zeroed first, so the unused path entries are empty strings.
    FileGroupRecord group {};
    group.start = start;
    group.count = tag;
    std::strcpy(group.paths[0], "/card/ch1.dat");
    return group;
}

FileRecord Record(const SYSTEMTIME& start, int tag)
{
    FileRecord record {};
    // Assigns just the base part. The fields that FileRecord adds keep their zeros, such as an
    // empty preview path.
    static_cast<FileGroupRecord&>(record) = Group(start, tag);
    return record;
}

} // namespace

TEST(SearchObject, KeepsGroupsByStartAndEqualStartsInArrivalOrder)
{
    CSearch search;
    const FileGroupRecord found[] = {Group(At(10, 5), 1), Group(At(10, 0), 2), Group(At(10, 5), 3),
                                     Group(At(9, 59), 4)};
    // OnFileFound is a static callback, so the search object travels along as its context pointer.
    for (const FileGroupRecord& group : found)
        CSearch::OnFileFound(&group, &search);
    // By start this is 9:59, 10:00, then the two of 10:05. Group 1 arrived before group 3 and must
    // stay ahead of it.
    const int expected[] = {4, 2, 1, 3};
    ASSERT_EQ(search.GetFileRecords().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(search.GetFileRecords()[i].count, expected[i]) << "position " << i;
        EXPECT_EQ(search.GetFileRecords()[i].previewPath[0], '\0');
        EXPECT_STREQ(search.GetFileRecords()[i].paths[0], "/card/ch1.dat");
    }
}

TEST(SearchObject, EmptyPathSearchesNothingAndKeepsTheGroups)
{
    CSearch search;
    const FileGroupRecord group = Group(At(10, 0), 7);
    CSearch::OnFileFound(&group, &search);
    // An empty path returns 0 before the earlier result is touched, so the group found above is
    // still there.
    EXPECT_EQ(search.Search(QString()), 0);
    ASSERT_EQ(search.GetFileRecords().size(), 1u);
    EXPECT_EQ(search.GetFileRecords()[0].count, 7);
    CSearch::OnFileFound(nullptr, &search);        // a null record is ignored
    EXPECT_EQ(search.GetFileRecords().size(), 1u);
}

TEST(SearchObject, TimeFilterCopiesWhatStartsInTheRangeAndFailsWhenNothingDoes)
{
    const std::vector<FileRecord> source = {Record(At(8, 0), 1), Record(At(10, 0), 2), Record(At(11, 30), 3),
                                            Record(At(12, 0), 4)};
    const struct {
        const char* name;
        SYSTEMTIME start, end;
        int result;
        std::vector<int> copied;
    } cases[] = {
        {"both ends included", At(10, 0), At(12, 0), 1, {2, 3, 4}},
        {"one inside", At(11, 0), At(11, 59, 59), 1, {3}},
        {"nothing inside", At(12, 0, 1), At(23, 59, 59), 0, {}},
        {"start after end", At(12, 0), At(8, 0), 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<FileRecord> output = {Record(At(1, 0), 99)};     // stale content is dropped
        // The result is 1 when at least one group was copied and 0 otherwise. Even with 0 the old
        // entry 99 is gone, as the last two cases expect an empty output.
        EXPECT_EQ(CSearch::FilterByTime(c.start, c.end, 0, 0, source, output), c.result) << c.name;
        std::vector<int> tags;
        for (const FileRecord& r : output)
            tags.push_back(r.count);
        EXPECT_EQ(tags, c.copied) << c.name;
    }

    // An empty source fails and leaves the output alone.
    std::vector<FileRecord> output = {Record(At(1, 0), 99)};
    // This failure comes before the output is cleared, unlike a range without a match, so the old
    // entry stays.
    EXPECT_EQ(CSearch::FilterByTime(At(0, 0), At(23, 59), 0, 0, {}, output), 0);
    EXPECT_EQ(output.size(), 1u);
}
