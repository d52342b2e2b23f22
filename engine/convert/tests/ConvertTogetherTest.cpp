// Conversions keep picture and sound together. Cards of every family made
// from ffmpeg's own streams (640x360 where the pictures are looked at
// closely, smaller where only their times count or a cell's picture is told
// from its neighbours'; a key frame every 0.4 s to 2 s, one
// with B-frames) and from fixturegen's clip, some with one damaged picture
// time, converted copied and re-encoded, whole and over ranges, with each
// channel's sound, and read back by ffprobe's packet times: the sound ends
// within one picture of the pictures, and the pictures are as many as the
// range holds.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include "AVFileManager.h"
#include "AVPlayConvert.h"
#include "ConvertCheck.h"
#include "FfmpegClip.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "PictureMoveTable.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";
constexpr double kPictureS = 0.040;         // one picture at the recorders' 25 a second
// ffmpeg's streams where only the pictures' times and counts are looked at,
// or which picture a cell shows (99 macroblocks tell a picture from its
// neighbours as well as 900 do): a ninth of 640x360's pixels decodes and
// re-encodes in about a ninth of the time.
constexpr int kSmallWidth = 176, kSmallHeight = 144;
const std::string kSmall = std::to_string(kSmallWidth) + "x" + std::to_string(kSmallHeight);
// ffmpeg's streams where only the pictures' times and counts are looked at:
// 12 macroblocks a picture decode and re-encode in about a third of the
// small size's time, and a conversion's clock does not depend on them.
const std::string kTiny = "64x48";

struct Family {
    const char* name;
    const char* plugin;
};
const Family kFamilies[] = {
    {"cobalt", "fendra_cobalt.so"}, {"amber-asf", "fendra_amber.so"}, {"amber-avi", "fendra_amber.so"},
    {"basalt", "fendra_basalt.so"}, {"dune", "fendra_dune.so"},       {"flint", "fendra_flint.so"},
    {"ember", "fendra_ember.so"},
};

void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

// The size of ffmpeg's stream on a family's card where only the times and
// counts are looked at: tiny, but for flint, whose every card holds a long
// recording that must fill its reader's first 512,000 bytes in 32 seconds.
const std::string& TimesOnlySize(const Family& family)
{
    return std::string(family.name) == "flint" ? kSmall : kTiny;
}

// A card fixturegen wrote: the channels of its first group, which started
// together, and those of the group whose channels started a second apart.
struct Card {
    std::string folder;
    std::string plugin;
    std::vector<ManifestFile> together;
    std::vector<ManifestFile> apart;
};

