// The recorders' side-data blocks, built byte by byte from the block's table,
// decoded into the records the program reads.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "SideDataBlock.h"

namespace {

// The values of one GPS item before they are laid out as bytes. The defaults make a valid fix at 0
// degrees north and east, so a case sets only the fields it is about.
struct GpsItem {
    char valid = 'A';
    // Signed, so that a case can hold -1 and check that the decoder keeps the sign when it widens
    // the byte.
    int8_t unit = 0;
    uint16_t speed = 0;
    uint8_t latDeg = 0, latMin = 0, lonDeg = 0, lonMin = 0;
    uint32_t latFraction = 0, lonFraction = 0;
    uint16_t direction = 0;
    char ns = 'N', ew = 'E';
};

// Low byte first: 1234 (0x04D2) is stored as D2 04. Negative values are cast to uint16_t by the
// caller. The vector does not grow, so at + 1 must lie inside it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = v & 0xff;
    b[at + 1] = v >> 8;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xff;
}

// Fills the 20 bytes from at to at + 19. The block must already reach that far: an item at 12
// needs a block of 32 bytes, as several tests make it.
void PutGps(std::vector<uint8_t>& b, size_t at, const GpsItem& g)
{
    b[at + 0] = static_cast<uint8_t>(g.valid);
    b[at + 1] = static_cast<uint8_t>(g.unit);
    Put16(b, at + 2, g.speed);
    b[at + 4] = g.latDeg;
    b[at + 5] = g.latMin;
    b[at + 6] = g.lonDeg;
    b[at + 7] = g.lonMin;
    Put32(b, at + 8, g.latFraction);
    Put32(b, at + 12, g.lonFraction);
    Put16(b, at + 16, g.direction);
    b[at + 18] = static_cast<uint8_t>(g.ns);
    b[at + 19] = static_cast<uint8_t>(g.ew);
}

// What a decoder returned and wrote: flags at 0, a length field at 2, records from 4 on. The
// fields are copied out with memcpy, so a record may start at an offset that does not suit its
// type's alignment.
struct Decoded {
    bool ok = false;
    uint32_t length = 0;
    // Longer than the longest record here (100 bytes). Not set until Decode or the test fills it.
    uint8_t bytes[256];
    uint16_t Flags() const { uint16_t f; std::memcpy(&f, bytes, 2); return f; }
    uint16_t LengthField() const { uint16_t f; std::memcpy(&f, bytes + 2, 2); return f; }
    // T must be a plain type that can be copied bytewise, and offset + sizeof(T) must stay within
    // the 256 bytes. Whether a record stands at the offset is for the caller to know from the
    // flags.
    template <typename T> T At(size_t offset) const { T t; std::memcpy(&t, bytes + offset, sizeof(T)); return t; }
};

// Runs one of the two decoders on the block. A negative length stands for the whole block, so this
// helper cannot pass a negative length on; the test of short blocks calls the decoders itself.
Decoded Decode(const std::vector<uint8_t>& block, bool mdv = false, int length = -1)
{
    Decoded d;
    // A fill other than zero: a reserved byte or length field the decoder left unwritten would
    // read 0xcc, and the checks for 0 would fail.
    std::memset(d.bytes, 0xcc, sizeof(d.bytes));
    const int n = length < 0 ? static_cast<int>(block.size()) : length;
    d.ok = mdv ? DecodeMdvSideData(block.data(), n, d.bytes, &d.length)
               : DecodeSideData(block.data(), n, d.bytes, &d.length);
    return d;
}

} // namespace

// Minutes and fraction are summed in ten-millionths of a degree and cut to a whole number: 45
// minutes give 45 x 10^7 / 60 = 7500000, or 0.75. The function itself refuses nothing, even 255
// minutes; the limits are applied when an item is decoded.
TEST(SideDataBlock, DegreesMinutesExamples)
{
    struct Case { uint8_t deg, min; uint32_t fraction; double expected; };
    const Case cases[] = {
        {22, 30, 0, 22.5},
        {139, 0, 0, 139.0},                 // degree byte above 127 stays positive
        {139, 45, 0, 139.75},
        {0, 0, 36000000, 0.001},            // 3600 fraction units make one ten-millionth
        {10, 1, 0, 10 + 166666 * 1e-7},     // cut toward zero, not rounded
        // 4294967295 / 3600 + 255 x 10^7 / 60 = 43693046.47..., cut to 43693046 ten-millionths.
        {255, 255, 0xffffffffu, 259.3693046},
    };
    // The casts to int make a failure print numbers, since a uint8_t is streamed as a character.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DegreesMinutesToDegrees(c.deg, c.min, c.fraction), c.expected)
            << int(c.deg) << " deg " << int(c.min) << " min " << c.fraction;
}

