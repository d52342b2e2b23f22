// The map wrapper against a recording table of map functions: the call
// sequences the program relies on (first update, seek, a map that failed),
// what each call passes, escaping of the information texts, the map kinds
// the kind callback lets through, and numbers in a comma-decimal locale.
#include <gtest/gtest.h>
#include <QLocale>
#include <QString>
#include <clocale>
#include <string>
#include <vector>
#include "GMap.h"
#include "GPSTool.h"
#include "Language.h"

namespace {

// What the fake component saw, one line per call.
struct FakeMap {
    // Names go in as the lambdas below spell them, followed by the arguments separated by single
    // spaces, so the tests can compare whole sequences as plain texts.
    std::vector<std::string> calls;
    // Returned by InitMap; anything but 0 counts as failure and leaves the caller's handle
    // unwritten.
    int initResult = 0;
    // Given to each map without counting up. It differs from 0, which the wrapper holds when there
    // is no map, so a log line shows which of the two was passed.
    int nextHandle = 7;
    // When false, TKInsertTrack returns 1 and leaves the output handle untouched.
    bool trackWritesHandle = true;
    // Texts of the latest UpdateVehicle call, kept out of its log line and overwritten by the next
    // call.
    std::string lastInfo, lastLabel, lastLabel2;
    // Kept with its user pointer so that a test can fire the callback as the component would.
    MapMarkerCallback callback = nullptr;
    void* callbackUser = nullptr;
};
// The table holds plain function pointers, so its lambdas cannot capture the fixture and find the
// recorder here. It is null outside a test, and a table call made then would dereference null.
FakeMap* g_fake = nullptr;

void Log(std::string line) { g_fake->calls.push_back(std::move(line)); }
// Building a std::string from a null pointer is undefined. The marker text also keeps a null
// argument distinguishable from an empty one in the expectations.
std::string S(const char* text) { return text ? text : "(null)"; }
std::string N(int value) { return std::to_string(value); }

// Filled by position, so the order must match the members of MapFunctions. Entries with equal
// signatures, such as FreeMap and MoveWnd, could be swapped without a compile error.
const MapFunctions kFakeTable = {
    [] { Log("Initialize"); return 0; },
    [] { Log("UnInitialize"); return 0; },
    [](const char* skin) { Log("LoadSkin " + S(skin)); return 0; },
    [](const char* file) { Log("InitLangague " + S(file)); return 0; },
    [](double lon, double lat, double* x, double* y) { Log("FixGps"); *x = lon + 1; *y = lat + 1; return 0; },
    [](int from, double lon, double lat, int to, double* x, double* y) {
        // FixGps adds 1 to each coordinate and ConvertGps adds 2, so the result alone tells which
        // correction ran: 113.25 becomes 114.25 or 115.25.
        Log("ConvertGps " + N(from) + " " + N(to));
        *x = lon + 2;
        *y = lat + 2;
        return 0;
    },
    [](int kind, QWidget*, int zoom, const char* lon, const char* lat, int flags, const char* style, int* out) {
        Log("InitMap " + N(kind) + " " + N(zoom) + " " + S(lon) + " " + S(lat) + " " + N(flags) + " " + S(style));
        if (g_fake->initResult == 0)
            *out = g_fake->nextHandle;
        return g_fake->initResult;
    },
    [](int map) { Log("FreeMap " + N(map)); return 0; },
    [](int map) { Log("IsLoadComplete " + N(map)); return map != 0 ? 0 : 1; },
    [](int map, int items, int show) { Log("ShowToolbar " + N(map) + " " + N(items) + " " + N(show)); return 0; },
    [](int map, void* user, MapMarkerCallback callback) {
        Log("SetMapMarkerCB " + N(map));
        g_fake->callback = callback;
        g_fake->callbackUser = user;
        return 0;
    },
    [](int map, const char* lon, const char* lat, int zoom, int flags) {
        Log("SetCenter " + N(map) + " " + S(lon) + " " + S(lat) + " " + N(zoom) + " " + N(flags));
        return 0;
    },
    [](int map) { Log("MoveWnd " + N(map)); return 0; },
    [](int map, int id) { Log("InsertVehicle " + N(map) + " " + N(id)); return 0; },
    [](int map, int id, const char* name) { Log("SetVehicleName " + N(map) + " " + N(id) + " " + S(name)); return 0; },
    [](int map, int id, const char* lon, const char* lat, int direction, int flags, const char* label,
       const char* label2, const char* info) {
        Log("UpdateVehicle " + N(map) + " " + N(id) + " " + S(lon) + " " + S(lat) + " " + N(direction) + " " +
            N(flags));
        g_fake->lastLabel = S(label);
        g_fake->lastLabel2 = S(label2);
        g_fake->lastInfo = S(info);
        return 0;
    },
    [](int map, int id) { Log("SelectVehicle " + N(map) + " " + N(id)); return 0; },
    [](int map, int id) { Log("CenterVehicle " + N(map) + " " + N(id)); return 0; },
    [](int map, int id) { Log("DeleteVehicle " + N(map) + " " + N(id)); return 0; },
    [](int map, int* out) {
        Log("TKInsertTrack " + N(map));
        // 40 differs from the map handle 7, so a log line shows whether a track call was given the
        // track or the map.
        if (g_fake->trackWritesHandle)
            *out = 40;
        return g_fake->trackWritesHandle ? 0 : 1;
    },
    [](int track) { Log("TKDeleteTrack " + N(track)); return 0; },
    [](int track, const char* lon, const char* lat) { Log("TKPushPoint " + N(track) + " " + S(lon) + " " + S(lat)); return 0; },
    [](int track) { Log("TKDrawPoint " + N(track)); return 0; },
    [](int map, unsigned char*, int width, int height, int) {
        Log("RenderImage " + N(map) + " " + N(width) + "x" + N(height));
        return 0;
    },
};

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

GpsRecord Gps(double lon, double lat)
{
    // Value-initialised: fields not set below are zero.
    GpsRecord r{};
    r.valid = 1;
    r.longitude = lon;
    r.latitude = lat;
    r.speed = 6540;
    return r;
}

class GMapCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loaded once for the suite, because Text() and the information lines take their captions
        // from this instance.
        ASSERT_EQ(CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english"), 1);
    }
    static void TearDownTestSuite() { CLanguage::ReleaseInstance(); }
    void SetUp() override
    {
        // The recorder is set before the table is installed, so that no table call can meet a null
        // g_fake.
        g_fake = &fake;
        CGMap::SetMapFunctions(&kFakeTable);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the table goes first, then the recorder. Maps local to a
        // test body are destroyed before this runs, so calls made while they are destroyed still
        // reach the fake.
        CGMap::SetMapFunctions(nullptr);
        g_fake = nullptr;
    }
    // A map made and the set-up calls forgotten.
    void MakeMap(CGMap& map)
    {
        // A failing ASSERT leaves only this helper. The test is marked as failed, but its body
        // carries on with a map that was not made.
        ASSERT_TRUE(map.InitMap(0, nullptr, QStringLiteral("113.9342806"), QStringLiteral("22.5533389")));
        fake.calls.clear();
    }
    void Update(CGMap& map, const char* lon, const char* lat, const QString& driver = QStringLiteral("Li"))
    {
        // The record's position differs on purpose from the lon and lat texts the tests pass, so a
        // test can tell which of the two a text was made from.
        const GpsRecord gps = Gps(113.9, 22.5);
        // The third field of SYSTEMTIME is the day of the week, so 0 is the weekday and 13 the
        // day, at 9:41:07.
        const SYSTEMTIME time{2026, 12, 0, 13, 9, 41, 7, 0};
        map.UpdateVehicle(0, QStringLiteral("Bus 12"), QString::fromLatin1(lon), QString::fromLatin1(lat),
                          QStringLiteral("65.4 km/h"), 2, &gps, nullptr, &time, driver);
    }
    // googletest builds a new fixture for each test, so log, results and handles start from their
    // defaults.
    FakeMap fake;
};

