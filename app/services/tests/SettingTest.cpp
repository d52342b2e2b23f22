// The settings store over Player.ini: defaults, the seed copy, values out of
// range, the command line as argv, the key spellings, the language list,
// several values written at once, and a damaged file.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include "IniFile.h"
#include "Language.h"
#include "Setting.h"
#include "TestFolders.h"
#include "Watchdog.h"

namespace {

// The same bytes every run.
std::string RandomBytes(size_t count)
{
    std::mt19937 random(53);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

class SettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = scratch_.Make("data");
        config_ = scratch_.Make("config");
        program_ = scratch_.Make("program");
        // The default output folder lies under the user's videos folder.
        setenv("HOME", scratch_.Make("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // No language named by the locale: the program's own default.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "C.UTF-8", 1);
    }
    void TearDown() override { CLanguage::ReleaseInstance(); }

    CSetting& Load(const std::vector<std::string>& args = {"tramvue"})
    {
        setting_.SetFolders(program_ + "tramvue", data_, config_);
        setting_.Load(args);
        return setting_;
    }
    std::string Ini() const { return config_ + "Player.ini"; }
    void MakeLanguageFiles(std::initializer_list<const char*> names) const
    {
        CreateFolderTree(data_ + "language/");
        for (const char* name : names)
            WriteTextFile(data_ + "language/" + name, "[STRING]\n10001=OK\n");
    }

    ScratchFolder scratch_;
    std::string data_, config_, program_;
    CSetting setting_;
};

TEST_F(SettingTest, MissingFileGivesEveryDefault)
{
    CSetting& s = Load();
    EXPECT_EQ(s.GetLanguage(), 1);
    EXPECT_EQ(s.GetLanguageFile(), "chinese");
    EXPECT_FALSE(s.IsEnglish());
    EXPECT_EQ(s.GetMapType(), 0);
    EXPECT_EQ(s.IsFixGps(), 0);
    EXPECT_EQ(s.IsTrackGps(), 0);
    EXPECT_EQ(s.GetCarTimeout(), 2000);
    EXPECT_EQ(s.IsRgb16(), 0);
    EXPECT_EQ(s.IsWaterMark(), 0);
    const int overlays[][5] = {
        {s.IsIoAlarm(), s.GetOsdLeft(), s.GetOsdTop(), s.GetOsdPos(), 1},
        {s.IsAcc(), s.GetAccOsdLeft(), s.GetAccOsdTop(), s.GetAccOsdPos(), 0},
        {s.IsDriver(), s.GetDriverOsdLeft(), s.GetDriverOsdTop(), s.GetDriverOsdPos(), 0},
        {s.IsLicenseNum(), s.GetLicenseNumOsdLeft(), s.GetLicenseNumOsdTop(), s.GetLicenseNumOsdPos(), 0},
    };
    const int tops[] = {10, 50, 30, 70};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(overlays[i][0], overlays[i][4]);
        EXPECT_EQ(overlays[i][1], 10);
        EXPECT_EQ(overlays[i][2], tops[i]);
        EXPECT_EQ(overlays[i][3], 0);
    }
    EXPECT_EQ(s.GetFilmMode(), 1);
    EXPECT_EQ(s.GetWndNum(), 2);
    EXPECT_EQ(s.GetShowMap(), 1);
    EXPECT_EQ(s.GetShowCurve(), 1);
    EXPECT_EQ(s.GetShowAlarmType(), 1);
    EXPECT_EQ(s.GetShowPicker(), 1);
    EXPECT_EQ(s.GetHidePicker(), 0);
    EXPECT_EQ(s.IsAutoCheck(), 1);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(s.GetCheckState(n), 1);
    EXPECT_EQ(s.GetTwoFrameDiffTime(), 300000);
    EXPECT_EQ(s.GetSavePassword(), 1);
    EXPECT_EQ(s.GetAppTitle(), "");
    int x = 0, y = 0, z = 0, gy = 0;
    s.GetSensorAxes(&x, &y, &z, &gy);
    EXPECT_EQ(x + y + z + gy, 4);
    EXPECT_EQ(s.GetAdminPassword(), "739152");
    EXPECT_EQ(s.GetLastFolder(), "");
    int type = -1;
    std::string page, longitude, latitude;
    s.GetMapConfig(&type, page, longitude, latitude);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(page, program_ + "Map/google/gmap.html");
    EXPECT_EQ(longitude, "113.93428055555556");
    EXPECT_EQ(latitude, "22.553338888888891");
    EXPECT_EQ(s.GetThemeFolder(), data_ + "Theme/");
    EXPECT_EQ(s.GetLanguageFilePath(1), data_ + "language/chinese");
    // Nothing was read, so nothing was written.
    EXPECT_FALSE(FileExists(Ini()));
}

TEST_F(SettingTest, FreshConfigFolderIsSeededFromTheDataFolder)
{
    WriteTextFile(data_ + "Player.ini", "[VIDEO]\nWNDNUM=3\nFILMMODE=0\n[MAP]\nTYPE=3\n");
    CSetting& s = Load();
    EXPECT_TRUE(FileExists(Ini()));
    EXPECT_EQ(s.GetWndNum(), 3);
    EXPECT_EQ(s.GetFilmMode(), 0);
    EXPECT_EQ(s.GetMapType(), 3);
}

// The file holds the built-in administrator's password: readable by the
// user alone from the first start, whole, and no temporary file left.
TEST_F(SettingTest, SeededFileIsReadableByTheUserAlone)
{
    const std::string seed = "[USER]\nADMIN_PASSWORD=739152\n[VIDEO]\nWNDNUM=3\n";
    WriteTextFile(data_ + "Player.ini", seed);
    chmod((data_ + "Player.ini").c_str(), 0644);
    Load();
    struct stat info {};
    ASSERT_EQ(stat(Ini().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadTextFile(Ini()), seed);
    ASSERT_EQ(stat((data_ + "Player.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);                // the seed itself is left alone
    // A later write keeps the mode.
    setting_.SetWndNum(1);
    ASSERT_EQ(stat(Ini().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(config_))
        files += entry.path().filename() != "Player.ini.lock";
    EXPECT_EQ(files, 1u);                                  // no temporary copy left

    // A copy an older version left readable to others is tightened.
    chmod(Ini().c_str(), 0644);
    CSetting again;
    again.SetFolders(program_ + "tramvue", data_, config_);
    again.Load({"tramvue"});
    ASSERT_EQ(stat(Ini().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Without a seed the file is made at start, readable by the user alone
// whatever the umask, and keeps that mode through later writes.
TEST_F(SettingTest, FileMadeWithoutASeedIsReadableByTheUserAlone)
{
    const mode_t old = umask(022);
    Load();
    setting_.SetWndNum(1);
    umask(old);
    EXPECT_EQ(FileMode(Ini()), 0600u);
    EXPECT_EQ(IniGetInt(Ini(), "VIDEO", "WNDNUM", 0), 1);
}

// Until the user chooses a language, a start follows the locale.
TEST_F(SettingTest, LanguageFollowsTheLocaleUntilChosen)
{
    struct Case {
        const char *all, *messages, *lang;
        int language;
    } cases[] = {
        {"", "", "zh_CN.UTF-8", 1},
        {"", "", "zh_TW", 1},
        {"", "", "en_US.UTF-8", 2},
        {"", "", "de_DE.UTF-8", 2},
        {"", "", "C.UTF-8", 1},
        {"", "", "POSIX", 1},
        {"", "", "", 1},
        {"en_GB.UTF-8", "", "zh_CN.UTF-8", 2},
        {"", "zh_CN.UTF-8", "en_US.UTF-8", 1},
    };
    WriteTextFile(data_ + "Player.ini", "[LANGUAGE]\nCOUNT=2\nFILE1=chinese\nFILE2=english\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LC_ALL", c.all, 1);
        setenv("LC_MESSAGES", c.messages, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(CSetting::GetLocaleLanguage(), c.language);
        unlink(Ini().c_str());
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.Load({"tramvue"});
        EXPECT_EQ(s.GetLanguage(), c.language);
        EXPECT_EQ(s.IsEnglish(), c.language == 2);
    }
    // A choice stands whatever the locale says.
    setenv("LANG", "zh_CN.UTF-8", 1);
    setting_.SetFolders(program_ + "tramvue", data_, config_);
    setting_.Load({"tramvue"});
    EXPECT_EQ(setting_.GetLanguage(), 1);
    EXPECT_EQ(setting_.SetLanguage(2), 1);
    setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(setting_.GetLanguage(), 2);
    EXPECT_EQ(IniGetInt(Ini(), "LANGUAGE", "LANG", 0), 2);
}

TEST_F(SettingTest, ExistingUserFileIsNotReplacedBySeed)
{
    WriteTextFile(data_ + "Player.ini", "[VIDEO]\nWNDNUM=3\n");
    WriteTextFile(Ini(), "[VIDEO]\nWNDNUM=1\n");
    EXPECT_EQ(Load().GetWndNum(), 1);
    EXPECT_EQ(IniGetInt(Ini(), "VIDEO", "WNDNUM", 0), 1);
}

TEST_F(SettingTest, PaneCountOutOfRangeIsTakenAsFourPanesAndTheFileKeepsIt)
{
    for (const char* stored : {"0", "4", "-1", "abc"}) {
        SCOPED_TRACE(stored);
        WriteTextFile(Ini(), std::string("[VIDEO]\nWNDNUM=") + stored + "\n");
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.Load({"tramvue"});
        EXPECT_EQ(s.GetWndNum(), 2);
        EXPECT_NE(ReadTextFile(Ini()).find(std::string("WNDNUM=") + stored), std::string::npos);
    }
}

TEST_F(SettingTest, MissingOutputFolderFallsBackUnderVideosAndTheFileKeepsIt)
{
    WriteTextFile(Ini(), "[CONFIG]\nPATH=/nonexistent/tramvue/out/\n");
    CSetting& s = Load();
    EXPECT_NE(s.GetOutputPath(), "/nonexistent/tramvue/out/");
    EXPECT_TRUE(IsFolder(s.GetOutputPath()));
    EXPECT_EQ(s.GetOutputPath().rfind(scratch_.Path() + "home/", 0), 0u);
    EXPECT_EQ(IniGetString(Ini(), "CONFIG", "PATH", ""), "/nonexistent/tramvue/out/");

    const std::string chosen = scratch_.Make("chosen");
    s.SetOutputPath(chosen);
    EXPECT_EQ(s.GetOutputPath(), chosen);
    CSetting again;
    again.SetFolders(program_ + "tramvue", data_, config_);
    again.Load({"tramvue"});
    EXPECT_EQ(again.GetOutputPath(), chosen);
}

TEST_F(SettingTest, CommandLineTargetComesFromArgvAsGiven)
{
    const std::string folder = scratch_.Make("day folder");
    const std::string file = folder + "ch 1 - file.h264";
    WriteTextFile(file, "x");
    struct Case {
        std::vector<std::string> args;
        std::string folder, file;
    } cases[] = {
        {{"tramvue"}, "", ""},
        {{"tramvue", folder}, folder, ""},
        {{"tramvue", folder.substr(0, folder.size() - 1)}, folder, ""},
        {{"tramvue", file}, "", file},
        {{"tramvue", file, "ignored"}, "", file},
        {{"tramvue", "/missing/path.h264"}, "", "/missing/path.h264"},
        {{"tramvue", ""}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.Load(c.args);
        EXPECT_EQ(s.GetOpenFolder(), c.folder);
        EXPECT_EQ(s.GetOpenFile(), c.file);
    }
}

TEST_F(SettingTest, AssociationCheckRunsOnlyWhenNothingIsNamedAndTheCheckIsOn)
{
    int checks = 0;
    auto run = [&](const std::vector<std::string>& args, const char* ini) {
        WriteTextFile(Ini(), ini);
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.SetAssociationCheck([&] { ++checks; });
        s.Load(args);
    };
    run({"tramvue"}, "");
    EXPECT_EQ(checks, 1);
    run({"tramvue"}, "[SYSTEM]\nAUTOCHK=0\n");
    run({"tramvue", "/missing.h264"}, "");
    EXPECT_EQ(checks, 1);
}

// Every key is written with the spelling other programs and older files use.
TEST_F(SettingTest, SettersWriteEveryKeyAsSpelled)
{
    WriteTextFile(data_ + "Player.ini", "[LANGUAGE]\nCOUNT=2\n");
    CSetting& s = Load();
    s.SetLanguage(2);
    s.SetMapSettings(3, 1, 1);
    s.SetMapCenter("114.1", "22.6");
    s.SetRgb16(1);
    s.SetWaterMark(1);
    s.SetIoAlarm(0);
    s.SetOsd(11, 12, 1);
    s.SetAcc(1);
    s.SetAccOsd(21, 22, 1);
    s.SetDriver(1);
    s.SetDriverOsd(31, 32, 1);
    s.SetLicenseNum(1);
    s.SetLicenseNumOsd(41, 42, 1);
    s.SetFilmMode(3);
    s.SetWndNum(3);
    s.SetShowPicker(0);
    s.SetAutoCheck(0);
    s.SetCheckState(7, 0);
    s.SetSavePassword(0);
    s.SetAppTitle("Fleet 7");
    s.SetSensorAxes(0, 1, 0, 1);
    s.SetOutputPath("/srv/out/");
    s.SetLastFolder("/media/card/");
    const std::string text = ReadTextFile(Ini());
    const char* expected[] = {
        "[LANGUAGE]", "LANG=2", "[MAP]", "TYPE=3", "FIXGPS=1", "TRACKGPS=1", "LONGITUDE=114.1", "LATITUDE=22.6",
        "[VIDEO]", "RGB16=1", "WATERMARK=1", "IOALARM=0", "OSDLEFT=11", "OSDTOP=12", "OSDPOS=1", "ACC=1",
        "ACCOSDLEFT=21", "ACCOSDTOP=22", "ACCOSDPOS=1", "DRIVER=1", "DRIVEROSDLEFT=31", "DRIVEROSDTOP=32",
        "DRIVEROSDPOS=1", "LICENSENUM=1", "LICENSENUMOSDLEFT=41", "LICENSENUMOSDTOP=42", "LICENSENUMOSDPOS=1",
        "FILMMODE=3", "WNDNUM=3", "[Picker]", "ShowPicker=0", "[SYSTEM]", "AUTOCHK=0", "[CHEAKSTAT]", "N7=0",
        "[PASSWORD]", "SAVE=0", "[APP]", "title=Fleet 7", "[SENSOR]", "X=0", "Y=1", "Z=0", "GY=1", "[CONFIG]",
        "PATH=/srv/out/", "LAST_FOLDER=/media/card/",
    };
    for (const char* line : expected)
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_EQ(s.GetMapType(), 3);
    EXPECT_EQ(s.GetLicenseNumOsdTop(), 42);
    EXPECT_EQ(s.GetLastFolder(), "/media/card/");

    // A restarted store reads back what each setter wrote.
    CSetting f;
    f.SetFolders(program_ + "tramvue", data_, config_);
    f.Load({"tramvue"});
    EXPECT_FALSE(f.IsFileDamaged());
    int type = 0, x = 0, y = 0, z = 0, gy = 0;
    std::string page, longitude, latitude;
    f.GetMapConfig(&type, page, longitude, latitude);
    f.GetSensorAxes(&x, &y, &z, &gy);
    const std::pair<int, int> numbers[] = {
        {f.GetLanguage(), 2}, {type, 3}, {f.IsFixGps(), 1}, {f.IsTrackGps(), 1}, {f.IsRgb16(), 1},
        {f.IsWaterMark(), 1}, {f.IsIoAlarm(), 0}, {f.GetOsdLeft(), 11}, {f.GetOsdTop(), 12}, {f.GetOsdPos(), 1},
        {f.IsAcc(), 1}, {f.GetAccOsdLeft(), 21}, {f.GetAccOsdTop(), 22}, {f.GetAccOsdPos(), 1}, {f.IsDriver(), 1},
        {f.GetDriverOsdLeft(), 31}, {f.GetDriverOsdTop(), 32}, {f.GetDriverOsdPos(), 1}, {f.IsLicenseNum(), 1},
        {f.GetLicenseNumOsdLeft(), 41}, {f.GetLicenseNumOsdTop(), 42}, {f.GetLicenseNumOsdPos(), 1},
        {f.GetFilmMode(), 3}, {f.GetWndNum(), 3}, {f.GetShowPicker(), 0}, {f.IsAutoCheck(), 0},
        {f.GetCheckState(7), 0}, {f.GetCheckState(6), 1}, {f.GetSavePassword(), 0}, {x, 0}, {y, 1}, {z, 0}, {gy, 1},
    };
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(numbers[i].first, numbers[i].second) << "value " << i;
    EXPECT_EQ(longitude, "114.1");
    EXPECT_EQ(latitude, "22.6");
    EXPECT_EQ(f.GetAppTitle(), "Fleet 7");
    EXPECT_EQ(f.GetLastFolder(), "/media/card/");
}

TEST_F(SettingTest, KeysReadAtEveryCallFollowTheFile)
{
    CSetting& s = Load();
    WriteTextFile(Ini(), "[VIDEO]\nShowMap=0\nShowCurve=0\nShowAlarmType=0\n[Picker]\nHidePicker=1\n"
                         "[CONVERT]\nTOWFRAMEDIFTIME=1000\n[LANGUAGE]\nCOUNT=2\nLANG=2\nFILE2=english\n"
                         "[MAP]\nCARTIMEOUT=50\n");
    EXPECT_EQ(s.GetShowMap(), 0);
    EXPECT_EQ(s.GetShowCurve(), 0);
    EXPECT_EQ(s.GetShowAlarmType(), 0);
    EXPECT_EQ(s.GetHidePicker(), 1);
    EXPECT_EQ(s.GetTwoFrameDiffTime(), 1000);
    EXPECT_EQ(s.GetLanguageFile(), "english");
    EXPECT_TRUE(s.IsEnglish());
    EXPECT_EQ(s.GetCarTimeout(), 2000);     // read once, at start
}

TEST_F(SettingTest, LanguageChoiceAndList)
{
    MakeLanguageFiles({"chinese", "english", "thai"});
    WriteTextFile(Ini(), "[LANGUAGE]\nLANG=2\nCOUNT=3\nNAME21=Chinese\nNAME22=English\nNAME23=Thai\n"
                         "FILE2=../../etc/passwd\n");
    CSetting& s = Load();
    int selected = -1;
    EXPECT_EQ(s.GetLanguageNames(&selected), (std::vector<std::string>{"Chinese", "English", "Thai"}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(s.SetLanguage(2), 0);
    EXPECT_EQ(s.SetLanguage(1), 1);
    EXPECT_EQ(s.GetLanguage(), 1);
    s.GetLanguageNames(&selected);
    EXPECT_EQ(selected, 0);
    // A file name that climbs out of the language folder is not followed.
    EXPECT_EQ(s.GetLanguageFilePath(2), data_ + "language/chinese");

    // A language the list does not offer reads as the locale's: never no
    // selection. A locale whose language is not offered gives the first.
    WriteTextFile(Ini(), "[LANGUAGE]\nLANG=5\nCOUNT=2\n");
    s.GetLanguageNames(&selected);
    EXPECT_EQ(selected, 0);
    setenv("LANG", "en_US.UTF-8", 1);
    s.GetLanguageNames(&selected);
    EXPECT_EQ(selected, 1);
    WriteTextFile(Ini(), "[LANGUAGE]\nLANG=2\nCOUNT=1\n");
    EXPECT_EQ(s.GetLanguage(), 1);
    EXPECT_EQ(s.GetLanguageNames(&selected), (std::vector<std::string>{"chinese"}));
    EXPECT_EQ(selected, 0);
}

// Counts the opens of one file (inotify reports each as it happens; the
// closes are watched too, as the queue merges an event into one just like it).
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() { close(fd_); }
    bool IsWatching() const { return watch_ >= 0; }
    // The opens since the last call.
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    int watch_ = -1;
};

// A damaged COUNT lists no more languages than there are language files, at
// once; the start and the list read the file once each, not once a key.
TEST_F(SettingTest, LanguageListIsBoundedByTheLanguageFilesAndTheFileIsReadOnce)
{
    CWatchdog watchdog("the language list of a damaged COUNT", std::chrono::seconds(60));
    MakeLanguageFiles({"chinese", "english"});
    WriteTextFile(Ini(), "[LANGUAGE]\nLANG=2\nCOUNT=2147483647\nFILE2=english\nNAME21=Chinese\nNAME22=English\n"
                         "NAME23=Klingon\n[VIDEO]\nWNDNUM=3\nOSDLEFT=44\n");
    OpenCounter opens(Ini());
    ASSERT_TRUE(opens.IsWatching());
    CSetting& s = Load();
    EXPECT_EQ(opens.Take(), 1);
    EXPECT_EQ(s.GetWndNum(), 3);
    EXPECT_EQ(s.GetOsdLeft(), 44);
    EXPECT_EQ(CLanguage::GetInstance()->GetCurrentFile(), data_ + "language/english");

    int selected = -1;
    EXPECT_EQ(s.GetLanguageNames(&selected), (std::vector<std::string>{"Chinese", "English"}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(opens.Take(), 1);
}

// A stray line (a translator's note without ';', in Chinese too, a "//"
// line, "=Cancel") in Player.ini or in the language file costs only itself:
// the settings and every text read, a save works, and the line stays.
TEST_F(SettingTest, StrayLinesReadWholeAndStayWhenWritten)
{
    CreateFolderTree(data_ + "language/");
    WriteTextFile(data_ + "language/chinese", ReadTextFile(TRAMVUE_SOURCE_DIR "/data/language/chinese"));
    const std::string english = ReadTextFile(TRAMVUE_SOURCE_DIR "/data/language/english");
    const char* const strays[] = {
        "Translated by Li Wei", "译者：张伟", "// reviewed 2019", "=Cancel", "WNDNUM 1",
    };
    for (const char* stray : strays) {
        SCOPED_TRACE(stray);
        WriteTextFile(data_ + "language/english", english + stray + "\n");
        const std::string ini = std::string("[LANGUAGE]\nCOUNT=2\nLANG=2\nFILE2=english\n") + stray +
                                "\n[VIDEO]\nWNDNUM=3\n" + stray + "\nWATERMARK=1\n";
        WriteTextFile(Ini(), ini);
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.Load({"tramvue"});
        EXPECT_FALSE(s.IsFileDamaged());
        EXPECT_TRUE(s.IsEnglish());
        EXPECT_EQ(s.GetWndNum(), 3);
        EXPECT_EQ(s.IsWaterMark(), 1);
        EXPECT_EQ(CLanguage::GetInstance()->GetString(10001), QStringLiteral("OK"));
        EXPECT_EQ(CLanguage::GetInstance()->GetString(10005), QStringLiteral("Tramvue Mobile DVR Player"));
        s.SetWndNum(1);
        s.SetLastFolder("/media/card/");
        const std::string after = ReadTextFile(Ini());
        EXPECT_NE(after.find(std::string("FILE2=english\n") + stray + "\n[VIDEO]\n"), std::string::npos) << after;
        EXPECT_NE(after.find(std::string("WNDNUM=1\n") + stray + "\nWATERMARK=1\n"), std::string::npos) << after;
        CSetting again;
        again.SetFolders(program_ + "tramvue", data_, config_);
        again.Load({"tramvue"});
        EXPECT_EQ(again.GetWndNum(), 1);
        EXPECT_EQ(again.GetLastFolder(), "/media/card/");
        CLanguage::ReleaseInstance();
    }
}

// A folder whose name holds a control byte (Linux allows them) cannot be
// kept in the settings file: its save is refused and noted with its key, the
// file keeps the folder saved before and stays readable after a restart of
// the store. Every other name, with blanks, quotes or bytes that are not
// UTF-8, reads back after the restart as it was saved.
TEST_F(SettingTest, SavedFoldersReadBackOrAreRefusedWithTheirKey)
{
    const std::string first = scratch_.Make("first");
    CSetting& s = Load();
    s.SetWndNum(3);
    s.SetLastFolder(first);
    s.SetOutputPath(first);
    s.SetAppTitle("Fleet 7");
    const auto restarted = [&] {
        auto store = std::make_unique<CSetting>();
        store->SetFolders(program_ + "tramvue", data_, config_);
        store->Load({"tramvue"});
        return store;
    };
    for (const char byte : {'\x01', '\x08', '\x1b', '\x7f'}) {
        SCOPED_TRACE(static_cast<int>(byte));
        const std::string folder = scratch_.Make(std::string("card") + byte + "x");
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(s.SetLastFolder(folder));
        EXPECT_FALSE(s.SetOutputPath(folder));
        s.SetAppTitle(std::string("Fleet") + byte);
        const std::string noted = ::testing::internal::GetCapturedStderr();
        for (const char* key : {"LAST_FOLDER", "PATH", "title"})
            EXPECT_NE(noted.find(std::string("] ") + key + " "), std::string::npos) << key << ": " << noted;
        EXPECT_EQ(s.GetLastFolder(), folder);       // this run still knows it
        const auto after = restarted();
        EXPECT_FALSE(after->IsFileDamaged());
        EXPECT_EQ(after->GetWndNum(), 3);
        EXPECT_EQ(after->GetLastFolder(), first);
        EXPECT_EQ(after->GetOutputPath(), first);
        EXPECT_EQ(after->GetAppTitle(), "Fleet 7");
        after->SetWndNum(1);
        EXPECT_EQ(restarted()->GetWndNum(), 1);
        s.SetWndNum(3);
    }
    for (const char* name : {" lead", "trail ", "\"quoted\"", "'single'", "tab\tin", "semi;colon", "a=b", "中文",
                             "\xe9t\xe9"}) {
        SCOPED_TRACE(name);
        // A folder saved without its closing slash, as the picker of another desktop may give it.
        const std::string folder = scratch_.Make(name).substr(0, scratch_.Path().size() + strlen(name));
        EXPECT_TRUE(s.SetLastFolder(folder));
        EXPECT_TRUE(s.SetOutputPath(folder));
        s.SetAppTitle(name);
        const auto after = restarted();
        EXPECT_FALSE(after->IsFileDamaged());
        EXPECT_EQ(after->GetLastFolder(), folder);
        EXPECT_EQ(after->GetOutputPath(), folder);
        EXPECT_EQ(after->GetAppTitle(), name);
    }
}

// A settings file past a sane size, or one that is no text at all, is
// damaged: it gives every default at once, says so, and no setter ever
// writes to it.
TEST_F(SettingTest, DamagedFileGivesTheDefaultsAndIsNeverWritten)
{
    CWatchdog watchdog("loading damaged settings files", std::chrono::seconds(60));
    const std::string head = "[VIDEO]\nWNDNUM=3\nWATERMARK=1\n";
    const struct {
        const char* what;
        std::string text;
        uint64_t size;
    } cases[] = {
        {"one byte too large", head, kMaxIniFileBytes + 1},
        {"100 MB", head, 100u << 20},
        {"5,000 random bytes", RandomBytes(5000), 0},
        {"random bytes after sound lines", head + RandomBytes(300), 0},
        {"a control byte in a saved folder", head + "[CONFIG]\nLAST_FOLDER=/media/x\x01y/\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watchdog.Say(c.what);
        WriteTextFile(Ini(), c.text);
        if (c.size > 0) {
            ASSERT_EQ(truncate(Ini().c_str(), static_cast<off_t>(c.size)), 0);
        }
        const std::string bytes = c.size > 0 ? std::string() : ReadTextFile(Ini());
        struct stat before {};
        ASSERT_EQ(stat(Ini().c_str(), &before), 0);
        CSetting s;
        s.SetFolders(program_ + "tramvue", data_, config_);
        s.Load({"tramvue"});
        EXPECT_TRUE(s.IsFileDamaged());
        EXPECT_EQ(s.GetWndNum(), 2);
        EXPECT_EQ(s.IsWaterMark(), 0);
        s.SetWndNum(1);
        s.SetLastFolder("/media/card/");
        s.SetAutoCheck(0);
        for (int n = 1; n <= 12; ++n)
            s.SetCheckState(n, 1);
        EXPECT_FALSE(s.SetValues({{"WATERMARK", 1}}));
        EXPECT_EQ(s.IsWaterMark(), 0);
        struct stat after {};
        ASSERT_EQ(stat(Ini().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        if (c.size == 0) {
            EXPECT_TRUE(ReadTextFile(Ini()) == bytes);
        }
        CLanguage::ReleaseInstance();
    }

    // At the limit the file is read.
    WriteTextFile(Ini(), head + ";" + std::string(kMaxIniFileBytes - head.size() - 2, 'x') + "\n");
    CSetting& s = Load();
    EXPECT_FALSE(s.IsFileDamaged());
    EXPECT_EQ(s.GetWndNum(), 3);
}

// The settings dialog's OK writes only what the user changed: the keys it
// gives go over the file as it stands, another copy's keys stay, and the
// fields follow only when the file took the values.
TEST_F(SettingTest, SetValuesWritesOnlyItsKeysOverTheFileAsItStands)
{
    CSetting& s = Load();
    // Another copy of the program, loaded at the same time, changes two keys.
    CSetting other;
    other.SetFolders(program_ + "tramvue", data_, config_);
    other.Load({"tramvue"});
    other.SetWaterMark(1);
    other.SetLicenseNumOsd(5, 6, 1);

    ASSERT_TRUE(s.SetValues({{"FIXGPS", 1}, {"ACC", 1}, {"LICENSENUMOSDLEFT", 7}, {"TYPE", 3}}));
    EXPECT_EQ(s.IsFixGps(), 1);
    EXPECT_EQ(s.IsAcc(), 1);
    EXPECT_EQ(s.GetLicenseNumOsdLeft(), 7);
    EXPECT_EQ(s.GetMapType(), 3);
    EXPECT_EQ(s.GetValue("LICENSENUMOSDLEFT"), 7);
    EXPECT_EQ(s.IsWaterMark(), 0);      // this copy keeps running as it started
    EXPECT_EQ(s.GetValue("NO_SUCH_KEY", -3), -3);

    CSetting fresh;
    fresh.SetFolders(program_ + "tramvue", data_, config_);
    fresh.Load({"tramvue"});
    EXPECT_EQ(fresh.IsFixGps(), 1);
    EXPECT_EQ(fresh.IsAcc(), 1);
    EXPECT_EQ(fresh.GetMapType(), 3);
    EXPECT_EQ(fresh.IsWaterMark(), 1);
    EXPECT_EQ(fresh.GetLicenseNumOsdLeft(), 7);
    EXPECT_EQ(fresh.GetLicenseNumOsdTop(), 6);
    EXPECT_EQ(fresh.GetLicenseNumOsdPos(), 1);

    // A key that is not a cached setting refuses the whole change.
    const std::string before = ReadTextFile(Ini());
    EXPECT_FALSE(s.SetValues({{"ACC", 0}, {"LANG", 2}}));
    EXPECT_EQ(s.IsAcc(), 1);
    EXPECT_EQ(ReadTextFile(Ini()), before);
}

TEST_F(SettingTest, LanguageFileNamesItsOwnLanguage)
{
    CreateFolderTree(data_ + "language/");
    WriteTextFile(data_ + "language/english", "[LANGUAGE]\nLANG=English\n[STRING]\n10001=OK\n");
    WriteTextFile(Ini(), "[LANGUAGE]\nCOUNT=2\n");
    CSetting& s = Load();
    std::string path;
    s.ResolveLanguagePath(path, data_ + "language/english");
    EXPECT_EQ(path, data_ + "language/chinese");    // FILE2 is not set: the default name
    EXPECT_EQ(s.GetLanguage(), 2);
    s.ResolveLanguagePath(path);
    EXPECT_EQ(s.GetLanguage(), 2);
}

TEST_F(SettingTest, StartUpLoadsTheChosenLanguage)
{
    CreateFolderTree(data_ + "language/");
    WriteTextFile(data_ + "language/english", "[STRING]\n10001=OK\n");
    WriteTextFile(Ini(), "[LANGUAGE]\nCOUNT=2\nLANG=2\nFILE2=english\n");
    Load();
    EXPECT_EQ(CLanguage::GetInstance()->GetString(10001), QStringLiteral("OK"));
}

TEST_F(SettingTest, MapPageFromTheSettingOrTheProgramFolder)
{
    const std::string page = data_ + "map.html";
    WriteTextFile(page, "<html/>");
    WriteTextFile(Ini(), "[MAP]\nTYPE=1\nADDR=" + page + "\n");
    CSetting& s = Load();
    int type = 0;
    std::string got, lon, lat;
    s.GetMapConfig(&type, got, lon, lat);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(got, page);
    IniWriteString(Ini(), "MAP", "ADDR", "");
    s.GetMapConfig(&type, got, lon, lat);
    EXPECT_EQ(got, program_);
}

// A centre saved from a reading that cannot be, or damaged in the file, is
// never drawn: the map starts at the default centre instead.
TEST_F(SettingTest, MapCentreThatIsNoPlaceGivesWayToTheDefault)
{
    const struct {
        const char* longitude;
        const char* latitude;
        bool kept;
    } cases[] = {
        {"116.5", "39.9", true},
        {"-180", "-90", true},
        {"259.25", "39.9", false},
        {"116.5", "-3193.5", false},
        {"nan", "39.9", false},
        {"116.5x", "39.9", false},
        {"", "39.9", false},
    };
    CSetting& s = Load();
    for (const auto& c : cases) {
        s.SetMapCenter(c.longitude, c.latitude);
        int type = 0;
        std::string page, lon, lat;
        s.GetMapConfig(&type, page, lon, lat);
        EXPECT_EQ(lon, c.kept ? c.longitude : "113.93428055555556") << c.longitude << " " << c.latitude;
        EXPECT_EQ(lat, c.kept ? c.latitude : "22.553338888888891") << c.longitude << " " << c.latitude;
    }
}

// With a damaged settings file, or a LANG outside 1..COUNT (noted at the
// start, and kept in the file), the program speaks the locale's language as
// a fresh settings file makes it (the seed names the languages), and the
// language list offers every language file there is, once, with that
// language chosen.
TEST_F(SettingTest, DamagedFileFollowsTheLocaleAndListsTheLanguages)
{
    MakeLanguageFiles({"chinese", "english"});
    WriteTextFile(data_ + "Player.ini", ReadTextFile(TRAMVUE_SOURCE_DIR "/data/Player.ini"));
    const struct {
        const char* locale;
        const char* file;
        std::vector<std::string> names;
    } locales[] = {
        {"en_US.UTF-8", "english", {"Chinese", "English"}},
        {"zh_CN.UTF-8", "chinese", {"中文", "英文"}},
        {"C.UTF-8", "chinese", {"中文", "英文"}},
    };
    const struct {
        const char* what;
        std::string text;
        bool noted;
    } files[] = {
        {"random bytes", RandomBytes(5000), false},
        {"past a megabyte", "[LANGUAGE]\nLANG=1\n" + std::string(kMaxIniFileBytes, ';'), false},
        {"a sound file without its language section", "[VIDEO]\nWNDNUM=3\n", false},
        {"LANG beyond COUNT", "[LANGUAGE]\nLANG=9\n", true},
        {"LANG 3 with COUNT 2", "[LANGUAGE]\nLANG=3\nCOUNT=2\n", true},
        {"LANG below 1", "[LANGUAGE]\nLANG=-1\n", true},
        {"LANG no whole number", "[LANGUAGE]\nLANG=2abc\n", true},
        {"LANG past int", "[LANGUAGE]\nLANG=4294967298\n", true},
    };
    for (const auto& f : files) {
        for (const auto& l : locales) {
            SCOPED_TRACE(std::string(f.what) + ", " + l.locale);
            setenv("LANG", l.locale, 1);
            WriteTextFile(Ini(), f.text);
            ::testing::internal::CaptureStderr();
            CSetting s;
            s.SetFolders(program_ + "tramvue", data_, config_);
            s.Load({"tramvue"});
            const std::string noted = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(noted.find("[LANGUAGE] LANG ") != std::string::npos, f.noted) << noted;
            EXPECT_TRUE(ReadTextFile(Ini()) == f.text);
            EXPECT_EQ(s.GetLanguageFile(), l.file);
            EXPECT_EQ(s.IsEnglish(), std::string(l.file) == "english");
            EXPECT_EQ(CLanguage::GetInstance()->GetCurrentFile(), data_ + "language/" + l.file);
            int selected = -1;
            EXPECT_EQ(s.GetLanguageNames(&selected), l.names);
            EXPECT_EQ(selected, std::string(l.file) == "english" ? 1 : 0);
            CLanguage::ReleaseInstance();
        }
    }
}

// A number outside its range, or no whole number, reads as its default and
// is noted with its key at the start, whether it is read once or at every
// call; the values at the bounds stand, and the file keeps what it holds.
TEST_F(SettingTest, ValuesOutOfRangeReadAsTheirDefaults)
{
    const std::string text =
        "[VIDEO]\nWNDNUM=2147483647\nOSDLEFT=-2147483648\nOSDTOP=99999999999\nACCOSDLEFT=-5\n"
        "DRIVEROSDTOP=1e308\nLICENSENUMOSDPOS=77\nACCOSDTOP=577\nDRIVEROSDLEFT=721\nOSDPOS=-1\n"
        "FILMMODE=4\nLICENSENUMOSDLEFT=720\nLICENSENUMOSDTOP=576\nACCOSDPOS=1\nDRIVEROSDPOS=0\n"
        "IOALARM=12abc\nACC=7\nShowMap=0x1\n"
        "[MAP]\nCARTIMEOUT=-1\nTRACKGPS=+1\nTYPE=2\n[CONVERT]\nTOWFRAMEDIFTIME=-300000\n[LANGUAGE]\nLANG=0\n"
        "COUNT=0\n[CHEAKSTAT]\nN3=on\nN4=0\n[PASSWORD]\nSAVE=1.5\n[SENSOR]\nGY=abc\nX=0\n[Picker]\nHidePicker=2x\n";
    WriteTextFile(Ini(), text);
    ::testing::internal::CaptureStderr();
    CSetting& s = Load();
    const std::string noted = ::testing::internal::GetCapturedStderr();
    for (const char* key : {"[VIDEO] WNDNUM ", "[VIDEO] OSDLEFT ", "[VIDEO] OSDTOP ", "[VIDEO] ACCOSDLEFT ",
                            "[VIDEO] DRIVEROSDTOP ", "[VIDEO] LICENSENUMOSDPOS ", "[VIDEO] ACCOSDTOP ",
                            "[VIDEO] OSDPOS ", "[VIDEO] FILMMODE ", "[VIDEO] IOALARM ",
                            "[VIDEO] ShowMap ", "[MAP] CARTIMEOUT ", "[MAP] TYPE ", "[CONVERT] TOWFRAMEDIFTIME ",
                            "[LANGUAGE] LANG ", "[LANGUAGE] COUNT ", "[CHEAKSTAT] N3 ", "[PASSWORD] SAVE ",
                            "[SENSOR] GY ", "[Picker] HidePicker "})
        EXPECT_NE(noted.find(key), std::string::npos) << key << " is not noted in:\n" << noted;
    // The driver and plate lines take any place.
    for (const char* key : {"DRIVEROSDLEFT ", "LICENSENUMOSDLEFT ", "LICENSENUMOSDTOP ", "ACCOSDPOS ",
                            "DRIVEROSDPOS ", "] ACC ", "TRACKGPS ", "] N4 ", "] X "})
        EXPECT_EQ(noted.find(key), std::string::npos) << key << " is noted in:\n" << noted;
    EXPECT_EQ(s.GetMapType(), 0);
    EXPECT_EQ(s.GetCheckState(3), 1);
    EXPECT_EQ(s.GetCheckState(4), 0);
    EXPECT_EQ(s.GetSavePassword(), 1);
    EXPECT_EQ(s.GetHidePicker(), 0);
    EXPECT_EQ(s.GetWndNum(), 2);
    EXPECT_EQ(s.GetOsdLeft(), 10);
    EXPECT_EQ(s.GetOsdTop(), 10);
    EXPECT_EQ(s.GetOsdPos(), 0);
    EXPECT_EQ(s.GetAccOsdLeft(), 10);
    EXPECT_EQ(s.GetAccOsdTop(), 50);
    EXPECT_EQ(s.GetDriverOsdLeft(), 721);
    EXPECT_EQ(s.GetDriverOsdTop(), 30);
    EXPECT_EQ(s.GetLicenseNumOsdPos(), 0);
    EXPECT_EQ(s.GetFilmMode(), 1);
    EXPECT_EQ(s.GetLicenseNumOsdLeft(), 720);
    EXPECT_EQ(s.GetLicenseNumOsdTop(), 576);
    EXPECT_EQ(s.GetAccOsdPos(), 1);
    EXPECT_EQ(s.IsIoAlarm(), 1);
    EXPECT_EQ(s.IsAcc(), 7);        // a switch is on when it is not 0
    EXPECT_EQ(s.GetShowMap(), 1);
    EXPECT_EQ(s.GetCarTimeout(), 2000);
    EXPECT_EQ(s.IsTrackGps(), 1);
    EXPECT_EQ(s.GetTwoFrameDiffTime(), 300000);
    EXPECT_EQ(s.GetLanguage(), 1);
    EXPECT_FALSE(s.IsFileDamaged());
    EXPECT_EQ(ReadTextFile(Ini()), text);
}

// A window that shows the settings reads them again as it opens: what
// another copy of the program saved since the start shows there and serves
// this copy too; the map kind stays the one this run's map was made with.
TEST_F(SettingTest, RefreshReadsWhatAnotherCopySaved)
{
    CSetting& s = Load();
    CSetting other;
    other.SetFolders(program_ + "tramvue", data_, config_);
    other.Load({"tramvue"});
    other.SetMapSettings(3, 1, 1);
    other.SetLicenseNumOsd(5, 6, 1);
    other.SetWndNum(3);
    EXPECT_EQ(s.IsTrackGps(), 0);
    s.Refresh();
    EXPECT_EQ(s.IsTrackGps(), 1);
    EXPECT_EQ(s.IsFixGps(), 1);
    EXPECT_EQ(s.GetLicenseNumOsdLeft(), 5);
    EXPECT_EQ(s.GetLicenseNumOsdTop(), 6);
    EXPECT_EQ(s.GetLicenseNumOsdPos(), 1);
    EXPECT_EQ(s.GetWndNum(), 3);
    EXPECT_EQ(s.GetMapType(), 0);

    // A file damaged since leaves the values in use.
    const std::string sound = ReadTextFile(Ini());
    WriteTextFile(Ini(), RandomBytes(500));
    s.Refresh();
    EXPECT_TRUE(s.IsFileDamaged());
    EXPECT_EQ(s.IsTrackGps(), 1);
    EXPECT_EQ(s.GetWndNum(), 3);
}

// What the seed and the README say of the locale is what the program does.
TEST_F(SettingTest, SeedAndReadmeSayWhatTheLocaleGives)
{
    const struct {
        const char* locale;
        int language;
    } cases[] = {{"zh_CN.UTF-8", 1}, {"en_US.UTF-8", 2}, {"C", 1}, {"C.UTF-8", 1}, {"POSIX", 1}, {"", 1}};
    for (const auto& c : cases) {
        setenv("LANG", c.locale, 1);
        EXPECT_EQ(CSetting::GetLocaleLanguage(), c.language) << c.locale;
    }
    // Each says it in one sentence, across its line breaks.
    const auto collapsed = [](std::string text, const std::string& lineStart) {
        for (size_t at; (at = text.find("\n" + lineStart)) != std::string::npos;)
            text.replace(at, lineStart.size() + 1, " ");
        return text;
    };
    const std::string rule = "zh* gives Chinese, a locale of any other language English, and a locale that names no "
                             "language (C, C.UTF-8, POSIX, unset) Chinese, the program's own default";
    EXPECT_NE(collapsed(ReadTextFile(TRAMVUE_SOURCE_DIR "/data/Player.ini"), "; ").find(rule), std::string::npos);
    EXPECT_NE(collapsed(ReadTextFile(TRAMVUE_SOURCE_DIR "/README.md"), "  ").find(rule), std::string::npos);
}

TEST(SettingCommandLineTest, SplitsAJoinedCommandLine)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"\"/opt/t/tramvue\" \"/media/a b.h264\"", {"/opt/t/tramvue", "/media/a b.h264"}},
        {"\"/opt/t/tramvue\" /media/card", {"/opt/t/tramvue", "/media/card"}},
        {"\"/opt/t/tramvue\" ", {"/opt/t/tramvue"}},
        {"/opt/t/tramvue /media/a.h264", {"/opt/t/tramvue /media/a.h264"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tokens;
        CSetting::SplitCommandLine(c.text, tokens);
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

}  // namespace
