// The file record keeps the plug-in's group layout in front of its preview path.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include "FileRecord.h"

TEST(FileRecordTest, GroupPartIsTheGroupRecordAndThePreviewPathFollows)
{
    FileRecord record;
    std::memset(&record, 0, sizeof record);
    const auto base = reinterpret_cast<const char*>(&record);
    EXPECT_EQ(reinterpret_cast<const char*>(static_cast<FileGroupRecord*>(&record)), base);
    // No padding may lie between the group part and the path.
    EXPECT_EQ(record.previewPath - base, static_cast<std::ptrdiff_t>(sizeof(FileGroupRecord)));
    // Pins the offset in bytes, so a field added or resized before ioNames fails here.
    EXPECT_EQ(reinterpret_cast<const char*>(&record.ioNames) - base, 4252);
}

TEST(FileRecordTest, OrdersByStartTime)
{
    FileRecord early{}, late{};
    // The two times differ only in the seventh value, 7 against 8.
    early.start = {2014, 3, 0, 5, 9, 41, 7, 0};
    late.start = {2014, 3, 0, 5, 9, 41, 8, 0};
    EXPECT_TRUE(FileRecordStartsBefore(early, late));
    EXPECT_FALSE(FileRecordStartsBefore(late, early));
    // Equal times must give false, as sorting needs a strict order.
    EXPECT_FALSE(FileRecordStartsBefore(early, early));
}
