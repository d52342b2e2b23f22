// A generated dune card read through the plug-in as the engine does (by
// fendra-probe) and through the reader directly: the listing, every channel's
// frames, seeks and key-frame steps match the generator's manifest; damaged
// copies of its files give errors, never wrong frames or crashes.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "DuneReader.h"
#include "PathUtil.h"
#include "FixtureTestSupport.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "RecordMap.h"

namespace {

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_dune.so";

std::string Generate(const std::string& family, const std::string& folder, int days, int seconds)
{
    ProgramResult r = RunProgram({kBin + "/fixturegen", family, "--out", folder, "--days", std::to_string(days),
                                  "--seconds", std::to_string(seconds)});
    return r.status == 0 ? folder : "";
}

std::vector<std::string> Probe(const std::string& plugin, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {kBin + "/fendra-probe", plugin};
    argv.insert(argv.end(), args.begin(), args.end());
    return SplitLines(RunProgram(argv).out);
}

std::string Clock(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

struct FrameLineParts {
    int64_t time = 0;
    unsigned type = 0;
};
FrameLineParts Parse(const std::string& line)
{
    FrameLineParts p;
    std::istringstream(line) >> p.time >> p.type;
    return p;
}

std::string Line(const FrameRecord& r)
{
    return FrameLine(r.time, r.type, r.data, r.length);
}

// The manifest's reader splits a path at its first space, but dune names hold
// a date and a time: take each path up to " channel " again.
bool ReadManifest(const std::string& path, std::vector<ManifestFile>& files, int* keyInterval)
{
    if (!Manifest::Read(path, files, keyInterval))
        return false;
    std::ifstream in(path);
    std::string line;
    size_t index = 0;
    while (std::getline(in, line)) {
        const size_t channel = line.find(" channel ");
        if (line.rfind("file ", 0) != 0 || channel == std::string::npos || index >= files.size())
            continue;
        files[index++].relativePath = line.substr(5, channel - 5);
    }
    return index == files.size();
}

std::string LineStarting(const std::vector<std::string>& lines, const std::string& head)
{
    for (const std::string& line : lines)
        if (line.rfind(head, 0) == 0)
            return line;
    return "";
}

class DuneCard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder;
        card_ = Generate("dune", folder_->Path() + "card/", 2, 3);
        ASSERT_FALSE(card_.empty());
        ASSERT_TRUE(ReadManifest(card_ + "manifest.txt", files_, &keyInterval_));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
        files_.clear();
    }
    static TempFolder* folder_;
    static std::string card_;
    static std::vector<ManifestFile> files_;
    static int keyInterval_;
};
TempFolder* DuneCard::folder_ = nullptr;
std::string DuneCard::card_;
std::vector<ManifestFile> DuneCard::files_;
int DuneCard::keyInterval_ = 0;

TEST_F(DuneCard, ManifestCoversDaysMediaFoldersAndFourChannelsPerFile)
{
    ASSERT_EQ(files_.size(), 16u);    // 2 days x 2 files x 4 channels
    std::set<std::string> paths;
    bool media = false;
    for (const ManifestFile& f : files_) {
        paths.insert(f.relativePath);
        media = media || f.relativePath.find("/MEDIADATA/") != std::string::npos;
        EXPECT_EQ(f.frameLines.size(), 3u * 25 * 2) << f.relativePath;
    }
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_TRUE(media);
}

