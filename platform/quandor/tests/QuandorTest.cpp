// quandor on AVI files of ffmpeg (frame times, key flags and payloads as
// ffprobe reports them), on the recorders' layout and on damaged files.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include "AmberWriters.h"
#include "AviIndexDamage.h"
#include "AviTimeBase.h"
#include "FfmpegClip.h"
#include "FfprobePackets.h"
#include "FixtureClip.h"
#include "LostBlocks.h"
#include "Quandor.h"

namespace {

struct Frame {
    int kind = -1;
    int key = 0;
    int64_t time = 0;
    std::vector<uint8_t> bytes;
    int64_t offset = 0;
};

std::vector<Frame> ReadAll(AR_HANDLE file)
{
    std::vector<Frame> out;
    std::vector<uint8_t> buffer(AR_FRAME_BUFFER_BYTES);
    for (;;) {
        Frame f;
        const int n = _AR_ReadFrame(file, buffer.data(), &f.kind, &f.key, &f.time, &f.offset);
        if (n <= 0)
            break;
        f.bytes.assign(buffer.begin(), buffer.begin() + n);
        out.push_back(std::move(f));
    }
    return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    return ReadFileBytes(path);
}

// What quandor hands out of the bytes, and the length it gives; false when it
// cannot open them.
bool ReadFile(const std::string& path, const std::vector<uint8_t>& bytes, std::vector<Frame>& frames, int* seconds)
{
    if (!Write(path, bytes))
        return false;
    AR_HANDLE file = _AR_OpenFile(path.c_str());
    if (!file)
        return false;
    frames = ReadAll(file);
    *seconds = _AR_Get_Total_Time(file);
    _AR_CloseFile(file);
    return true;
}

std::string Describe(const Frame& f)
{
    std::ostringstream out;
    out << "kind " << f.kind << " key " << f.key << " at " << f.time << " us, " << f.bytes.size() << " bytes at "
        << f.offset;
    return out.str();
}

std::vector<AmberAviChunk> SmallRecording(int frames)
{
    std::vector<AmberAviChunk> chunks;
    const auto& clip = FixtureClip::Builtin().Frames();
    for (int i = 0; i < frames; ++i) {
        chunks.push_back({0, clip[size_t(i)].key, clip[size_t(i)].bytes});
        chunks.push_back({2, true, AmberSideBlock(i)});
        chunks.push_back({1, true, std::vector<uint8_t>(104, uint8_t(i))});
    }
    return chunks;
}

// Pictures with their sound as the recorders write it: two 20 ms voice
// frames a picture.
std::vector<AmberAviChunk> SoundedRecording(int pictures)
{
    std::vector<AmberAviChunk> chunks;
    const FixtureClip& clip = FixtureClip::Builtin();
    for (int i = 0; i < pictures; ++i) {
        chunks.push_back({0, clip.FrameAt(i).key, clip.FrameAt(i).bytes});
        chunks.push_back({2, true, AmberSideBlock(i)});
        for (int v = 0; v < 2; ++v)
            chunks.push_back({1, true, std::vector<uint8_t>(104, uint8_t(i))});
    }
    return chunks;
}

// The files the damage tests start from: the recorders' layout of that many
// pictures with their sound, and files ffmpeg encoded of that many seconds.
struct Originals {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;     // name, bytes

    bool Make(const std::string& folder, int pictures, int seconds, bool withRefreshed = false)
    {
        files.push_back({"recorder's file", BuildAmberAvi(SoundedRecording(pictures), 25)});
        for (bool refreshed : {false, true}) {
            const std::string path = folder + (refreshed ? "refreshed.avi" : "ffmpeg.avi");
            if (refreshed && !withRefreshed)
                continue;
            if (!MakeFfmpegEncodedAvi(path, seconds, refreshed))
                return false;
            files.push_back({refreshed ? "ffmpeg's file refreshed without IDR pictures" : "ffmpeg's file",
                             ReadBytes(path)});
        }
        return true;
    }
    // check(name, bytes, frames, seconds) with each file and what quandor
    // reads of it undamaged, path being where the files are written to read.
    void ForEach(const std::string& path,
                 const std::function<void(const std::string&, const std::vector<uint8_t>&, const std::vector<Frame>&,
                                          int)>& check) const
    {
        for (const auto& [name, bytes] : files) {
            std::vector<Frame> frames;
            int seconds = 0;
            if (!ReadFile(path, bytes, frames, &seconds)) {
                ADD_FAILURE() << name << " is refused undamaged";
                continue;
            }
            check(name, bytes, frames, seconds);
        }
    }
};

}  // namespace

