// A generated flint card read through the plug-in as the engine does (by
// fendra-probe) and through the reader directly: the listing, every file's
// frames, seeks and key-frame steps in both directions match the generator's
// manifest; damaged copies give errors or a prefix of the frames, never crashes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "FixtureTestSupport.h"
#include "FlintReader.h"
#include "KeptFrames.h"
#include "Manifest.h"
#include "RecordMap.h"

namespace {

// The plug-ins' logs go to a scratch folder, never the user's.
const TempFolder g_stateFolder;
// Globals of one source file are initialised in order, so the folder exists here, and the variable
// is set before any test runs. The bool serves to make the call at that point.
const bool g_stateSet = setenv("XDG_STATE_HOME", g_stateFolder.Path().c_str(), 1) == 0;

const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_flint.so";
constexpr int64_t kSecond = 1000000;

// Gives the folder back on success and an empty string when the generator fails, which callers
// assert on. File names are appended directly to the result, so the folder must end in a slash.
std::string Generate(const std::string& family, const std::string& folder, int days, int seconds)
{
    ProgramResult r = RunProgram({kBin + "/fixturegen", family, "--out", folder, "--days", std::to_string(days),
                                  "--seconds", std::to_string(seconds)});
    return r.status == 0 ? folder : "";
}

// The exit status is not looked at: a probe that fails shows up as lines that differ from the
// expected ones.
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

// The conversion stops at the first character that is no digit, so this takes the line's leading
// field, the time in microseconds.
int64_t TimeOf(const std::string& line)
{
    return std::strtoll(line.c_str(), nullptr, 10);
}
unsigned TypeOf(const std::string& line)
{
    // A line that ends before its second field leaves the 9, which does not pass for a key frame.
    unsigned type = 9;
    long long time = 0;
    std::istringstream(line) >> time >> type;
    return type;
}

// Goes through the same text form as the manifest's lines, so one string comparison covers time,
// type, length and data.
std::string Line(const FrameRecord& r)
{
    return FrameLine(r.time, r.type, r.data, r.length);
}

// The card is generated once and shared by all tests of the suite, so a test must not change it;
// those that need damaged or mixed files make copies in a folder of their own.
class FlintCard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder;
        card_ = Generate("flint", folder_->Path() + "card/", 2, 3);
        ASSERT_FALSE(card_.empty());
        ASSERT_TRUE(Manifest::Read(card_ + "manifest.txt", files_, nullptr));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
        files_.clear();
    }
    // Indexes of the key frames of a file's frame lines.
    static std::vector<size_t> Keys(const ManifestFile& f)
    {
        // The indexes count frame lines, side data and audio included, not pictures; this is why a
        // key frame's side data is found at k + 1.
        std::vector<size_t> keys;
        for (size_t k = 0; k < f.frameLines.size(); ++k)
            if (TypeOf(f.frameLines[k]) == FRAME_VIDEO_KEY)
                keys.push_back(k);
        return keys;
    }
    static TempFolder* folder_;
    static std::string card_;
    static std::vector<ManifestFile> files_;
};
TempFolder* FlintCard::folder_ = nullptr;
std::string FlintCard::card_;
std::vector<ManifestFile> FlintCard::files_;