using Calls = std::vector<std::string>;

TEST_F(GMapCallTest, ProcessCallsAndMapSetUpPassWhatTheProgramRelieson)
{
    CGMap::Initialize();
    CGMap::LoadSkin(QStringLiteral("WinXP.Royale.cjstyles"));
    // An empty skin or language name must not reach the component: the expected list has one
    // LoadSkin and one InitLangague line.
    CGMap::LoadSkin(QString());
    CGMap::InitLanguage(QStringLiteral("chinese"));
    CGMap::InitLanguage(QString());
    CGMap map;
    // The fake answers 1 for handle 0, which the wrapper has to turn into false.
    EXPECT_FALSE(map.IsLoadComplete());   // asked with handle 0 before any map
    // Longer than seven decimals, to show that the coordinate texts are passed on unrounded. Zoom
    // 16, flags 0 and the style come from the wrapper.
    ASSERT_TRUE(map.InitMap(3, nullptr, QStringLiteral("113.93428055555556"), QStringLiteral("22.553338888888891")));
    // Makes no table call, hence no line in the expected list.
    map.SetMapPage(QStringLiteral("Map/google/gmap.html"));
    EXPECT_TRUE(map.IsMapCreated());
    EXPECT_TRUE(map.IsLoadComplete());
    EXPECT_TRUE(map.ShowToolbar());
    map.SetCenter(QStringLiteral("114.0000000"), QStringLiteral("22.0000000"));
    map.MoveWindow();
    map.CenterVehicle(0);
    map.FreeMap();
    // The second call must stay silent, as the handle was given up by the first; freeing it again
    // would show as another "FreeMap 7".
    map.FreeMap();
    EXPECT_FALSE(map.IsMapCreated());
    CGMap::UnInitialize();
    // The whole log is compared, so an extra, missing or reordered call fails as well.
    EXPECT_EQ(fake.calls, (Calls{"Initialize", "LoadSkin WinXP.Royale.cjstyles", "InitLangague chinese",
                                 "IsLoadComplete 0",
                                 "InitMap 3 16 113.93428055555556 22.553338888888891 0 default", "IsLoadComplete 7",
                                 "ShowToolbar 7 8 1", "SetCenter 7 114.0000000 22.0000000 16 0", "MoveWnd 7",
                                 "CenterVehicle 7 0", "FreeMap 7", "UnInitialize"}));
}

