// The exchanged records read against byte images built by hand from their
// tables (little-endian, 4-byte packing), so a layout slip cannot hide.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RecordTypes.h"

namespace {

// Stores the low byte first by shifting, so the image doesn't depend on the host's byte order. The
// image must already reach past at + 1, since nothing here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Byte i takes bits 8*i upwards: 600000 is 0x000927C0 and lands as C0 27 09 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset 28 is no multiple of 8, so natural alignment would push the first time to 32 and the last
// to 40; only 4-byte packing reads both values back.
TEST(RecordTypes, FileInfoTakesItsTimesAtOffsets28And36)
{
    std::vector<uint8_t> image(48, 0);
    Put16(image, 0, 2013);    // start: year, month, day of week, day, hour, minute, second
    Put16(image, 2, 5);
    // The day of week at offset 4 stays zero, so the day goes in at 6.
    Put16(image, 6, 7);
    Put16(image, 8, 9);
    Put16(image, 10, 3);
    Put16(image, 12, 4);
    Put32(image, 16, 600000);
    Put32(image, 20, 3);
    // Eight different bytes, so a shift or a swapped half changes the value read.
    Put64(image, 28, 0x0102030405060708ull);
    Put64(image, 36, 5000000);
    Put32(image, 44, 25);
    FileInfo info;
    static_assert(alignof(FileInfo) == 4);
    memcpy(&info, image.data(), sizeof info);
    EXPECT_EQ(info.start.wYear, 2013);
    EXPECT_EQ(info.start.wDay, 7);
    EXPECT_EQ(info.start.wSecond, 4);
    EXPECT_EQ(info.durationMs, 600000);
    EXPECT_EQ(info.reserved1, 3);
    // Packed 64-bit fields are read by value: a reference to one would be misaligned.
    const int64_t firstFrameTime = info.firstFrameTime;
    const int64_t lastFrameTime = info.lastFrameTime;
    EXPECT_EQ(firstFrameTime, 0x0102030405060708ll);
    EXPECT_EQ(lastFrameTime, 5000000);
    EXPECT_EQ(info.frameRate, 25);
}

TEST(RecordTypes, SensorOnlySideDataStartsAtOffset4)
{
    std::vector<uint8_t> frame(4 + 24, 0);
    Put16(frame, 0, SIDE_HAS_SENSOR);
    // Stored as 9C FF; it reads back as -100 only through a signed 16-bit field.
    Put16(frame, 4, static_cast<uint16_t>(-100));
    Put16(frame, 6, 200);
    Put16(frame, 8, 300);
    Put16(frame, 10, 1000);
    SideDataHeader head;
    memcpy(&head, frame.data(), sizeof head);
    EXPECT_EQ(head.flags, 2);
    SensorRecord sensor;
    memcpy(&sensor, frame.data() + sizeof head, sizeof sensor);
    EXPECT_EQ(sensor.x, -100);
    EXPECT_EQ(sensor.y, 200);
    EXPECT_EQ(sensor.z, 300);
    EXPECT_EQ(sensor.scale, 1000);
}

TEST(RecordTypes, GpsAndGroupFieldsAtTheirOffsets)
{
    // Longitude at 12 is again off an 8-byte boundary, so this image also depends on the packing.
    std::vector<uint8_t> gpsImage(44, 0);
    Put32(gpsImage, 0, 1);
    Put32(gpsImage, 4, 1);
    Put16(gpsImage, 8, 9000);
    Put16(gpsImage, 10, 6050);
    double longitude = 113.25, latitude = -22.5;
    memcpy(gpsImage.data() + 12, &longitude, 8);
    memcpy(gpsImage.data() + 20, &latitude, 8);
    GpsRecord gps;
    memcpy(&gps, gpsImage.data(), sizeof gps);
    EXPECT_EQ(gps.valid, 1);
    EXPECT_EQ(gps.direction, 9000);
    EXPECT_EQ(gps.speed, 6050);
    const double gpsLongitude = gps.longitude;
    const double gpsLatitude = gps.latitude;
    EXPECT_EQ(gpsLongitude, 113.25);
    EXPECT_EQ(gpsLatitude, -22.5);

    std::vector<uint8_t> groupImage(4596, 0);
    // Paths take 260 bytes each, so the second starts at 260; the 15 bytes are 14 characters and
    // the terminating zero.
    memcpy(groupImage.data() + 260, "/card/ch2.h264", 15);
    // Sixteen paths of 260 bytes end at 4160, and the second 4-byte channel lies 4 further on.
    Put32(groupImage, 4160 + 4, 2);
    Put32(groupImage, 4224, 2);
    Put16(groupImage, 4228, 2050);
    Put32(groupImage, 4244, 60000);
    Put32(groupImage, 4248, 1);
    memcpy(groupImage.data() + 4252, "Door", 5);
    // The names fill 320 bytes from 4252, which puts their count at 4572.
    Put32(groupImage, 4252 + 320, 1);
    auto group = std::make_unique<FileGroupRecord>();
    memcpy(group.get(), groupImage.data(), sizeof *group);
    EXPECT_STREQ(group->paths[1], "/card/ch2.h264");
    EXPECT_EQ(group->channels[1], 2);
    EXPECT_EQ(group->count, 2);
    EXPECT_EQ(group->start.wYear, 2050);
    EXPECT_EQ(group->durationMs, 60000);
    EXPECT_EQ(group->special, 1);
    EXPECT_STREQ(group->ioNames.names[0], "Door");
    EXPECT_EQ(group->ioNames.count, 1);
}

TEST(RecordTypes, FrameRecordOnThisPlatform)
{
    // The pointer is 8 bytes here, which moves length to 20 and type to 28.
    FrameRecord frame{};
    // Four different bytes show both place and order: the lowest, 0x44, must come first at 20 and
    // 0x11 last at 23.
    frame.length = 0x11223344;
    frame.type = FRAME_SIDE_DATA;
    uint8_t bytes[sizeof frame];
    memcpy(bytes, &frame, sizeof frame);
    EXPECT_EQ(bytes[20], 0x44);
    EXPECT_EQ(bytes[23], 0x11);
    EXPECT_EQ(bytes[28], 3);
    // The members add up to 16 + 4 + 4 + 4 + 8 + 8 + 4 = 48 bytes, so any padding inside or behind
    // them would make the sizes differ.
    EXPECT_EQ(sizeof(SYSTEMTIME) + 4 + 4 + 4 + 8 + 8 + 4, sizeof(FileInfo));
}

} // namespace