TEST_F(FlintCard, ProbeListsDaysGroupsAndTheFolderCheckAsTheManifest)
{
    EXPECT_EQ(Probe(kPlugin, {"days", card_}),
              (std::vector<std::string>{"2023-01-15 " + card_ + "2023-01-15/", "2023-01-16 " + card_ + "2023-01-16/"}));
    // Groups in the order of their first files; each slot is a channel's file.
    std::map<std::string, std::map<int, std::vector<const ManifestFile*>>> groups;
    // The first ten characters of the relative path are the day folder, such as 2023-01-15.
    // Members keep the manifest's order within their group, which decides the lead file and the
    // order of the slots.
    for (const ManifestFile& f : files_)
        groups[f.relativePath.substr(0, 10)][f.group].push_back(&f);
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& [day, dayGroups] : groups) {
        std::vector<std::string> expected;
        for (const auto& [number, members] : dayGroups) {
            // Start time and special mark come from the group's first file, whereas the duration
            // is worked out over all members.
            const ManifestFile& lead = *members.front();
            std::string line = Clock(lead.start) + " duration " + std::to_string(GroupLengthMs(members)) + " special " +
                               std::to_string(lead.special) + " count " + std::to_string(members.size());
            for (const ManifestFile* m : members)
                line += " " + std::to_string(m->channel) + ":" + card_ + m->relativePath;
            expected.push_back(line);
        }
        // The day folder is passed without a trailing slash here and with one in the mixed card
        // test, so both forms are covered.
        EXPECT_EQ(Probe(kPlugin, {"files", card_ + day}), expected) << day;
    }
    const std::vector<std::string> check = Probe(kPlugin, {"check", card_});
    ASSERT_GE(check.size(), 5u);
    EXPECT_EQ(check[0], "check 0");
    EXPECT_EQ(check[1], "terminal1 PLATE-ABCDEF1234");
    EXPECT_EQ(check[4], "terminal4 DRIVER-WANG");
}

TEST_F(FlintCard, ProbeReadsEveryFileAsTheManifest)
{
    // Other tests pick recordings by the fixed indexes 0, 4, 5 and 8; a change in what the
    // generator writes, or in its order, shifts what they cover.
    ASSERT_EQ(files_.size(), 18u);
    for (const ManifestFile& f : files_)
        EXPECT_EQ(Probe(kPlugin, {"frames", card_ + f.relativePath}), f.frameLines) << f.relativePath;
}

// The card's vehicle drives at 30 to 69 km/h, heading anywhere: read as the
// record's hundredths, every fix says so (whole units would read as 0.30 to
// 0.69 km/h and headings below 3.6 degrees).
TEST_F(FlintCard, SpeedsAndHeadingsReadInTheRecordsHundredths)
{
    int fixes = 0;
    uint32_t widestHeading = 0;
    for (const ManifestFile& f : files_) {
        CFileFlint reader;
        ASSERT_EQ(reader.Open((card_ + f.relativePath).c_str(), f.channel, nullptr, 0, 0), RESULT_OK);
        for (;;) {
            FrameRecord main{}, aux{};
            if (reader.ReadFrame(&main, &aux) != RESULT_OK)
                break;
            // The length is tested first, because a record without side data leaves aux zeroed
            // with no bytes to look at. The fix lies behind a 4-byte header whose first byte holds
            // the flags.
            if (aux.length < 4 + sizeof(GpsRecord) || !(aux.data[0] & SIDE_HAS_GPS))
                continue;
            GpsRecord gps{};
            std::memcpy(&gps, aux.data + 4, sizeof(gps));
            if (!gps.valid)
                continue;
            ++fixes;
            EXPECT_EQ(gps.speedUnit, 0) << f.relativePath;
            // 30 km/h must read as 3000 and 69 km/h as 6900. The generator uses whole km/h, so a
            // remainder of hundredths also means a misread field.
            EXPECT_TRUE(gps.speed >= 3000 && gps.speed <= 6900 && gps.speed % 100 == 0)
                << f.relativePath << ": a speed of " << gps.speed << " hundredths of a km/h";
            EXPECT_TRUE(gps.direction < 36000 && gps.direction % 100 == 0)
                << f.relativePath << ": a heading of " << gps.direction << " hundredths of a degree";
            // The per-fix check alone would accept a heading of 0 or 300 read in whole degrees, so
            // the largest one has to reach 90 degrees, 9000 hundredths.
            widestHeading = std::max<uint32_t>(widestHeading, gps.direction);
        }
    }
    // Without a minimum count the test would pass when no valid fix was found at all.
    EXPECT_GT(fixes, 100);
    EXPECT_GE(widestHeading, 9000u);
}

