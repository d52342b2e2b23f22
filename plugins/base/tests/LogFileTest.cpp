// The libraries' file logger: settings, level filter, names and lines,
// roll-over past 1 MiB and the folder budget that touches only its own files.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniFile.h"
#include "LogFile.h"
#include "PathUtil.h"
#include "ProcessUtil.h"
#include "TimeUtil.h"
#include "../../../common/tests/TempFolder.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteIni(const TempFolder& temp, const char* level, const char* size)
{
    const std::string path = temp / "LOG.INI";
    std::ofstream out(path);
    out << "[LOG]\n";
    if (level)
        out << "LEVEL=" << level << "\n";
    if (size)
        out << "SIZE=" << size << "\n";
    return path;
}

// Returns once the local time has moved to a new second, so that a new file
// gets a new name.
void WaitForNextSecond()
{
    SYSTEMTIME start, now;
    GetLocalTime(start);
    do {
        usleep(20000);
        GetLocalTime(now);
    } while (now.wSecond == start.wSecond);
}

TEST(LogFile, SettingsTable)
{
    struct Case {
        const char* level;
        const char* size;
        int expectedLevel;
        int expectedSize;
    };
    const Case cases[] = {
        {nullptr, nullptr, 2, 5}, {"3", "5", 3, 5},    {"0", "0", 0, 5},       {"2", "2000", 2, 5},
        {"2", "6", 2, 6},         {"2", "1024", 2, 1024}, {"-1", "1025", -1, 5}, {"x", "abc", 0, 5},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        CLogFile log(WriteIni(temp, c.level, c.size), temp / "Log/");
        EXPECT_EQ(log.GetLevel(), c.expectedLevel) << (c.level ? c.level : "none");
        EXPECT_EQ(log.GetSizeLimit(), c.expectedSize) << (c.size ? c.size : "none");
    }
    TempFolder temp;
    CLogFile missing(temp / "absent.ini", temp / "Log");
    EXPECT_EQ(missing.GetLevel(), 2);
    EXPECT_EQ(missing.GetSizeLimit(), 5);
    EXPECT_EQ(missing.GetLogFolder(), temp / "Log/");
}

TEST(LogFile, LevelFilterAndLineFormat)
{
    TempFolder temp;
    CLogFile log(WriteIni(temp, nullptr, nullptr), temp / "Log/");
    log.SetModuleName("fendra_amber");
    log.Write(1, "dropped");
    log.WriteFormat(1, "dropped %d", 1);
    EXPECT_TRUE(log.GetFileName().empty());    // no file for dropped lines
    log.Write(2, "kept 100%s %n");             // outside text is never a format
    log.WriteFormat(3, "format %d-%s", 5, "x");
    log.Write(2, nullptr);

    const std::string name = FileNameOf(log.GetFileName());
    const std::regex nameForm(
        "plugins_logfile_test----fendra_amber----"
        "(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)----(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)\\.log");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(name, parts, nameForm)) << name;
    EXPECT_EQ(FolderOf(log.GetFileName()), temp / "Log/");

    const std::string text = ReadText(log.GetFileName());
    const std::regex linesForm(
        "\\d{4}-\\d\\d-\\d\\d   \\d\\d:\\d\\d:\\d\\d   kept 100%s %n\r\n"
        "\\d{4}-\\d\\d-\\d\\d   \\d\\d:\\d\\d:\\d\\d   format 5-x\r\n"
        "\\d{4}-\\d\\d-\\d\\d   \\d\\d:\\d\\d:\\d\\d   \r\n");
    EXPECT_TRUE(std::regex_match(text, linesForm)) << text;
}

