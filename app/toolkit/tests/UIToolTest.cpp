// The shared functions without windows: time texts, calendar, search and
// mapping, the file record copy, private temporary files, drives, processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include "UITool.h"

namespace {

TEST(UIToolTest, TimeTexts)
{
    // The two formats differ only below a minute, where the duration is plain seconds: 59 gives
    // 00:59 and 59s. Hours appear from 3600 on and are not wrapped into days, so 360000 reads
    // 100:00:00.
    const struct { unsigned seconds; const char* clock; const char* duration; } cases[] = {
        {0, "00:00", "0s"}, {59, "00:59", "59s"}, {60, "01:00", "01:00"}, {3599, "59:59", "59:59"},
        {3600, "01:00:00", "01:00:00"}, {86399, "23:59:59", "23:59:59"}, {360000, "100:00:00", "100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSeconds(c.seconds).toStdString(), c.clock) << c.seconds;
        EXPECT_EQ(FormatDuration(c.seconds).toStdString(), c.duration) << c.seconds;
    }
    // The third field of SYSTEMTIME is the weekday, so the day here is 5. The 500 milliseconds do
    // not show in the text.
    const SYSTEMTIME t{2014, 3, 0, 5, 9, 41, 7, 500};
    EXPECT_EQ(FormatSystemTime(t).toStdString(), "2014-03-05 09:41:07");
}

TEST(UIToolTest, DaysInMonth)
{
    // 1900 divides by 100 but not by 400 and is no leap year, while 2000 is one. Months outside 1
    // to 12 give 30.
    const struct { int year, month, days; } cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2023, 13, 30}, {2023, 0, 30},
        {2023, 4, 30}, {2023, 12, 31},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(UIToolTest, LocalTimeRoundTripAndOffsets)
{
    // The expected numbers hold only for this zone, eight hours ahead of UTC, and tzset makes the
    // C library take up the change.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const SYSTEMTIME t{2014, 3, 0, 5, 23, 59, 30, 999};
    const int64_t seconds = SystemTimeToTime(t);
    // This is 15:59:30 UTC on the same day; the 999 milliseconds are dropped and not rounded up.
    EXPECT_EQ(seconds, 1394035170);
    const SYSTEMTIME back = TimeToSystemTime(seconds);
    EXPECT_EQ(back.wDay, 5);
    EXPECT_EQ(back.wMilliseconds, 0);
    // The input weekday was 0, so the 3, a Wednesday counted from Sunday as 0, is worked out from
    // the date.
    EXPECT_EQ(back.wDayOfWeek, 3);
    const SYSTEMTIME next = AddSecondsToSystemTime(t, 45);
    EXPECT_EQ(FormatSystemTime(next).toStdString(), "2014-03-06 00:00:15");
    EXPECT_EQ(DateToTime(2014, 3, 6), 1394035200);
    // Takes the zone away again, so that later tests in this process do not run with it.
    unsetenv("TZ");
    tzset();
}

TEST(UIToolTest, SortedSearchAndValueMapping)
{
    const int hours[] = {1, 3, 5, 8, 13, 21};
    // The result is the position in the array and not the value: 13 stands at index 4. A missing
    // value, a count of zero and a null array all give -1.
    EXPECT_EQ(FindSortedInt(hours, 6, 13), 4);
    EXPECT_EQ(FindSortedInt(hours, 6, 1), 0);
    EXPECT_EQ(FindSortedInt(hours, 6, 4), -1);
    EXPECT_EQ(FindSortedInt(hours, 0, 1), -1);
    EXPECT_EQ(FindSortedInt(nullptr, 3, 1), -1);

    const QRect rect(10, 0, 100, 50);
    // The value's share of the range is applied to the width and added to the left edge: 10 + 50 /
    // 100 * 100 = 60. An empty range or rectangle gives 0.
    EXPECT_EQ(ValueToX(rect, 50, 0, 100), 60);
    EXPECT_EQ(ValueToX(rect, 50, 5, 5), 0);
    EXPECT_EQ(ValueToX(QRect(), 50, 0, 100), 0);
    // 10 + 99.9 is cut down to 109, not rounded to 110.
    EXPECT_EQ(ValueToX(rect, 99.9, 0, 100), 109);
}

TEST(UIToolTest, CopyFileRecordLeavesNoStrayBytes)
{
    FileRecord source;
    std::memset(&source, 0, sizeof source);
    std::strcpy(source.paths[0], "/card/1/ch1.h264");
    std::memset(source.paths[1], 'x', MAX_PATH_LEN);     // no terminator in the field
    source.channels[0] = 2;
    source.count = 2;
    source.start = {2014, 3, 0, 5, 9, 41, 7, 0};
    source.durationMs = 60000;
    source.special = 1;
    source.ioNames.count = 3;
    std::strcpy(source.ioNames.names[2], "DOOR");
    std::strcpy(source.previewPath, "/tmp/preview.bmp");

    FileRecord destination;
    // Fills the target with a visible byte first, so that anything the copy fails to overwrite
    // shows up in the checks below.
    std::memset(&destination, '#', sizeof destination);
    CopyFileRecord(destination, source);
    EXPECT_STREQ(destination.paths[0], "/card/1/ch1.h264");
    for (size_t i = std::strlen(destination.paths[0]); i < MAX_PATH_LEN; ++i)
        ASSERT_EQ(destination.paths[0][i], '\0') << i;       // nothing of what was there before
    for (int channel = 2; channel < MAX_GROUP_CHANNELS; ++channel)
        for (char c : destination.paths[channel])
            ASSERT_EQ(c, '\0');
    // The source field was full with no terminator, so the copy gives up the last character to
    // make room for one.
    EXPECT_EQ(std::strlen(destination.paths[1]), size_t(MAX_PATH_LEN - 1));
    EXPECT_EQ(destination.channels[0], 2);
    EXPECT_EQ(destination.count, 2);
    EXPECT_EQ(destination.start.wMinute, 41);
    EXPECT_EQ(destination.durationMs, 60000);
    EXPECT_EQ(destination.special, 1);
    EXPECT_STREQ(destination.ioNames.names[2], "DOOR");
    // The preview path is not carried over: the source had one, yet the target field is all zeros.
    for (char c : destination.previewPath)
        ASSERT_EQ(c, '\0');
}

TEST(UIToolTest, TemporaryFilesAreNewFilesInAPrivateFolder)
{
    const QString folder = GetPrivateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    ASSERT_EQ(stat(folder.toStdString().c_str(), &info), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());

    std::set<QString> names;
    for (int i = 0; i < 20; ++i) {
        const QString path = MakeTempFilePath(QStringLiteral("preview"), QStringLiteral(".bmp"));
        ASSERT_TRUE(path.startsWith(folder));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".tmp.bmp")));
        // The file name begins with just the first three letters of the caller's prefix.
        EXPECT_TRUE(path.mid(folder.size()).startsWith(QStringLiteral("pre")));
        EXPECT_EQ(access(path.toStdString().c_str(), F_OK), 0);   // exists: nobody else can take the name
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);
    // Separators in the caller's parts cannot lead out of the folder.
    const QString odd = MakeTempFilePath(QStringLiteral("../x"), QStringLiteral("/../y"));
    // The folder path ends in a slash, and that must be the last slash in the result, so the file
    // lies directly in the folder.
    EXPECT_EQ(odd.lastIndexOf('/'), folder.size() - 1);
}