bool MakeCard(Card& card, const std::string& folder, const Family& family, int channels, int seconds,
              const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {kBin + "fixturegen", family.name, "--out", folder, "--days", "1",
                                     "--channels", std::to_string(channels), "--seconds", std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<ManifestFile> files;
    if (RunProgram(args).status != 0 || !Manifest::Read(folder + "manifest.txt", files, nullptr) || files.empty())
        return false;
    card.folder = folder;
    card.plugin = family.plugin;
    for (const ManifestFile& f : files) {
        if (f.group == files[0].group)
            card.together.push_back(f);
        else if (f.special != 0 && (card.apart.empty() || f.group == card.apart[0].group))
            card.apart.push_back(f);
    }
    auto byChannel = [](const ManifestFile& a, const ManifestFile& b) { return a.channel < b.channel; };
    std::sort(card.together.begin(), card.together.end(), byChannel);
    std::sort(card.apart.begin(), card.apart.end(), byChannel);
    // A recorder that writes every channel into one file names them all.
    if (int(card.together.size()) > channels)
        card.together.resize(size_t(channels));
    return int(card.together.size()) == channels;
}

struct Job {
    int state = -1;
    PacketEnds ends;
};

// Converts the files of a card from startMs to endMs (past the recording: to its end).
Job Convert(const Card& card, const std::vector<ManifestFile>& files, int reencode, int audio, int startMs, int endMs,
            const std::string& avi)
{
    Job job;
    std::vector<std::array<char, MAX_PATH_LEN>> paths(files.size());
    std::vector<int> channels;
    for (size_t i = 0; i < files.size(); ++i) {
        snprintf(paths[i].data(), MAX_PATH_LEN, "%s", (card.folder + files[i].relativePath).c_str());
        channels.push_back(files[i].channel);
    }
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    if (AVPLAY_OpenConvert(card.plugin.c_str(), reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                           channels.data(), int(files.size()), reencode, audio, nullptr, 0, nullptr, nullptr,
                           &handle) != 0)
        return job;
    Progress progress;
    AVPLAY_SetConvertCallBack(handle, &progress, &Progress::CallBack);
    if (AVPLAY_StartConvert(handle, startMs, endMs, avi.c_str(), 0) == 0)
        job.state = progress.WaitEnd();
    AVPLAY_CloseConvert(handle);
    job.ends = ReadPacketEnds(avi);
    return job;
}

// The sound ends within one picture of the pictures, and the pictures end where their count says.
void ExpectTogether(const PacketEnds& ends)
{
    EXPECT_NEAR(ends.audio, ends.video, kPictureS + 1e-6);
    EXPECT_NEAR(ends.video, ends.pictures * kPictureS, 1e-3);
}

// A whole recording of that many pictures converted, of which the plug-in
// gave `given`: re-encoded, the file holds the recording's pictures; copied,
// each picture given in a chunk of its own (one the plug-in passes over
// leaves the copy short of the sound by its interval); and the sound ends
// with the pictures.
void ExpectWholeRecording(const Job& job, int pictures, int given, int reencode)
{
    EXPECT_EQ(job.state, CONVERT_STATE_END);
    EXPECT_EQ(job.ends.pictures, reencode ? pictures : given);
    EXPECT_NEAR(job.ends.video, job.ends.pictures * kPictureS, 1e-3);
    const int passedOver = reencode ? 0 : pictures - given;
    EXPECT_NEAR(job.ends.audio, job.ends.video + passedOver * kPictureS, kPictureS + 1e-6);
}

std::string What(const char* family, int reencode, int audio)
{
    return std::string(family) + (reencode ? ", re-encoded" : ", copied") + ", sound of channel " +
           std::to_string(audio + 1);
}

class ConvertTogetherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CAVFileManager::GetInstance()->ScanFolder(TRAMVUE_BIN_DIR); }
    static void TearDownTestSuite() { CAVFileManager::ReleaseInstance(); }

    // A 4-second 640x360 stream of ffmpeg's (100 pictures that differ), a key
    // frame every keyInterval pictures, with bFrames B-frames between the
    // others, the same on every machine;
    // made once for the build tree (every family's test is a program run of
    // its own), named by what made it. Its path, empty when ffmpeg could not
    // make it.
    // keyOffset: the key frames are the first picture and those keyOffset
    // pictures after each multiple of keyInterval (the groups of another
    // channel of the recorder that started apart).
    // size: of another size, where the pictures' size is not what is tried.
    static std::string Clip(int keyInterval, int bFrames = 0, int keyOffset = 0, const std::string& size = "640x360")
    {
        const int interval = keyOffset ? 1000 : keyInterval;
        // Always bFrames B-frames between the others, one thread: x264 places
        // them by what its threads look ahead at, as many as the machine has
        // processors, and a range's count depends on where they fall (on two
        // processors a range held 189 pictures where it holds 188).
        const std::string x264 = "keyint=" + std::to_string(interval) + ":min-keyint=" + std::to_string(interval) +
                                 ":scenecut=0:bframes=" + std::to_string(bFrames) +
                                 ":b-adapt=0:threads=1:aud=1:repeat-headers=1";
        std::vector<std::string> args = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                         "-i", "testsrc2=size=" + size + ":rate=25:duration=4", "-c:v", "libx264",
                                         "-profile:v", "main", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                         "-x264-params", x264};
        if (keyOffset)
            args.insert(args.end(), {"-forced-idr", "1", "-force_key_frames",
                                     "expr:eq(n,0)+eq(mod(n-" + std::to_string(keyOffset) + "," +
                                         std::to_string(keyInterval) + "),0)"});
        std::string made;
        for (const std::string& a : args)
            made += a + '\n';
        CreateFolderTree(CLIP_CACHE_DIR "/");
        const std::string path = CLIP_CACHE_DIR "/" + size + "-" + std::to_string(std::hash<std::string>()(made)) +
                                 ".h264";
        if (access(path.c_str(), F_OK) == 0)
            return path;
        // Written aside and renamed, so that a program run beside this one
        // never finds it half made.
        const std::string aside = path + "." + std::to_string(getpid());
        args.insert(args.end(), {"-bsf:v", "h264_mp4toannexb", "-f", "h264", aside});
        return RunProgram(args).status == 0 && rename(aside.c_str(), path.c_str()) == 0 ? path : "";
    }

    // A cobalt card of one recording a channel, each of ffmpeg's clip given.
    static bool MakeClipCard(Card& card, const std::string& folder, const std::vector<std::string>& channelClips,
                             int seconds)
    {
        card.folder = folder;
        card.plugin = kFamilies[0].plugin;
        CreateFolderTree(folder);
        for (size_t channel = 0; channel < channelClips.size(); ++channel) {
            const std::vector<uint8_t> bytes = ReadFileBytes(channelClips[channel]);
            FixtureClip clip;
            if (bytes.empty() || !clip.Parse(bytes.data(), bytes.size()))
                return false;
            ManifestFile file;
            const std::string path = WriteCobaltClipRecording(clip, folder, seconds, int(channel), &file);
            if (path.empty())
                return false;
            file.relativePath = path.substr(folder.size());
            file.channel = int(channel);
            card.together.push_back(file);
        }
        return true;
    }

    // The luma plane of picture n of a clip of the small size (in the order it is shown).
    static std::vector<uint8_t> ClipPicture(const std::string& clip, int n)
    {
        return LumaOf({"-i", clip, "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1"}, kSmallWidth,
                      kSmallHeight);
    }

    // The luma plane of picture n of a two-channel mosaic of the small size (the first with n 0, the last with n -1).
    static std::vector<uint8_t> AviPicture(const std::string& avi, int n)
    {
        const int width = kSmallWidth, height = kSmallHeight;
        if (n < 0)
            return LumaOf({"-sseof", "-0.5", "-i", avi}, 2 * width, height);
        return LumaOf({"-i", avi, "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1"}, 2 * width,
                      height);
    }

    // The luma planes of the pictures ffmpeg decodes with the input options given.
    static std::vector<std::vector<uint8_t>> LumaPlanes(const std::vector<std::string>& input, int width, int height)
    {
        TempFolder scratch;
        const std::string out = scratch.Path() + "pictures.yuv";
        std::vector<std::string> args = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error"};
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out});
        RunTool(args, scratch.Path());
        const std::vector<uint8_t> bytes = ReadFileBytes(out);
        const size_t luma = size_t(width) * size_t(height), picture = luma * 3 / 2;
        std::vector<std::vector<uint8_t>> planes;
        for (size_t at = 0; at + picture <= bytes.size(); at += picture)
            planes.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + luma));
        return planes;
    }

    // The last of them.
    static std::vector<uint8_t> LumaOf(const std::vector<std::string>& input, int width, int height)
    {
        std::vector<std::vector<uint8_t>> planes = LumaPlanes(input, width, height);
        return planes.empty() ? std::vector<uint8_t>() : std::move(planes.back());
    }

    // Each cell of a two-channel mosaic of the small size shows its picture (by their luma planes).
    static void ExpectCellsShow(const std::vector<uint8_t>& mosaic, const std::vector<std::vector<uint8_t>>& cells)
    {
        const int width = kSmallWidth, height = kSmallHeight;
        const size_t cellSize = size_t(width) * size_t(height);
        ASSERT_EQ(mosaic.size(), 2 * cellSize);
        ASSERT_EQ(cells.size(), 2u);
        for (int cell = 0; cell < 2; ++cell) {
            ASSERT_GE(cells[size_t(cell)].size(), cellSize);
            EXPECT_GE(PlanePsnr(mosaic.data() + cell * width, 2 * width, cells[size_t(cell)].data(), width, width,
                                height),
                      30.0)
                << "cell " << cell;
        }
    }

    TempFolder folder;
};