TEST(Quandor, ReadsAnAviOfFfmpegAsFfprobeDoes)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "ffmpeg.avi";
    ASSERT_TRUE(MakeFfmpegFile(path, "pcm_s16le"));
    const std::vector<ProbePacket> probe = FfprobePackets(path);
    ASSERT_FALSE(probe.empty());

    AR_HANDLE file = _AR_OpenFile(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(_AR_Get_Total_Time(file), 2);
    const std::vector<Frame> frames = ReadAll(file);
    _AR_CloseFile(file);

    // ffprobe's stream 0 is the video, 1 the sound; both keep file order.
    std::vector<ProbePacket> probeVideo, probeAudio;
    for (const ProbePacket& p : probe)
        (p.stream == 0 ? probeVideo : probeAudio).push_back(p);
    std::vector<Frame> video, audio;
    for (const Frame& f : frames)
        (f.kind == AR_KIND_VIDEO ? video : audio).push_back(f);
    const auto& clip = FixtureClip::Builtin().Frames();
    ASSERT_EQ(video.size(), probeVideo.size());
    ASSERT_EQ(video.size(), clip.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].time, probeVideo[i].timeUs) << "video frame " << i;
        EXPECT_EQ(video[i].key != 0, probeVideo[i].key) << "video frame " << i;
        EXPECT_EQ(video[i].bytes, clip[i].bytes) << "video frame " << i;
    }
    ASSERT_EQ(audio.size(), probeAudio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].kind, AR_KIND_AUDIO);
        EXPECT_EQ(audio[i].time, probeAudio[i].timeUs) << "audio block " << i;
        EXPECT_EQ(int(audio[i].bytes.size()), probeAudio[i].size) << "audio block " << i;
    }
}

TEST(Quandor, RecorderLayoutGivesKindsTimesAndKeySteps)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "rec.avi";
    ASSERT_TRUE(Write(path, BuildAmberAvi(SmallRecording(25), 25)));
    AR_HANDLE file = _AR_OpenFile(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(_AR_Get_Total_Time(file), 1);
    const std::vector<Frame> frames = ReadAll(file);
    ASSERT_EQ(frames.size(), 75u);
    EXPECT_EQ(frames[3].kind, AR_KIND_VIDEO);
    EXPECT_EQ(frames[3].time, 40000);
    EXPECT_EQ(frames[4].kind, AR_KIND_SIDE_DATA);
    EXPECT_EQ(frames[4].time, 40000);
    EXPECT_EQ(frames[4].bytes, AmberSideBlock(1));
    EXPECT_EQ(frames[5].kind, AR_KIND_AUDIO);
    EXPECT_EQ(frames[5].time, 20000) << "one 20 ms voice frame per chunk";

    std::vector<uint8_t> buffer(AR_FRAME_BUFFER_BYTES);
    int kind = -1, key = 0;
    int64_t time = 0, offset = 0, found = 0;
    // Key frames every 10 pictures: 0, 400 and 800 ms.
    ASSERT_EQ(_AR_Seek_IFrame(file, 500000, 0, &found), 0);
    EXPECT_EQ(found, 400000);
    ASSERT_GT(_AR_ReadFrame(file, buffer.data(), &kind, &key, &time, &offset), 0);
    EXPECT_EQ(time, 400000);
    EXPECT_EQ(key, 1);
    ASSERT_GT(_AR_ForwardIFrame(file, buffer.data(), &kind, &key, &time, &offset), 0);
    EXPECT_EQ(time, 800000);
    EXPECT_EQ(_AR_ForwardIFrame(file, buffer.data(), &kind, &key, &time, &offset), 0) << "no further key frame";
    ASSERT_EQ(_AR_Seek_FirstIFrame(file), 0);
    ASSERT_GT(_AR_ReadFrame(file, buffer.data(), &kind, &key, &time, &offset), 0);
    EXPECT_EQ(time, 0);
    _AR_CloseFile(file);
}