TEST_F(FlintCard, LongRecordingHasATagAcrossTheFirstRefill)
{
    const ManifestFile& f = files_[8];
    ASSERT_GT(f.frameLines.size(), 2000u) << f.relativePath;
    std::ifstream in(card_ + f.relativePath, std::ios::binary);
    // The tag starts 8 bytes before the end of the first buffer's worth of data and ends 4 bytes
    // before it. A picture's 24-byte chunk header therefore runs over the boundary, which forces
    // the reader to join two fills.
    in.seekg(CFileFlint::kDataStart + CFileFlint::kReadBufferSize - 8);
    char tag[4] = {};
    in.read(tag, 4);
    EXPECT_EQ(CFileFlint::ClassifyTag(reinterpret_cast<const uint8_t*>(tag)) != CFileFlint::Tag::None, true);
}

TEST_F(FlintCard, SeeksLandOnAKeyFrameWithinASecondAndReadOnAsTheManifest)
{
    for (size_t index : {size_t(0), size_t(5), size_t(8)}) {     // with and without the data end, the long one
        const ManifestFile& f = files_[index];
        CFileFlint reader;
        ASSERT_EQ(reader.Open((card_ + f.relativePath).c_str(), 0, nullptr, 0, 0), RESULT_OK);
        const std::vector<size_t> keys = Keys(f);
        const int64_t first = TimeOf(f.frameLines[1]);
        const int64_t last = TimeOf(f.frameLines.back());
        // Both ends, the middle, and one microsecond inside either end.
        std::vector<int64_t> targets = {first, last, first + (last - first) / 2, last - 1, first + 1};
        for (size_t k : keys)
            targets.push_back(TimeOf(f.frameLines[k]) + 40000);
        for (int64_t target : targets) {
            ASSERT_EQ(reader.SeekIFrame(target, 0), RESULT_OK) << target;
            FrameRecord main{}, aux{};
            ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK) << target;
            size_t at = 0;
            // The whole line is compared, data included, so a frame with the right time but wrong
            // bytes is not found.
            while (at < f.frameLines.size() && f.frameLines[at] != Line(main))
                ++at;
            ASSERT_LT(at, f.frameLines.size()) << "not a frame of the file, seek to " << target;
            EXPECT_EQ(main.type, FRAME_VIDEO_KEY) << target;
            const int64_t landed = main.time;
            EXPECT_LE(std::llabs(landed - target), kSecond) << target;
            // Reading goes on exactly as the manifest.
            size_t next = at + 1;
            // One read can deliver two manifest lines, the picture and then its side data, so the
            // position moves on by one or two.
            if (aux.length) {
                EXPECT_EQ(Line(aux), f.frameLines[next]);
                ++next;
            }
            for (int n = 0; n < 4 && next < f.frameLines.size(); ++n) {
                FrameRecord m{}, a{};
                ASSERT_EQ(reader.ReadFrame(&m, &a), RESULT_OK);
                EXPECT_EQ(Line(m), f.frameLines[next++]);
                if (a.length) {
                    EXPECT_EQ(Line(a), f.frameLines[next]);
                    ++next;
                }
            }
        }
        // The range is inclusive: the first and last times were accepted above, and one
        // microsecond outside either is refused.
        EXPECT_EQ(reader.SeekIFrame(last + 1, 0), RESULT_FAIL);
        EXPECT_EQ(reader.SeekIFrame(first - 1, 0), RESULT_FAIL);
    }
}