// Two channels that started together, a range from the middle, the sound of
// either: lining the second channel up with the first started it at an
// earlier key frame, and the sound of that stretch, whose pictures are never
// shown, led the pictures to the end.
TEST_F(ConvertTogetherTest, SoundOfEveryChannelEndsWithThePicturesOverARange)
{
    struct Case {
        int keyInterval;
        int startMs;
    };
    for (const Case c : {Case{25, 5000}, Case{25, 5230}, Case{50, 5000}}) {
        Card card;
        const std::string clip = Clip(c.keyInterval, 0, 0, kTiny);
        ASSERT_FALSE(clip.empty());
        const std::string at = folder.Path() + "k" + std::to_string(c.keyInterval) + "-" + std::to_string(c.startMs);
        ASSERT_TRUE(MakeCard(card, at + "/", kFamilies[0], 2, 30, {"--clip", clip}));
        for (const int reencode : {0, 1}) {
            for (const int audio : {0, 1}) {
                SCOPED_TRACE(What("cobalt", reencode, audio) + ", a key frame every " +
                             std::to_string(c.keyInterval) + " pictures, from " + std::to_string(c.startMs));
                const Job job = Convert(card, card.together, reencode, audio, c.startMs, 12000, at + ".avi");
                EXPECT_EQ(job.state, CONVERT_STATE_END);
                ExpectTogether(job.ends);
                // From a key frame at or before the start (at most one key
                // interval before it) to half a second past the end.
                EXPECT_GE(job.ends.pictures, (12500 - c.startMs) / 40);
                EXPECT_LE(job.ends.pictures, (12500 - c.startMs) / 40 + c.keyInterval + 1);
            }
        }
    }
    // The second channel's key frames 0.52 s after the first's: lined up with
    // the first at 5 s it starts at its key frame at 4.52 s.
    Card apart;
    const std::string later = Clip(25, 0, 13, kTiny);
    ASSERT_FALSE(later.empty());
    ASSERT_TRUE(MakeClipCard(apart, folder.Path() + "keys-apart/", {Clip(25, 0, 0, kTiny), later}, 30));
    for (const int reencode : {0, 1}) {
        SCOPED_TRACE(What("cobalt", reencode, 1) + ", the channels' key frames 0.52 s apart");
        const Job job = Convert(apart, apart.together, reencode, 1, 5230, 12000, folder.Path() + "apart.avi");
        EXPECT_EQ(job.state, CONVERT_STATE_END);
        EXPECT_EQ(job.ends.pictures, 188);
        ExpectTogether(job.ends);
    }
}

// The tests tried in every family, each family a CTest entry of its own, so
// that the processors share them.
class ConvertInEveryFamily : public ConvertTogetherTest, public ::testing::WithParamInterface<Family> {};
// Those tried in every family that keeps a time of each picture's own (all
// but amber's AVI recordings).
class ConvertWithPictureTimes : public ConvertInEveryFamily {};

