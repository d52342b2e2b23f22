// Texts crossing the map's boundary: coordinates in the C locale under a
// comma-decimal locale, HTML escaping and tile-server addresses.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "Cartenza.h"
#include "MapMath.h"

namespace {

using namespace cartenza;

// Switches the whole process to a locale that writes decimal commas, as the
// program's users may run it (Qt sets the locale from the environment).
class CommaLocale {
public:
    // setlocale acts on the whole process, so this object must stay on the stack while the code
    // under test runs.
    CommaLocale()
    {
        // A null name asks for the current locale and changes nothing. The answer is copied into
        // old_ because the next setlocale call may overwrite the text it points to.
        const char* old = std::setlocale(LC_ALL, nullptr);
        old_ = old ? old : "C";
        // setlocale returns null and leaves the locale alone when this one is not installed, so
        // active_ then stays false.
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Restoring here also covers a failed ASSERT, which returns from the test early; later tests
    // start in the old locale.
    ~CommaLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

std::string Format(double value)
{
    char buffer[64] = {};
    const int length = MAP_FormatCoordinate(value, buffer, sizeof(buffer));
    // The returned length does not count the terminating zero, just as the string's size does not.
    EXPECT_EQ(length, int(std::string(buffer).size()));
    return buffer;
}

TEST(MapTextTest, CoordinatesUseAPointUnderACommaLocale)
{
    CommaLocale locale;
    ASSERT_TRUE(locale.Active()) << "de_DE.UTF-8 is missing (package locales-all)";
    char plain[32];
    std::snprintf(plain, sizeof(plain), "%.07f", 1.5);
    // The control value goes through the C library: with a decimal point here, the checks below
    // would pass even for code that follows the locale.
    ASSERT_STREQ(plain, "1,5000000") << "the locale must really write commas for this test to mean anything";

    // Seven decimals are written and the last one is rounded, so 179.99999999 carries all the way
    // up to 180.0000000.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {113.93428055555556, "113.9342806"},
        {22.553338888888891, "22.5533389"},
        {-74.006, "-74.0060000"},
        {0.0, "0.0000000"},
        {179.99999999, "180.0000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value), c.text) << c.value;

    // Spaces around the number and a leading sign are accepted. Exponents and nan are refused
    // although strtod reads them, and so is the comma that this locale would allow.
    const struct {
        const char* text;
        bool ok;
        double value;
    } parses[] = {
        {"113.9342806", true, 113.9342806},
        {" 22.5533389 ", true, 22.5533389},
        {"-74.006", true, -74.006},
        {"+13.4", true, 13.4},
        {"12", true, 12.0},
        {"113,9342806", false, 0},
        {"", false, 0},
        {"1e3", false, 0},
        {"12abc", false, 0},
        {"nan", false, 0},
    };
    for (const auto& p : parses) {
        double value = -1.0;
        EXPECT_EQ(ParseCoordinate(p.text, value), p.ok) << p.text;
        if (p.ok) {
            EXPECT_DOUBLE_EQ(value, p.value) << p.text;
        }
    }
}

TEST(MapTextTest, FormattingReportsTheLengthAndWritesOnlyWhenItFits)
{
    // "113.5000000" has 11 characters and needs 12 bytes. With 8 bytes the call still returns 11
    // but leaves the seven x in place, so a caller can size a buffer and try again.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(MAP_FormatCoordinate(113.5, buffer, sizeof(buffer)), 11);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(MAP_FormatCoordinate(113.5, nullptr, 0), 11);
    // The smallest buffer that fits: 11 characters and the terminating zero.
    char exact[12];
    EXPECT_EQ(MAP_FormatCoordinate(113.5, exact, sizeof(exact)), 11);
    EXPECT_STREQ(exact, "113.5000000");
}

TEST(MapTextTest, HtmlEscapingTurnsMarkupIntoText)
{
    // UTF-8 bytes pass unchanged. An ampersand is escaped even where it already begins an entity,
    // so escaping twice shows the first result literally.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain \xe5\x8f\xb8\xe6\x9c\xba", "plain \xe5\x8f\xb8\xe6\x9c\xba"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"<img src=\"http://x/y.png\">", "&lt;img src=&quot;http://x/y.png&quot;&gt;"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[128] = {};
        const int length = MAP_EscapeHtml(c.in, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.out) << c.in;
        EXPECT_EQ(length, int(std::string(c.out).size())) << c.in;
    }
    // "<<" grows to "&lt;&lt;", 8 characters, so 4 bytes cannot hold it and nothing is written. A
    // null text counts as length 0.
    char small[4] = "abc";
    EXPECT_EQ(MAP_EscapeHtml("<<", small, sizeof(small)), 8);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(MAP_EscapeHtml(nullptr, small, sizeof(small)), 0);
}

TEST(MapTextTest, TileAddressesNeedAWebSchemeAndAllThreeFields)
{
    const struct {
        const char* pattern;
        const char* url;
    } cases[] = {
        {"https://tiles.example.org/{z}/{x}/{y}.png", "https://tiles.example.org/16/53369/28540.png"},
        {"http://t.example/{x}-{y}-{z}", "http://t.example/53369-28540-16"},
        {"file:///etc/{z}/{x}/{y}", ""},
        {"ftp://t.example/{z}/{x}/{y}", ""},
        {"https://t.example/{z}/{x}.png", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildTileUrl(c.pattern, 16, 53369, 28540), c.url) << c.pattern;
}

TEST(MapTextTest, ProjectionRoundTripsAndKnownTiles)
{
    // Web-Mercator: the centre of the world, and the tile of a known place.
    const WorldPoint middle = LonLatToWorld(0.0, 0.0, 1);
    // At zoom 1 the world is 2 x 2 tiles of 256 pixels, so its centre lies at 256. The y value
    // gets a tolerance because it comes out of the Mercator formula.
    EXPECT_DOUBLE_EQ(middle.x, 256.0);
    EXPECT_NEAR(middle.y, 256.0, 1e-9);
    const WorldPoint shenzhen = LonLatToWorld(113.93428055555556, 22.553338888888891, 16);
    // World pixels divided by the tile size give the tile index: (113.934 + 180) / 360 * 65536 is
    // about 53509.1, hence column 53509.
    EXPECT_EQ(int(shenzhen.x) / kTileSize, 53509);
    EXPECT_EQ(int(shenzhen.y) / kTileSize, 28551);
    double lon = 0, lat = 0;
    WorldToLonLat(shenzhen, 16, lon, lat);
    EXPECT_NEAR(lon, 113.93428055555556, 1e-9);
    EXPECT_NEAR(lat, 22.553338888888891, 1e-9);
}

}  // namespace