TEST_F(FlintCard, KeyStepsVisitEveryKeyFrameForwardsAndBackwards)
{
    for (size_t index : {size_t(0), size_t(4), size_t(8)}) {
        const ManifestFile& f = files_[index];
        const std::vector<size_t> keys = Keys(f);
        CFileFlint reader;
        ASSERT_EQ(reader.Open((card_ + f.relativePath).c_str(), 0, nullptr, 0, 0), RESULT_OK);
        ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
        for (size_t k : keys) {
            FrameRecord main{}, aux{};
            // BackwardIFrame walks towards the end of the recording, despite its name. After
            // SeekBegin its first call gives the first key frame itself, not the second.
            ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK) << f.relativePath;
            EXPECT_EQ(Line(main), f.frameLines[k]);
            EXPECT_EQ(Line(aux), f.frameLines[k + 1]);      // key frames carry their side data
        }
        FrameRecord main{}, aux{};
        EXPECT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_FAIL);
        // After a step, reading starts with the key frame stepped to.
        ASSERT_EQ(reader.SeekBegin(), RESULT_OK);
        ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK);
        ASSERT_EQ(reader.BackwardIFrame(&main, &aux), RESULT_OK);
        ASSERT_EQ(reader.ReadFrame(&main, &aux), RESULT_OK);
        EXPECT_EQ(Line(main), f.frameLines[keys[1]]);

        // Backwards from the last key frame down to the first, by the distances.
        ASSERT_EQ(reader.SeekIFrame(TimeOf(f.frameLines[keys.back()]), 0), RESULT_OK);
        // ForwardIFrame walks towards the start, and its first call gives the key frame the seek
        // landed on. With three keys the loop sees i as 2, 1 and 0, then stops without the
        // unsigned index wrapping.
        for (size_t i = keys.size(); i-- > 0;) {
            FrameRecord m{}, a{};
            ASSERT_EQ(reader.ForwardIFrame(&m, &a), RESULT_OK) << f.relativePath << " key " << i;
            EXPECT_EQ(Line(m), f.frameLines[keys[i]]);
        }
        EXPECT_EQ(reader.ForwardIFrame(&main, &aux), RESULT_FAIL);
    }
}

TEST_F(FlintCard, EachPluginListsOnlyItsOwnFilesOnAMixedCard)
{
    TempFolder mixed;
    const std::string cobalt = Generate("cobalt", mixed.Path() + "cobalt/", 1, 2);
    const std::string dune = Generate("dune", mixed.Path() + "dune/", 1, 2);
    ASSERT_FALSE(cobalt.empty());
    ASSERT_FALSE(dune.empty());
    const std::string card = mixed.Path() + "mixed/";
    // The target comes first. The three trees are merged into one card, so the plug-ins meet each
    // other's files in the same day folder.
    ASSERT_TRUE(CopyFolderTree(card, cobalt));
    ASSERT_TRUE(CopyFolderTree(card, dune));
    ASSERT_TRUE(CopyFolderTree(card, card_));
    const std::string day = card + "2023-01-15/";
    const std::vector<std::string> flint = Probe(kPlugin, {"files", day});
    const std::vector<std::string> others[] = {Probe(kBin + "/fendra_cobalt.so", {"files", day}),
                                               Probe(kBin + "/fendra_dune.so", {"files", day})};
    // A line stands for a group of channel files, so this counts three groups, not three files.
    EXPECT_EQ(flint.size(), 3u);
    for (const std::string& line : flint) {
        EXPECT_NE(line.find("/CAM-A"), std::string::npos) << line;
        EXPECT_EQ(line.find("DVSMEDIADATA"), std::string::npos) << line;
        EXPECT_EQ(line.find("-0001.h264"), std::string::npos) << line;
    }
    for (const std::vector<std::string>& lines : others) {
        // An empty listing would meet the check below without proving anything.
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("/CAM-A"), std::string::npos) << line;
    }
}