// A range that starts between key frames starts at the key frame at or
// before its start in every family, with every channel (those a reader
// would have started at the next key frame lost up to a second of pictures,
// and a later channel's cell and sound waited for it).
TEST_P(ConvertInEveryFamily, RangeStartsAtTheKeyFrameAtOrBeforeItsStartInEveryFamily)
{
    const Family& family = GetParam();
    const std::string clip = Clip(25, 0, 0, kSmall);
    ASSERT_FALSE(clip.empty());
    Card card;
    ASSERT_TRUE(MakeCard(card, folder.Path() + family.name + "/", family, 2, 30, {"--clip", clip}))
        << family.name;
    // The key frame before 5.23 s is the one at 5 s, each channel's 126th picture.
    std::vector<std::vector<uint8_t>> atFive;
    for (const ManifestFile& f : card.together) {
        SourceRange source =
            ReadSourceRange(card.plugin.c_str(), card.folder + f.relativePath, f.channel, 0, 4540, 126);
        ASSERT_EQ(source.yuv.size(), 126u) << family.name;
        atFive.push_back(std::move(source.yuv.back()));
    }
    for (const int reencode : {0, 1}) {
        for (const int audio : {0, 1}) {
            SCOPED_TRACE(What(family.name, reencode, audio));
            const std::string avi = folder.Path() + family.name + ".avi";
            const Job job = Convert(card, card.together, reencode, audio, 5230, 12000, avi);
            EXPECT_EQ(job.state, CONVERT_STATE_END);
            // From 5 s to the picture at 12.5 s.
            EXPECT_EQ(job.ends.pictures, 188);
            ExpectTogether(job.ends);
            if (reencode && audio == 0)
                ExpectCellsShow(AviPicture(avi, 0), atFive);
        }
    }
}

// One picture's time damaged (5 s into the recording: 5 s ahead, 3 s behind,
// 0.9 s ahead): it costs only itself, re-encoded as copied. Re-encoding
// filled the jump with repeats and ran late by it from then on. Cobalt's
// 20 seconds of ffmpeg's stream, and every family's 10 seconds of
// fixturegen's own clip.
TEST_P(ConvertInEveryFamily, DamagedPictureTimeCostsOnlyItselfInEveryFamily)
{
    const Family& family = GetParam();
    const std::string clip = Clip(25, 0, 0, kTiny);
    ASSERT_FALSE(clip.empty());
    const bool issued = std::string(family.name) == "cobalt";
    const int seconds = issued ? 20 : 10;
    for (const int64_t shift : {5000000LL, -3000000LL, 900000LL}) {
        const std::string name = family.name + std::to_string(shift);
        Card card;
        std::vector<std::string> args = {"--damage-at", "5", "--damage-time", std::to_string(shift)};
        if (issued)
            args.insert(args.end(), {"--clip", clip});
        ASSERT_TRUE(MakeCard(card, folder.Path() + name + "/", family, 1, seconds, args)) << name;
        for (const int reencode : {1, 0}) {
            SCOPED_TRACE(What(family.name, reencode, 0) + ", picture at 5 s moved by " + std::to_string(shift));
            const Job job = Convert(card, card.together, reencode, 0, 0, INT_MAX / 2, folder.Path() + "d.avi");
            EXPECT_EQ(job.state, CONVERT_STATE_END);
            // The reader may leave the damaged picture out.
            EXPECT_NEAR(job.ends.pictures, seconds * 25, 1);
            ExpectTogether(job.ends);
        }
    }
}

// The moves of one picture's time that play is tried with (on a key frame
// with two seconds of pictures before it and one after, of fixturegen's clip
// and of ffmpeg's stream), converted in every family that keeps a time of
// each picture, re-encoded and copied: the move costs only that picture.
// Re-encoded, a good neighbour that the moved picture displaced was written
// twice, and the file ran long by a picture or two (a move of one interval,
// of one and a half, of two).
TEST_P(ConvertWithPictureTimes, EveryMoveOfOnePictureTimeCostsOnlyThatPicture)
{
    // A second of pictures after the moved one holds every move that stays
    // in the recording (three intervals at most) many times over.
    constexpr int kSeconds = 3;
    const Family& family = GetParam();
    // ffmpeg's stream for its key frames a second apart, tiny: only the
    // pictures' times and counts are looked at.
    const std::string stream = Clip(25, 0, 0, TimesOnlySize(family));
    ASSERT_FALSE(stream.empty());
    int cards = 0;
    for (const std::string& clip : {std::string(), stream}) {
        for (const PictureMove& move : kPictureMoves) {
            const std::string what = std::string(family.name) +
                                     (clip.empty() ? ", fixturegen's clip" : ", ffmpeg's stream") +
                                     ", the key frame at 2 s moved " + move.what;
            Card card;
            std::vector<std::string> args = {"--damage-at", "2", "--damage-time", std::to_string(move.byUs)};
            if (!clip.empty())
                args.insert(args.end(), {"--clip", clip});
            const std::string at = folder.Path() + "moved" + std::to_string(cards++) + "/";
            ASSERT_TRUE(MakeCard(card, at, family, 1, kSeconds, args)) << what;
            const ManifestFile& file = card.together[0];
            const int given =
                ReadSourceRange(card.plugin.c_str(), card.folder + file.relativePath, file.channel, 0, -1, 0)
                    .pictures;
            for (const int reencode : {1, 0}) {
                SCOPED_TRACE(what + (reencode ? ", re-encoded" : ", copied"));
                const Job job = Convert(card, card.together, reencode, 0, 0, INT_MAX / 2, folder.Path() + "m.avi");
                ExpectWholeRecording(job, kSeconds * 25, given, reencode);
            }
        }
    }
}

