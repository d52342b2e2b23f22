// The writers here are built from the container formats' public layouts on
// their own; the readers' tests add hand-built bytes and files of ffmpeg.
#include "AmberWriters.h"
#include <algorithm>
#include <cstring>
#include "FixtureBytes.h"
#include "FixtureCard.h"
#include "RecordTypes.h"
#include "SideItems.h"

// Builds ASF and AVI recordings, side-data blocks and user data as byte vectors for test fixtures,
// without touching the disk. Small little-endian Put and Set helpers do the writing: Put appends,
// Set patches a word already there, which is how sizes known late and deliberately damaged sizes
// get in. The two container builders assemble nested objects from the inside out, since each head
// states the size of its body. User data goes into an ASF recording through the spec's userData,
// and its check block uses the same byte-wise password addition as AmberScramble, so password and
// check length must agree between the two. The expected side record is decoded from the bytes of
// the side block, so both come from one source.
const char* const kAmberTerminalTexts[5] = {"DEV-AMBER-0042", "PLATE-A88888", "DRIVER-WANG", "FLEET-NORTH",
                                            "SN123456"};
const uint8_t kAmberTerminalFlags = 0;
const char* const kAmberPassword = "amber-2026";
const char* const kAmberInputNames[8] = {"door", "brake", "left", "right", "reverse", "horn", "alarm", "spare"};

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites in place and never grows the vector, so at + 4 must not exceed b.size().
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void Set64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// Copies exactly four characters and doesn't stop at a NUL, so ids with zero bytes inside work; s
// must have four readable bytes.
void PutFourCC(std::vector<uint8_t>& b, const char* s)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(s[i]));
}

struct Guid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};
// The first three fields go out little-endian and d4 in array order, so kHeaderObject starts 30 26
// B2 75 8E 66 CF 11 and then A6 D9. The result is always 16 bytes, which the fixed offsets in
// BuildAmberAsf rely on.
void PutGuid(std::vector<uint8_t>& b, const Guid& g)
{
    Put32(b, g.d1);
    Put16(b, g.d2);
    Put16(b, g.d3);
    b.insert(b.end(), g.d4, g.d4 + 8);
}

