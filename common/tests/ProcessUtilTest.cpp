// Process functions: the unique lock, /proc look-ups, spawning, GUID and hex.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PathUtil.h"
#include "ProcessUtil.h"
#include "TempFolder.h"

namespace {

// The lock is a file in a per-user folder. A second call is refused even within the process that
// already holds the lock, and the name becomes free again once the descriptor is closed.
TEST(ProcessUtil, UniqueMutexIsHeldOncePerUser)
{
    TempFolder temp;
    // Must come before the first lock call: it moves the lock file into the temporary folder,
    // where the path is checked below, and away from a lock held by a program in use.
    setenv("XDG_RUNTIME_DIR", temp.Path().c_str(), 1);
    const int first = CreateUniqueMutex("Tramvue");
    ASSERT_GE(first, 0);
    EXPECT_EQ(CreateUniqueMutex("Tramvue"), -1);
    struct stat st {};
    ASSERT_EQ(stat((temp / "tramvue/Tramvue.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    CloseUniqueMutex(first);
    const int again = CreateUniqueMutex("Tramvue");
    EXPECT_GE(again, 0);
    CloseUniqueMutex(again);

    // The name becomes part of a path (Tramvue gives tramvue/Tramvue.lock), so an empty name, a
    // slash or a parent folder is refused with the same -1 as a lock already held.
    for (const char* bad : {"", "../escape", "a/b", ".."})
        EXPECT_EQ(CreateUniqueMutex(bad), -1) << bad;
    EXPECT_EQ(CreateUniqueMutex(nullptr), -1);
}

// The probe is a copy of sleep, so the argument 30 keeps it alive for 30 seconds and ends it even
// if the test stops early. EXPECT is used because ASSERT cannot return from a function that has a
// result.
int StartProbe(const std::string& path)
{
    int pid = 0;
    EXPECT_EQ(LaunchProcess(path.c_str(), {path, "30"}, &pid), 1);
    return pid;
}

// The wait matters as much as the signal: until it is reaped, a dead child keeps its entry in
// /proc and could still be counted.
void EndProbe(int pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

TEST(ProcessUtil, ProcessesAreCountedAndFoundByName)
{
    TempFolder temp;
    // The test's own pid in the name keeps other processes, such as a parallel run, out of the
    // counts.
    const std::string name = "TvProbe" + std::to_string(getpid());
    const std::string path = temp / name;
    {
        // The inner block closes the copy before it is started. Linux refuses to execute a file
        // that is still open for writing, and buffered bytes might be missing.
        std::ifstream in("/bin/sleep", std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);

    uint32_t found = 0;
    EXPECT_EQ(CountProcessesByName(name.c_str()), 0);
    EXPECT_EQ(FindProcessByName(name.c_str(), found), 0);
    const int first = StartProbe(path);
    const int second = StartProbe(path);
    // Wait until both have replaced their spawned image.
    for (int i = 0; i < 500 && CountProcessesByName(name.c_str()) < 2; ++i)
        usleep(10000);
    // The loop gives up after 500 rounds of 10 ms, about 5 seconds, so a probe that never starts
    // fails here instead of hanging the test.
    EXPECT_EQ(CountProcessesByName(name.c_str()), 2);
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(tolower(c));
    // The look-up ignores case, and of two matches it gives the lower pid. That need not be the
    // probe started first, since pids wrap around.
    ASSERT_EQ(FindProcessByName(lower.c_str(), found), 1);
    EXPECT_EQ(found, static_cast<uint32_t>(std::min(first, second)));

    std::string probePath = "unchanged";
    ASSERT_EQ(GetProcessPath(found, probePath), 1);
    EXPECT_EQ(probePath, path);
    EndProbe(first);
    EndProbe(second);
    EXPECT_EQ(CountProcessesByName(name.c_str()), 0);
    // A null name is an error, -1, unlike a name that nothing matches, which gives 0.
    EXPECT_EQ(CountProcessesByName(nullptr), -1);
}

TEST(ProcessUtil, OwnProcessInProc)
{
    std::string path = "unchanged";
    ASSERT_EQ(GetProcessPath(static_cast<uint32_t>(getpid()), path), 1);
    // This is the name of the test executable, so renaming the build target breaks this check and
    // the count below.
    EXPECT_EQ(FileNameOf(path), "common_process_test");
    EXPECT_EQ(GetProcessPath(0, path), 0);
    EXPECT_GE(CountProcessesByName("common_process_test"), 1);

    SYSTEMTIME up{};
    // A marker value: the uptime fills in only the day and time fields, and the year must survive.
    up.wYear = 2013;
    ASSERT_EQ(GetProcessUptime(static_cast<uint32_t>(getpid()), up), 1);
    EXPECT_EQ(up.wYear, 2013);    // other fields left alone
    EXPECT_EQ(up.wDay, 0);
    EXPECT_LT(up.wHour, 24);
    EXPECT_EQ(GetProcessUptime(0, up), 0);
}

// The sink is a plain function without a context argument, so the text has to be collected in a
// global. It is appended to, so a line delivered twice would show.
std::string g_traced;
void CollectTrace(const char* text)
{
    g_traced += text;
}

TEST(ProcessUtil, TraceLinesAreCutAt511Characters)
{
    const std::string text(600, 'a');
    // A library's sink (its log file) takes the line; the terminal gets nothing.
    SetTraceSink(&CollectTrace);
    testing::internal::CaptureStderr();
    TraceOutput("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_traced, std::string(511, 'a'));
    // Removing the sink also keeps later traces out of the collected text.
    SetTraceSink(nullptr);
    // Without a sink only a debug build writes the line to stderr.
    testing::internal::CaptureStderr();
    TraceOutput("%s", text.c_str());
#ifdef NDEBUG
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#else
    // The newline is added after the cut, so it does not count toward the 511 characters.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(511, 'a') + "\n");
#endif

    testing::internal::CaptureStdout();
    ConsoleTrace("%s|%d", text.c_str(), 5);
    const std::string line = testing::internal::GetCapturedStdout();
    // The cut applies to the formatted text: 600 letters already fill it, so "|5" is lost. The
    // time stamp and the CR LF come on top of the 511.
    const std::regex form("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] a{511}\r\n");
    EXPECT_TRUE(std::regex_match(line, form)) << line.substr(0, 40);
}

TEST(ProcessUtil, UptimeSplit)
{
    SYSTEMTIME t{};
    // The sum is 93784 seconds, with a different value in each field so that swapped fields would
    // show.
    SecondsToUptime(86400 + 2 * 3600 + 3 * 60 + 4, t);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 2);
    EXPECT_EQ(t.wMinute, 3);
    EXPECT_EQ(t.wSecond, 4);
}

TEST(ProcessUtil, LaunchPassesArgumentsWithoutAShell)
{
    TempFolder temp;
    // A shell would run the second command; an argv array passes it as one word.
    const std::string marker = temp / "ran";
    int pid = 0;
    ASSERT_EQ(LaunchProcess("/bin/echo", {"echo", "x; touch " + marker}, &pid), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(FileExists(marker));

    // The counter-check: the marker can be created in this folder, so its absence above means that
    // the second command did not run.
    ASSERT_EQ(LaunchProcess("/usr/bin/touch", {"touch", marker}, &pid), 1);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(FileExists(marker));
    // A program that cannot be started is reported by the call itself, not through a child's exit
    // status. The pid argument may be left out.
    EXPECT_EQ(LaunchProcess("/no/such/program", {"x"}), 0);
    EXPECT_EQ(LaunchProcess(nullptr, {}), 0);
}

TEST(ProcessUtil, GuidAndHexDigits)
{
    std::string a, b;
    ASSERT_EQ(MakeGuidText(a), 1);
    ASSERT_EQ(MakeGuidText(b), 1);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, b);

    EXPECT_EQ(HexByteValue("7F"), 127);
    // Only uppercase letters count as hex digits. A lowercase one is worth 0, so "7f" gives 7 * 16
    // + 0 = 112 and no error.
    EXPECT_EQ(HexByteValue("7f"), 112);
    EXPECT_EQ(HexByteValue("FF"), 255);
    EXPECT_EQ(HexDigitValue('a'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('G'), 0);
    // The low half comes first, then the high half.
    EXPECT_EQ(FileTimeToInt64(0x89ABCDEFu, 0x01234567u), 0x0123456789ABCDEFull);
}

} // namespace
