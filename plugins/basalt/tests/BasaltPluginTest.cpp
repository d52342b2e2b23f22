// The built fendra_basalt.so on a card that `fixturegen basalt` writes, driven
// through fendra-probe as the engine drives it: what every command prints is
// compared with the generator's manifest. Cut and damaged copies of the
// recordings end in an error, never in a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "FixtureTestSupport.h"
#include "Manifest.h"

namespace {

// Each test gets a freshly generated card: the fixture's SetUp runs the generator into a temporary
// folder and loads its manifest into files_. Probe then runs the probe on the plug-in in a process
// of its own, and the tests judge its exit status and printed lines. Frames and ExpectedGroups
// turn the two sides, probe output and manifest, into comparable lists of lines. The damage tests
// write altered copies beside the card, so the generated recordings stay as they were. The last
// test runs no probe and reads the library's symbol table instead.
const std::string kBin = TRAMVUE_BIN_DIR;
const std::string kPlugin = kBin + "/fendra_basalt.so";
const std::string kProbe = kBin + "/fendra-probe";
const std::string kFixturegen = kBin + "/fixturegen";

std::string TimeText(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes only the first length bytes, which is how a cut copy is made; length must not exceed
// bytes.size().
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, size_t length)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
}

class BasaltCard : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A sanitizer finding in the probe must not look like an ordinary failure.
        setenv("ASAN_OPTIONS", "exitcode=86", 0);
        // UBSan by default reports and carries on, so halt_on_error is needed for a finding to
        // reach the exit status. The last argument 0 keeps a value already set in the environment.
        setenv("UBSAN_OPTIONS", "exitcode=86:halt_on_error=1", 0);
    }

    void SetUp() override
    {
        // The closing slash matters: relative paths from the manifest are appended to card_
        // directly.
        card_ = tmp_.Path() + "card/";
        ProgramResult gen = RunProgram({kFixturegen, "basalt", "--out", card_, "--days", "2", "--channels", "4",
                                        "--seconds", "2"});
        ASSERT_EQ(gen.status, 0);
        ASSERT_TRUE(Manifest::Read(card_ + "manifest.txt", files_, nullptr));
        // The manifest has one entry per file and channel, so a four-channel recording fills
        // several. Tests below pick entries by fixed index, which holds only while this layout
        // does.
        ASSERT_EQ(files_.size(), 18u);
    }

    ProgramResult Probe(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kProbe, kPlugin};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }

    // Without a status pointer a non-zero exit fails the test here; with one, the caller decides
    // which exits are acceptable.
    std::vector<std::string> Frames(const std::string& path, int channel, int* status = nullptr)
    {
        ProgramResult r = Probe({"frames", path, "--channel", std::to_string(channel)});
        if (status)
            *status = r.status;
        else
            EXPECT_EQ(r.status, 0) << path;
        return SplitLines(r.out);
    }

    // The lines "files" must print for a day: one per group, channels in
    // rising order, each slot the first file of that channel.
    std::vector<std::string> ExpectedGroups(const std::string& dayName)
    {
        // The map sorts by group number, which gives the order of the expected lines. The pointers
        // refer into files_, which must not change meanwhile.
        std::map<int, std::vector<const ManifestFile*>> groups;
        for (const ManifestFile& f : files_)
            if (f.relativePath.rfind(dayName + "/", 0) == 0)
                groups[f.group].push_back(&f);
        std::vector<std::string> lines;
        for (auto& [number, members] : groups) {
            std::map<int, const ManifestFile*> byChannel;
            // emplace keeps the entry already there, so a later file of the same channel adds no
            // slot: members on channels 0, 0 and 1 give a count of 2.
            for (const ManifestFile* m : members)
                byChannel.emplace(m->channel, m);
            // Time, duration and special come from the group's first entry in the manifest,
            // whatever its channel.
            const ManifestFile& first = *members.front();
            std::ostringstream line;
            line << TimeText(first.start) << " duration " << first.durationMs << " special " << first.special
                 << " count " << byChannel.size();
            for (auto& [channel, m] : byChannel)
                line << " " << channel << ":" << card_ << m->relativePath;
            lines.push_back(line.str());
        }
        return lines;
    }

    TempFolder tmp_;
    std::string card_;
    std::vector<ManifestFile> files_;
};

}  // namespace

TEST_F(BasaltCard, ProbeCommandsPrintWhatTheManifestSays)
{
    ProgramResult check = Probe({"check", card_});
    ASSERT_EQ(check.status, 0);
    std::vector<std::string> lines = SplitLines(check.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "check 0");
    // Whole lines are compared, so "terminal1 " with its trailing space matches only when nothing
    // follows the space.
    std::vector<std::string> wanted{"terminal1 ", "terminal2 PLATE-B12345", "terminal3 ", "terminal4 FLEET-CO",
                                    "terminal5 DEV000123", "watermark 0"};
    for (int i = 1; i <= 8; ++i)
        wanted.push_back("io" + std::to_string(i) + " IN-" + std::to_string(i));
    for (const std::string& w : wanted)
        EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w << "\n" << check.out;

    ProgramResult days = Probe({"days", card_});
    ASSERT_EQ(days.status, 0);
    EXPECT_EQ(SplitLines(days.out), (std::vector<std::string>{"2023-01-15 " + card_ + "2023-01-15/",
                                                               "2023-01-16 " + card_ + "2023-01-16/"}));

    for (const char* day : {"2023-01-15", "2023-01-16"}) {
        ProgramResult groups = Probe({"files", card_ + day});
        ASSERT_EQ(groups.status, 0);
        EXPECT_EQ(SplitLines(groups.out), ExpectedGroups(day)) << day;
        // Guards the comparison above, which would also hold if both lists were empty.
        EXPECT_EQ(ExpectedGroups(day).size(), 3u);
    }

    // A card without events is a success with no output, not an error.
    ProgramResult events = Probe({"events", card_});
    EXPECT_EQ(events.status, 0);
    EXPECT_EQ(events.out, "");

    for (const ManifestFile& f : files_)
        EXPECT_EQ(Frames(card_ + f.relativePath, f.channel), f.frameLines)
            << f.relativePath << " channel " << f.channel;
}