TEST_F(GMapCallTest, FailedInitMapMakesNoFurtherCalls)
{
    fake.initResult = 1;
    CGMap map;
    EXPECT_FALSE(map.InitMap(0, nullptr, QStringLiteral("113.9"), QStringLiteral("22.5")));
    EXPECT_EQ(map.GetMapHandle(), 0);
    // Drops the line of the failed InitMap itself; from here on the log has to stay empty.
    fake.calls.clear();
    const QString a = QStringLiteral("a");
    map.SetCenter(a, a);
    map.MoveWindow();
    map.CenterVehicle(0);
    map.InsertTrack();
    Update(map, "113.9", "22.5");
    map.ShowVehicle(0, QStringLiteral(" "), a, a, &a, nullptr, 1);
    map.DeleteVehicle(0);
    map.ResetTrack();
    map.DeleteTrack();
    EXPECT_TRUE(map.RenderImage(10, 10).isNull());
    map.FreeMap();
    EXPECT_EQ(fake.calls, Calls{});
    EXPECT_EQ(map.GetVehicleId(), -1);
    EXPECT_EQ(map.GetTrackHandle(), -1);
}

TEST_F(GMapCallTest, FirstUpdateInsertsNamesAndSelectsLaterOnesOnlyUpdate)
{
    CGMap map;
    MakeMap(map);
    Update(map, "113.1000000", "22.1000000");
    Update(map, "113.2000000", "22.2000000");
    map.DeleteVehicle(0);
    map.DeleteVehicle(0);   // no marker left: nothing
    // Deleting the marker makes the next update a first one again, with insert, name, update and
    // select.
    Update(map, "113.3000000", "22.3000000");
    EXPECT_EQ(fake.calls, (Calls{"InsertVehicle 7 0", "SetVehicleName 7 0 Bus 12",
                                 "UpdateVehicle 7 0 113.1000000 22.1000000 2 0", "SelectVehicle 7 0",
                                 "UpdateVehicle 7 0 113.2000000 22.2000000 2 0", "DeleteVehicle 7 0",
                                 "InsertVehicle 7 0", "SetVehicleName 7 0 Bus 12",
                                 "UpdateVehicle 7 0 113.3000000 22.3000000 2 0", "SelectVehicle 7 0"}));
    EXPECT_EQ(fake.lastLabel, "65.4 km/h");
    // A null would have been recorded as "(null)", so this also shows that the wrapper passes an
    // empty text for the second label.
    EXPECT_EQ(fake.lastLabel2, "");
}