// Items stand in the block from byte 12 in the order of their flag bits, and a missing one takes
// no room. The GPS item comes last, so its place shows whether the sizes of those before it were
// added up rightly.
TEST(SideDataBlock, ItemPositionsFollowFlags)
{
    // flags -> where the GPS item sits, output flags and record length
    struct Case { uint16_t flags; size_t gpsAt; uint16_t outFlags; uint32_t length; };
    // Before the GPS item, bit 0 adds 8 bytes, bit 1 adds 4 and bit 2 adds 12: 0x000F gives 12 + 8
    // + 4 + 12 = 36. In the output GPS takes 44 bytes, sensor 24 and status 28 behind a head of 4,
    // so all three make 100. The 4-byte item has no record, which is why 0x000A gives the same
    // output as 0x0008.
    const Case cases[] = {
        {0x0008, 12, 1, 48},
        {0x0009, 20, 3, 72},
        {0x000C, 24, 5, 76},
        {0x000A, 16, 1, 48},
        {0x000F, 36, 7, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(64, 0);
        Put16(block, 0, c.flags);
        GpsItem g;
        g.latDeg = 22; g.latMin = 30; g.lonDeg = 114; g.lonMin = 6; g.speed = 1234; g.direction = 9000;
        PutGps(block, c.gpsAt, g);
        Decoded d = Decode(block);
        SCOPED_TRACE(c.flags);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.Flags(), c.outFlags);
        // The field inside the record stays 0; the length is handed back through the pointer only.
        EXPECT_EQ(d.LengthField(), 0);
        EXPECT_EQ(d.length, c.length);
        GpsRecord gps = d.At<GpsRecord>(4);
        EXPECT_EQ(gps.valid, 1);
        double lat = gps.latitude, lon = gps.longitude;
        EXPECT_DOUBLE_EQ(lat, 22.5);
        EXPECT_DOUBLE_EQ(lon, 114.1);
        EXPECT_EQ(gps.speed, 1234);
        EXPECT_EQ(gps.direction, 9000);
    }
}

// The block has the GPS item last, the output has it first: GPS at 4, sensor at 48, status at 72.
// A record copied in input order would fail here.
TEST(SideDataBlock, OutputOrderIsGpsSensorStatus)
{
    std::vector<uint8_t> block(56, 0);
    Put16(block, 0, 0x000F);
    // sensor at 12, 4-byte item at 20, status at 24, GPS at 36
    Put16(block, 12, static_cast<uint16_t>(-5)); Put16(block, 14, 7); Put16(block, 16, 1000); Put16(block, 18, 256);
    // Different values in all eight bytes, so that a copy shifted by one shows.
    for (int i = 0; i < 8; ++i)
        block[24 + i] = static_cast<uint8_t>(i + 1);
    // Negative values check the sign: -300 is stored as 0xFED4 and must come back as -300, not
    // 65236.
    Put16(block, 32, static_cast<uint16_t>(-300)); Put16(block, 34, 42);
    // An item without a fix still gets its record, so the flags stay 7 and the sensor record stays
    // at 48.
    GpsItem g; g.valid = 'V'; g.speed = 5000; g.unit = 1;
    PutGps(block, 36, g);

    Decoded d = Decode(block);
    // The checks below read at fixed offsets that hold only for a full record of 100 bytes, so the
    // test stops here if it is not one.
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.length, 100u);
    EXPECT_EQ(d.Flags(), 7);
    SensorRecord s = d.At<SensorRecord>(48);
    EXPECT_EQ(s.x, -5); EXPECT_EQ(s.y, 7); EXPECT_EQ(s.z, 1000); EXPECT_EQ(s.scale, 256);
    StatusRecord st = d.At<StatusRecord>(72);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(st.bytes[i], i + 1);
    EXPECT_EQ(st.value1, -300); EXPECT_EQ(st.value2, 42);
    for (uint8_t r : st.reserved) EXPECT_EQ(r, 0);
}