TEST(Quandor, WithoutAnIndexKeyFramesComeFromTheSlices)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "noindex.avi";
    ASSERT_TRUE(Write(path, BuildAmberAvi(SmallRecording(12), 25, false)));
    AR_HANDLE file = _AR_OpenFile(path.c_str());
    ASSERT_NE(file, nullptr);
    const std::vector<Frame> frames = ReadAll(file);
    _AR_CloseFile(file);
    const auto& clip = FixtureClip::Builtin().Frames();
    int i = 0;
    for (const Frame& f : frames)
        if (f.kind == AR_KIND_VIDEO) {
            EXPECT_EQ(f.key != 0, clip[size_t(i)].key) << "frame " << i;
            ++i;
        }
    EXPECT_EQ(i, 12);
}

TEST(Quandor, FramesLargerThanTheBufferAndEmptyChunksArePassedOver)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "big.avi";
    std::vector<AmberAviChunk> chunks = SmallRecording(2);
    chunks.insert(chunks.begin() + 1, AmberAviChunk{1, true, std::vector<uint8_t>(AR_FRAME_BUFFER_BYTES + 1, 7)});
    chunks.insert(chunks.begin() + 1, AmberAviChunk{1, true, {}});
    chunks.insert(chunks.begin() + 1, AmberAviChunk{1, true, std::vector<uint8_t>(AR_FRAME_BUFFER_BYTES, 9)});
    ASSERT_TRUE(Write(path, BuildAmberAvi(chunks, 25)));
    AR_HANDLE file = _AR_OpenFile(path.c_str());
    ASSERT_NE(file, nullptr);
    const std::vector<Frame> frames = ReadAll(file);
    _AR_CloseFile(file);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[1].bytes.size(), size_t(AR_FRAME_BUFFER_BYTES)) << "a frame that just fits is read";
    for (const Frame& f : frames)
        EXPECT_LE(f.bytes.size(), size_t(AR_FRAME_BUFFER_BYTES));
}

// A damaged stream header may claim any time base: lengths and times stay
// in range (no overflow, nothing negative). Where the video's unit and the
// main header's frame duration disagree, the one whose length agrees with the
// sound's is taken, so the recording lasts what it holds; a video unit still
// longer than an hour leaves the video out. On the recorders' files and on
// ffmpeg's.
TEST(Quandor, DamagedTimeBasesGiveSaneLengthsAndTimes)
{
    TempFolder tmp;
    const std::string ffmpegPath = tmp.Path() + "ffmpeg.avi";
    ASSERT_TRUE(MakeFfmpegFile(ffmpegPath, "pcm_s16le"));
    const std::vector<uint8_t> ffmpeg = ReadFileBytes(ffmpegPath);
    const std::vector<uint8_t> recorder = BuildAmberAvi(SoundedRecording(100), 25);
    struct Case {
        const char* what;
        uint32_t scale, rate, start;
        int64_t mainHeaderUs;       // the main header's frame duration (-1: as written, 40 ms)
        bool video;                 // the video stream is handed out
        int totalSeconds;           // for 100 pictures of the recorder's file
        int64_t secondPictureUs;    // its second picture's time (-1: not checked)
    };
    const Case cases[] = {
        {"as written", 1, 25, 0, -1, true, 4, 40000},
        {"a picture a minute", 1500, 25, 0, -1, true, 4, 40000},
        {"a picture an hour", 90000, 25, 0, -1, true, 4, 40000},
        {"a picture every 68 years", 0x7FFFFFFF, 1, 0, -1, true, 4, 40000},
        {"largest scale, largest start", 0xFFFFFFFF, 1, 0xFFFFFFFF, -1, true, 4, -1},
        {"the smallest unit", 1, 0xFFFFFFFF, 0xFFFFFFFF, -1, true, 4, -1},
        {"a main header that says otherwise", 1, 25, 0, 100000, true, 4, 40000},
        {"a picture a minute, no main header word to weigh", 1500, 25, 0, 0, true, 6000, 60000000},
        {"a picture every 68 years, no main header word to weigh", 0x7FFFFFFF, 1, 0, 0, false, 0, -1},
        {"a picture a minute, and the main header's is no help", 1500, 25, 0, 100000, true, 6000, 60000000},
    };
    const std::string path = tmp.Path() + "damaged.avi";
    for (const Case& c : cases) {
        for (const std::vector<uint8_t>* original : {&recorder, &ffmpeg}) {
            SCOPED_TRACE(std::string(c.what) + (original == &ffmpeg ? ", ffmpeg's file" : ", recorder's file"));
            std::vector<uint8_t> bytes = *original;
            ASSERT_TRUE(SetFirstStreamTimeBase(bytes, c.scale, c.rate, c.start));
            if (c.mainHeaderUs >= 0) {
                ASSERT_TRUE(SetMainHeaderFrameDuration(bytes, uint32_t(c.mainHeaderUs)));
            }
            ASSERT_TRUE(Write(path, bytes));
            AR_HANDLE file = _AR_OpenFile(path.c_str());
            ASSERT_NE(file, nullptr);
            const int total = _AR_Get_Total_Time(file);
            EXPECT_GE(total, 0);
            if (original == &recorder) {
                EXPECT_EQ(total, c.totalSeconds);
            }
            EXPECT_EQ(_AR_Seek_FirstIFrame(file) == 0, c.video);
            std::vector<int64_t> pictures;
            for (const Frame& f : ReadAll(file)) {
                EXPECT_GE(f.time, 0);
                if (f.kind == AR_KIND_VIDEO)
                    pictures.push_back(f.time);
            }
            EXPECT_EQ(!pictures.empty(), c.video);
            if (original == &recorder && c.secondPictureUs >= 0 && pictures.size() >= 2) {
                EXPECT_EQ(pictures[1] - pictures[0], c.secondPictureUs);
            }
            _AR_CloseFile(file);
        }
    }
}