// The main window's order per sample: the track when the setting is on, the
// marker, then the centre; a seek in between resets the track.
TEST_F(GMapCallTest, TrackFollowsTheSettingAndASeekStartsANewLine)
{
    CGMap map;
    MakeMap(map);
    map.InsertTrack();
    Update(map, "113.1000000", "22.1000000");
    map.InsertTrack();   // one track only
    Update(map, "113.2000000", "22.2000000");
    map.ResetTrack();    // the seek
    EXPECT_EQ(map.GetTrackHandle(), -1);
    map.InsertTrack();
    Update(map, "113.3000000", "22.3000000");
    map.DeleteTrack();   // the setting switched off
    Update(map, "113.4000000", "22.4000000");
    // Each point is pushed and drawn before the marker moves, but after a new marker is inserted
    // and named. Both tracks show as 40 because the fake hands out one handle; the delete and
    // insert between them mark the new line.
    EXPECT_EQ(fake.calls,
              (Calls{"TKInsertTrack 7", "InsertVehicle 7 0", "SetVehicleName 7 0 Bus 12",
                     "TKPushPoint 40 113.1000000 22.1000000", "TKDrawPoint 40",
                     "UpdateVehicle 7 0 113.1000000 22.1000000 2 0", "SelectVehicle 7 0",
                     "TKPushPoint 40 113.2000000 22.2000000", "TKDrawPoint 40",
                     "UpdateVehicle 7 0 113.2000000 22.2000000 2 0", "TKDeleteTrack 40", "TKInsertTrack 7",
                     "TKPushPoint 40 113.3000000 22.3000000", "TKDrawPoint 40",
                     "UpdateVehicle 7 0 113.3000000 22.3000000 2 0", "TKDeleteTrack 40",
                     "UpdateVehicle 7 0 113.4000000 22.4000000 2 0"}));
}

TEST_F(GMapCallTest, TrackWithoutHandleIsTriedAgainAndPushesNothing)
{
    CGMap map;
    MakeMap(map);
    fake.trackWritesHandle = false;
    map.InsertTrack();
    // Without a track handle the marker still moves, and this point is not pushed later when the
    // track does come into being.
    Update(map, "113.1000000", "22.1000000");
    fake.trackWritesHandle = true;
    map.InsertTrack();
    EXPECT_EQ(map.GetTrackHandle(), 40);
    EXPECT_EQ(fake.calls, (Calls{"TKInsertTrack 7", "InsertVehicle 7 0", "SetVehicleName 7 0 Bus 12",
                                 "UpdateVehicle 7 0 113.1000000 22.1000000 2 0", "SelectVehicle 7 0",
                                 "TKInsertTrack 7"}));
}

TEST_F(GMapCallTest, ReportMarkerTextsAndInformationLines)
{
    const QString driver = QStringLiteral("Zhang <b>&</b>");
    const QString speed = QStringLiteral("60 km/h");
    // a becomes the first label and b the second, while the information text lists b's line before
    // a's.
    struct Case {
        const QString* a;
        const QString* b;
        std::string label, label2;
        QString info;
    } cases[] = {
        {nullptr, nullptr, "", "", QString()},
        {&driver, nullptr, driver.toStdString(), "",
         QStringLiteral("<span class='b'>") + Text(11181).toHtmlEscaped() +
             QStringLiteral(":</span>Zhang &lt;b&gt;&amp;&lt;/b&gt;<br/>")},
        {&driver, &speed, driver.toStdString(), "60 km/h",
         QStringLiteral("<span class='b'>") + Text(10153).toHtmlEscaped() + QStringLiteral(":</span>60 km/h<br/>") +
             QStringLiteral("<span class='b'>") + Text(11181).toHtmlEscaped() +
             QStringLiteral(":</span>Zhang &lt;b&gt;&amp;&lt;/b&gt;<br/>")},
    };
    for (const Case& c : cases) {
        // A new map for each case, so that the full first-update sequence is expected every time.
        CGMap map;
        MakeMap(map);
        map.ShowVehicle(0, QStringLiteral(" "), QStringLiteral("113.1"), QStringLiteral("22.1"), c.a, c.b, 5);
        // The name is a single space, hence two spaces at the end of the SetVehicleName line: the
        // separator and the name.
        EXPECT_EQ(fake.calls, (Calls{"InsertVehicle 7 0", "SetVehicleName 7 0  ", "UpdateVehicle 7 0 113.1 22.1 5 0",
                                     "SelectVehicle 7 0"}))
            << c.label;
        // Labels are passed as raw text; only the information text is escaped.
        EXPECT_EQ(fake.lastLabel, c.label);
        EXPECT_EQ(fake.lastLabel2, c.label2);
        EXPECT_EQ(QString::fromStdString(fake.lastInfo), c.info);
        EXPECT_EQ(CGMap::BuildInfoHtml(c.b, nullptr, c.a), c.info);
    }
    // An oversized text leaves the information text bounded and well formed.
    const QString huge(5000, QLatin1Char('<'));
    // Escaping turns each '<' into the four characters "&lt;", so one of these texts alone would
    // grow to 20000 characters.
    const QString html = CGMap::BuildInfoHtml(&huge, &huge, &huge);
    EXPECT_LE(html.size(), 1024);
    // The markup built around the values never has two '<' in a row, so a pair could only come
    // from an unescaped value.
    EXPECT_FALSE(html.contains(QStringLiteral("<<")));
}