const Guid kHeaderObject{0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const Guid kDataObject{0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const Guid kFileProperties{0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const Guid kStreamProperties{0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const Guid kExtendedContent{0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
const Guid kVideoMedia{0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const Guid kAudioMedia{0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const Guid kBinaryMedia{0x3AFB65E2, 0x47EF, 0x40F2, {0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43}};
const Guid kNoErrorCorrection{0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};

// An object: GUID, 64-bit size, body.
std::vector<uint8_t> AsfObject(const Guid& g, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> o;
    PutGuid(o, g);
    // The size includes the object's own head, 16 bytes of GUID and 8 of size: a stream properties
    // body of 54 bytes gives 78.
    Put64(o, 24 + body.size());
    o.insert(o.end(), body.begin(), body.end());
    return o;
}

std::vector<uint8_t> StreamProperties(int number, const Guid& type)
{
    std::vector<uint8_t> b;
    PutGuid(b, type);
    PutGuid(b, kNoErrorCorrection);
    Put64(b, 0);        // time offset
    Put32(b, 0);        // type-specific data
    Put32(b, 0);        // error correction data
    // The low seven bits of this word are the stream number, which must equal the one AppendPacket
    // puts into the payloads.
    Put16(b, uint16_t(number));
    Put32(b, 0);
    return AsfObject(kStreamProperties, b);
}

// One packet holding one payload (a piece of one media object).
void AppendPacket(std::vector<uint8_t>& out, uint32_t packetSize, const AmberAsfFrame& f, uint8_t objectNumber,
                  uint32_t offset, const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> p;
    p.push_back(0x82);          // error correction: 2 bytes
    p.push_back(0);
    p.push_back(0);
    // These two flag bytes fix the width of the fields that follow. Changing them means changing
    // the writes below and kPacketHead with them.
    p.push_back(0x10);          // single payload, padding length as a word
    p.push_back(0x5D);          // replicated: byte, offset: dword, object number: byte, stream: byte
    // The padding isn't known until the payload is in, so its place is remembered and a zero word
    // holds it.
    const size_t paddingAt = p.size();
    Put16(p, 0);
    Put32(p, f.timeMs);         // send time
    Put16(p, 0);                // duration
    // Bit 7 marks a key frame, so the stream number has to fit in the lower seven bits.
    p.push_back(uint8_t(f.stream | (f.key ? 0x80 : 0)));
    p.push_back(objectNumber);
    Put32(p, offset);
    // Eight bytes of replicated data follow: the size of the whole media object, not of this
    // piece, and its presentation time. Each piece of an object repeats them.
    p.push_back(8);
    // A nonzero sizeWord changes just this stated size; the payload bytes and offsets still follow
    // the real data.
    Put32(p, f.sizeWord ? f.sizeWord : uint32_t(f.bytes.size()));
    Put32(p, f.timeMs);
    p.insert(p.end(), data, data + length);
    // The caller must keep length within packetSize - kPacketHead, or this subtraction wraps. With
    // 2048-byte packets and a 960-byte piece it gives 2048 - 28 - 960 = 1060, stored as 24 04.
    const size_t padding = packetSize - p.size();
    p[paddingAt] = uint8_t(padding);
    p[paddingAt + 1] = uint8_t(padding >> 8);
    p.resize(packetSize, 0);
    out.insert(out.end(), p.begin(), p.end());
}

// Bytes AppendPacket writes before the payload, 28 in all, summed in the order of its fields. It
// must change together with that function, because the room for data in a packet is computed from
// it.
constexpr uint32_t kPacketHead = 3 + 2 + 2 + 4 + 2 + 1 + 1 + 4 + 1 + 8;

uint16_t Le16Of(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Turns degrees, minutes and ten-millionths of a second into degrees. The part below a degree is
// counted in units of 1e-7 degree and cut, not rounded: 39 degrees, 20 minutes and 90000000 (9
// seconds) give t = 3358333.33, hence 39.3358333.
double Coordinate(uint8_t degrees, uint8_t minutes, uint32_t fraction)
{
    const double t = double(fraction) * 0.0002777777777777778 + double(minutes) * 166666.66666666666;
    return degrees + double(uint32_t(t)) * 1e-7;
}

}  // namespace

std::vector<uint8_t> BuildAmberAsf(const AmberAsfSpec& plan, const std::vector<AmberAsfFrame>& frames)
{
    std::vector<uint8_t> headerBody;
    uint32_t objects = 0;
    {
        std::vector<uint8_t> b;
        // The data object below repeats these 16 bytes, which ties it to this header; change both
        // together.
        for (int i = 0; i < 16; ++i)
            b.push_back(uint8_t(0xA0 + i));     // file id
        Put64(b, 0);                            // file size, set below
        Put64(b, 0);                            // creation date
        Put64(b, 0);                            // packet count, set below
        Put64(b, plan.playDuration);
        Put64(b, plan.playDuration);            // send duration
        Put64(b, plan.prerollMs);
        Put32(b, 2);                            // seekable
        Put32(b, plan.packetSize);
        Put32(b, plan.packetSize);
        Put32(b, 1000000);
        // This must stay the first object in the header, because file size and packet count are
        // patched at fixed offsets at the end.
        std::vector<uint8_t> o = AsfObject(kFileProperties, b);
        headerBody.insert(headerBody.end(), o.begin(), o.end());
        objects++;
    }
    for (auto [n, g] : {std::pair<int, Guid>{kAmberAsfVideo, kVideoMedia}, {kAmberAsfAudio, kAudioMedia},
                        {kAmberAsfSideData, kBinaryMedia}}) {
        if (n == kAmberAsfSideData && !plan.sideDataStream)
            continue;
        std::vector<uint8_t> o = StreamProperties(n, g);
        headerBody.insert(headerBody.end(), o.begin(), o.end());
        objects++;
    }
    if (!plan.userData.empty()) {
        std::vector<uint8_t> b;
        Put16(b, 1);
        const char* name = "RecorderUserData";
        // The name's length is in bytes of UTF-16 with the terminator: 16 letters give (16 + 1) *
        // 2 = 34. The loop below therefore writes the zero before it breaks.
        Put16(b, uint16_t((std::strlen(name) + 1) * 2));
        for (const char* s = name;; ++s) {
            Put16(b, uint8_t(*s));
            if (!*s)
                break;
        }
        Put16(b, 1);                            // byte array
        // The length field has 16 bits, so user data must stay below 65536 bytes.
        Put16(b, uint16_t(plan.userData.size()));
        b.insert(b.end(), plan.userData.begin(), plan.userData.end());
        std::vector<uint8_t> o = AsfObject(kExtendedContent, b);
        headerBody.insert(headerBody.end(), o.begin(), o.end());
        objects++;
    }
    std::vector<uint8_t> file;
    PutGuid(file, kHeaderObject);
    // The 30 bytes are the header object's own head: GUID 16, size 8, object count 4 and two
    // reserved bytes.
    Put64(file, 30 + headerBody.size());
    Put32(file, objects);
    file.push_back(1);
    file.push_back(2);
    file.insert(file.end(), headerBody.begin(), headerBody.end());

    std::vector<uint8_t> packets;
    uint64_t packetCount = 0;
    uint8_t objectNumbers[128] = {};
    // Payload bytes per packet, 2048 - 28 = 2020 by default. packetSize must be greater than
    // kPacketHead, as the loop below needs room to advance.
    const uint32_t room = plan.packetSize - kPacketHead;
    for (const AmberAsfFrame& f : frames) {
        // Each stream counts its own objects, and all pieces of one frame share the number. It
        // wraps from 255 to 0.
        const uint8_t number = objectNumbers[f.stream & 0x7F]++;
        uint32_t offset = 0;
        // Splits a frame over as many packets as it needs: 5000 bytes become pieces of 2020, 2020
        // and 960 at offsets 0, 2020 and 4040. The test comes last so that an empty frame still
        // gets one packet.
        do {
            const uint32_t length = std::min<uint32_t>(room, uint32_t(f.bytes.size()) - offset);
            AppendPacket(packets, plan.packetSize, f, number, offset, f.bytes.data() + offset, length);
            packetCount++;
            offset += length;
        } while (offset < f.bytes.size());
    }
    PutGuid(file, kDataObject);
    // 50 is the data object's head: GUID 16, size 8, file id 16, packet count 8 and two reserved
    // bytes.
    Put64(file, 50 + packets.size());
    for (int i = 0; i < 16; ++i)
        file.push_back(uint8_t(0xA0 + i));
    Put64(file, packetCount);
    file.push_back(1);
    file.push_back(1);
    file.insert(file.end(), packets.begin(), packets.end());
    // File size and packet count of the file properties (right after the header object's head).
    Set64(file, 30 + 24 + 16, file.size());
    Set64(file, 30 + 24 + 32, packetCount);
    return file;
}

// Builds the header list, then the movi list and its index side by side, and wraps them in RIFF
// last. frameRate.rate must not be zero, as it is a divisor.
std::vector<uint8_t> BuildAmberAvi(const std::vector<AmberAviChunk>& chunks, AviFrameRate frameRate, bool writeIndex)
{
    auto chunk = [](const char* id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> c;
        PutFourCC(c, id);
        Put32(c, uint32_t(body.size()));
        c.insert(c.end(), body.begin(), body.end());
        // The pad byte keeps the next chunk on an even offset and isn't counted in the size
        // written above.
        if (body.size() & 1)
            c.push_back(0);
        return c;
    };
    auto list = [&](const char* type, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> c;
        PutFourCC(c, "LIST");
        // A list's size covers its four-byte type as well as the body.
        Put32(c, uint32_t(body.size() + 4));
        PutFourCC(c, type);
        c.insert(c.end(), body.begin(), body.end());
        return c;
    };
    auto strh = [](const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t sampleSize,
                   uint32_t length) {
        std::vector<uint8_t> b;
        PutFourCC(b, type);
        PutFourCC(b, handler);
        Put32(b, 0);                // flags
        Put32(b, 0);                // priority, language
        Put32(b, 0);                // initial frames
        Put32(b, scale);
        Put32(b, rate);
        Put32(b, 0);                // start
        Put32(b, length);
        Put32(b, 0);                // suggested buffer size
        Put32(b, 0xFFFFFFFF);       // quality
        Put32(b, sampleSize);
        Put64(b, 0);                // frame rectangle
        return b;
    };
    uint32_t counts[3] = {};
    for (const AmberAviChunk& c : chunks)
        if (c.stream >= 0 && c.stream < 3)
            counts[c.stream]++;

    std::vector<uint8_t> avih;
    // Microseconds per picture: 1 / 25 gives 40000 and 2 / 25 gives 80000. The 64-bit product
    // keeps a large scale from overflowing.
    Put32(avih, uint32_t(uint64_t(1000000) * frameRate.scale / frameRate.rate));
    Put32(avih, 0);
    Put32(avih, 0);
    Put32(avih, 0x10);                  // has index
    Put32(avih, counts[0]);
    Put32(avih, 0);
    Put32(avih, 3);
    Put32(avih, 0);
    Put32(avih, 352);
    Put32(avih, 288);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);

    std::vector<uint8_t> bih;
    Put32(bih, 40);
    Put32(bih, 352);
    Put32(bih, 288);
    Put16(bih, 1);
    Put16(bih, 24);
    PutFourCC(bih, "H264");
    for (int i = 0; i < 5; ++i)
        Put32(bih, 0);
    std::vector<uint8_t> wfx;
    Put16(wfx, 0x0064);                 // G.726 ADPCM
    Put16(wfx, 1);
    Put32(wfx, 8000);
    // Agrees with the stream header below: 50 blocks a second of 104 bytes are 5200 bytes.
    Put32(wfx, 5200);
    Put16(wfx, 104);
    Put16(wfx, 5);
    Put16(wfx, 0);

    std::vector<uint8_t> hdrl = chunk("avih", avih);
    auto addStream = [&](const std::vector<uint8_t>& h, const std::vector<uint8_t>& f) {
        std::vector<uint8_t> s = chunk("strh", h);
        std::vector<uint8_t> sf = chunk("strf", f);
        s.insert(s.end(), sf.begin(), sf.end());
        std::vector<uint8_t> l = list("strl", s);
        hdrl.insert(hdrl.end(), l.begin(), l.end());
    };
    // Streams are numbered by their order here, and the digits in kIds refer to that order, so the
    // three calls can't be swapped alone.
    addStream(strh("vids", "H264", frameRate.scale, frameRate.rate, 0, counts[0]), bih);
    addStream(strh("auds", "\x64\0\0\0", 1, 50, 0, counts[1]), wfx);
    addStream(strh("dats", "TVSD", frameRate.scale, frameRate.rate, 0, counts[2]), {});

    static const char* const kIds[3] = {"00dc", "01wb", "02sd"};
    std::vector<uint8_t> movi;
    std::vector<uint8_t> idx1;
    for (const AmberAviChunk& c : chunks) {
        // The first chunk is at 4, just past the type. If it holds 5 bytes it takes 8 + 5 + 1 =
        // 14, and the next one is at 18. The offset must be taken before the chunk is appended.
        const uint32_t offset = uint32_t(movi.size() + 4);     // from the "movi" type field
        const char* id = kIds[c.stream < 0 || c.stream > 2 ? 2 : c.stream];
        std::vector<uint8_t> body = chunk(id, c.bytes);
        // Patches the size after the chunk is built, so the real bytes and padding stay as they
        // are and the index entry keeps the true size.
        if (c.sizeWord)
            Set32(body, 4, c.sizeWord);
        movi.insert(movi.end(), body.begin(), body.end());
        PutFourCC(idx1, id);
        Put32(idx1, c.key ? 0x10 : 0);
        Put32(idx1, offset);
        Put32(idx1, uint32_t(c.bytes.size()));
    }
    std::vector<uint8_t> body;
    PutFourCC(body, "AVI ");
    std::vector<uint8_t> h = list("hdrl", hdrl);
    body.insert(body.end(), h.begin(), h.end());
    std::vector<uint8_t> m = list("movi", movi);
    body.insert(body.end(), m.begin(), m.end());
    if (writeIndex) {
        std::vector<uint8_t> x = chunk("idx1", idx1);
        body.insert(body.end(), x.begin(), x.end());
    }
    std::vector<uint8_t> file;
    PutFourCC(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> AmberSideBlock(int64_t i)
{
    // Flags: sensor, status and GPS items (no 4-byte item).
    std::vector<uint8_t> b(12 + 8 + 12 + 20, 0);
    // The items lie one after another behind the 12-byte head: sensor at 12, status at 20, GPS at
    // 32. AmberExpectedSideRecord reads at these same offsets.
    b[0] = 0x0D;
    PutSensorItem(b, 12, SensorAt(i));
    const size_t status = 20;
    b[status] = IgnitionOnAt(i) ? 1 : 0;
    b[status + 7] = InputLinesAt(i);
    // Just the low byte of the frame index, with a zero byte after it: frame 300 gives 44. The
    // next two bytes make the second value a constant 0x1234.
    b[status + 8] = uint8_t(i);
    b[status + 10] = 0x34;
    b[status + 11] = 0x12;
    PutGpsItem(b, 32, FineUnitGpsItem(GpsAt(i)));
    return b;
}

std::vector<uint8_t> AmberExpectedSideRecord(int64_t i)
{
    const std::vector<uint8_t> block = AmberSideBlock(i);
    const uint8_t* item = block.data() + 32;
    GpsRecord gps{};
    // Without an 'A' here, position and direction stay zero and the record isn't marked valid;
    // speed and its unit are filled in either way.
    if (item[0] == 'A') {
        gps.valid = 1;
        // The top byte is widened to unsigned before its shift, because shifting it as an int
        // could reach the sign bit.
        gps.latitude = Coordinate(item[4], item[5], uint32_t(item[8] | item[9] << 8 | item[10] << 16) |
                                                        uint32_t(item[11]) << 24);
        gps.longitude = Coordinate(item[6], item[7], uint32_t(item[12] | item[13] << 8 | item[14] << 16) |
                                                         uint32_t(item[15]) << 24);
        if (item[19] != 'E')
            gps.longitude = -gps.longitude;
        if (item[18] != 'N')
            gps.latitude = -gps.latitude;
        gps.direction = Le16Of(item + 16);
    }
    gps.speedUnit = int8_t(item[1]);
    gps.speed = Le16Of(item + 2);
    SensorRecord sensor{};
    sensor.x = int16_t(Le16Of(&block[12]));
    sensor.y = int16_t(Le16Of(&block[14]));
    sensor.z = int16_t(Le16Of(&block[16]));
    sensor.scale = int16_t(Le16Of(&block[18]));
    StatusRecord status{};
    std::memcpy(status.bytes, &block[20], 8);
    status.value1 = int16_t(Le16Of(&block[28]));
    status.value2 = int16_t(Le16Of(&block[30]));
    // The record opens with four bytes, the flags and three zeros. The structs follow as raw
    // memory in the order GPS, sensor, status, so their layout in RecordTypes.h is part of the
    // expected bytes.
    std::vector<uint8_t> out(4, 0);
    out[0] = SIDE_HAS_GPS | SIDE_HAS_SENSOR | SIDE_HAS_STATUS;
    auto append = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    append(&gps, sizeof(gps));
    append(&sensor, sizeof(sensor));
    append(&status, sizeof(status));
    return out;
}

std::vector<uint8_t> BuildAmberUserData(const AmberUserDataSpec& plan)
{
    std::vector<uint8_t> u(116, 0);
    // Years are stored as a signed offset from 2000, so 2023 becomes 23.
    u[1] = uint8_t(int8_t(plan.year - 2000));
    u[2] = uint8_t(plan.month);
    u[3] = uint8_t(plan.day);
    u[4] = uint8_t(plan.hour);
    u[5] = uint8_t(plan.minute);
    u[6] = uint8_t(plan.second);
    PutText(u, 8, kAmberTerminalTexts[0], 20);
    PutText(u, 28, FixtureCompany(kAmberTerminalTexts[1]), 20);
    PutText(u, 48, FixturePlate(kAmberTerminalTexts[2]), 20);
    PutText(u, 68, FixtureDriver(kAmberTerminalTexts[3]), 20);
    PutText(u, 88, kAmberTerminalTexts[4], 10);
    u[98] = kAmberTerminalFlags;
    // Bit 0 announces the names block and bit 1 the check block. A reader needs both to find the
    // latter, which starts at 296 with names and at 116 without.
    u[108] = uint8_t((plan.names ? 1 : 0) | (plan.password.empty() ? 0 : 2));
    if (plan.names) {
        // Eight names of 20 bytes fill 160 of the 180; the last 20 stay zero.
        u.resize(116 + 180, 0);
        for (int i = 0; i < 8; ++i)
            PutText(u, 116 + 20 * size_t(i), kAmberInputNames[i], 20);
    }
    if (!plan.password.empty()) {
        const size_t at = u.size();
        // The check block is the check length (4 bytes), 32 plain bytes and the same 32 with the
        // password added, so subtracting the right password from the second half yields the first.
        // For j = 1 the plain byte is 0x5A ^ 0x1D = 0x47. A password shorter than 32 characters
        // repeats.
        u.resize(at + 68, 0);
        Set32(u, at, uint32_t(plan.checkLength));
        const size_t l = plan.password.size();
        for (int j = 0; j < 32; ++j) {
            const uint8_t expected = uint8_t(0x5A ^ (j * 29));
            u[at + 4 + size_t(j)] = expected;
            u[at + 36 + size_t(j)] = uint8_t(expected + uint8_t(plan.password[size_t(j) % l]));
        }
    }
    return u;
}

std::vector<uint8_t> AmberScramble(const std::vector<uint8_t>& frame, const std::string& password, int checkLength)
{
    std::vector<uint8_t> out = frame;
    const size_t l = password.size();
    // Adds the repeating password to the leading bytes modulo 256, so 0xF0 plus 0x61 becomes 0x51.
    // Testing l first avoids a modulo by zero and leaves the frame unchanged for an empty
    // password. A frame shorter than checkLength is changed to its end, and its size stays the
    // same.
    for (size_t j = 0; l && j < size_t(checkLength) && j < out.size(); ++j)
        out[j] = uint8_t(out[j] + uint8_t(password[j % l]));
    return out;
}
