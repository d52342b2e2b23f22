/*
 * Runs the probe as a separate program over a generated card and holds its printed lines and
 * picture files against other sources: the card's manifest, the listing of fendra-probe, ffmpeg,
 * and the AvShow colour conversion called directly. The card is made once for the suite, and the
 * play and capture tests use its first group of four channels. The tests read the probe's output
 * by its line heads and key-value pairs, so a change to its print forms has to be followed here.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include "AvShow.h"
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "RecordTypes.h"
#include "TestMedia.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR "/";

// One generated card of four channels, shared by the tests of this program.
class ProbeTest : public ::testing::Test {
protected:
    // Makes the card, reads its manifest and keeps the files of group 0. Sorting them by channel
    // makes group[i] channel i, which the picture counts, the side-data keys and the choice of the
    // sounding channel depend on.
    static void SetUpTestSuite()
    {
        card = new TempFolder();
        const ProgramResult made = RunProgram({kBin + "fixturegen", "cobalt", "--out", card->Path(), "--channels",
                                               "4", "--seconds", "6"});
        ASSERT_EQ(made.status, 0);
        ASSERT_TRUE(Manifest::Read(card->Path() + "manifest.txt", files, &keyInterval));
        for (const ManifestFile& f : files)
            if (f.group == 0)
                group.push_back(f);
        std::sort(group.begin(), group.end(), [](auto& a, auto& b) { return a.channel < b.channel; });
        ASSERT_EQ(group.size(), 4u);
    }
    static void TearDownTestSuite()
    {
        // The lists are emptied as well, since setting up appends to group: a repeated run in the
        // same process would otherwise find eight files instead of four.
        delete card;
        card = nullptr;
        files.clear();
        group.clear();
    }

    // Full paths in channel order, which is also the order in which the probe numbers its
    // channels.
    static std::vector<std::string> GroupPaths()
    {
        std::vector<std::string> paths;
        for (const ManifestFile& f : group)
            paths.push_back(card->Path() + f.relativePath);
        return paths;
    }

    static ProgramResult Probe(std::vector<std::string> args)
    {
        args.insert(args.begin(), kBin + "zentrik-probe");
        return RunProgram(args);
    }

    static TempFolder* card;
    static std::vector<ManifestFile> files;
    static std::vector<ManifestFile> group;
    // Pictures from one key frame to the next, as the manifest gives it.
    static int keyInterval;
};

TempFolder* ProbeTest::card = nullptr;
std::vector<ManifestFile> ProbeTest::files;
std::vector<ManifestFile> ProbeTest::group;
int ProbeTest::keyInterval = 0;

// The plug-in's own probe runs here only for its listing; under the leak
// checker of the sanitizer build its exit status must not depend on leaks of
// its own, which its tests answer for.
ProgramResult FendraProbe(const std::vector<std::string>& args)
{
    const char* old = getenv("LSAN_OPTIONS");
    // Copied at once, because the setenv below may invalidate the text getenv points to.
    // Afterwards the old pointer is only tested for null, to tell a variable that was unset from
    // one that was empty.
    const std::string saved = old ? old : "";
    setenv("LSAN_OPTIONS", "exitcode=0", 1);
    std::vector<std::string> argv = {kBin + "fendra-probe"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult r = RunProgram(argv);
    if (old)
        setenv("LSAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("LSAN_OPTIONS");
    return r;
}

// "key value" pairs of a probe line after its first word(s).
std::map<std::string, std::string> Fields(const std::string& line)
{
    // Pairing starts with the first word passed in, so a caller cuts off a head that is not itself
    // a key. "seek 3000 landed_ms 2800" gives seek = 3000 and landed_ms = 2800; a last word
    // without a partner is dropped.
    std::istringstream words(line);
    std::map<std::string, std::string> out;
    std::string key, value;
    while (words >> key >> value)
        out[key] = value;
    return out;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& head)
{
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const std::string& line : SplitLines(text))
        if (line.rfind(head, 0) == 0)
            out.push_back(line);
    return out;
}

// Pixels of a picture file as ffmpeg reads them (blue, green, red).
std::vector<uint8_t> DecodeWithFfmpeg(const std::string& path, const char* format = "bgr24")
{
    const ProgramResult r = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                        format, "-"});
    // A failed run gives an empty vector, which the size checks in the tests turn into a failure.
    if (r.status != 0)
        return {};
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

}  // namespace

// Rebuilds the expected listing from fendra-probe by putting the probe's head word before each of
// its lines, then compares whole lines in order. Groups follow their own day here, while the probe
// prints every day before the first group; the two orders agree for a card with a single day.
TEST_F(ProbeTest, SearchListsWhatTheCobaltPluginLists)
{
    const ProgramResult search = Probe({"search", card->Path()});
    ASSERT_EQ(search.status, 0);
    EXPECT_EQ(LinesStarting(search.out, "plugin").at(0), "plugin fendra_cobalt.so");

    const std::string plugin = kBin + "fendra_cobalt.so";
    std::vector<std::string> expected;
    const ProgramResult days = FendraProbe({plugin, "days", card->Path()});
    ASSERT_EQ(days.status, 0);
    for (const std::string& day : SplitLines(days.out)) {
        expected.push_back("day " + day);
        // The folder is everything after the first space, so a path that contains spaces stays
        // whole.
        const std::string folder = day.substr(day.find(' ') + 1);
        const ProgramResult groups = FendraProbe({plugin, "files", folder});
        for (const std::string& g : SplitLines(groups.out))
            expected.push_back("group " + g);
    }
    const ProgramResult events = FendraProbe({plugin, "events", card->Path()});
    for (const std::string& e : SplitLines(events.out))
        expected.push_back("event " + e);
    std::vector<std::string> listed;
    // The plug-in line is the probe's own addition and has no counterpart in the expected list.
    for (const std::string& line : SplitLines(search.out))
        if (line.rfind("plugin", 0) != 0)
            listed.push_back(line);
    EXPECT_EQ(listed, expected);
    EXPECT_GE(LinesStarting(search.out, "group").size(), 2u);

    const ProgramResult check = Probe({"check", card->Path()});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(LinesStarting(check.out, "plugin").at(0), "plugin fendra_cobalt.so");
}

// Checks a single run four ways: the clock against real time, the picture counts and the side data
// against the manifest, and the shots against each other.
TEST_F(ProbeTest, PlaysAGroupToItsEndOnceWithTheManifestsPicturesAndSideData)
{
    TempFolder shots;
    std::vector<std::string> args = {"play", "--rate", "1", "--seconds", "60", "--shots", shots.Path()};
    for (const std::string& p : GroupPaths())
        args.push_back(p);
    const ProgramResult play = Probe(args);
    ASSERT_EQ(play.status, 0) << play.out;
    const std::string& out = play.out;
    EXPECT_EQ(LinesStarting(out, "end").at(0), "end 1") << "ended once";

    const int length = std::stoi(Fields(LinesStarting(out, "length_ms").at(0))["length_ms"]);
    const double wall = std::stod(Fields(LinesStarting(out, "wall_ms").at(0))["wall_ms"]);
    const int clock = std::stoi(Fields(LinesStarting(out, "playtime_ms").at(0))["playtime_ms"]);
    // Rate 1 runs the clock at twice real time, loosely; the clock goes on
    // until every channel has shown its last picture.
    EXPECT_GT(clock, wall * 1.6);
    // With a wall time of 3000 ms the clock must be above 4800 and below 7300.
    EXPECT_LT(clock, wall * 2.4 + 100);
    EXPECT_GE(clock, length);
#ifndef TRAMVUE_SANITIZED
    // So the group ends in about half its length (instrumented decoding in
    // the sanitizer build cannot keep up with four channels at that pace).
    EXPECT_LT(wall, length * 0.8 + 1000);
#endif

    const auto channels = LinesStarting(out, "channel ");
    ASSERT_EQ(channels.size(), 4u);
    for (size_t i = 0; i < channels.size(); ++i) {
        // "channel " is eight characters long, so the search from position 8 finds the space
        // behind the channel number and the pairs begin with "pictures".
        auto f = Fields(channels[i].substr(channels[i].find(' ', 8) + 1));
        int pictures = 0;
        for (const std::string& line : group[i].frameLines) {
            // A manifest line begins with the time and then the type. Putting "t" in place of the
            // time makes the type the value of that key.
            const int type = std::stoi(Fields("t " + line.substr(line.find(' ') + 1))["t"]);
            pictures += type == FRAME_VIDEO_KEY || type == FRAME_VIDEO;
        }
        EXPECT_EQ(std::stoi(f["pictures"]), pictures) << channels[i];
        EXPECT_EQ(f["order"], "ok") << channels[i];
    }

    // Every side-data frame is one of the manifest's, byte for byte (by CRC),
    // and so carries its GPS.
    std::set<std::string> known;
    // Manifest lines do not name their channel, so it is put in front; equal lines of two channels
    // stay apart.
    for (size_t i = 0; i < group.size(); ++i)
        for (const std::string& line : group[i].frameLines)
            known.insert(std::to_string(i) + " " + line);
    const auto side = LinesStarting(out, "side ");
    ASSERT_GT(side.size(), 10u);
    int withGps = 0;
    for (const std::string& line : side) {
        std::istringstream words(line);
        std::string head, channel, time, length, crc, gpsWord, valid;
        words >> head >> channel >> time >> length >> crc >> gpsWord >> valid;
        // Puts the printed values back into the manifest's order of channel, time, type, length
        // and CRC, so one lookup checks them all together.
        EXPECT_TRUE(known.count(channel + " " + time + " 3 " + length + " " + crc)) << line;
        withGps += valid == "1";
    }
    EXPECT_GT(withGps, 0);

    // The shots show the moving picture: the two rounds differ.
    for (int ch = 0; ch < 4; ++ch) {
        // The size checks come before the comparison, so a shot that is missing or unreadable
        // cannot pass as a different picture.
        const auto first = DecodeWithFfmpeg(shots.Path() + "ch" + std::to_string(ch) + "-0.bmp");
        const auto second = DecodeWithFfmpeg(shots.Path() + "ch" + std::to_string(ch) + "-1.bmp");
        ASSERT_EQ(first.size(), size_t(352 * 288 * 3)) << ch;
        ASSERT_EQ(second.size(), first.size());
        EXPECT_TRUE(first != second) << "channel " << ch << " moved";
        // The probe's channel label (yellow) over the picture's black left edge.
        int label = 0;
        // Play puts the label at 10,10, and this area of 35 by 20 pixels takes in its beginning.
        // Bytes are in blue, green, red order, so yellow is high in the last two and low in the
        // first.
        for (int y = 5; y < 25; ++y)
            for (int x = 5; x < 40; ++x) {
                const uint8_t* p = &second[(size_t(y) * 352 + x) * 3];
                label += p[2] > 150 && p[1] > 150 && p[0] < 100;
            }
        EXPECT_GT(label, 10) << "channel " << ch << " shows its text";
    }
}

// Runs seek and pause in one play, so the order check also covers the jump and the pause that
// follows it.
TEST_F(ProbeTest, SeekLandsWithinOneKeyFrameIntervalAndPauseHoldsTheClock)
{
    std::vector<std::string> args = {"play", "--seconds", "4", "--seek", "3000", "--pause", "400"};
    for (const std::string& p : GroupPaths())
        args.push_back(p);
    const ProgramResult play = Probe(args);
    ASSERT_EQ(play.status, 0) << play.out;
    auto seek = Fields(LinesStarting(play.out, "seek").at(0));
    const int landed = std::stoi(seek["landed_ms"]);
    // At 25 pictures a second an interval of 10 pictures is 400 ms, and the seek to 3000 would
    // then have to land above 2600 and no later than 3000.
    const int intervalMs = keyInterval * 1000 / 25;
    EXPECT_LE(landed, 3000);
    EXPECT_GT(landed, 3000 - intervalMs);
    for (const std::string& line : LinesStarting(play.out, "channel "))
        EXPECT_NE(line.find(" order ok "), std::string::npos) << line;
    auto pause = Fields(LinesStarting(play.out, "pause").at(0));
    // Compared as text: the clock may not move by even one millisecond.
    EXPECT_EQ(pause["held_from_ms"], pause["held_to_ms"]);
}

TEST_F(ProbeTest, TheSoundingChannelPlaysTheVoiceTone)
{
    TempFolder out;
    const std::string heardFile = out.Path() + "heard.raw";
    // SDL's disk driver writes the sound to the named file instead of playing it. The probe takes
    // both variables from this process's environment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heardFile.c_str(), 1);
    std::vector<std::string> args = {"play", "--sound", "1", "--seconds", "4"};
    for (const std::string& p : GroupPaths())
        args.push_back(p);
    const ProgramResult play = Probe(args);
    // Put back before the first assertion, which would leave the test early and pass the disk
    // driver on to later tests.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(play.status, 0) << play.out;
    // The 0 is the engine's result for switching the sound on, not the channel number.
    EXPECT_EQ(LinesStarting(play.out, "sound").at(0), "sound 0");
    const auto heard = ReadSamples(heardFile);
    ASSERT_GT(heard.size(), 8000u);
    // Channel 1's voice is a 550 Hz tone (440 + 110 per channel).
    EXPECT_GE(ToneSnrDb(heard, 550.0, 4000, 8000), 20.0);
}

TEST_F(ProbeTest, CaptureWritesTheDecodedPictureAsABmpFfmpegReads)
{
    TempFolder out;
    const std::string bmp = out.Path() + "first.bmp";
    const ProgramResult capture = Probe({"capture", GroupPaths()[0], bmp});
    ASSERT_EQ(capture.status, 0) << capture.out;
    const auto pixels = DecodeWithFfmpeg(bmp);
    ASSERT_EQ(pixels.size(), size_t(352 * 288 * 3));
    // The recording's first picture is the fixture clip's first frame.
    const std::string clip = TRAMVUE_SOURCE_DIR "/tools/fixturegen/data/clip.h264";
    // ffmpeg only decodes here. The conversion to colours is done below with the AvShow function,
    // so the captured pixels can be compared exactly instead of by closeness.
    const ProgramResult yuv = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-i", clip, "-frames:v", "1", "-f",
                                          "rawvideo", "-pix_fmt", "yuv420p", "-"});
    ASSERT_EQ(yuv.out.size(), size_t(352 * 288 * 3 / 2));
    const uint8_t* y = reinterpret_cast<const uint8_t*>(yuv.out.data());
    std::vector<uint8_t> expected(352 * 288 * 3);
    // The planes lie one behind the other: brightness from byte 0, the first colour plane from
    // 101376 and the second from 126720, with rows of 352 and 176 bytes.
    ASSERT_EQ(AVSHOW_yv12_to_rgb24_c(expected.data(), 352, y, y + 352 * 288, y + 352 * 288 * 5 / 4, 352, 176, 352,
                                     288), 0);
    EXPECT_EQ(pixels, expected);
    // The folder does not exist, so the file cannot be created, and the probe has to report that
    // in its exit status.
    const ProgramResult bad = Probe({"capture", GroupPaths()[0], out.Path() + "missing/x.bmp"});
    EXPECT_NE(bad.status, 0);
}
