// vorsel on ASF files of ffmpeg (frame times, key flags and payloads as
// ffprobe reports them), on the recorders' layout and on damaged files.
#include <gtest/gtest.h>
#include <fstream>
#include "AmberWriters.h"
#include "FfprobePackets.h"
#include "FixtureClip.h"
#include "Vorsel.h"

namespace {

struct Frame {
    uint64_t time = 0;
    int stream = 0;
    bool key = false;
    std::vector<uint8_t> bytes;
};

bool Take(ASF_READER reader, int (*next)(ASF_READER, ASF_FRAME*), Frame& out)
{
    ASF_FRAME f{};
    if (next(reader, &f) != 0)
        return false;
    out.time = f.time;
    out.stream = f.stream;
    out.key = f.keyFrame != 0;
    out.bytes.assign(f.data, f.data + f.length);
    ASF_FreeFrame(&f);
    return true;
}

std::vector<Frame> ReadAll(ASF_READER reader)
{
    std::vector<Frame> out;
    Frame f;
    while (Take(reader, &ASF_ReadFrame, f))
        out.push_back(f);
    return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> SmallRecording(int frames, const std::vector<uint8_t>& userData, uint32_t packetSize = 2048)
{
    AmberAsfSpec plan;
    plan.playDuration = uint64_t(10 + 1) * 10000000;
    plan.userData = userData;
    plan.packetSize = packetSize;
    std::vector<AmberAsfFrame> list;
    const auto& clip = FixtureClip::Builtin().Frames();
    for (int i = 0; i < frames; ++i) {
        const uint32_t ms = 10000 + uint32_t(i) * 40;
        list.push_back({kAmberAsfVideo, ms, clip[size_t(i)].key, clip[size_t(i)].bytes});
        list.push_back({kAmberAsfSideData, ms, true, AmberSideBlock(i)});
        list.push_back({kAmberAsfAudio, ms, true, std::vector<uint8_t>(88, uint8_t(i))});
    }
    return BuildAmberAsf(plan, list);
}

// What ASF_ReadFileInfo gives for the file through the whole index and
// through the search's length reader; false when either refuses it.
bool InfoOfBoth(const std::string& path, ASF_FILE_INFO* whole, ASF_FILE_INFO* length)
{
    for (auto [create, info] : {std::pair{&ASF_CreateReader, whole}, std::pair{&ASF_CreateLengthReader, length}}) {
        ASF_READER reader = nullptr;
        if (create(&reader, path.c_str()) != 0)
            return false;
        ASF_ReadFileInfo(reader, info);
        ASF_DestroyReader(reader);
    }
    return true;
}

}  // namespace

TEST(Vorsel, ReadsAnAsfOfFfmpegAsFfprobeDoes)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "ffmpeg.asf";
    ASSERT_TRUE(MakeFfmpegFile(path, "pcm_s16le"));
    const std::vector<ProbePacket> probe = FfprobePackets(path);
    ASSERT_FALSE(probe.empty());

    ASF_READER reader = nullptr;
    ASSERT_EQ(ASF_CreateReader(&reader, path.c_str()), 0);
    ASF_FILE_INFO info{};
    ASSERT_EQ(ASF_ReadFileInfo(reader, &info), 0);
    EXPECT_NE(info.videoStream, 0);
    EXPECT_NE(info.audioStream, 0);
    EXPECT_EQ(info.dataStream, 0);
    EXPECT_EQ(info.userData, nullptr);
    const std::vector<Frame> frames = ReadAll(reader);
    ASF_DestroyReader(reader);

    std::vector<ProbePacket> probeVideo, probeAudio;
    for (const ProbePacket& p : probe)
        (p.stream == 0 ? probeVideo : probeAudio).push_back(p);
    std::vector<Frame> video, audio;
    for (const Frame& f : frames)
        (f.stream == info.videoStream ? video : audio).push_back(f);
    const auto& clip = FixtureClip::Builtin().Frames();
    ASSERT_EQ(video.size(), probeVideo.size());
    ASSERT_EQ(video.size(), clip.size());
    // ffprobe shows the stored times less the preroll.
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(int64_t(video[i].time - info.prerollMs) * 1000, probeVideo[i].timeUs) << "video frame " << i;
        EXPECT_EQ(video[i].key, probeVideo[i].key) << "video frame " << i;
        EXPECT_EQ(video[i].bytes, clip[i].bytes) << "video frame " << i;
    }
    ASSERT_EQ(audio.size(), probeAudio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].stream, info.audioStream);
        EXPECT_EQ(int64_t(audio[i].time - info.prerollMs) * 1000, probeAudio[i].timeUs) << "audio block " << i;
        EXPECT_EQ(int(audio[i].bytes.size()), probeAudio[i].size) << "audio block " << i;
    }
}