TEST(UIToolTest, LocalDrivesFromTheMountsTable)
{
    // The type alone does not decide: vfat is kept under /media but not at /boot/efi, and tmpfs is
    // kept at /mnt/ram but not at /run. Network, optical and proc mounts, the repeated root and
    // the short line are left out, and \040 becomes a space.
    const std::string mounts =
        "/dev/sda2 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sda1 /boot/efi vfat rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sdb1 /media/user/SD\\040CARD vfat rw 0 0\n"
        "/dev/sr0 /media/user/DVD iso9660 ro 0 0\n"
        "server:/share /mnt/nfs nfs rw 0 0\n"
        "//server/s /mnt/smb cifs rw 0 0\n"
        "/dev/sdc1 /media/user/USB exfat rw 0 0\n"
        "tmpfs /mnt/ram tmpfs rw 0 0\n"
        "/dev/sda2 / ext4 rw 0 0\n"
        "broken line\n";
    const std::vector<QString> drives = ParseLocalDrives(mounts);
    const std::vector<QString> expected = {"/", "/media/user/SD CARD", "/media/user/USB", "/mnt/ram"};
    EXPECT_EQ(drives, expected);
    EXPECT_FALSE(GetLocalDrives().empty());
}

TEST(UIToolTest, ProcessesStartWithoutAShell)
{
    int child = 0;
    int status = -1;
    // A caller that passes a pointer gets the process id and has to wait for the child itself.
    ASSERT_TRUE(StartProcess("/bin/true", {}, &child));
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(StartProcess("/nonexistent/program"));
    EXPECT_FALSE(StartProcess(""));
    // The argument reaches the program as one word, never as shell text.
    char pattern[] = "/tmp/tramvue-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string marker = std::string(pattern) + "/a b;c $(id) `x`";
    ASSERT_TRUE(StartProcess("/usr/bin/touch", {marker}, &child));
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The file exists under the literal name, so the blank, semicolon, $() and backticks were
    // neither split nor run.
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    unlink(marker.c_str());
    rmdir(pattern);
    EXPECT_FALSE(IsWindows7());
}

// Our child processes, running or ended and never waited for.
int ChildProcesses()
{
    int children = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Skips entries that are not processes, such as "." whose stat is the system-wide one
        // without a bracket, and processes that ended in the meantime.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // The program name stands in brackets and may itself hold blanks or brackets, so reading
        // starts two characters after the last one, at the state and then the parent id.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        int parent = 0;
        fields >> state >> parent;
        (void)state;
        children += parent == getpid();
    }
    if (proc)
        closedir(proc);
    return children;
}

TEST(UIToolTest, ProcessesNobodyWaitsForLeaveNoZombie)
{
    // The final count means something only if earlier tests have already waited for their own
    // children.
    ASSERT_EQ(ChildProcesses(), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(StartProcess("/bin/true"));
    // Waits for the children to end and be reaped: an ended child nobody
    // reaps stays a child for good (no time is measured).
    int children = -1;
    // Starting from -1 makes the loop look at least once; it gives up after 1000 rounds of 10 ms,
    // about ten seconds.
    for (int round = 0; round < 1000 && children != 0; ++round) {
        usleep(10000);
        children = ChildProcesses();
    }
    EXPECT_EQ(children, 0);
}

}  // namespace
