// The formatters of GPS, status and sensor records, run once in the C locale
// and once in a comma-decimal locale: the texts must not change.
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <cstring>
#include <QLocale>
#include <QTemporaryDir>
#include <QDir>
#include "Cartenza.h"
#include "AVPlayer.h"
#include "GPSTool.h"
#include "Language.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

GpsRecord Gps(double lon, double lat, int valid = 1)
{
    GpsRecord r{};
    r.valid = valid;
    r.longitude = lon;
    r.latitude = lat;
    return r;
}

class GPSToolTest : public ::testing::TestWithParam<const char*> {
protected:
    // Both locales share one suite, so the English texts load once and serve every TEST_P; the
    // release below runs after the last of them.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english"), 1);
    }
    static void TearDownTestSuite() { CLanguage::ReleaseInstance(); }
    void SetUp() override
    {
        // A locale missing on the machine makes setlocale return null; the fatal assert then fails
        // the test before its body runs, instead of letting it pass in the old locale.
        ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
        // Qt keeps its own default locale apart from the C library's, so both are switched: a
        // formatter may go through either.
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override
    {
        setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
};

TEST_P(GPSToolTest, SpeedTexts)
{
    // Some calls only change the unit word: 654 tenths stay 65.40 in mp/h. Others convert: 1609 m
    // make 1.00 mp, and the parts 16 and 93 count as 16.93, which over 1.609 is 10.52.
    struct Case {
        QString got;
        const char* want;
    } cases[] = {
        {CGPSTool::FormatSpeed(654, false), "65.4 km/h"},
        {CGPSTool::FormatSpeed(5, true), "0.5 mp/h"},
        {CGPSTool::FormatSpeed(6540 / 10, false), "65.4 km/h"},
        {CGPSTool::FormatSpeedAndDirection(654, 1, false, 90), "65.00 mp/h"},
        {CGPSTool::FormatSpeedAndDirection(654, 0, false, 90), "65.40 km/h"},
        {CGPSTool::FormatDistance(1500, 0), "1.50 km"},
        {CGPSTool::FormatDistance(1609, 1), "1.00 mp"},
        {CGPSTool::FormatSpeedValue(16.093f, 1), "10.00 mp/h"},
        {CGPSTool::FormatSpeedTenths(654, 1), "65.40 mp/h"},
        {CGPSTool::FormatSpeedParts(16, 93, 1), "10.52 mp/h"},
        {CGPSTool::FormatSpeedParts(65, 4, 0), "65.4 km/h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got.toStdString(), c.want);
    EXPECT_EQ(CGPSTool::FormatSpeedAndDirection(654, 0, true, 90), "65.40 km/h(" + Text(20079) + ")");
}

TEST_P(GPSToolTest, HeadingSectors)
{
    // Sectors are 45 degrees wide and centred on multiples of 45, so the edges lie at half
    // degrees: 22 + 22.5 is 44.5, sector 0, while 23 + 22.5 is 45.5, sector 1. 655 lies past a
    // full turn and expects 7, the sector of 655 - 360 = 295.
    const int table[][2] = {{0, 0}, {22, 0}, {23, 1}, {67, 1}, {68, 2}, {112, 2}, {113, 3}, {158, 4},
                            {203, 5}, {248, 6}, {293, 7}, {337, 7}, {338, 0}, {359, 0}, {655, 7}};
    for (const auto& row : table) {
        EXPECT_EQ(CGPSTool::GetCompassSector(row[0]), row[1]) << row[0];
        EXPECT_EQ(CGPSTool::GetCompassSectorName(row[0]), Text(20077 + row[1])) << row[0];
    }
    // Without this the name comparisons could all pass on empty texts.
    EXPECT_FALSE(Text(20077).isEmpty());
    EXPECT_EQ(CGPSTool::GetDirectionText(false, 90), Text(20085));
}

TEST_P(GPSToolTest, CoordinatesForEachMapKindAndFixSetting)
{
    const double lon = 113.93428055555556, lat = 22.553338888888891;
    double fixX = 0, fixY = 0, bdX = 0, bdY = 0;
    // The expected values come from the map functions themselves, so the test checks which
    // correction is chosen and not its arithmetic.
    MAP_FixGps(lon, lat, &fixX, &fixY);
    MAP_ConvertGps(MAP_GPS_WGS84, lon, lat, MAP_GPS_BD09, &bdX, &bdY);
    ASSERT_NE(fixX, lon);   // the point lies in China, so both corrections move it
    ASSERT_NE(bdX, fixX);
    const auto text = [](double v) { return QString::number(v, 'f', 7).toStdString(); };
    // The fix setting changes the result for Google alone: MapInfo keeps the recorded place and
    // Baidu converts with either setting.
    struct Case {
        int kind;
        bool fix;
        std::string lon, lat;
    } cases[] = {
        {MAP_KIND_MAPINFO, false, "113.9342806", "22.5533389"},
        {MAP_KIND_MAPINFO, true, "113.9342806", "22.5533389"},
        {MAP_KIND_GOOGLE, false, "113.9342806", "22.5533389"},
        {MAP_KIND_GOOGLE, true, text(fixX), text(fixY)},
        {MAP_KIND_BAIDU, false, text(bdX), text(bdY)},
        {MAP_KIND_BAIDU, true, text(bdX), text(bdY)},
        {2, true, "113.9342806", "22.5533389"},   // a kind the settings do not know: as recorded
    };
    for (const Case& c : cases) {
        QString x, y;
        EXPECT_TRUE(CGPSTool::FormatCoordinates(Gps(lon, lat), x, y, c.kind, c.fix));
        EXPECT_EQ(x.toStdString(), c.lon) << c.kind << " fix " << c.fix;
        EXPECT_EQ(y.toStdString(), c.lat) << c.kind << " fix " << c.fix;
    }
    // Marker texts show that a refused record leaves both outputs untouched; the third argument 0
    // marks it invalid.
    QString x = QStringLiteral("keep"), y = QStringLiteral("keep");
    EXPECT_FALSE(CGPSTool::FormatCoordinates(Gps(lon, lat, 0), x, y, MAP_KIND_BAIDU, true));
    EXPECT_EQ(x, QStringLiteral("keep"));
    EXPECT_EQ(y, QStringLiteral("keep"));
    // West and south stay negative, with seven decimals and a point.
    EXPECT_TRUE(CGPSTool::FormatCoordinates(Gps(-0.5, -33.25), x, y, MAP_KIND_MAPINFO, false));
    // The whole part of -0.5 is zero, so the sign would be lost if the degrees were printed as an
    // integer ahead of the fraction.
    EXPECT_EQ(x, QStringLiteral("-0.5000000"));
    EXPECT_EQ(y, QStringLiteral("-33.2500000"));
}

// A record marked valid whose place or direction cannot be (a reader that
// believed a damaged item) gives no coordinates for any map: nothing is drawn,
// centred or saved.
TEST_P(GPSToolTest, NoCoordinatesOfAPlaceOrDirectionThatCannotBe)
{
    // Directions are hundredths of a degree: 35999 passes and 36000 does not. Longitude -180 and
    // latitude 90 still count as valid. NaN has a row because ordered comparisons with it are
    // false, so a check of the form x < -180 || x > 180 lets it through.
    struct Case {
        const char* what;
        double lon, lat;
        uint16_t direction;
        bool shown;
    } cases[] = {
        {"259.25 degrees", 259.25, 259.25, 0, false},
        {"latitude -90.5", 113.5, -90.5, 0, false},
        {"longitude 180.5", 180.5, 22.5, 0, false},
        {"cobalt's negative fraction", -3193.0, 22.5, 0, false},
        {"not a number", std::nan(""), 22.5, 0, false},
        {"direction 360.00", 113.5, 22.5, 36000, false},
        {"direction 654.36", 113.5, 22.5, 65436, false},
        {"the poles and the date line", -180.0, 90.0, 35999, true},
    };
    for (const Case& c : cases) {
        GpsRecord gps = Gps(c.lon, c.lat);
        gps.direction = c.direction;
        for (int kind : {MAP_KIND_MAPINFO, MAP_KIND_GOOGLE, MAP_KIND_BAIDU}) {
            QString x = QStringLiteral("keep"), y = QStringLiteral("keep");
            EXPECT_EQ(CGPSTool::FormatCoordinates(gps, x, y, kind, true), c.shown) << c.what << " kind " << kind;
            if (!c.shown)
                EXPECT_EQ(x + y, QStringLiteral("keepkeep")) << c.what;
        }
    }
}

TEST_P(GPSToolTest, StatusAndEventTexts)
{
    StatusRecord status{};
    status.bytes[0] = 0;
    status.bytes[1] = 1;
    status.bytes[2] = 3;
    QString text, alarm;
    CGPSTool::BuildStatusTexts(nullptr, &status, text, alarm);
    EXPECT_EQ(text, Text(62007) + "," + Text(63000) + "," + Text(63001) + "," + Text(63002));
    EXPECT_TRUE(alarm.isEmpty());
    status = StatusRecord{};
    // With byte 2 at 2 only text 63002 remains of the pair that 3 gave, so bit 0 stands for 63001
    // and bit 1 for 63002. Byte 1 at 0 adds nothing.
    status.bytes[0] = 1;
    status.bytes[2] = 2;
    text.clear();
    CGPSTool::BuildStatusTexts(nullptr, &status, text, alarm);
    EXPECT_EQ(text, Text(62006) + "," + Text(63002));

    const QString name = QStringLiteral("Door");
    EXPECT_EQ(CGPSTool::GetEventTypeName(1005, &name), "Door" + Text(10160));
    const QString empty;
    EXPECT_EQ(CGPSTool::GetEventTypeName(1005, &empty), "I/O_5" + Text(10160));
    // 1012 takes no name even when one is given, unlike 1005; its text is the general one that
    // type 7 gets too.
    EXPECT_EQ(CGPSTool::GetEventTypeName(1012, &name), Text(10160));
    const int fixed[][2] = {{1017, 10024}, {1018, 10025}, {1019, 10026}, {1020, 10038}, {7, 10160}};
    for (const auto& row : fixed)
        EXPECT_EQ(CGPSTool::GetEventTypeName(row[0], nullptr), Text(row[1])) << row[0];
    // A name field filled to its last byte ends there.
    char field[24];
    memset(field, 'A', sizeof(field));
    field[23] = 0;
    // 23 letters go in and 20 come out, so a name is cut to 20 characters before the event text is
    // added.
    EXPECT_EQ(CGPSTool::GetEventTypeNameA(1001, field), QString(20, 'A') + Text(10160));
    EXPECT_EQ(CGPSTool::GetEventTypeNameA(1008, ""), "I/O_8" + Text(10160));
}

TEST_P(GPSToolTest, TooltipEscapesTheRecordingsTexts)
{
    GpsRecord gps = Gps(113.5, 22.5);
    gps.speed = 6540;
    gps.direction = 9000;
    StatusRecord status{};
    status.bytes[5] = 1;
    // The third member of SYSTEMTIME is the day of the week, so the 0 does not show and the 4 is
    // the day.
    SYSTEMTIME time{2012, 3, 0, 4, 1, 2, 3, 0};
    const QString driver = QStringLiteral("<b>Li & Wang</b>");
    const QString html = CGPSTool::BuildGpsTooltipHtml(&gps, &status, &time, &driver);
    EXPECT_TRUE(html.startsWith("<span class ='b'>" + Text(10153) + ":</span>2012-03-04 01:02:03<br/>"));
    EXPECT_TRUE(html.contains("65.40 km/h(" + Text(20079) + ")"));
    EXPECT_TRUE(html.contains("&lt;b&gt;Li &amp; Wang&lt;/b&gt;"));
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_EQ(html.count("<br/>"), 6);

    // A speed that cannot be leaves the speed line its label alone.
    gps.speed = 0xFFFF;
    const QString unknown = CGPSTool::BuildGpsTooltipHtml(&gps, &status, &time, &driver);
    EXPECT_TRUE(unknown.contains("<span class ='b'>" + Text(11112) + ":</span><br/>")) << unknown.toStdString();
    EXPECT_FALSE(unknown.contains("km/h"));
}

TEST_P(GPSToolTest, AccelerationScaling)
{
    // Rows with a nonzero scale and a value other than -32768 follow 127 - 25.4 * value / scale,
    // clipped to 0..255: 1/2 gives 114.3, -5/1 gives 254, and -6/1 reaches 279.4 and stops at 255.
    // With scale 0 the sign picks the end: 5 gives 0, -5 gives 255.
    struct Case {
        int16_t value, scale;
        double want;
    } cases[] = {
        {0, 1, 127},     {0, -7, 127},      {-5, 1, 254},   {-6, 1, 255},       {10, 1, 0},
        {1, 2, 114.3},   {-32768, 1, 0},    {32767, 1, 0},  {-32768, -32768, 152.4},
        {0, 0, 0},       {5, 0, 0},         {-5, 0, 255},   {-32768, 0, 255},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CGPSTool::ScaleAcceleration(c.value, c.scale), c.want, 1e-9) << c.value << "/" << c.scale;
}

TEST_P(GPSToolTest, RecordingNames)
{
    // 26 characters: a letter, eight date digits, a dash, eight time digits, the kind letter, the
    // channel digit and six more. The digit counts from 1 and the channel from 0, so 2 gives 1; S
    // in place of N makes the name special.
    const char* name26 = "/d/H20120304-10203000N2abcdef";
    ASSERT_STREQ(CGPSTool::GetRecordingFileName(name26), "H20120304-10203000N2abcdef");
    int channel = -1;
    EXPECT_TRUE(CGPSTool::GetChannelFromFileName(name26, channel));
    EXPECT_EQ(channel, 1);
    EXPECT_FALSE(CGPSTool::IsSpecialFileName(name26));
    SYSTEMTIME t{};
    EXPECT_TRUE(CGPSTool::GetTimeFromFileName(name26, t));
    EXPECT_EQ(t.wYear, 2012);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 4);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 20);
    EXPECT_EQ(t.wSecond, 30);
    // In turn: one character short, the right length but no dash after the date, no folder before
    // the name, and no path.
    const char* refused[] = {"/d/H20120304-10203000N2abcde", "/d/H201203040102030000N2abcde",
                             "H20120304-10203000N2abcdef", nullptr};
    for (const char* path : refused) {
        EXPECT_EQ(CGPSTool::GetRecordingFileName(path), nullptr);
        EXPECT_FALSE(CGPSTool::GetChannelFromFileName(path, channel));
        EXPECT_FALSE(CGPSTool::IsSpecialFileName(path));
        EXPECT_FALSE(CGPSTool::GetTimeFromFileName(path, t));
    }
    // Both separators: split at the last '/'.
    EXPECT_STREQ(CGPSTool::GetRecordingFileName("a\\b/H20120304-10203000S2abcdef"), "H20120304-10203000S2abcdef");
    EXPECT_TRUE(CGPSTool::IsSpecialFileName("a\\b/H20120304-10203000S2abcdef"));
    // Room for seven characters and the terminator, so /card/day ends as /card/d.
    char folder[8];
    CGPSTool::GetFolderPart("/card/day/file", folder, sizeof(folder));
    EXPECT_STREQ(folder, "/card/d");   // cut to the buffer, always terminated
}

// A player with no recording open has no names: the sixteen slots get
// numbered names and the count stays.
TEST(GPSToolIoNamesTest, PlayerWithoutNamesGivesNumberedNames)
{
    CAVPlayer player;
    FileGroupRecord record{};
    // Filling with x shows that the call writes the terminators itself. It overwrites count as
    // well, so count is set afterwards.
    std::memset(&record.ioNames, 'x', sizeof record.ioNames);
    record.ioNames.count = 3;
    EXPECT_EQ(CGPSTool::ReadIoNames(player, record), 16);
    EXPECT_STREQ(record.ioNames.names[0], "IO_0");
    EXPECT_STREQ(record.ioNames.names[15], "IO_15");
    EXPECT_EQ(record.ioNames.count, 3);
}

TEST_P(GPSToolTest, SubfolderSearch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("2012-03-04"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
    // Its name fits the date pattern too, so the exact list at the end shows that files are left
    // out.
    QFile file(dir.path() + "/2013-01-01");   // a file, not a folder
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(CGPSTool::FindSubfolders(dir.path(), "****-**-**"));
    EXPECT_TRUE(CGPSTool::FindSubfolders(dir.path() + "/", "****-**-**"));
    EXPECT_FALSE(CGPSTool::FindSubfolders(dir.path(), "MEDIADATA"));
    EXPECT_TRUE(CGPSTool::FindSubfolders(dir.path() + "/missing", ""));   // no search at all
    EXPECT_FALSE(CGPSTool::FindSubfolders("", "*"));
    EXPECT_FALSE(CGPSTool::FindSubfolders(dir.path() + "/missing", "*"));
    std::vector<QString> names{QStringLiteral("kept")};
    EXPECT_TRUE(CGPSTool::FindSubfolders(dir.path(), "*", &names));
    // Sorted so that the test needs no particular search order; the entry that was there before
    // must stay first, with the found names appended.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<QString>{"kept", "2012-03-04", "other"}));
}

// Test names may hold only letters, digits and underscores, which the second locale's dot and dash
// break; names must also differ, so a third locale needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Locales, GPSToolTest, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.index == 0 ? "C" : "Comma"); });

}  // namespace