TEST_F(FlintCard, DamagedCopiesGiveAPrefixOfTheFramesOrAnError)
{
    const ManifestFile& f = files_[4];     // no data-end field: the file's end counts
    std::ifstream in(card_ + f.relativePath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the cuts just behind the 65536-byte header fall inside the file and that the
    // random damage below has data to hit.
    ASSERT_GT(bytes.size(), 70000u);
    TempFolder tmp;
    const std::string path = tmp.Path() + "CAM-A1-102000-230115-QWVyAN.h264";
    auto write = [&](const std::vector<char>& b, size_t n) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before readAll opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(n));
    };
    // Returns false when the file is refused on opening. The collected lines come from the
    // straight read; the seek and key steps afterwards run for their effect on damaged data, and
    // their results are ignored.
    auto readAll = [&](std::vector<std::string>& lines) {
        CFileFlint reader;
        if (reader.Open(path.c_str(), 0, nullptr, 0, 0) != RESULT_OK)
            return false;
        reader.SeekBegin();
        // Bounds the read, so a reader that never reports the end cannot hang the test.
        for (size_t guard = 0; guard < 100000; ++guard) {
            FrameRecord main{}, aux{};
            if (reader.ReadFrame(&main, &aux) != RESULT_OK)
                break;
            lines.push_back(Line(main));
            if (aux.length)
                lines.push_back(Line(aux));
        }
        FileInfo info{};
        reader.GetFileInfo(&info);
        FrameRecord main{}, aux{};
        const int64_t first = info.firstFrameTime, last = info.lastFrameTime;
        reader.SeekIFrame(first + (last - first) / 2, 0);
        for (int i = 0; i < 3; ++i)
            reader.BackwardIFrame(&main, &aux);
        for (int i = 0; i < 30 && reader.ForwardIFrame(&main, &aux) == RESULT_OK; ++i) {
        }
        return true;
    };
    // Every frame of the chunks wholly in front of a cut comes; only a copy
    // cut in front of its first whole picture may be refused.
    const std::vector<uint8_t> original(bytes.begin(), bytes.end());
    std::vector<RecordSpan> records;
    std::string why;
    ASSERT_TRUE(MapRecords("flint", original, f.channel, records, why)) << why;
    // The cuts fall inside the header, right behind it, 4 and 64 bytes into the data, near the
    // middle, and just before the end.
    for (size_t cut : {size_t(100), size_t(592), size_t(65536), size_t(65540), size_t(65600), bytes.size() / 2,
                       (65536 + bytes.size()) / 2, bytes.size() - 100, bytes.size() - 1}) {
        write(bytes, cut);
        std::vector<std::string> lines;
        const KeptExpectation kept = ExpectKept(records, {cut, original.size()});
        // When TestReaderKeepsNothing returns true, the copy counts as refused without being read,
        // so the expectation below fails wherever pictures lie in front of the cut.
        if (TestReaderKeepsNothing() || !readAll(lines)) {
            EXPECT_EQ(kept.picturesBefore, 0u) << "cut at " << cut << ": refused, though pictures lie in front of it";
            continue;
        }
        // Checked first, since the loop below indexes the manifest's lines by the number of lines
        // read.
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
    // A fixed seed and unsigned wrap-around give the same damage on every run, so a failing round
    // can be repeated.
    uint32_t seed = 777;
    for (int round = 0; round < 40; ++round) {
        // Damage does not build up between rounds: round 0 changes one byte of a fresh copy, round
        // 39 makes 40 changes.
        std::vector<char> damaged = bytes;
        for (int k = 0; k < 1 + round; ++k) {
            seed = seed * 1103515245u + 12345u;
            // The offset stays behind the header, so the device type and the data-end field are
            // left intact.
            const size_t at = 65536 + seed % (damaged.size() - 65536);
            // The mask runs from 1 to 255 and is never 0, so a hit changes its byte: a top seed
            // byte of 254 gives 255, and 255 wraps to 1.
            damaged[at] ^= char(1 + (seed >> 24) % 255);
        }
        write(damaged, damaged.size());
        std::vector<std::string> lines;
        readAll(lines);
        // Damaged data may yield frames that the manifest does not have, so the contents are not
        // compared; twice the count is a limit against runaway output.
        EXPECT_LE(lines.size(), f.frameLines.size() * 2) << round;
    }
}

}  // namespace