TEST_F(GMapCallTest, RecordedTextsReachThePopupEscaped)
{
    CGMap map;
    MakeMap(map);
    Update(map, "113.1000000", "22.1000000", QStringLiteral("<script>alert(1)</script><img src='file:///etc/x'>"));
    EXPECT_EQ(fake.lastInfo.find("<script"), std::string::npos);
    EXPECT_EQ(fake.lastInfo.find("<img"), std::string::npos);
    // The single quotes are expected unchanged, as QString::toHtmlEscaped converts only <, >, &
    // and the double quote.
    EXPECT_NE(fake.lastInfo.find("&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src='file:///etc/x'&gt;"),
              std::string::npos)
        << fake.lastInfo;
}

TEST_F(GMapCallTest, KindCallbackPassesOnlyTheSettingsKinds)
{
    // Static, because the callback is a lambda without captures and can reach only variables of
    // static duration.
    static int forwarded = 0;
    static void* seenUser = nullptr;
    CGMap map;
    MakeMap(map);
    map.SetMarkerCallback(nullptr, [](int, const char*, int, int, void* user) {
        ++forwarded;
        seenUser = user;
        return 0;
    });
    EXPECT_EQ(fake.calls, Calls{"SetMapMarkerCB 7"});
    ASSERT_NE(fake.callback, nullptr);
    // The wrapper registers itself as the user pointer, which lets its own callback find the map
    // and filter before forwarding.
    EXPECT_EQ(fake.callbackUser, &map);
    struct Case {
        const char* text;
        bool passes;
    } cases[] = {{"0", true},  {"1", true},  {"3", true}, {"2", false},  {"4", false}, {"-1", false},
                 {"01", false}, {" 1", false}, {"", false}, {"3x", false}, {nullptr, false}};
    for (const Case& c : cases) {
        forwarded = 0;
        seenUser = nullptr;
        fake.callback(7, c.text, 0, 0, fake.callbackUser);
        EXPECT_EQ(forwarded, c.passes ? 1 : 0) << (c.text ? c.text : "(null)");
        if (c.passes)
            EXPECT_EQ(seenUser, &map);
        int kind = -1;
        // The parser must accept exactly the texts that the callback forwards.
        EXPECT_EQ(CGMap::ParseMapKind(c.text, kind), c.passes);
    }
}

// The corrections reach the component through the wrapper, and the texts
// stay decimal-point texts under a comma locale.
TEST_F(GMapCallTest, CorrectionsGoThroughTheWrapperInACommaLocale)
{
    // setlocale returns null when the locale is not installed. The test then fails instead of
    // passing without a comma locale in force.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Qt keeps its own default locale apart from the C library's, so both are switched to cover
    // either way of formatting.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const GpsRecord gps = Gps(113.25, 22.5);
    QString lon, lat;
    ASSERT_TRUE(CGPSTool::FormatCoordinates(gps, lon, lat, MAP_KIND_GOOGLE, true));
    EXPECT_EQ(lon, QStringLiteral("114.2500000"));
    EXPECT_EQ(lat, QStringLiteral("23.5000000"));
    ASSERT_TRUE(CGPSTool::FormatCoordinates(gps, lon, lat, MAP_KIND_BAIDU, false));
    EXPECT_EQ(lon, QStringLiteral("115.2500000"));
    // This kind gets no correction even with the flag set: 113.25 comes back unchanged and the log
    // gains no third line.
    ASSERT_TRUE(CGPSTool::FormatCoordinates(gps, lon, lat, MAP_KIND_MAPINFO, true));
    EXPECT_EQ(lon, QStringLiteral("113.2500000"));
    EXPECT_EQ(fake.calls, (Calls{"FixGps", "ConvertGps 0 2"}));

    CGMap map;
    MakeMap(map);
    Update(map, "113.2500000", "22.5000000");
    // The information text formats the record itself (113.9, 22.5).
    EXPECT_NE(fake.lastInfo.find("113.9000000"), std::string::npos) << fake.lastInfo;
    EXPECT_EQ(fake.lastInfo.find("113,9"), std::string::npos);
    // Both locales are process-wide and would otherwise carry over into the tests that run after
    // this one.
    setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

}  // namespace
