// A generated ember card through the playback engine (zentrik-probe): the
// engine must route the card to fendra_ember among all plug-ins, list what
// fendra-probe lists, and play each group, scanned and indexed, to its end
// with every picture and only the manifest's side data.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <sstream>
#include "FixtureTestSupport.h"
#include "Manifest.h"
#include "RecordTypes.h"

namespace {

const std::string kBin = TRAMVUE_BIN_DIR;

// Only a match at position 0 counts, because rfind starting there cannot find the head further
// along. Matches keep their output order, which the per-channel checks below rely on.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& head)
{
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(text))
        if (line.rfind(head, 0) == 0)
            out.push_back(line);
    return out;
}

// A frame line begins with its time and its type. If the line ends before the type, 9 stays, which
// matches neither the key frame nor the side data test.
unsigned TypeOfLine(const std::string& line)
{
    std::istringstream words(line);
    long long time = 0;
    unsigned type = 9;
    words >> time >> type;
    return type;
}

class EmberEngine : public ::testing::Test {
protected:
    // Two channels give four files, two for each of the groups 0 and 10 that the play test picks
    // out. A fatal assertion here keeps the test body from running on a half-made card.
    void SetUp() override
    {
        card_ = tmp_.Path() + "card/";
        ASSERT_EQ(RunProgram({kBin + "/fixturegen", "ember", "--out", card_, "--channels", "2", "--seconds", "2"})
                      .status,
                  0);
        ASSERT_TRUE(Manifest::Read(card_ + "manifest.txt", files_, nullptr));
        ASSERT_EQ(files_.size(), 4u);
    }
    ProgramResult Zentrik(std::vector<std::string> args)
    {
        args.insert(args.begin(), kBin + "/zentrik-probe");
        return RunProgram(args);
    }
    TempFolder tmp_;
    std::string card_;
    std::vector<ManifestFile> files_;
};

TEST_F(EmberEngine, RoutesTheCardToEmberAndListsWhatThePluginLists)
{
    const ProgramResult check = Zentrik({"check", card_});
    ASSERT_EQ(check.status, 0) << check.out;
    // Comparing the whole list, not just its first entry, also fails when a second plugin line
    // appears.
    EXPECT_EQ(LinesStarting(check.out, "plugin"), std::vector<std::string>{"plugin fendra_ember.so"});
    EXPECT_EQ(LinesStarting(check.out, "terminal1"), std::vector<std::string>{"terminal1 EMBER-DEVICE-000123"});

    const ProgramResult search = Zentrik({"search", card_});
    ASSERT_EQ(search.status, 0) << search.out;
    std::vector<std::string> groups;
    for (const std::string& line : LinesStarting(search.out, "group "))
        groups.push_back(line.substr(6));
    // Both lists are sorted, so the engine and the plug-in may report the groups in different
    // orders.
    std::sort(groups.begin(), groups.end());
    ProgramResult listed = RunProgram({kBin + "/fendra-probe", kBin + "/fendra_ember.so", "files", card_ + "2023-01-15/"});
    std::vector<std::string> expected = SplitLines(listed.out);
    std::sort(expected.begin(), expected.end());
    // Without a fixed count, two empty lists would compare equal and pass.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(groups, expected);
}

TEST_F(EmberEngine, PlaysScannedAndIndexedGroupsToTheirEnd)
{
    for (int group : {0, 10}) {
        SCOPED_TRACE(group);
        std::vector<const ManifestFile*> members;
        for (const ManifestFile& f : files_)
            if (f.group == group)
                members.push_back(&f);
        // Position i has to mean the same channel throughout: the paths given to the player, its
        // channel lines and the channel number in its side lines are matched by this index.
        std::sort(members.begin(), members.end(),
                  [](const ManifestFile* a, const ManifestFile* b) { return a->channel < b->channel; });
        ASSERT_EQ(members.size(), 2u);
        std::vector<std::string> args = {"play", "--rate", "1", "--seconds", "60"};
        for (const ManifestFile* m : members)
            args.push_back(card_ + m->relativePath);
        const ProgramResult play = Zentrik(args);
        ASSERT_EQ(play.status, 0) << play.out;
        EXPECT_EQ(LinesStarting(play.out, "end"), std::vector<std::string>{"end 1"});

        const std::vector<std::string> channels = LinesStarting(play.out, "channel ");
        ASSERT_EQ(channels.size(), members.size());
        std::set<std::string> known;
        for (size_t i = 0; i < members.size(); ++i) {
            // An indexed recording ends, for the engine's clock, at its last
            // key frame: the pictures behind it may or may not be shown.
            int pictures = 0, upToLastKey = 0;
            long long lastKey = 0;
            // The last key time needs a pass of its own, because the next loop compares pictures
            // with the final value. std::stoll stops at the blank behind the time.
            for (const std::string& line : members[i]->frameLines)
                if (TypeOfLine(line) == FRAME_VIDEO_KEY)
                    lastKey = std::stoll(line);
            for (const std::string& line : members[i]->frameLines) {
                pictures += TypeOfLine(line) <= FRAME_VIDEO;
                upToLastKey += TypeOfLine(line) <= FRAME_VIDEO && std::stoll(line) <= lastKey;
                if (TypeOfLine(line) == FRAME_SIDE_DATA)
                    known.insert(std::to_string(i) + " " + line);
            }
            std::istringstream words(channels[i]);
            std::string word, value;
            // Stays -1 when the line has no pictures count, and then fails either branch below,
            // since the expected counts cannot be negative.
            int shown = -1;
            while (words >> word)
                if (word == "pictures" && words >> value)
                    shown = std::stoi(value);
            if (group == 0) {
                EXPECT_EQ(shown, pictures) << channels[i];
            } else {
                EXPECT_GE(shown, upToLastKey) << channels[i];
                EXPECT_LE(shown, pictures) << channels[i];
            }
        }
        // Side data reaches the engine as the manifest has it, byte for byte.
        const std::vector<std::string> side = LinesStarting(play.out, "side ");
        // With no side lines the loop below would check nothing and pass.
        EXPECT_FALSE(side.empty());
        for (const std::string& line : side) {
            std::istringstream words(line);
            std::string head, channel, time, length, crc;
            words >> head >> channel >> time >> length >> crc;
            // The engine's side line carries no type, so 3 is put in to rebuild the manifest's
            // line: channel 0, time T, length 48 and checksum C become "0 T 3 48 C".
            EXPECT_TRUE(known.count(channel + " " + time + " 3 " + length + " " + crc)) << line;
        }
    }
}

}  // namespace