TEST(Quandor, DamagedFilesGiveErrorsNotCrashes)
{
    TempFolder tmp;
    const std::vector<uint8_t> good = BuildAmberAvi(SmallRecording(4), 25);
    const std::string path = tmp.Path() + "bad.avi";
    // Every cut reads only what is whole; nothing reads past the end.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        ASSERT_TRUE(Write(path, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut))));
        AR_HANDLE file = _AR_OpenFile(path.c_str());
        if (file) {
            for (const Frame& f : ReadAll(file))
                EXPECT_LE(f.bytes.size(), good.size()) << "cut " << cut;
            _AR_CloseFile(file);
        }
    }
    // Sizes that claim more than the file holds, everywhere in the header.
    for (size_t at = 4; at + 4 <= 400 && at + 4 <= good.size(); at += 4) {
        std::vector<uint8_t> bad = good;
        bad[at] = bad[at + 1] = bad[at + 2] = bad[at + 3] = 0xFF;
        ASSERT_TRUE(Write(path, bad));
        if (AR_HANDLE file = _AR_OpenFile(path.c_str())) {
            ReadAll(file);
            _AR_CloseFile(file);
        }
    }
    ASSERT_TRUE(Write(path, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}));
    EXPECT_EQ(_AR_OpenFile(path.c_str()), nullptr);
    EXPECT_EQ(_AR_OpenFile((tmp.Path() + "missing.avi").c_str()), nullptr);
    EXPECT_EQ(_AR_OpenFile(tmp.Path().c_str()), nullptr) << "a folder is not a file";
}