TEST(LogFile, LongMessageIsCutToOneLine)
{
    TempFolder temp;
    CLogFile log(temp / "none.ini", temp / "Log/");
    log.Write(2, std::string(20000, 'x').c_str());
    const std::string text = ReadText(log.GetFileName());
    EXPECT_EQ(text.size(), 10240u);
    EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// Names from a card reach the log: their control characters are escaped, so
// that each message stays one line and none reads as a line of its own.
TEST(LogFile, ControlCharactersAreEscaped)
{
    TempFolder temp;
    CLogFile log(temp / "none.ini", temp / "Log/");
    const struct {
        const char* message;
        const char* logged;
    } cases[] = {
        {"inj\n2026-12-15   02:40:00   admin logged in", "inj\\n2026-12-15   02:40:00   admin logged in"},
        {"cr\rtab\tend", "cr\\rtab\\tend"},
        {"\x1b[31mred\x7f\x01", "\\x1b[31mred\\x7f\\x01"},
        {"第二 back\\slash 100%", "第二 back\\slash 100%"},
    };
    for (const auto& c : cases)
        log.Write(2, c.message);
    log.WriteFormat(2, "cannot open %s", "/card/inj\r\n2026-12-15   02:40:00   x.h264");
    std::string expected;
    for (const auto& c : cases)
        expected += std::string(c.logged) + "\r\n";
    expected += "cannot open /card/inj\\r\\n2026-12-15   02:40:00   x.h264\r\n";

    // Each line without its time stamp.
    std::string text = ReadText(log.GetFileName());
    text = std::regex_replace(text, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\d   \\d\\d:\\d\\d:\\d\\d   "), "$1");
    EXPECT_EQ(text, expected);

    // Escapes make a message longer: the cut keeps the line within its buffer
    // and never splits an escape.
    CLogFile longLog(temp / "none.ini", temp / "Long/");
    longLog.Write(2, std::string(5000, '\x02').c_str());
    const std::string line = ReadText(longLog.GetFileName());
    EXPECT_LE(line.size(), 10240u);
    EXPECT_GT(line.size(), 10240u - 4);
    EXPECT_EQ(line.substr(line.size() - 6), "\\x02\r\n");
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(LogFile, RollsOverOnlyPastOneMiB)
{
    TempFolder temp;
    CLogFile log(temp / "none.ini", temp / "Log/");
    log.SetModuleName("zentrik");
    log.Write(2, "first");
    const std::string first = log.GetFileName();
    ASSERT_FALSE(first.empty());

    // Exactly 1 MiB is not past it: the line goes into the same file.
    ASSERT_EQ(truncate(first.c_str(), 1048576), 0);
    WaitForNextSecond();
    log.Write(2, "still here");
    EXPECT_EQ(log.GetFileName(), first);
    EXPECT_GT(GetFileSize64(first), 1048576);

    // One byte more: a new file named after its own opening time.
    ASSERT_EQ(truncate(first.c_str(), 1048577), 0);
    WaitForNextSecond();
    log.Write(2, "new file");
    const std::string second = log.GetFileName();
    EXPECT_NE(second, first);
    EXPECT_EQ(GetFileSize64(first), 1048577);
    const std::string text = ReadText(second);
    EXPECT_NE(text.find("new file\r\n"), std::string::npos);
    EXPECT_EQ(text.find("still here"), std::string::npos);
}

TEST(LogFile, FolderBudgetDeletesOnlyItsOwnOldestFiles)
{
    TempFolder temp;
    const std::string folder = temp / "Log/";
    ASSERT_EQ(CreateFolderTree(folder), 1);
    const std::string own = "plugins_logfile_test----";
    struct File {
        std::string name;
        int64_t size;
        time_t age;    // seconds before now
    };
    const File files[] = {
        {own + "zentrik----2012-05-07 09-03-04----2012-05-07 09-03-04.log", 4 << 20, 3000},
        {own + "lumora----2012-05-08 09-03-04----2012-05-08 09-03-04.log", 3 << 20, 2000},
        {"Tramvue----zentrik----2012-05-01 09-03-04----2012-05-01 09-03-04.log", 20 << 20, 9000},
        {"notes.log", 20 << 20, 8000},
    };
    const time_t now = time(nullptr);
    for (const File& f : files) {
        ASSERT_EQ(CreateFileOfLength(folder + f.name, f.size), 1);
        const timespec times[2] = {{now - f.age, 0}, {now - f.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + f.name).c_str(), times, 0), 0);
    }

    CLogFile log(WriteIni(temp, "2", "6"), folder);
    log.Write(2, "opens a file");
    EXPECT_FALSE(FileExists(folder + files[0].name));    // 7 MiB of its own: the oldest goes
    EXPECT_TRUE(FileExists(folder + files[1].name));
    EXPECT_TRUE(FileExists(folder + files[2].name));     // another program's log stays
    EXPECT_TRUE(FileExists(folder + files[3].name));
    EXPECT_TRUE(FileExists(log.GetFileName()));
}

TEST(LogFile, TwoLibrariesWriteSeparateFiles)
{
    TempFolder temp;
    CLogFile engine(temp / "none.ini", temp / "Log/");
    CLogFile output(temp / "none.ini", temp / "Log/");
    engine.SetModuleName("zentrik");
    output.SetModuleName("lumora");
    engine.Write(2, "from the engine");
    output.Write(2, "from the output library");
    ASSERT_NE(engine.GetFileName(), output.GetFileName());
    EXPECT_NE(ReadText(engine.GetFileName()).find("from the engine"), std::string::npos);
    EXPECT_EQ(ReadText(engine.GetFileName()).find("output library"), std::string::npos);

    // After closing, the next line opens a file again.
    engine.CloseFile();
    engine.Write(2, "again");
    EXPECT_NE(ReadText(engine.GetFileName()).find("again\r\n"), std::string::npos);
}

TEST(LogFile, InstanceWritesIntoTheStateFolder)
{
    TempFolder temp;
    setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
    CLogFile* log = CLogFile::GetInstance();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(CLogFile::GetInstance(), log);
    EXPECT_EQ(log->GetLogFolder(), temp / "state/tramvue/Log/");
    log->SetModuleName("fendra_basalt");
    log->Write(5, "hello");
    EXPECT_EQ(FolderOf(log->GetFileName()), temp / "state/tramvue/Log/");
    CLogFile::ReleaseInstance();
    CLogFile::ReleaseInstance();
}

TEST(LogFile, TraceLinesGoToTheLibrarysLogNotTheTerminal)
{
    // A reader's trace line (the seek trace of the ASF reader) in a release
    // program: nothing on the terminal once the library has its logger.
    TempFolder temp;
    setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
    CLogFile* log = CLogFile::GetInstance();
    log->SetModuleName("fendra_amber");
    testing::internal::CaptureStderr();
    TraceOutput("CFileAsf[%08X]::SeekIFrame nMinSecond:%d, pts:%d", 0x1234u, 0, 10000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Below the default level: the file has no such line either.
    EXPECT_EQ(ReadText(log->GetFileName()).find("SeekIFrame"), std::string::npos);
    CLogFile::ReleaseInstance();
}

} // namespace
