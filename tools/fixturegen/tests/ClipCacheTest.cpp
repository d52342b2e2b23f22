// The test run's clips: a clip made once is copied, byte for byte, by every
// later make of the same one; anything else about the command makes it again,
// and so does an entry that is not whole. The commands here are stand-ins for
// ffmpeg and ffprobe that count their runs, but for one real ffmpeg clip.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "ClipCache.h"
#include "FixtureCard.h"
#include "FixtureTestSupport.h"

namespace {

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class ClipCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateFolderTree(tmp_.Path() + "bin/") && CreateFolderTree(clips_) &&
                    CreateFolderTree(tmp_.Path() + "out/"));
        // The stand-ins write their other arguments (and, slow, 2 MB more
        // after a pause) into the file their last argument names, or print
        // them and its size; each run adds a line to runs.
        const std::string others = "for last; do :; done\nfor a; do [ \"$a\" = \"$last\" ] || echo \"$a\"; done";
        WriteScript("ffmpeg", others + " > \"$last\"\n");
        WriteScript("slow-ffmpeg", others + " > \"$last\"\nsleep 0.2\nhead -c 2000000 /dev/urandom >> \"$last\"\n");
        WriteScript("failing-ffmpeg", "exit 1\n");
        WriteScript("ffprobe", others + "\necho probed\nwc -c < \"$last\"\n");
        ASSERT_EQ(setenv("TRAMVUE_TEST_CLIPS", clips_.c_str(), 1), 0);
    }
    void TearDown() override { unsetenv("TRAMVUE_TEST_CLIPS"); }

    void WriteScript(const std::string& name, const std::string& body)
    {
        const std::string path = tmp_.Path() + "bin/" + name;
        const std::string text = "#!/bin/sh\necho run >> \"${0%/*}/runs\"\n" + body;
        ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    int Runs() const
    {
        const std::vector<uint8_t> runs = ReadFileBytes(tmp_.Path() + "bin/runs");
        return int(std::count(runs.begin(), runs.end(), '\n'));
    }

    std::string Bin(const std::string& name) const { return tmp_.Path() + "bin/" + name; }

    // The stand-in's command making name in folder (under out/).
    std::vector<std::string> Make(const std::string& folder, const std::string& size = "64x64",
                                  const std::string& name = "clip.h264", const std::string& program = "ffmpeg") const
    {
        CreateFolderTree(tmp_.Path() + "out/" + folder + "/");
        return {Bin(program), "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25", "-frames:v", "5",
                "-f", "h264", tmp_.Path() + "out/" + folder + "/" + name};
    }

    std::vector<std::string> Probe(const std::string& path, const std::string& entries = "packet=pos,size") const
    {
        return {Bin("ffprobe"), "-show_entries", entries, path};
    }

    std::vector<std::string> Entries() const { return FolderNames(clips_); }

    TempFolder tmp_;
    const std::string clips_ = tmp_.Path() + "clips/";
};

// The second make of a clip (into another test's folder) gets the first's
// bytes and probe output without running either command; a command that
// differs in any argument, its probe's, or the file's name is made again.
TEST_F(ClipCacheTest, TheSameCommandIsCopiedAndAnyOtherMadeAgain)
{
    const std::vector<std::string> first = Make("a");
    std::string probedFirst;
    ASSERT_TRUE(MakeClipFile(first, Probe(first.back()), &probedFirst));
    ASSERT_EQ(Runs(), 2);
    const std::vector<uint8_t> bytes = ReadFileBytes(first.back());
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(probedFirst.find("probed"), std::string::npos);

    const std::vector<std::string> again = Make("b");
    std::string probed;
    ASSERT_TRUE(MakeClipFile(again, Probe(again.back()), &probed));
    EXPECT_EQ(Runs(), 2) << "the second make ran the commands";
    EXPECT_EQ(ReadFileBytes(again.back()), bytes);
    EXPECT_EQ(probed, probedFirst);
    EXPECT_EQ(Entries().size(), 1u);

    struct Other {
        const char* what;
        std::vector<std::string> make, probe;
    };
    const std::vector<std::string> otherSize = Make("c", "64x48"), otherName = Make("d", "64x64", "other.h264");
    const std::vector<std::string> noProbe = Make("e"), otherProbe = Make("f");
    const std::vector<Other> others = {
        {"another source size", otherSize, Probe(otherSize.back())},
        {"another file name", otherName, Probe(otherName.back())},
        {"no probe", noProbe, {}},
        {"another probe argument", otherProbe, Probe(otherProbe.back(), "packet=pos,size,flags")},
    };
    for (const Other& other : others) {
        const int before = Runs();
        ASSERT_TRUE(MakeClipFile(other.make, other.probe, &probed)) << other.what;
        EXPECT_EQ(Runs(), before + 1 + int(!other.probe.empty())) << other.what << ": copied from another clip";
    }
    EXPECT_EQ(Entries().size(), 1 + others.size());
}