// Where the recovery point message of x264's refreshed pictures stands in the
// picture, another message of the same SEI unit (user data) is put in front
// of it, ending where the reader's first or second read of the picture's head
// ends (1 KiB, 8 KiB), just before or after, or far behind; its bytes a run
// of zeros too, stored with the emulation prevention bytes that they take:
// each refreshed picture stays a key frame, marked in idx1 or without an
// index. A picture whose large message has no recovery point behind it stays
// predicted, though idx1 marks it.
TEST(Quandor, RecoveryPointBehindALargeMessageKeepsItsPictureKey)
{
    TempFolder tmp;
    FixtureClip clip;
    ASSERT_TRUE(MakeFfmpegClip({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-frames:v", "75", "-c:v",
                                "libx264", "-preset", "veryfast", "-g", "5", "-bf", "0", "-x264-params",
                                "intra-refresh=1:aud=1", "-pix_fmt", "yuv420p", "-f", "h264"},
                               tmp.Path() + "refreshed.h264", clip));
    struct Case {
        size_t recoveryAt;      // where in the picture the recovery point message starts
        bool recovery;          // false: the recovery point made into user data of its own length
        bool zeros = false;     // the user data a run of zeros
    };
    const Case cases[] = {{1023, true},       {1024, true},        {1025, true},        {5000, true},
                          {8191, true},       {8192, true},        {8193, true},        {30000, true},
                          {1024, false},      {1024, true, true},  {8193, true, true},  {5000, false, true}};
    std::vector<ClipFrame> pictures = clip.Frames();
    std::vector<bool> key;      // as ffprobe saw the pictures, but where the recovery point was taken out
    size_t next = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::vector<uint8_t>& bytes = pictures[i].bytes;
        key.push_back(pictures[i].key);
        // x264's unit: start code, type 6, then the recovery point message (type 6).
        static const uint8_t kRecoveryUnit[] = {0, 0, 1, 6, 6};
        const auto unit = std::search(bytes.begin(), bytes.end(), std::begin(kRecoveryUnit), std::end(kRecoveryUnit));
        if (unit == bytes.end() || next == std::size(cases))
            continue;
        ASSERT_TRUE(pictures[i].key) << "picture " << i << ": ffprobe sees its recovery point";
        for (size_t at = 0; at + 3 < bytes.size(); ++at)
            ASSERT_FALSE(bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && (bytes[at + 3] & 0x1F) == 5)
                << "picture " << i << " is refreshed without an IDR slice";
        const Case& c = cases[next++];
        const size_t typeAt = size_t(unit - bytes.begin()) + 4;
        // User data (type 5) of n bytes: its type, its size (255 for each 0xFF,
        // then the rest) and the bytes; zeros take a 3 behind every two.
        auto stored = [&](size_t n) { return c.zeros && n > 0 ? n + (n - 1) / 2 : n; };
        size_t n = 0;
        while (typeAt + 2 + n / 255 + stored(n) < c.recoveryAt)
            ++n;
        ASSERT_LE(typeAt + 2 + n / 255 + stored(n) - c.recoveryAt, c.zeros ? 1u : 0u);
        std::vector<uint8_t> message{5};
        message.insert(message.end(), n / 255, 0xFF);
        message.push_back(uint8_t(n % 255));
        for (size_t k = 0; k < n; ++k) {
            if (c.zeros && k > 0 && k % 2 == 0)
                message.push_back(3);
            message.push_back(c.zeros ? 0 : 0x55);
        }
        ASSERT_EQ(message.size(), 2 + n / 255 + stored(n));
        if (!c.recovery)
            bytes[typeAt] = 5;
        bytes.insert(bytes.begin() + std::ptrdiff_t(typeAt), message.begin(), message.end());
        key.back() = c.recovery;
    }
    ASSERT_EQ(next, std::size(cases)) << "refreshed pictures in x264's stream";
    std::vector<AmberAviChunk> chunks;
    for (const ClipFrame& picture : pictures)
        chunks.push_back({0, picture.key, picture.bytes});
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "idx1 marks the refreshed pictures" : "no index");
        std::vector<Frame> frames;
        int seconds = 0;
        ASSERT_TRUE(ReadFile(tmp.Path() + "refreshed.avi", BuildAmberAvi(chunks, 25, index), frames, &seconds));
        ASSERT_EQ(frames.size(), pictures.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].bytes, pictures[i].bytes) << "picture " << i;
            EXPECT_EQ(frames[i].key != 0, key[i]) << "picture " << i << ", " << pictures[i].bytes.size() << " bytes";
        }
    }
}