// A picture with no neighbour on one side, moved as above and a few seconds
// either way: the last of the recording, converted whole, and the key frame
// at 4 s as the first of a range from 4 s. It costs only itself: re-encoded,
// the last one moved ahead filled its move with copies of the one before it
// (five seconds ahead, a file of 11 s beside 6 s of sound), the first one
// moved back started the range at its own time; moved seconds back, the last
// one ended the job early, and so did one moved ahead in a family whose
// length is its last picture's time.
TEST_P(ConvertWithPictureTimes, TheLastPictureAndTheFirstOfARangeCostOnlyThemselves)
{
    constexpr int kSeconds = 6;
    const Family& family = GetParam();
    // Tiny pictures, a key frame every ten as in fixturegen's clip: the
    // times are what is tried.
    const std::string clip = Clip(10, 0, 0, TimesOnlySize(family));
    ASSERT_FALSE(clip.empty());
    std::vector<PictureMove> moves(std::begin(kPictureMoves), std::end(kPictureMoves));
    moves.insert(moves.end(), std::begin(kEdgeMoves), std::end(kEdgeMoves));
    int cards = 0;
    for (const bool last : {true, false}) {
        for (const PictureMove& move : moves) {
            const std::string what = std::string(family.name) +
                                     (last ? ", the last picture" : ", the first of a range from 4 s") +
                                     " moved " + move.what;
            Card card;
            const std::string at = folder.Path() + "edge" + std::to_string(cards++) + "/";
            ASSERT_TRUE(MakeCard(card, at, family, 1, kSeconds,
                                 {"--damage-at", last ? "last" : "4", "--damage-time", std::to_string(move.byUs),
                                  "--clip", clip}))
                << what;
            const ManifestFile& file = card.together[0];
            const std::string path = card.folder + file.relativePath;
            const int startMs = last ? 0 : 4000;
            // The plug-in may pass over the moved picture: re-encoded, the file holds it all the same,
            // unless it was the last (play does not judge that either).
            const int whole = ReadSourceRange(card.plugin.c_str(), path, file.channel, 0, -1, 0).pictures;
            const int passedOver = kSeconds * 25 - whole;
            if (last && passedOver > 0)
                continue;
            const int given =
                last ? whole : ReadSourceRange(card.plugin.c_str(), path, file.channel, startMs, -1, 0).pictures;
            for (const int reencode : {1, 0}) {
                SCOPED_TRACE(what + (reencode ? ", re-encoded" : ", copied"));
                const Job job =
                    Convert(card, card.together, reencode, 0, startMs, INT_MAX / 2, folder.Path() + "e.avi");
                ExpectWholeRecording(job, given + passedOver, given, reencode);
            }
        }
    }
}

// The same damage in every channel of a mosaic, and in a range that ends
// after it: the second channel's cell keeps in step with the first (it
// waited for the damaged time and trailed by it from then on), and a picture
// timed past the range's end does not end the range there.
TEST_F(ConvertTogetherTest, DamagedPictureTimeKeepsEveryChannelAndTheRange)
{
    const std::string clip = Clip(25, 0, 0, kSmall);
    ASSERT_FALSE(clip.empty());
    // The picture at 7 s and the last one, at 19.96 s: the clip's 75th and 99th.
    const std::vector<uint8_t> atSeven = ClipPicture(clip, 75), last = ClipPicture(clip, 99);
    for (const int64_t shift : {5000000LL, -3000000LL}) {
        Card card;
        const std::string name = "two" + std::to_string(shift);
        ASSERT_TRUE(MakeCard(card, folder.Path() + name + "/", kFamilies[0], 2, 20,
                             {"--clip", clip, "--damage-at", "5", "--damage-time", std::to_string(shift)}));
        SCOPED_TRACE("picture at 5 s moved by " + std::to_string(shift));
        const std::string avi = folder.Path() + name + ".avi";
        const Job whole = Convert(card, card.together, 1, 1, 0, INT_MAX / 2, avi);
        EXPECT_EQ(whole.state, CONVERT_STATE_END);
        EXPECT_EQ(whole.ends.pictures, 500);
        ExpectTogether(whole.ends);
        ExpectCellsShow(AviPicture(avi, 175), {atSeven, atSeven});
        ExpectCellsShow(AviPicture(avi, -1), {last, last});
        for (const int reencode : {1, 0}) {
            SCOPED_TRACE(reencode ? "range re-encoded" : "range copied");
            const Job range = Convert(card, {card.together[0]}, reencode, 0, 0, 8000, avi);
            EXPECT_EQ(range.state, CONVERT_STATE_END);
            EXPECT_EQ(range.ends.pictures, 213);
            ExpectTogether(range.ends);
        }
    }
}

