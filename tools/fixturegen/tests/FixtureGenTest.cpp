// The generator's pieces checked on their own: the clip split, the voice
// frames, and a recording's bytes against arrays written by hand from the
// format's tables.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "CobaltFile.h"
#include "CobaltFixture.h"
#include "CobaltManager.h"
#include "CobaltReader.h"
#include "FixtureClip.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "VoiceEncoder.h"

// The records are packed on 4 bytes: their 64-bit fields are read through a
// unary '+', since a reference to a misaligned field is undefined.
namespace {

// RFC 3551 DVI4, written here from the RFC for the check.
std::vector<int16_t> DecodeVoiceFrame(const uint8_t* frame)
{
    // Needs the whole 88-byte frame: a head of 8 bytes, then 80 bytes of codes with two samples
    // each, so 160 samples come back.
    static const int steps[89] = {
        7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80,
        88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544,
        598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749,
        3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635,
        13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int indexes[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    // The predictor is stored high byte first, and the cast to int16_t gives it back its sign. The
    // start index must be 0 to 88, as it picks the first step before any clamp applies. Since both
    // come from the frame's own head, a frame decodes without the one before it.
    int predictor = int16_t(frame[4] << 8 | frame[5]);
    int index = frame[6];
    std::vector<int16_t> out;
    for (int i = 0; i < 80; ++i) {
        // The high nibble is the earlier sample; swapping the two would reorder each pair.
        for (int nibble : {frame[8 + i] >> 4, frame[8 + i] & 0xF}) {
            int step = steps[index];
            // The shifts rebuild the difference from the code's bits. With index 0 the step is 7,
            // so code 7 gives 0 + 7 + 3 + 1 = 11, and the index then moves to 8, where the step is
            // 16.
            int diff = step >> 3;
            if (nibble & 4) diff += step;
            if (nibble & 2) diff += step >> 1;
            if (nibble & 1) diff += step >> 2;
            predictor += (nibble & 8) ? -diff : diff;
            predictor = std::max(-32768, std::min(32767, predictor));
            // The sign bit is masked off because only the size of the code moves the index. The
            // clamp keeps the next lookup inside the 89 steps.
            index = std::max(0, std::min(88, index + indexes[nibble & 7]));
            out.push_back(int16_t(predictor));
        }
    }
    return out;
}

// A whole recording spelled out from the tables: header, one key frame with
// 8 bytes of data, one audio block of 4 bytes.
std::vector<uint8_t> HandBuiltRecording()
{
    // The header takes 176 bytes, zero wherever no field is set below. With the key frame's 96 and
    // the audio block's 16 the recording is 288 bytes long.
    std::vector<uint8_t> b(176, 0);
    const uint8_t magic[4] = {0x45, 0x23, 0x66, 0x55};
    std::memcpy(&b[0], magic, 4);
    // Hours, minutes and seconds, one byte each: 09:30:00 to 09:45:30, which the reader must
    // report as 930 seconds.
    const uint8_t times[7] = {9, 30, 0, 9, 45, 30, 3};       // start, end, kind 3 (alarm)
    std::memcpy(&b[48], times, 7);
    std::memcpy(&b[108], "TEXT108", 7);
    std::memcpy(&b[165], "DEV", 3);
    // Numbers are stored low byte first: 0x40, 0x42, 0x0F is 0x0F4240 = 1,000,000, and 0xF6, 0xFF
    // is 0xFFF6 = -10. The data starts at byte 88 and its length stands at byte 8, so a change to
    // one needs the other.
    const uint8_t key[88 + 8] = {
        0x32, '0', 'd', 'c', 'H', '2', '6', '4',             // tag (first byte 0x3X), "H264"
        8, 0, 0, 0,                                          // data length 8
        0, 0, 0, 0,                                          // not interpreted
        0x40, 0x42, 0x0F, 0, 0, 0, 0, 0,                     // time 1,000,000 us
        0xF6, 0xFF, 20, 0, 0xE8, 0x03, 100, 0,               // x -10, y 20, z 1000, scale 100
        0, 0, 0, 0, 0, 0,                                    // not interpreted
        0x81,                                                // inputs 1 and 8
        1,                                                   // ignition off
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        'A', 0, 60, 0,                                       // GPS valid, km/h, 60
        31, 12, 121, 27,                                     // 31 deg 12 min N, 121 deg 27 min E
        0x0F, 0x27, 0, 0, 0x88, 0x13, 0, 0,                  // fractions 9999, 5000 (1/10000 minute)
        45, 0, 'N', 'E', 0, 0, 0, 0,                         // 45 degrees
        23, 1, 15, 9, 30, 0, 0, 0,                           // frame date and time 09:30:00
        1, 2, 3, 4, 5, 6, 7, 8};                             // data
    b.insert(b.end(), key, key + sizeof(key));
    // The block's length counts the 4 data bytes alone; the four zeros behind them bring the block
    // to 16, a multiple of 8. It holds no time of its own.
    const uint8_t audio[16] = {'3', '3', 'w', 'b', 4, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0};
    b.insert(b.end(), audio, audio + sizeof(audio));
    return b;
}

}  // namespace

// Checks the built-in clip's split by position: of 50 frames, numbers 0, 10, 20, 30 and 40 must be
// key frames.
TEST(FixtureClip, SplitsIntoFramesWithAKeyFrameEveryTen)
{
    const FixtureClip& clip = FixtureClip::Builtin();
    ASSERT_EQ(clip.Frames().size(), 50u);
    EXPECT_EQ(clip.KeyInterval(), 10);
    for (size_t i = 0; i < clip.Frames().size(); ++i) {
        const ClipFrame& f = clip.Frames()[i];
        EXPECT_EQ(f.key, i % 10 == 0) << "frame " << i;
        // An assertion that ends the test, because the next check reads byte 4.
        ASSERT_GE(f.bytes.size(), 6u);
        // Byte 4 is the NAL header behind a four-byte start code. Its low five bits are the unit
        // type, and 9 is H.264's access unit delimiter.
        EXPECT_EQ(f.bytes[4] & 0x1F, 9) << "frame " << i << " starts with its delimiter";
    }
}

TEST(VoiceEncoder, FramesCarryTheHeadAndDecodeBackToTheTone)
{
    VoiceEncoder encoder;
    // Two equal sources advance in step, one feeding the encoder and one giving the samples to
    // compare with, so the comparison doesn't rest on the buffer handed to the encoder.
    ToneSource tone(440.0, 8000), reference(440.0, 8000);
    double signal = 0, noise = 0;
    for (int n = 0; n < 25; ++n) {
        int16_t samples[kVoiceSamplesPerFrame], want[kVoiceSamplesPerFrame];
        tone.Next(samples);
        reference.Next(want);
        std::vector<uint8_t> frame;
        encoder.EncodeFrame(samples, frame);
        ASSERT_EQ(frame.size(), 88u);
        EXPECT_EQ(frame[0], 0x00);
        EXPECT_EQ(frame[1], 0x01);
        // The 84 bytes behind the first four are 42 words of two bytes: 42 * 2 + 4 = 88.
        EXPECT_EQ(frame[2] * 2 + 4, 88) << "byte 2 counts the payload in words";
        std::vector<int16_t> got = DecodeVoiceFrame(frame.data());
        for (int i = 0; i < kVoiceSamplesPerFrame; ++i) {
            signal += double(want[i]) * want[i];
            noise += double(want[i] - got[i]) * (want[i] - got[i]);
        }
    }
    // Both sums run over all 25 frames before the ratio is taken. 20 dB means the error holds less
    // than a hundredth of the tone's power.
    EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "signal-to-noise in dB";
}

TEST(CobaltFixture, HeaderAndFirstChunksMatchTheTables)
{
    CobaltRecordingSpec plan;
    // SYSTEMTIME puts the day of the week third, so this is day 15 at 10:15:00.
    plan.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
    plan.channel = 2;
    plan.seconds = 1;
    plan.special = true;
    ManifestFile manifest;
    std::vector<CobaltChunk> chunks;
    std::vector<uint8_t> b = BuildCobaltRecording(plan, manifest, &chunks);
    // The end time 101501 is the start plus the plan's one second.
    EXPECT_EQ(CobaltFileName(plan), "230115-101500-101501-30100P000000-0001.h264");
    const uint8_t header[] = {0x45, 0x23, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(b.data(), header, 4), 0);
    // One comparison covers neighbouring fields: date at 45, start at 48, end at 51 and the kind
    // at 54, which is 3 for a special recording.
    const uint8_t times[] = {23, 1, 15, 10, 15, 0, 10, 15, 1, 3};   // 45..54: date, start, end, kind
    EXPECT_EQ(std::memcmp(&b[45], times, sizeof(times)), 0);
    EXPECT_EQ(std::memcmp(&b[176], "03wb", 4), 0);
    // The first chunk follows the header directly, with its length at its byte 4, low byte first.
    // Only the low two bytes are compared, enough for 176.
    EXPECT_EQ(b[180] | b[181] << 8, 176);
    ASSERT_GE(chunks.size(), 3u);
    const uint8_t* key = &b[size_t(chunks[1].offset)];
    EXPECT_EQ(chunks[1].offset % 8, 0);
    EXPECT_EQ(key[0], 0x32) << "channel in the tag's free low nibble";
    EXPECT_EQ(std::memcmp(key + 1, "0dcH264", 7), 0);
    const ClipFrame& first = FixtureClip::Builtin().Frames()[0];
    // The clip's bytes must go in unchanged: the length at byte 8 is that of the clip's first
    // frame, and its data follows the 88-byte head.
    EXPECT_EQ(uint32_t(key[8] | key[9] << 8 | key[10] << 16 | key[11] << 24), first.bytes.size());
    EXPECT_EQ(std::memcmp(key + 88, first.bytes.data(), first.bytes.size()), 0);
    EXPECT_EQ(key[56], 'A');
    const uint8_t clock[] = {10, 15, 0};
    EXPECT_EQ(std::memcmp(key + 83, clock, 3), 0);
    const uint8_t* predicted = &b[size_t(chunks[3].offset)];
    EXPECT_EQ(std::memcmp(predicted + 1, "1dcH264", 7), 0);
    // The clock follows three bytes of date, so it is at 59 here and at 83 in a key frame, whose
    // date starts 24 bytes later.
    EXPECT_EQ(std::memcmp(predicted + 59, clock, 3), 0) << "the date and time sit at 56 in a predicted frame";
}

// Reads bytes that the generator had no part in, so an error shared by writer and reader would
// still show here.
TEST(CobaltFixture, AHandBuiltRecordingReadsAsTheTablesSay)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "230115-093000-094530-3abcdPxyzuvw-0001.h264";
    {
        std::vector<uint8_t> bytes = HandBuiltRecording();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered bytes, which must be on disk before the manager opens the
        // path.
        std::fclose(f);
    }
    CCobaltManager manager;
    EXPECT_EQ(manager.IsSpecialName(path.c_str()), 1);
    int result = RESULT_FAIL;
    // The test owns the reader. Being declared last, it is destroyed before the manager and the
    // scratch folder.
    std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), 2, nullptr, 0, 0, &result));
    ASSERT_TRUE(reader);
    FileInfo info{};
    reader->GetFileInfo(&info);
    // The length comes from the header's start and end, 930,000 ms; the single picture gives the
    // same first and last time and could not yield it.
    EXPECT_EQ(info.durationMs, (15 * 60 + 30) * 1000);
    EXPECT_EQ(+info.firstFrameTime, 1000000);
    EXPECT_EQ(+info.lastFrameTime, 1000000);
    TerminalInfo terminal{};
    reader->GetTerminalInfo(&terminal);
    // The texts come back in the opposite order to the file's: text1 from byte 165, text2 from
    // byte 108.
    EXPECT_STREQ(terminal.text1, "DEV");
    EXPECT_STREQ(terminal.text2, "TEXT108");
    reader->SeekBegin();
    FrameRecord main{}, aux{};
    ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_VIDEO_KEY);
    EXPECT_EQ(+main.time, 1000000);
    ASSERT_EQ(main.length, 8u);
    EXPECT_EQ(main.data[7], 8);
    ASSERT_EQ(aux.length, 100u);
    GpsRecord gps;
    SensorRecord sensor;
    StatusRecord status;
    // The three records lie at 4, 48 and 72 of the 100 auxiliary bytes and are copied into locals
    // of their own types.
    std::memcpy(&gps, aux.data + 4, sizeof(gps));
    std::memcpy(&sensor, aux.data + 48, sizeof(sensor));
    std::memcpy(&status, aux.data + 72, sizeof(status));
    EXPECT_EQ(gps.valid, 1);
    // Speed and direction are reported in hundredths: 60 km/h as 6000, 45 degrees as 4500.
    EXPECT_EQ(gps.speed, 6000);
    EXPECT_EQ(gps.direction, 4500);
    // The fraction is in 1/10000 minute, so it is divided by 10000 * 60 = 600000 to give degrees:
    // 31 + 0.2 + 0.016665 = 31.216665.
    EXPECT_DOUBLE_EQ(+gps.latitude, 31 + 12 / 60.0 + 9999 / 600000.0);
    EXPECT_DOUBLE_EQ(+gps.longitude, 121 + 27 / 60.0 + 5000 / 600000.0);
    EXPECT_EQ(sensor.x, -10);
    EXPECT_EQ(sensor.y, 20);
    EXPECT_EQ(sensor.z, 1000);
    EXPECT_EQ(sensor.scale, 100);
    // The file's ignition byte is 1 for off, and the reader turns it round to 0. The inputs byte
    // arrives as stored.
    EXPECT_EQ(status.bytes[0], 0) << "ignition byte 1: off";
    EXPECT_EQ(status.bytes[7], 0x81);
    // Cleared so that the checks below can't pass on values left from the key frame.
    main = {};
    aux = {};
    ASSERT_EQ(reader->ReadFrame(&main, &aux), RESULT_OK);
    EXPECT_EQ(main.type, FRAME_AUDIO);
    // The audio block has no time field, so it takes the time of the key frame before it.
    EXPECT_EQ(+main.time, 1000000);
    ASSERT_EQ(main.length, 4u);
    EXPECT_EQ(main.data[0], 0xAA);
    EXPECT_NE(reader->ReadFrame(&main, &aux), RESULT_OK);
}

TEST(Manifest, ReadsBackPathsWithSpaces)
{
    TempFolder tmp;
    Manifest written("dune");
    ManifestFile file;
    file.relativePath = "2023-01-15/DVSMEDIADATA0000 2023-01-15 10:15:00-00.H264";
    // The space and the colons in the path are the point: a reader that splits fields at blanks
    // would cut it short.
    file.channel = 3;
    file.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
    file.durationMs = 2000;
    file.group = 1;
    file.frameLines = {"1000 1 4 01020304"};
    written.Add(file);
    ASSERT_TRUE(written.Write(tmp.Path() + "manifest.txt"));
    std::vector<ManifestFile> read;
    ASSERT_TRUE(Manifest::Read(tmp.Path() + "manifest.txt", read, nullptr));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].relativePath, file.relativePath);
    EXPECT_EQ(read[0].channel, 3);
    EXPECT_EQ(read[0].start.wMinute, 15);
    EXPECT_EQ(read[0].durationMs, 2000);
    EXPECT_EQ(read[0].group, 1);
    EXPECT_EQ(read[0].frameLines, file.frameLines);
}