TEST_F(DuneCard, ProbeListsDaysAndGroupsAsTheManifest)
{
    EXPECT_EQ(Probe(kPlugin, {"days", card_}),
              (std::vector<std::string>{"2023-01-15 " + card_ + "2023-01-15/", "2023-01-16 " + card_ + "2023-01-16/"}));
    // One group per file, its four channels in slots 0 to 3, in name order per day.
    std::map<std::string, std::vector<std::string>> expected;
    for (size_t i = 0; i < files_.size(); i += 4) {
        const ManifestFile& f = files_[i];
        std::string line = Clock(f.start) + " duration " + std::to_string(f.durationMs) + " special 0 count 4";
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(files_[i + c].channel, c);
            ASSERT_EQ(files_[i + c].relativePath, f.relativePath);
            line += " " + std::to_string(c) + ":" + card_ + f.relativePath;
        }
        expected[f.relativePath.substr(0, 10)].push_back(line);
    }
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& [day, lines] : expected)
        EXPECT_EQ(Probe(kPlugin, {"files", card_ + day}), lines) << day;
}

TEST_F(DuneCard, FolderCheckFindsFilesFromTheCardTheDayFolderAndItsMediaFolder)
{
    // A card whose only day keeps its files in the media folder: two folders down.
    TempFolder other;
    const std::string mediaOnly = other.Path() + "card/";
    ASSERT_TRUE(CopyFolderTree(mediaOnly + "2023-01-16", card_ + "2023-01-16"));
    for (const std::string& folder : {card_, card_ + "2023-01-15", card_ + "2023-01-16", mediaOnly}) {
        std::vector<std::string> out = Probe(kPlugin, {"check", folder});
        ASSERT_FALSE(out.empty()) << folder;
        EXPECT_EQ(out[0], "check 0") << folder;
        EXPECT_EQ(LineStarting(out, "terminal3 "), "terminal3 DUNE-7") << folder;
        EXPECT_EQ(LineStarting(out, "terminal1 "), "terminal1 ") << folder;
    }
    // Folders that are neither day folders nor media folders are not entered.
    const std::string elsewhere = other.Path() + "elsewhere/";
    ASSERT_TRUE(CopyFolderTree(elsewhere + "trip-A", card_ + "2023-01-15"));
    EXPECT_EQ(Probe(kPlugin, {"check", elsewhere}).front(), "check 1");
}

TEST_F(DuneCard, ProbeReadsEveryChannelAsTheManifest)
{
    for (const ManifestFile& f : files_)
        EXPECT_EQ(Probe(kPlugin, {"frames", card_ + f.relativePath, "--channel", std::to_string(f.channel)}),
                  f.frameLines)
            << f.relativePath << " channel " << f.channel;
}

TEST_F(DuneCard, SeeksAndKeyStepsLandOnTheManifestsKeyFrames)
{
    for (size_t i : {size_t(1), size_t(6)}) {     // a finished and an unfinished file, two channels
        const ManifestFile& f = files_[i];
        CFileDune reader;
        ASSERT_EQ(reader.Open((card_ + f.relativePath).c_str(), f.channel, nullptr, 0, 0), RESULT_OK);
        std::vector<size_t> keys;
        for (size_t k = 0; k < f.frameLines.size(); ++k)
            if (Parse(f.frameLines[k]).type == FRAME_VIDEO_KEY)
                keys.push_back(k);
        ASSERT_GE(keys.size(), 3u);
        const int64_t first = Parse(f.frameLines.front()).time;
        // Targets: on a key frame, just after one, between, backwards, and past the last.
        const int64_t keyTime2 = Parse(f.frameLines[keys[2]]).time;
        const int64_t keyTime1 = Parse(f.frameLines[keys[1]]).time;
        const int64_t last = Parse(f.frameLines.back()).time;
        for (int64_t target : {keyTime2, keyTime1 + 1, first, keyTime1 - 40000, last + 1}) {
            // The last key frame at or before the target (the first before
            // the first); past the last picture, none.
            size_t expect = keys.front();
            for (size_t k : keys)
                if (Parse(f.frameLines[k]).time <= target)
                    expect = k;
            if (target > last)
                expect = f.frameLines.size();
            const int result = reader.SeekIFrame(target, 0);
            if (expect == f.frameLines.size()) {
                EXPECT_EQ(result, RESULT_FAIL) << target;
                continue;
            }
            ASSERT_EQ(result, RESULT_OK) << target;
            for (size_t k = expect; k < expect + 3 && k < f.frameLines.size(); ++k) {
                FrameRecord main{}, aux{};
                ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
                EXPECT_EQ(Line(main), f.frameLines[k]) << "after a seek to " << target;
            }
        }
        // Key steps go forwards from the position, one key frame after the other.
        ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
        for (size_t k : keys) {
            FrameRecord main{}, aux{};
            ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK);
            EXPECT_EQ(Line(main), f.frameLines[k]);
        }
        FrameRecord main{}, aux{};
        EXPECT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_FAIL);
    }
}