TEST(Vorsel, RecorderLayoutGivesStreamsUserDataSeekAndKeyFrameSteps)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "rec.asf";
    const std::vector<uint8_t> user = BuildAmberUserData({});
    ASSERT_TRUE(Write(path, SmallRecording(30, user, 1024)));
    ASF_READER reader = nullptr;
    ASSERT_EQ(ASF_CreateReader(&reader, path.c_str()), 0);
    ASF_FILE_INFO info{};
    ASF_ReadFileInfo(reader, &info);
    EXPECT_EQ(info.videoStream, kAmberAsfVideo);
    EXPECT_EQ(info.audioStream, kAmberAsfAudio);
    EXPECT_EQ(info.dataStream, kAmberAsfSideData);
    EXPECT_EQ(info.prerollMs, 10000u);
    EXPECT_EQ(info.hours * 3600 + info.minutes * 60 + info.seconds, 11);
    ASSERT_EQ(info.userDataLength, user.size());
    EXPECT_TRUE(std::equal(user.begin(), user.end(), info.userData));

    const std::vector<Frame> frames = ReadAll(reader);
    ASSERT_EQ(frames.size(), 90u);
    const auto& clip = FixtureClip::Builtin().Frames();
    EXPECT_EQ(frames[0].bytes, clip[0].bytes) << "a frame over several packets is put together";
    EXPECT_EQ(frames[4].bytes, AmberSideBlock(1));
    EXPECT_EQ(frames[3].time, 10040u);

    Frame f;
    // Key frames at 10000, 10400 and 10800 ms.
    ASSERT_EQ(ASF_SeekFrame(reader, 0, 10500, 0), 0);
    ASSERT_TRUE(Take(reader, &ASF_ReadFrame, f));
    EXPECT_EQ(f.time, 10400u);
    EXPECT_TRUE(f.key);
    // The key-frame step goes forwards from the position, key frame by key frame.
    ASSERT_TRUE(Take(reader, &ASF_BackwardIFrame, f));
    EXPECT_EQ(f.time, 10800u);
    EXPECT_TRUE(f.key);
    EXPECT_EQ(f.stream, kAmberAsfVideo);
    EXPECT_FALSE(Take(reader, &ASF_BackwardIFrame, f)) << "nothing after the last key frame";
    EXPECT_FALSE(Take(reader, &ASF_ReadFrame, f)) << "the step at the end leaves the position at the end";
    ASSERT_EQ(ASF_SeekFrame(reader, 0, 10400, 0), 0);
    ASSERT_TRUE(Take(reader, &ASF_BackwardIFrame, f));
    EXPECT_EQ(f.time, 10400u) << "right after a seek the step gives the key frame the seek found";
    ASSERT_TRUE(Take(reader, &ASF_ReadFrame, f));
    EXPECT_EQ(f.stream, kAmberAsfSideData) << "a read after a step goes on behind the stepped key frame";
    EXPECT_EQ(f.time, 10400u);
    ASSERT_EQ(ASF_SeekFrame(reader, kAmberAsfVideo, 0, 0), 0);
    ASSERT_TRUE(Take(reader, &ASF_ReadFrame, f));
    EXPECT_EQ(f.time, 10000u) << "time 0 is the start of the file";
    ASF_DestroyReader(reader);
}

// The search's length reader weighs the video from the first key frame on,
// as play's index does: pictures in front of it (the end of a picture group
// a recorder began before the file) say nothing of the start. Here the
// header claims 30 s that the pictures, from 10.00 s to 11.96 s, contradict:
// the length is theirs, 11 s, where pictures in front of the key frame
// stamped after them would have kept the header's. The file is long enough
// that the length reader's stretches at its head and tail do not meet.
TEST(Vorsel, TheLengthReaderTimesTheVideoFromTheFirstKeyFrameOn)
{
    struct Case {
        const char* name;
        uint32_t inFrontMs;     // the first of three pictures in front of the key frame; 0: none
    } const cases[] = {
        {"no picture in front of the key frame", 0},
        {"pictures in front of it stamped after the recording", 50000},
    };
    TempFolder tmp;
    const std::string path = tmp.Path() + "rec.asf";
    const auto& clip = FixtureClip::Builtin().Frames();
    ASSERT_TRUE(clip[0].key && !clip[1].key && !clip[2].key && !clip[3].key);
    for (const Case& c : cases) {
        AmberAsfSpec plan;
        plan.playDuration = uint64_t(10 + 30) * 10000000;
        plan.packetSize = 1024;
        std::vector<AmberAsfFrame> list;
        for (uint32_t i = 1; c.inFrontMs && i <= 3; ++i)
            list.push_back({kAmberAsfVideo, c.inFrontMs + i * 40, false, clip[i].bytes});
        for (int i = 0; i < 50; ++i) {
            const uint32_t ms = 10000 + uint32_t(i) * 40;
            list.push_back({kAmberAsfVideo, ms, clip[size_t(i)].key, clip[size_t(i)].bytes});
            list.push_back({kAmberAsfSideData, ms, true, AmberSideBlock(i)});
            list.push_back({kAmberAsfAudio, ms, true, std::vector<uint8_t>(88, uint8_t(i))});
        }
        ASSERT_TRUE(Write(path, BuildAmberAsf(plan, list)));
        ASF_FILE_INFO whole{}, length{};
        ASSERT_TRUE(InfoOfBoth(path, &whole, &length)) << c.name;
        EXPECT_EQ(whole.hours * 3600 + whole.minutes * 60 + whole.seconds, 11) << c.name;
        EXPECT_EQ(length.playDuration, whole.playDuration) << c.name;
        EXPECT_EQ(length.packetCount, whole.packetCount) << c.name;
    }
}