// Re-encoding a recording with B-frames keeps its last pictures: the ones
// the decoder holds back for reordering come out at the end (of the
// recording and of a range), in every cell of a mosaic.
TEST_F(ConvertTogetherTest, RecordingWithBFramesKeepsItsLastPictures)
{
    const std::string clip = Clip(25, 2, 0, kSmall);
    ASSERT_FALSE(clip.empty());
    Card card;
    ASSERT_TRUE(MakeCard(card, folder.Path() + "b/", kFamilies[0], 2, 20, {"--clip", clip}));
    struct Case {
        const char* name;
        int channels, reencode, startMs, endMs, pictures;
    };
    const Case cases[] = {
        {"whole, re-encoded", 1, 1, 0, INT_MAX / 2, 500},
        {"whole, copied", 1, 0, 0, INT_MAX / 2, 500},
        {"a range, re-encoded", 1, 1, 5230, 12000, 188},
        {"a range, copied", 1, 0, 5230, 12000, 188},
        {"a mosaic of two", 2, 1, 0, INT_MAX / 2, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string avi = folder.Path() + "b.avi";
        const std::vector<ManifestFile> files(card.together.begin(), card.together.begin() + c.channels);
        const Job job = Convert(card, files, c.reencode, 0, c.startMs, c.endMs, avi);
        EXPECT_EQ(job.state, CONVERT_STATE_END);
        EXPECT_EQ(job.ends.pictures, c.pictures);
        ExpectTogether(job.ends);
        if (c.channels == 2) {
            const std::vector<uint8_t> last = ClipPicture(clip, 99);
            ExpectCellsShow(AviPicture(avi, -1), {last, last});
        }
    }
}

// A range that ends among B pictures with a pyramid (three between the
// others, x264's b-pyramid), copied and re-encoded: its last pictures are the
// recording's, none left out. (The B pictures behind the end were left
// unread, and the last pictures shown were 40, 41, 43, 45.)
TEST_F(ConvertTogetherTest, RangeEndingAmongBPicturesLeavesNoHoles)
{
    const std::string clip = Clip(25, 3);
    ASSERT_FALSE(clip.empty());
    Card card;
    ASSERT_TRUE(MakeCard(card, folder.Path() + "pyramid/", kFamilies[0], 1, 3, {"--clip", clip}));
    // The clip's last four pictures of each count shown.
    std::map<int, std::vector<std::vector<uint8_t>>> clipPictures;
    for (const int endMs : {1040, 1080}) {
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE("to " + std::to_string(endMs) + (reencode ? ", re-encoded" : ", copied"));
            const std::string avi = folder.Path() + "pyramid.avi";
            const Job job = Convert(card, card.together, reencode, 0, 0, endMs, avi);
            EXPECT_EQ(job.state, CONVERT_STATE_END);
            const int shown = job.ends.pictures;
            EXPECT_GE(shown, (endMs + 500) / 40);
            // The last four of the file and of the clip, each in one run of ffmpeg.
            const std::vector<std::string> lastFour = {
                "-vf", "select=between(n\\," + std::to_string(shown - 4) + "\\," + std::to_string(shown - 1) + ")",
                "-fps_mode", "passthrough"};
            auto from = [&](const std::string& path) {
                std::vector<std::string> input = {"-i", path};
                input.insert(input.end(), lastFour.begin(), lastFour.end());
                return LumaPlanes(input, 640, 360);
            };
            if (!clipPictures.count(shown))
                clipPictures[shown] = from(clip);
            const std::vector<std::vector<uint8_t>> written = from(avi), &original = clipPictures[shown];
            ASSERT_EQ(written.size(), 4u);
            ASSERT_EQ(original.size(), 4u);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_GE(PlanePsnr(written[i].data(), 640, original[i].data(), 640, 640, 360), 30.0)
                    << "picture " << shown - 4 + int(i);
        }
    }
}

// Copied, the channels of a group that started a second apart: once the
// first has ended, the second runs on alone, each of its pictures in a
// chunk of its own and its key frames marked key (its pictures were packed
// into the first channel's chunks, up to six at a time, and lost their time).
TEST_F(ConvertTogetherTest, CopiedChannelThatRunsOnGivesEachPictureItsOwnChunk)
{
    // Six seconds: the second channel runs on alone for one, two of its key frames.
    Card card;
    ASSERT_TRUE(MakeCard(card, folder.Path() + "apart/", kFamilies[0], 2, 6, {}));
    ASSERT_EQ(card.apart.size(), 2u);
    for (const int reencode : {0, 1}) {
        for (const int audio : {0, 1}) {
            SCOPED_TRACE(What("cobalt", reencode, audio));
            const Job job = Convert(card, card.apart, reencode, audio, 0, INT_MAX / 2, folder.Path() + "apart.avi");
            EXPECT_EQ(job.state, CONVERT_STATE_END);
            // The second channel runs from 1 s to 7 s.
            EXPECT_EQ(job.ends.pictures, 175);
            if (audio == 1)
                ExpectTogether(job.ends);
            if (reencode)
                continue;
            // The second channel alone from 6 s: its key frames every 0.4 s from its start at 1 s.
            std::vector<double> keysAlone;
            for (const double t : job.ends.keyTimes)
                if (t >= 6.0 - 1e-6)
                    keysAlone.push_back(t);
            EXPECT_EQ(keysAlone, (std::vector<double>{6.2, 6.6})) << keysAlone.size() << " key chunks";
        }
    }
}