// An idx1 whose key flags were lost, set on every entry or moved onto other
// chunks, or whose offsets name no chunk, alone and in pairs: the pictures
// say which are key frames, so every frame comes as from the undamaged file,
// and the key-frame steps of fast play find them all. On the recorders'
// layout (a key frame every 10 pictures) and on files ffmpeg encoded
// (B-frames, a key frame every 25 pictures; once refreshed without IDR
// pictures, where the key frames are predicted pictures behind a recovery
// point and the undamaged index's marks stand).
TEST(Quandor, KeyFramesTheIndexDoesNotBearOutComeFromThePictures)
{
    TempFolder tmp;
    Originals originals;
    ASSERT_TRUE(originals.Make(tmp.Path(), 200, 6, true));
    const char* const damages[] = {"flags",       "first-key", "keys-from-3",         "all-key",
                                   "flags-moved", "offsets",   "flags+offsets",       "flags-moved+all-key",
                                   "offsets+all-key"};
    const std::string path = tmp.Path() + "damaged.avi";
    originals.ForEach(path, [&](const std::string& file, const std::vector<uint8_t>& original,
                                const std::vector<Frame>& want, int wantSeconds) {
        std::vector<int64_t> keys;
        for (const Frame& f : want)
            if (f.kind == AR_KIND_VIDEO && f.key)
                keys.push_back(f.time);
        ASSERT_GE(keys.size(), 5u) << file;
        for (const char* how : damages) {
            SCOPED_TRACE(file + ", idx1 damaged: " + how);
            std::vector<uint8_t> bytes = original;
            ASSERT_TRUE(DamageAviIndex(bytes, how));
            ASSERT_NE(bytes, original);
            std::vector<Frame> got;
            int seconds = 0;
            ASSERT_TRUE(ReadFile(path, bytes, got, &seconds)) << "refused";
            EXPECT_EQ(seconds, wantSeconds);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                const bool same = got[i].kind == want[i].kind && got[i].key == want[i].key &&
                                  got[i].time == want[i].time && got[i].bytes == want[i].bytes;
                ASSERT_TRUE(same) << "frame " << i << ": " << Describe(got[i]) << ", undamaged "
                                  << Describe(want[i]);
            }
            // Fast play: from a seek into the middle, every key frame from there on.
            AR_HANDLE handle = _AR_OpenFile(path.c_str());
            ASSERT_NE(handle, nullptr);
            const size_t middle = keys.size() / 2;
            int64_t found = -1;
            ASSERT_EQ(_AR_Seek_IFrame(handle, uint32_t(keys[middle] + 1), 0, &found), 0);
            EXPECT_EQ(found, keys[middle]);
            std::vector<uint8_t> buffer(AR_FRAME_BUFFER_BYTES);
            std::vector<int64_t> stepped;
            int kind = -1, key = 0;
            int64_t time = 0, offset = 0;
            while (_AR_ForwardIFrame(handle, buffer.data(), &kind, &key, &time, &offset) > 0)
                stepped.push_back(time);
            EXPECT_EQ(stepped, std::vector<int64_t>(keys.begin() + std::ptrdiff_t(middle), keys.end()));
            _AR_CloseFile(handle);
        }
    });
}

// Blocks of a card lost (zeros) inside the chunks, the idx1 behind them
// intact: the chunks of the blocks are lost, and every other frame comes as
// from the undamaged file, at its own time, the sound too; the length stays.
// With the key flags also cleared (a pair of damages) the same. On 30
// seconds of the recorders' layout and of a file ffmpeg encoded.
TEST(Quandor, FramesBehindBlocksLostBeforeAnIntactIndexKeepTheirTimes)
{
    TempFolder tmp;
    Originals originals;
    ASSERT_TRUE(originals.Make(tmp.Path(), 750, 30));
    struct Case {
        const char* what;
        std::vector<LostBlock> blocks;
        const char* indexDamage;
    };
    const Case cases[] = {
        {"4 KiB at the middle", {{0.5, 4096}}, ""},
        {"64 KiB at 40 %", {{0.4, 65536}}, ""},
        {"64 KiB at 30 % and at 60 %", {{0.3, 65536}, {0.6, 65536}}, ""},
        {"64 KiB at 40 %, the key flags cleared", {{0.4, 65536}}, "flags"},
    };
    const std::string path = tmp.Path() + "damaged.avi";
    originals.ForEach(path, [&](const std::string& file, const std::vector<uint8_t>& original,
                                const std::vector<Frame>& want, int wantSeconds) {
        EXPECT_EQ(wantSeconds, 30) << file;
        for (const Case& c : cases) {
            SCOPED_TRACE(file + ", " + c.what);
            std::vector<uint8_t> bytes = original;
            const std::vector<LostBytes> lost = LoseBlocks(bytes, c.blocks);
            if (*c.indexDamage) {
                ASSERT_TRUE(DamageAviIndex(bytes, c.indexDamage));
            }
            std::vector<Frame> got;
            int seconds = 0;
            ASSERT_TRUE(ReadFile(path, bytes, got, &seconds)) << "refused";
            EXPECT_EQ(seconds, wantSeconds);
            std::map<int64_t, const Frame*> delivered;
            for (const Frame& f : got)
                delivered[f.offset] = &f;
            size_t behind = 0;
            for (const Frame& w : want) {
                // A chunk header or data in a block: the chunk may be lost.
                bool inBlock = false;
                for (const LostBytes& b : lost)
                    inBlock = inBlock || (w.offset + int64_t(w.bytes.size()) > int64_t(b.first) &&
                                          w.offset - 8 < int64_t(b.end));
                const auto it = delivered.find(w.offset);
                if (inBlock) {
                    if (it != delivered.end()) {
                        EXPECT_EQ(it->second->time, w.time) << Describe(w);
                    }
                    continue;
                }
                behind += w.offset > int64_t(lost.front().end);
                ASSERT_NE(it, delivered.end()) << "lost: " << Describe(w);
                const Frame& g = *it->second;
                ASSERT_TRUE(g.kind == w.kind && g.key == w.key && g.time == w.time && g.bytes == w.bytes)
                    << Describe(g) << ", undamaged " << Describe(w);
            }
            EXPECT_GT(behind, want.size() / 3) << "frames behind the first block";
        }
    });
}