// A conversion reads the first picture for its size, then seeks to the
// recording's start; a player seeks to a key frame it may just have shown.
// The seek lands on that key frame again, and every frame after it follows.
TEST_F(DuneCard, ASeekToAKeyFrameJustDeliveredDeliversItAndAllAfterIt)
{
    for (size_t i : {size_t(0), size_t(6)}) {     // a finished and an unfinished file, two channels
        const ManifestFile& f = files_[i];
        CFileDune reader;
        ASSERT_EQ(reader.Open((card_ + f.relativePath).c_str(), f.channel, nullptr, 0, 0), RESULT_OK);
        FileInfo info{};
        reader.GetFileInfo(&info);
        const int64_t start = info.firstFrameTime;     // a packed field: copied before use
        std::vector<size_t> keys;
        for (size_t k = 0; k < f.frameLines.size(); ++k)
            if (Parse(f.frameLines[k]).type == FRAME_VIDEO_KEY)
                keys.push_back(k);
        ASSERT_GE(keys.size(), 2u);
        ASSERT_GE(Parse(f.frameLines[keys[0]]).time, start);
        const struct {
            const char* what;
            int64_t target;
            size_t key;
        } seeks[] = {
            {"the start", start, keys[0]},
            {"the second key frame", Parse(f.frameLines[keys[1]]).time, keys[1]},
        };
        for (const auto& seek : seeks) {
            ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
            for (size_t k = 0; k <= seek.key; ++k) {
                FrameRecord main{}, aux{};
                ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
            }
            ASSERT_EQ(reader.SeekIFrame(seek.target, 0), RESULT_OK) << seek.what;
            std::vector<std::string> lines;
            for (FrameRecord main{}, aux{}; lines.size() <= f.frameLines.size() &&
                                            reader.ReadFrame(&main, &aux) == RESULT_OK;)
                lines.push_back(Line(main));
            EXPECT_EQ(lines, std::vector<std::string>(f.frameLines.begin() + long(seek.key), f.frameLines.end()))
                << f.relativePath << " channel " << f.channel << ": a seek to " << seek.what;
        }
    }
}

TEST_F(DuneCard, EachPluginListsOnlyItsOwnFilesOnAMixedCard)
{
    TempFolder mixed;
    const std::string cobalt = Generate("cobalt", mixed.Path() + "cobalt/", 1, 2);
    ASSERT_FALSE(cobalt.empty());
    const std::string card = mixed.Path() + "mixed/";
    ASSERT_TRUE(CopyFolderTree(card, cobalt));
    ASSERT_TRUE(CopyFolderTree(card, card_));
    const std::string day = card + "2023-01-15/";
    std::vector<std::string> dune = Probe(kPlugin, {"files", day});
    std::vector<std::string> other = Probe(kBin + "/fendra_cobalt.so", {"files", day});
    EXPECT_EQ(dune.size(), 2u);
    EXPECT_FALSE(other.empty());
    for (const std::string& line : dune)
        EXPECT_EQ(line.find(".h264"), std::string::npos) << line;
    for (const std::string& line : other)
        EXPECT_EQ(line.find("DVSMEDIADATA"), std::string::npos) << line;
    EXPECT_EQ(Probe(kPlugin, {"check", day}).front(), "check 0");
}