// Without GPS the sensor record moves up to 4, right behind the head, and the length is 4 + 24 =
// 28. The block is just long enough: the sensor item ends at 12 + 8 = 20. Input bit 0 comes out as
// SIDE_HAS_SENSOR, a different bit.
TEST(SideDataBlock, SensorOnlyRecordStartsAtFour)
{
    std::vector<uint8_t> block(20, 0);
    Put16(block, 0, 0x0001);
    Put16(block, 12, 11); Put16(block, 14, 22); Put16(block, 16, 33); Put16(block, 18, 44);
    Decoded d = Decode(block);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.Flags(), SIDE_HAS_SENSOR);
    EXPECT_EQ(d.length, 28u);
    SensorRecord s = d.At<SensorRecord>(4);
    EXPECT_EQ(s.x, 11); EXPECT_EQ(s.scale, 44);
}

// The item holds degrees without a sign; the hemisphere letters make south and west negative.
// Without a fix the position and direction are cleared, while speed and unit are kept.
TEST(SideDataBlock, GpsValidityHemispheresAndUnit)
{
    struct Case { const char* name; GpsItem item; int valid; double lat, lon; int unit; uint16_t speed, direction; };
    GpsItem north; north.latDeg = 22; north.latMin = 30; north.lonDeg = 139; north.lonMin = 30; north.direction = 18000;
    GpsItem south = north; south.ns = 'S';
    GpsItem west = north; west.ew = 'W';
    // Keeps the position and direction of north, so the zeros expected for it show that the
    // decoder cleared them.
    GpsItem invalid = north; invalid.valid = 'V'; invalid.speed = 5000; invalid.unit = 1;
    GpsItem negativeUnit = north; negativeUnit.unit = -1;
    const Case cases[] = {
        {"north-east", north, 1, 22.5, 139.5, 0, 0, 18000},
        {"south", south, 1, -22.5, 139.5, 0, 0, 18000},
        {"west", west, 1, 22.5, -139.5, 0, 0, 18000},
        {"not valid keeps speed", invalid, 0, 0.0, 0.0, 1, 5000, 0},
        {"unit sign-extended", negativeUnit, 1, 22.5, 139.5, -1, 0, 18000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(32, 0);
        Put16(block, 0, 0x0008);
        PutGps(block, 12, c.item);
        Decoded d = Decode(block);
        GpsRecord gps = d.At<GpsRecord>(4);
        double lat = gps.latitude, lon = gps.longitude;
        EXPECT_EQ(gps.valid, c.valid);
        EXPECT_DOUBLE_EQ(lat, c.lat);
        EXPECT_DOUBLE_EQ(lon, c.lon);
        EXPECT_EQ(gps.speedUnit, c.unit);
        EXPECT_EQ(gps.speed, c.speed);
        EXPECT_EQ(gps.direction, c.direction);
        for (uint8_t r : gps.reserved) EXPECT_EQ(r, 0);
    }
}

// Readings that cannot be, in both layouts: a place beyond the poles or the
// date line (255 degrees 255 minutes reads as 259.25) or a direction of a
// full circle or more takes the fix away (speed and unit stay); a speed no
// vehicle drives is marked not valid and leaves the fix as it is.
TEST(SideDataBlock, ImpossibleReadingsAreMarkedNotValid)
{
    // The unit has no column: it is compared with the item's own, since no case here may change
    // it.
    struct Case { const char* name; GpsItem item; int valid; double lat, lon; uint16_t speed, direction; };
    GpsItem base; base.latDeg = 22; base.latMin = 30; base.lonDeg = 139; base.lonMin = 30; base.direction = 18000;
    // Speeds are in hundredths, so this is 36.00, far from the limits; a case that expects 3600
    // shows that losing the fix leaves the speed alone.
    base.speed = 3600;
    // Changes a copy, so that one case does not carry over into the next.
    auto with = [&base](auto change) { GpsItem g = base; change(g); return g; };
    // The cases stand on both sides of the limits: 90 and 180 degrees are still valid, a direction
    // of 36000 is not. A refused speed reads 0xFFFF, with or without a fix. 59 minutes and
    // 599999999 units give 9833333.33 + 166666.67, just under 10^7, cut to 9999999.
    const Case cases[] = {
        {"259.25 degrees", with([](GpsItem& g) { g.latDeg = g.latMin = g.lonDeg = g.lonMin = 255; }), 0, 0, 0, 3600, 0},
        {"latitude 90.5", with([](GpsItem& g) { g.latDeg = 90; g.ns = 'S'; }), 0, 0, 0, 3600, 0},
        {"longitude 180.5", with([](GpsItem& g) { g.lonDeg = 180; }), 0, 0, 0, 3600, 0},
        {"poles and date line", with([](GpsItem& g) { g.latDeg = 90; g.latMin = 0; g.lonDeg = 180; g.lonMin = 0; }),
         1, 90, 180, 3600, 18000},
        {"direction 360.00", with([](GpsItem& g) { g.direction = 36000; }), 0, 0, 0, 3600, 0},
        {"direction 655.35", with([](GpsItem& g) { g.direction = 0xFFFF; }), 0, 0, 0, 3600, 0},
        {"direction 359.99", with([](GpsItem& g) { g.direction = 35999; }), 1, 22.5, 139.5, 3600, 35999},
        {"400.01 km/h", with([](GpsItem& g) { g.speed = 40001; }), 1, 22.5, 139.5, 0xFFFF, 18000},
        {"400.00 km/h", with([](GpsItem& g) { g.speed = 40000; }), 1, 22.5, 139.5, 40000, 18000},
        {"250.01 mp/h", with([](GpsItem& g) { g.speed = 25001; g.unit = 1; }), 1, 22.5, 139.5, 0xFFFF, 18000},
        {"no fix, 600 km/h", with([](GpsItem& g) { g.valid = 'V'; g.speed = 60000; }), 0, 0, 0, 0xFFFF, 0},
        // Items no receiver writes: 60 whole minutes or more, a fraction of a
        // whole minute (600,000,000) or more, a hemisphere byte of neither side.
        {"latitude 60 minutes", with([](GpsItem& g) { g.latMin = 60; }), 0, 0, 0, 3600, 0},
        {"longitude 200 minutes", with([](GpsItem& g) { g.lonMin = 200; }), 0, 0, 0, 3600, 0},
        {"latitude fraction of a minute", with([](GpsItem& g) { g.latFraction = 600000000; }), 0, 0, 0, 3600, 0},
        {"longitude fraction 2^32 - 1", with([](GpsItem& g) { g.lonFraction = 0xFFFFFFFF; }), 0, 0, 0, 3600, 0},
        {"59 minutes and a fraction below a minute",
         with([](GpsItem& g) { g.latMin = 59; g.latFraction = 599999999; }), 1, 22 + 9999999 * 1e-7, 139.5, 3600,
         18000},
        {"north-south byte 'n'", with([](GpsItem& g) { g.ns = 'n'; }), 0, 0, 0, 3600, 0},
        {"east-west byte 0", with([](GpsItem& g) { g.ew = 0; }), 0, 0, 0, 3600, 0},
        {"no fix, east-west byte 0", with([](GpsItem& g) { g.valid = 'V'; g.ew = 0; }), 0, 0, 0, 3600, 0},
    };
    for (const Case& c : cases) {
        for (bool mdv : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mdv ? " (MDV layout)" : ""));
            std::vector<uint8_t> block(32, 0);
            Put16(block, 0, 0x0008);
            // The MDV layout takes the item's offset from this word. Naming 12, where the other
            // layout finds a lone GPS item, lets one block serve both decoders.
            Put16(block, 2, 12);
            PutGps(block, 12, c.item);
            Decoded d = Decode(block, mdv);
            // An impossible reading is no failure of the decoder: it returns true and marks the
            // values in the record.
            ASSERT_TRUE(d.ok);
            GpsRecord gps = d.At<GpsRecord>(4);
            double lat = gps.latitude, lon = gps.longitude;
            EXPECT_EQ(gps.valid, c.valid);
            EXPECT_DOUBLE_EQ(lat, c.lat);
            EXPECT_DOUBLE_EQ(lon, c.lon);
            EXPECT_EQ(gps.speed, c.speed);
            EXPECT_EQ(gps.direction, c.direction);
            EXPECT_EQ(gps.speedUnit, c.item.unit);
        }
    }
}