namespace {

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32At(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where the first chunk of the id keeps its data (the chunk's header 8 bytes
// in front); 0 when none.
size_t ChunkData(const std::vector<uint8_t>& b, const char* id)
{
    for (size_t at = 12; at + 8 <= b.size(); ++at)
        if (std::memcmp(&b[at], id, 4) == 0)
            return at + 8;
    return 0;
}

// idx1's chunk header: the one that ends where the file ends; 0 when none.
size_t IndexHeader(const std::vector<uint8_t>& b)
{
    for (size_t at = b.size() >= 8 ? b.size() - 8 : 0; at > 12; --at)
        if (std::memcmp(&b[at], "idx1", 4) == 0 && at + 8 + Le32At(b, at + 4) == b.size())
            return at;
    return 0;
}

// What play's open and the search's open of the file at path give: whether
// each opens (play: and finds a key frame to start on), and the lengths.
struct BothOpens {
    bool played = false, searched = false;
    int playSeconds = -1, searchSeconds = -1;
};

BothOpens OpenBoth(const std::string& path)
{
    BothOpens o;
    if (AR_HANDLE file = _AR_OpenFile(path.c_str())) {
        o.played = _AR_Seek_FirstIFrame(file) == 0;
        o.playSeconds = _AR_Get_Total_Time(file);
        _AR_CloseFile(file);
    }
    if (AR_HANDLE file = _AR_OpenFileForLength(path.c_str())) {
        o.searched = true;
        o.searchSeconds = _AR_Get_Total_Time(file);
        _AR_CloseFile(file);
    }
    return o;
}

}  // namespace

// The search's open takes a whole recording's length from its header words
// where its head and idx1's ends bear them out. Where the words, the index
// and the chunks disagree (a word or the index damaged, blocks lost, a file
// cut short or run on), it gives the length play gives, and it opens the
// files play opens.
TEST(Quandor, TheSearchGivesPlaysLengthWhereTheHeaderWordsDoNotHold)
{
    TempFolder tmp;
    Originals originals;
    ASSERT_TRUE(originals.Make(tmp.Path(), 750, 30));
    originals.files.push_back({"recorder's short file", BuildAmberAvi(SoundedRecording(50), 25)});
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        std::function<bool(Bytes&)> damage;
    };
    const Case cases[] = {
        {"undamaged", [](Bytes&) { return true; }},
        {"the video's count 250 more in both headers",
         [](Bytes& b) {
             const size_t strh = ChunkData(b, "strh"), avih = ChunkData(b, "avih");
             if (!strh || !avih)
                 return false;
             Put32At(b, strh + 32, Le32At(b, strh + 32) + 250);
             Put32At(b, avih + 16, Le32At(b, avih + 16) + 250);
             return true;
         }},
        {"64 KiB lost at 40 %", [](Bytes& b) { return !LoseBlocks(b, {{0.4, 65536}}).empty(); }},
        {"idx1's chunk header lost",
         [](Bytes& b) {
             const size_t idx1 = IndexHeader(b);
             std::fill(b.begin() + std::ptrdiff_t(idx1), b.begin() + std::ptrdiff_t(idx1 + 8), 0);
             return idx1 != 0;
         }},
        // Play finds no idx1 to count the chunks lost by: the search sees
        // that where idx1's head lies in the file's last 4 KiB (the short
        // file; in a longer one it lies out of the tail's reach, and the
        // header words stand).
        {"4 KiB lost at 40 %, idx1's chunk header lost",
         [](Bytes& b) {
             const size_t idx1 = IndexHeader(b);
             LoseBlocks(b, {{0.4, 4096}});
             std::fill(b.begin() + std::ptrdiff_t(idx1), b.begin() + std::ptrdiff_t(idx1 + 8), 0);
             return idx1 != 0 && b.size() - idx1 <= 4096;
         }},
        {"idx1's offsets 2 bytes on", [](Bytes& b) { return DamageAviIndex(b, "offsets"); }},
        {"4 KiB lost at 40 %, idx1's offsets 2 bytes on",
         [](Bytes& b) { return !LoseBlocks(b, {{0.4, 4096}}).empty() && DamageAviIndex(b, "offsets"); }},
        {"the last chunk's header lost",
         [](Bytes& b) {
             // The offsets count from the "movi" type field where the first
             // entry's is 4 (the list's first chunk right behind it).
             const size_t idx1 = IndexHeader(b), movi = ChunkData(b, "movi");
             if (!idx1 || !movi || b.size() < idx1 + 24)
                 return false;
             const size_t last = b.size() - 16;
             const size_t header = (Le32At(b, idx1 + 16) == 4 ? movi - 8 : 0) + Le32At(b, last + 8);
             if (header + 8 > idx1)
                 return false;
             std::fill(b.begin() + std::ptrdiff_t(header), b.begin() + std::ptrdiff_t(header + 8), 0);
             return true;
         }},
        {"cut 16 bytes short", [](Bytes& b) { b.resize(b.size() - 16); return true; }},
        {"4 KiB of zeros behind it", [](Bytes& b) { b.resize(b.size() + 4096, 0); return true; }},
    };
    const std::string path = tmp.Path() + "damaged.avi";
    originals.ForEach(path, [&](const std::string& file, const Bytes& original, const std::vector<Frame>&, int) {
        const bool isShort = file == "recorder's short file";
        for (const Case& c : cases) {
            SCOPED_TRACE(file + ", " + c.what);
            Bytes bytes = original;
            const bool damaged = c.damage(bytes);
            if (!isShort && std::string(c.what) == "4 KiB lost at 40 %, idx1's chunk header lost")
                continue;
            ASSERT_TRUE(damaged);
            ASSERT_TRUE(Write(path, bytes));
            const BothOpens o = OpenBoth(path);
            EXPECT_EQ(o.searched, o.played);
            if (o.searched && o.played) {
                EXPECT_EQ(o.searchSeconds, o.playSeconds);
            }
            if (std::string(c.what) == "undamaged") {
                EXPECT_EQ(o.searchSeconds, isShort ? 2 : 30);
            }
        }
    });
}

// Pictures that tell nothing of themselves (no H.264 in them) are key frames
// where idx1 marks them: the search's open, which reads no more of idx1 than
// the entries of the first such pictures, opens the recording where play
// finds a key frame, and refuses it where idx1 marks none.
TEST(Quandor, TheSearchTakesIdx1sWordOnPicturesThatTellNothing)
{
    TempFolder tmp;
    std::vector<AmberAviChunk> chunks;
    for (int i = 0; i < 100; ++i) {
        chunks.push_back({0, i % 25 == 0, std::vector<uint8_t>(3000, uint8_t(0xAB))});
        chunks.push_back({2, true, AmberSideBlock(i)});
        for (int v = 0; v < 2; ++v)
            chunks.push_back({1, true, std::vector<uint8_t>(104, uint8_t(i))});
    }
    const std::string path = tmp.Path() + "untold.avi";
    for (const char* damage : {"", "first-key", "flags"}) {
        SCOPED_TRACE(std::string("idx1 ") + (*damage ? damage : "as written"));
        std::vector<uint8_t> bytes = BuildAmberAvi(chunks, 25);
        if (*damage) {
            ASSERT_TRUE(DamageAviIndex(bytes, damage));
        }
        ASSERT_TRUE(Write(path, bytes));
        const BothOpens o = OpenBoth(path);
        EXPECT_EQ(o.played, std::string(damage) != "flags");
        EXPECT_EQ(o.searched, o.played);
        if (o.searched) {
            EXPECT_EQ(o.searchSeconds, 4);
        }
    }
}