// The conversion tests read their files' packets in the test process, by
// ffprobe's own demuxer with the calls ffprobe makes (its start cost more
// than the reading): ffprobe itself reads the same packets and the same
// stream fields, field by field, from files of each kind those tests read.
// Copied and re-encoded, with the sound of either channel, a range, a
// damaged picture time, B pictures, a rate other than 25, empty chunks, and
// a copy into another container, whose stream has no duration of its own.
TEST_F(ConvertTogetherTest, PacketsReadInTheTestProcessAreFfprobesOwn)
{
    const std::string clip = Clip(25, 0, 0, kSmall), bFrames = Clip(25, 2, 0, kSmall);
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(bFrames.empty());
    Card damaged, pictureB, slower, missing;
    ASSERT_TRUE(MakeCard(damaged, folder.Path() + "damaged/", kFamilies[0], 2, 8,
                         {"--clip", clip, "--damage-at", "5", "--damage-time", "900000"}));
    ASSERT_TRUE(MakeCard(pictureB, folder.Path() + "b/", kFamilies[0], 1, 3, {"--clip", bFrames}));
    ASSERT_TRUE(MakeCard(slower, folder.Path() + "slower/", kFamilies[0], 1, 4, {"--rate", "12.5"}));
    ASSERT_TRUE(MakeCard(missing, folder.Path() + "missing/", kFamilies[0], 1, 4, {"--missing-behind-key", "2"}));
    struct Case {
        const char* name;
        const Card& card;
        int channels, reencode, audio, startMs, endMs;
    };
    const Case cases[] = {
        {"a damaged picture time, a mosaic re-encoded with the second channel's sound", damaged, 2, 1, 1, 0,
         INT_MAX / 2},
        {"a damaged picture time, a range copied with the second channel's sound", damaged, 2, 0, 1, 2300, 6000},
        {"B pictures copied", pictureB, 1, 0, 0, 0, INT_MAX / 2},
        {"12.5 a second copied", slower, 1, 0, 0, 0, INT_MAX / 2},
        {"12.5 a second re-encoded over a range", slower, 1, 1, 0, 1000, 2500},
        {"pictures missing, copied", missing, 1, 0, 0, 0, INT_MAX / 2},
    };
    std::vector<std::string> files;
    bool slowerRate = false, emptyChunks = false;
    for (const Case& c : cases) {
        const std::string avi = folder.Path() + std::to_string(files.size()) + ".avi";
        const std::vector<ManifestFile> channels(c.card.together.begin(), c.card.together.begin() + c.channels);
        ASSERT_EQ(Convert(c.card, channels, c.reencode, c.audio, c.startMs, c.endMs, avi).state, CONVERT_STATE_END)
            << c.name;
        const VideoChunks chunks = ReadVideoChunks(avi);
        emptyChunks = emptyChunks || chunks.slots > chunks.pictures;
        files.push_back(avi);
    }
    TempFolder scratch;
    const std::string mkv = folder.Path() + "copy.mkv";
    ASSERT_EQ(RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", files[0], "-c", "copy", "-y", mkv},
                      scratch.Path()).status, 0);
    files.push_back(mkv);
    bool sound = false, keys = false, noDuration = false;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i < std::size(cases) ? cases[i].name : "the first one copied into Matroska");
        const FilePackets read = ReadPackets(files[i]), probed = ProbePackets(files[i], scratch.Path());
        ASSERT_FALSE(probed.packets.empty());
        EXPECT_EQ(read.videoRate, probed.videoRate);
        EXPECT_EQ(read.videoDuration, probed.videoDuration);
        EXPECT_EQ(read.packets.size(), probed.packets.size());
        for (size_t n = 0; n < std::min(read.packets.size(), probed.packets.size()); ++n) {
            const PacketTime &a = read.packets[n], &b = probed.packets[n];
            if (a == b)
                continue;
            ADD_FAILURE() << "packet " << n << ": read " << (a.video ? "video " : "sound ") << a.dts << " + "
                          << a.duration << (a.key ? " key" : "") << ", ffprobe " << (b.video ? "video " : "sound ")
                          << b.dts << " + " << b.duration << (b.key ? " key" : "");
            break;
        }
        const PacketEnds ends = EndsOf(probed);
        sound = sound || ends.audio > 0;
        keys = keys || ends.keys > 1;
        slowerRate = slowerRate || probed.videoRate == "25/2";
        noDuration = noDuration || probed.videoDuration == 0;
    }
    // The files hold what the reading is tried on.
    EXPECT_TRUE(sound && keys && slowerRate && emptyChunks && noDuration)
        << sound << keys << slowerRate << emptyChunks << noDuration;
}