TEST_F(BasaltCard, ALinkBackToTheCardIsNotFollowed)
{
    ASSERT_EQ(symlink(card_.c_str(), (card_ + "2023-01-17").c_str()), 0);
    // One link poses as a third day, the other sits inside a real day folder. Both lead back to
    // the card's root, so following them could go round without end; the counts must stay at 2
    // days and 3 groups.
    ASSERT_EQ(symlink(card_.c_str(), (card_ + "2023-01-15/2023-01-18").c_str()), 0);
    ProgramResult days = Probe({"days", card_});
    EXPECT_EQ(SplitLines(days.out).size(), 2u) << days.out;
    EXPECT_EQ(Probe({"check", card_}).status, 0);
    EXPECT_EQ(SplitLines(Probe({"files", card_ + "2023-01-15"}).out).size(), 3u);
}

TEST_F(BasaltCard, ACutRecordingPlaysUpToItsLastWholeFrame)
{
    const ManifestFile& f = files_[3];          // channel 3 of the four-channel file: its sound ends the file
    const std::vector<uint8_t> whole = ReadBytes(card_ + f.relativePath);
    const std::string cut = tmp_.Path() + "H20230115-101500N000PF.mdv";
    // 2047 and 2048 lie on either side of the end of the 2048-byte header, and 2060 ends 12 bytes
    // into the first 16-byte frame head.
    std::vector<size_t> lengths{0, 100, 2047, 2048, 2060, whole.size() / 3, whole.size() / 2, whole.size() - 1};
    for (size_t length : lengths) {
        WriteBytes(cut, whole, length);
        int status = -1;
        std::vector<std::string> got = Frames(cut, f.channel, &status);
        // A sanitizer finding exits with 86 and so fails here, while a refused file (1) and a
        // shortened one (0) both pass.
        ASSERT_TRUE(status == 0 || status == 1) << "cut at " << length << " status " << status;
        if (status == 1)
            EXPECT_TRUE(got.empty()) << length;
        // Must stay fatal and come first: std::equal below takes its length from got alone and
        // would run past the end of frameLines if got were longer.
        ASSERT_LE(got.size(), f.frameLines.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), f.frameLines.begin())) << "cut at " << length;
        if (length == whole.size() - 1)
            EXPECT_EQ(got.size() + 1, f.frameLines.size()) << "only the last frame is lost";
    }
}

TEST_F(BasaltCard, DamagedRecordingsGiveErrorsNotCrashes)
{
    const ManifestFile& f = files_[4];          // first file of the split alarm group
    const std::vector<uint8_t> whole = ReadBytes(card_ + f.relativePath);
    const std::string path = tmp_.Path() + "H20230115-102000A001P3.mdv";
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(20230115);
    for (int round = 0; round < 24; ++round) {
        // Each round starts from the intact bytes, so damage does not add up.
        std::vector<uint8_t> bytes = whole;
        // Damage concentrated in the frame heads' region near the start, and anywhere.
        for (int i = 0; i < 16; ++i) {
            // Even rounds hit the first 4096 bytes, the header and the 2048 bytes behind it; odd
            // rounds hit the whole file. The recording must be at least 4096 bytes long for the
            // even ones.
            const size_t span = round % 2 ? bytes.size() : 4096;
            bytes[random() % span] = uint8_t(random());
        }
        WriteBytes(path, bytes, bytes.size());
        int status = -1;
        // The frames are not compared, since damaged bytes may still yield some; only the exit
        // status counts.
        Frames(path, f.channel, &status);
        EXPECT_TRUE(status == 0 || status == 1) << "round " << round << " status " << status;
        ProgramResult info = Probe({"info", path});
        EXPECT_TRUE(info.status == 0 || info.status == 1) << "round " << round;
    }
}

TEST_F(BasaltCard, ThePluginExportsOnlyTheNineteenFunctions)
{
    // --defined-only leaves out the symbols the library imports, whose lines carry no address and
    // would shift the three columns read below.
    ProgramResult nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", kPlugin});
    ASSERT_EQ(nm.status, 0);
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(nm.out)) {
        std::istringstream words(line);
        std::string address, kind, name;
        words >> address >> kind >> name;
        if (!name.empty())
            names.push_back(name);
    }
    EXPECT_EQ(names.size(), 19u) << nm.out;
    // The count alone would miss a stray symbol that took the place of an expected one, so the
    // prefix is checked too.
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("AVFILE_", 0), 0u) << name;
}