// Where the pictures at a recording's ends settle nothing (no key frame, or
// megabytes of sound behind the last picture), the length reader reads on,
// at last every packet (beyond 4 MiB a stretch in windows), and gives the
// length and packet count the whole index gives.
TEST(Vorsel, TheLengthReaderReadsOnWhereTheEndsSettleNothing)
{
    struct Case {
        const char* name;
        bool keyFrames;
        int soundBehind;        // 50,000-byte sound blocks behind the last picture
    } const cases[] = {
        {"no key frame", false, 0},
        {"5 MB of sound behind the last picture", true, 100},
        {"no key frame, 5 MB of sound behind", false, 100},
    };
    TempFolder tmp;
    const std::string path = tmp.Path() + "rec.asf";
    const auto& clip = FixtureClip::Builtin().Frames();
    for (const Case& c : cases) {
        AmberAsfSpec plan;
        plan.playDuration = uint64_t(10 + 30) * 10000000;
        std::vector<AmberAsfFrame> list;
        for (int i = 0; i < 50; ++i) {
            const uint32_t ms = 10000 + uint32_t(i) * 40;
            list.push_back({kAmberAsfVideo, ms, c.keyFrames && clip[size_t(i)].key, clip[size_t(i)].bytes});
            list.push_back({kAmberAsfAudio, ms, true, std::vector<uint8_t>(88, uint8_t(i))});
        }
        for (int i = 0; i < c.soundBehind; ++i)
            list.push_back({kAmberAsfAudio, 12000 + uint32_t(i) * 40, true, std::vector<uint8_t>(50000, uint8_t(i))});
        ASSERT_TRUE(Write(path, BuildAmberAsf(plan, list)));
        ASF_FILE_INFO whole{}, length{};
        ASSERT_TRUE(InfoOfBoth(path, &whole, &length)) << c.name;
        EXPECT_GT(whole.packetCount, uint64_t(c.soundBehind) * 24) << c.name;
        EXPECT_EQ(length.playDuration, whole.playDuration) << c.name;
        EXPECT_EQ(length.packetCount, whole.packetCount) << c.name;
    }
}

TEST(Vorsel, DamagedFilesGiveErrorsNotCrashes)
{
    TempFolder tmp;
    const std::vector<uint8_t> good = SmallRecording(4, BuildAmberUserData({}), 512);
    const std::string path = tmp.Path() + "bad.asf";
    for (size_t cut = 0; cut < good.size(); cut += 5) {
        ASSERT_TRUE(Write(path, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut))));
        ASF_READER reader = nullptr;
        if (ASF_CreateReader(&reader, path.c_str()) == 0) {
            ReadAll(reader);
            ASF_DestroyReader(reader);
        }
    }
    // Every byte of the header and of the first packets set to extremes.
    for (size_t at = 0; at < good.size() && at < 1100; at += at < 200 ? 1 : 3) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
            std::vector<uint8_t> bad = good;
            bad[at] = value;
            ASSERT_TRUE(Write(path, bad));
            ASF_READER reader = nullptr;
            if (ASF_CreateReader(&reader, path.c_str()) == 0) {
                ASF_FILE_INFO info{};
                ASF_ReadFileInfo(reader, &info);
                for (const Frame& fr : ReadAll(reader))
                    EXPECT_LE(fr.bytes.size(), good.size());
                ASF_DestroyReader(reader);
            }
        }
    }
    ASF_READER reader = nullptr;
    EXPECT_NE(ASF_CreateReader(&reader, (tmp.Path() + "missing.asf").c_str()), 0);
    EXPECT_EQ(reader, nullptr);
}