// Without a folder named, or for a file made from anything but lavfi sources,
// every make runs the command and nothing is kept; a failed make is kept
// neither.
TEST_F(ClipCacheTest, NothingIsKeptWithoutTheFolderFromAFileOrOfAFailure)
{
    std::vector<std::string> fromFile = Make("a");
    fromFile[3] = "h264";
    std::vector<std::string> fromLavfiAndFile = Make("b");
    fromLavfiAndFile.insert(fromLavfiAndFile.begin() + 6, {"-i", tmp_.Path() + "bin/runs"});
    const std::vector<std::string> failing = Make("c", "64x64", "clip.h264", "failing-ffmpeg");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(MakeClipFile(fromFile));
        EXPECT_TRUE(MakeClipFile(fromLavfiAndFile));
        EXPECT_FALSE(MakeClipFile(failing));
    }
    EXPECT_EQ(Runs(), 6);
    unsetenv("TRAMVUE_TEST_CLIPS");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(MakeClipFile(Make("d")));
    EXPECT_EQ(Runs(), 8);
    EXPECT_TRUE(Entries().empty());
}

// An entry that is empty, cut short, changed or another clip's is not used:
// the clip is made again, right, and kept whole for the next make.
TEST_F(ClipCacheTest, ADamagedEntryIsMadeAgain)
{
    const std::vector<std::string> make = Make("a");
    ASSERT_TRUE(MakeClipFile(make));
    const std::vector<uint8_t> bytes = ReadFileBytes(make.back());
    ASSERT_EQ(Entries().size(), 1u);
    const std::string entry = clips_ + Entries()[0];
    const std::vector<uint8_t> whole = ReadFileBytes(entry);
    ASSERT_TRUE(MakeClipFile(Make("other", "32x32")));
    std::vector<uint8_t> another;
    for (const std::string& name : Entries())
        if (clips_ + name != entry)
            another = ReadFileBytes(clips_ + name);

    struct Damage {
        const char* what;
        std::vector<uint8_t> entry;
    };
    std::vector<uint8_t> changed = whole, shortened = whole, longer = whole;
    // A byte of the clip itself, where only the entry's sum tells it changed.
    const auto clipAt = std::search(whole.begin(), whole.end(), bytes.begin(), bytes.end());
    ASSERT_NE(clipAt, whole.end());
    changed[size_t(clipAt - whole.begin()) + bytes.size() / 2] ^= 0x20;
    shortened.pop_back();
    longer.push_back('\n');
    const std::vector<Damage> damages = {
        {"empty", {}}, {"cut short", shortened}, {"one byte changed", changed},
        {"a byte more", longer}, {"another clip's", another},
    };
    int folder = 0;
    for (const Damage& damage : damages) {
        ASSERT_TRUE(WriteFileBytes(entry, damage.entry)) << damage.what;
        const std::vector<std::string> again = Make("again" + std::to_string(++folder));
        const int before = Runs();
        ASSERT_TRUE(MakeClipFile(again)) << damage.what;
        EXPECT_EQ(Runs(), before + 1) << damage.what << ": the entry was used";
        EXPECT_EQ(ReadFileBytes(again.back()), bytes) << damage.what;
        EXPECT_EQ(ReadFileBytes(entry), whole) << damage.what << ": not kept whole again";
    }
}

// Processes making the same clip at once each get it whole, and leave one
// whole entry and nothing beside it.
TEST_F(ClipCacheTest, ProcessesRacingLeaveOneWholeEntry)
{
    constexpr int kProcesses = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const std::vector<std::string> make = Make("racer" + std::to_string(i), "64x64", "clip.h264", "slow-ffmpeg");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(MakeClipFile(make) ? 0 : 1);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(Entries().size(), 1u) << "beside the entry: " << (Entries().empty() ? "" : Entries().back());
    // Every racer that ran the stand-in made random bytes of its own; the
    // entry holds one of theirs, and the next make copies exactly that one.
    const std::vector<std::string> next = Make("next", "64x64", "clip.h264", "slow-ffmpeg");
    const int before = Runs();
    ASSERT_TRUE(MakeClipFile(next));
    EXPECT_EQ(Runs(), before);
    const std::vector<uint8_t> got = ReadFileBytes(next.back());
    EXPECT_GT(got.size(), 2000000u);
    bool fromARacer = false;
    for (int i = 0; i < kProcesses; ++i)
        fromARacer |= ReadFileBytes(tmp_.Path() + "out/racer" + std::to_string(i) + "/clip.h264") == got;
    EXPECT_TRUE(fromARacer);
}

// ffmpeg's own clip copied from the run's folder is byte for byte the one it
// makes with no folder named.
TEST_F(ClipCacheTest, FfmpegsClipIsTheSameCopiedAsMade)
{
    const auto make = [&](const std::string& folder) {
        CreateFolderTree(tmp_.Path() + "out/" + folder + "/");
        return std::vector<std::string>{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=64x48:rate=25", "-frames:v", "10", "-c:v", "libx264",
                                        "-preset", "veryfast", "-pix_fmt", "yuv420p", "-f", "h264",
                                        tmp_.Path() + "out/" + folder + "/clip.h264"};
    };
    ASSERT_TRUE(MakeClipFile(make("first")));
    ASSERT_TRUE(MakeClipFile(make("copied")));
    ASSERT_EQ(Entries().size(), 1u);
    unsetenv("TRAMVUE_TEST_CLIPS");
    ASSERT_TRUE(MakeClipFile(make("made")));
    const std::vector<uint8_t> made = ReadFileBytes(tmp_.Path() + "out/made/clip.h264");
    ASSERT_GT(made.size(), 100u);
    EXPECT_EQ(ReadFileBytes(tmp_.Path() + "out/copied/clip.h264"), made);
}

}  // namespace