// The word at byte 2 says where the GPS item is, whatever the other flags are. By the other
// layout's rule 0x000F would put it at 36, so finding it at 50 shows that the word was used.
TEST(SideDataBlock, MdvLayoutTakesGpsFromNamedOffset)
{
    std::vector<uint8_t> block(80, 0);
    Put16(block, 0, 0x000F);   // sensor and status are not decoded in this layout
    Put16(block, 2, 50);
    // A fraction of 1800 is half a ten-millionth, which is lost in the cut.
    GpsItem g; g.latDeg = 35; g.latMin = 41; g.lonDeg = 139; g.lonMin = 41; g.latFraction = 1800; g.ns = 'N'; g.ew = 'E';
    PutGps(block, 50, g);
    Decoded d = Decode(block, true);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.Flags(), SIDE_HAS_GPS);
    EXPECT_EQ(d.length, 48u);
    GpsRecord gps = d.At<GpsRecord>(4);
    double lat = gps.latitude, lon = gps.longitude;
    EXPECT_DOUBLE_EQ(lat, 35 + 6833333 * 1e-7);   // 6833333.83 ten-millionths, cut toward zero
    EXPECT_GT(lon, 139.0);
    EXPECT_DOUBLE_EQ(lon, DegreesMinutesToDegrees(139, 41, 0));

    // A block without the GPS bit is decoded with success into the 4-byte head alone; only the
    // return value tells it from a block that was cut short.
    std::vector<uint8_t> noGps(24, 0);
    Put16(noGps, 0, 0x0005);
    Decoded empty = Decode(noGps, true);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.Flags(), 0);
    EXPECT_EQ(empty.length, 4u);
}