TEST_F(DuneCard, DamagedCopiesGiveAPrefixOfTheFramesOrAnError)
{
    const ManifestFile& f = files_[4];     // the unfinished file: its end comes from the chain
    std::ifstream in(card_ + f.relativePath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    TempFolder tmp;
    const std::string path = tmp.Path() + "DVSMEDIADATA-damaged.H264";
    auto write = [&](const std::vector<char>& b, size_t n) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(n));
    };
    auto readAll = [&](std::vector<std::string>& lines) {
        CFileDune reader;
        if (reader.Open(path.c_str(), f.channel, nullptr, 0, 0) != RESULT_OK)
            return false;
        reader.SeekBegin();
        for (size_t guard = 0; guard < 100000; ++guard) {
            FrameRecord main{}, aux{};
            if (reader.ReadFrame(&main, &aux) != RESULT_OK)
                break;
            lines.push_back(Line(main));
        }
        FrameRecord main{}, aux{};
        reader.SeekIFrame(Parse(f.frameLines[30]).time, 0);
        reader.BackwardIFrame(&main, &aux);
        return true;
    };
    // The unfinished file's end comes from its chain of marks, one a second:
    // a copy cut behind the second mark has an end, and must give every
    // frame of the channel's records wholly in front of the cut.
    const std::vector<uint8_t> original(bytes.begin(), bytes.end());
    std::vector<RecordSpan> records;
    std::string why;
    ASSERT_TRUE(MapRecords("dune", original, f.channel, records, why)) << why;
    std::vector<size_t> marksEnd;
    for (size_t at = 44; at + 16 <= original.size() && marksEnd.size() < 2;) {
        const size_t end = at + 16 + (original[at + 4] | original[at + 5] << 8 | original[at + 6] << 16 |
                                      size_t(original[at + 7]) << 24);
        if (original[at + 2] == 'Z')
            marksEnd.push_back(end);
        at = end;
    }
    ASSERT_EQ(marksEnd.size(), 2u);
    // Cuts: inside the header, inside the first chain mark, inside records, at the end.
    for (size_t cut : {size_t(0), size_t(20), size_t(44), size_t(60), size_t(71), size_t(72), size_t(500),
                       bytes.size() / 3, bytes.size() / 2 + 7, bytes.size() - 29, bytes.size() - 1}) {
        write(bytes, cut);
        std::vector<std::string> lines;
        const KeptExpectation kept = ExpectKept(records, {cut, original.size()});
        if (TestReaderKeepsNothing() || !readAll(lines)) {
            EXPECT_LT(cut, marksEnd[1]) << "refused, though the chain gives its end";
            continue;
        }
        ASSERT_LE(lines.size(), f.frameLines.size()) << cut;
        for (size_t k = 0; k < lines.size(); ++k)
            ASSERT_EQ(lines[k], f.frameLines[k]) << "cut at " << cut << ", frame " << k;
        EXPECT_GE(lines.size(), kept.framesBefore) << "cut at " << cut << ": frames wholly in front of it";
    }
    // One picture's length word in the middle damaged: only its record is lost.
    EXPECT_EQ(JudgeDamagedLengthWords(original, records, f.frameLines,
                                      [&](const std::vector<uint8_t>& copy, std::vector<std::string>& lines) {
                                          write(std::vector<char>(copy.begin(), copy.end()), copy.size());
                                          return readAll(lines);
                                      }),
              "");
    // Scattered damage: whatever is read, nothing crashes and the reads end.
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
        std::vector<char> damaged = bytes;
        for (int k = 0; k < 1 + round; ++k) {
            seed = seed * 1103515245u + 12345u;
            damaged[seed % damaged.size()] ^= char(1 + (seed >> 24) % 255);
        }
        write(damaged, damaged.size());
        std::vector<std::string> lines;
        readAll(lines);
        EXPECT_LE(lines.size(), f.frameLines.size() + 8) << round;
    }
}

}  // namespace