std::string FamilyName(const ::testing::TestParamInfo<Family>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Amber's AVI recordings keep no time of each picture's own.
std::vector<Family> FamiliesWithPictureTimes()
{
    std::vector<Family> families;
    for (const Family& family : kFamilies)
        if (std::string(family.name) != "amber-avi")
            families.push_back(family);
    return families;
}

INSTANTIATE_TEST_SUITE_P(Families, ConvertInEveryFamily, ::testing::ValuesIn(kFamilies), FamilyName);
INSTANTIATE_TEST_SUITE_P(Families, ConvertWithPictureTimes, ::testing::ValuesIn(FamiliesWithPictureTimes()),
                         FamilyName);

// A range over a recording whose first picture's time is damaged (an
// interval or 3 s ahead) counts from where that picture is placed, as over
// the undamaged recording: 4 to 8 s holds the 113 pictures from 4 s to
// 8.48 s, copied and re-encoded. (It counted from the picture behind it, the
// first the reader bore out, and ended a picture late.)
TEST_P(ConvertInEveryFamily, RangeOverADamagedFirstPictureTimeCountsFromItsPlace)
{
    const Family& family = GetParam();
    for (const int64_t shift : {40000LL, 3000000LL}) {
        Card card;
        ASSERT_TRUE(MakeCard(card, folder.Path() + std::to_string(shift) + "/", family, 1, 9,
                             {"--damage-at", "0", "--damage-time", std::to_string(shift)}));
        for (const int reencode : {0, 1}) {
            SCOPED_TRACE(What(family.name, reencode, 0) + ", the first picture moved " + std::to_string(shift));
            const Job job = Convert(card, card.together, reencode, 0, 4000, 8000, folder.Path() + "first.avi");
            EXPECT_EQ(job.state, CONVERT_STATE_END);
            EXPECT_EQ(job.ends.pictures, 113);
            ExpectTogether(job.ends);
        }
    }
}

// The pictures of a manifest's file a range holds: from its last key picture
// at or before startMs to the first picture at or past endMs and half a
// second, counted from its first picture (endMs < 0: to its end).
int ManifestPictures(const ManifestFile& file, int startMs, int endMs)
{
    std::vector<std::pair<int64_t, bool>> pictures;     // time, key
    for (const std::string& line : file.frameLines) {
        long long time = 0;
        unsigned type = 0;
        if (sscanf(line.c_str(), "%lld %u", &time, &type) == 2 && (type == FRAME_VIDEO_KEY || type == FRAME_VIDEO))
            pictures.emplace_back(time, type == FRAME_VIDEO_KEY);
    }
    if (pictures.empty())
        return 0;
    const int64_t origin = pictures.front().first;
    const int64_t start = origin + int64_t(startMs) * 1000;
    const int64_t end = endMs < 0 ? INT64_MAX : origin + int64_t(endMs) * 1000 + 500000;
    size_t first = 0;
    for (size_t i = 0; i < pictures.size() && pictures[i].first <= start; ++i)
        if (pictures[i].second)
            first = i;
    int count = 0;
    for (size_t i = first; i < pictures.size() && pictures[i].first < end; ++i)
        ++count;
    return count;
}

// Recorder-like cards of fixturegen's, each family's of each kind made once
// (one channel of 4 s) and converted copied and re-encoded, whole and from
// 1 s to 2.5 s: the file runs at the rate its pictures bear out, copied it
// holds every picture of the card's in the range once, re-encoded it keeps
// the copy's clock, and in both the pictures end within one of the sound.
// (A copy kept the picture count at the named rate: 30 a second named 25
// made a fifth more video than sound, 12.5 named 12 a tenth less, pictures
// missing made it shorter by them; re-encoded, 30 a second named 25 made a
// fifth more, and the Xvid stream said 25.)
struct CardKind {
    const char* name;
    std::vector<std::string> args;
    const char* rate;
};
const CardKind kCardKinds[] = {
    {"two missing behind each key picture", {"--missing-behind-key", "2"}, "25/1"},
    {"one missing in 12", {"--missing-every", "12"}, "25/1"},
    {"15 ms of jitter", {"--jitter", "15"}, "25/1"},
    {"a minute's pause at 2 s", {"--pause", "2,60"}, "25/1"},
    {"30 a second named 25", {"--rate", "30", "--named-rate", "25"}, "30/1"},
    {"12.5 a second", {"--rate", "12.5"}, "25/2"},
    {"25 then 15 a second", {"--rate-change", "2,15"}, "25/1"},
};

TEST_P(ConvertInEveryFamily, RecorderLikeCardsKeepTheirClock)
{
    const Family& family = GetParam();
    // Tiny pictures, a key frame every ten as in fixturegen's clip: the
    // clock is what is tried.
    const std::string clip = Clip(10, 0, 0, TimesOnlySize(family));
    ASSERT_FALSE(clip.empty());
    int made = 0;
    for (const CardKind& kind : kCardKinds) {
        Card card;
        const std::string at = folder.Path() + std::to_string(made++) + "/";
        std::vector<std::string> args = kind.args;
        args.insert(args.end(), {"--clip", clip});
        if (!MakeCard(card, at, family, 1, 4, args)) {
            // Amber's AVI recordings hold no time of their own: jitter and a rate change cannot be written.
            EXPECT_TRUE(std::string(family.name) == "amber-avi") << kind.name;
            continue;
        }
        int rateFrames = 0, rateSeconds = 1;
        ASSERT_EQ(sscanf(kind.rate, "%d/%d", &rateFrames, &rateSeconds), 2);
        const double picture = double(rateSeconds) / rateFrames;
        for (const auto& [startMs, endMs] : {std::pair{0, INT_MAX / 2}, std::pair{1000, 2500}}) {
            double copiedEnd = 0;
            for (const int reencode : {0, 1}) {
                SCOPED_TRACE(What(family.name, reencode, 0) + ", " + kind.name + ", from " +
                             std::to_string(startMs) + (endMs == INT_MAX / 2 ? " to the end" : " to 2500"));
                const std::string avi = folder.Path() + "card.avi";
                const Job job = Convert(card, card.together, reencode, 0, startMs, endMs, avi);
                EXPECT_EQ(job.state, CONVERT_STATE_END);
                EXPECT_EQ(job.ends.videoRate, kind.rate);
                const double video = VideoEnd(job.ends);
                EXPECT_NEAR(job.ends.audio, video, picture + 1e-6);
                if (reencode) {
                    EXPECT_NEAR(video, copiedEnd, picture + 1e-6);
                    continue;
                }
                copiedEnd = video;
                EXPECT_EQ(ReadVideoChunks(avi).pictures,
                          ManifestPictures(card.together[0], startMs, endMs == INT_MAX / 2 ? -1 : endMs));
            }
        }
    }
}

}  // namespace