// On failure the output is still a complete empty record: flags 0, length 4. Nothing is delivered
// in part: with the GPS item cut, the sensor and status items fit and are left out all the same.
TEST(SideDataBlock, ShortOrHostileBlockGivesEmptyRecord)
{
    struct Case { const char* name; std::vector<uint8_t> block; bool mdv; int length; };
    // All four items end at 36 + 20 = 56, so a length of 55 cuts the last by one byte. For the
    // sensor item, which ends at 20, the case uses 19.
    std::vector<uint8_t> allItems(56, 0);
    Put16(allItems, 0, 0x000F);
    std::vector<uint8_t> mdvFar(40, 0);
    Put16(mdvFar, 0, 0x0008);
    // 65520, far past the 40 bytes; taken as a signed number it would be -16, in front of the
    // block.
    Put16(mdvFar, 2, 0xfff0);
    std::vector<uint8_t> mdvEdge(40, 0);
    Put16(mdvEdge, 0, 0x0008);
    Put16(mdvEdge, 2, 21);     // item would end one byte past the block
    const Case cases[] = {
        {"one byte", {0x08}, false, 1},
        {"negative length", allItems, false, -5},
        {"GPS item cut", allItems, false, 55},
        {"sensor item cut", allItems, false, 19},
        {"MDV offset beyond block", mdvFar, true, 40},
        {"MDV item past end", mdvEdge, true, 40},
        {"MDV three bytes", mdvEdge, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decode is not used here, as it would turn the length of -5 into the block's full size.
        Decoded d;
        std::memset(d.bytes, 0xcc, sizeof(d.bytes));
        // Copy into an exactly sized buffer so the sanitizer sees any overread.
        std::vector<uint8_t> exact(c.block.begin(), c.block.begin() + std::max(0, std::min<int>(c.length, c.block.size())));
        // The length goes to the decoder as the case gives it, even when negative; only the
        // buffer's size is limited.
        const int n = c.length;
        d.ok = c.mdv ? DecodeMdvSideData(exact.data(), n, d.bytes, &d.length)
                     : DecodeSideData(exact.data(), n, d.bytes, &d.length);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.length, 4u);
        EXPECT_EQ(d.Flags(), 0);
        EXPECT_EQ(d.LengthField(), 0);
    }
    // Starts at a value other than 4, so the check below shows that a refused null block still
    // sets the length.
    uint32_t length = 99;
    uint8_t out[100];
    EXPECT_FALSE(DecodeSideData(nullptr, 10, out, &length));
    EXPECT_EQ(length, 4u);
}
