// The fixed records that the recording-format plug-ins, the engine and the
// program exchange. Every layout is checked below: three separately built
// libraries read the same bytes.
#pragma once
#include <cstdint>
#include <cstddef>
#include "SystemTime.h"

enum : int {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_NEED_PASSWORD = 2,
};

enum : uint32_t {
    FRAME_VIDEO_KEY = 0,
    FRAME_VIDEO = 1,
    FRAME_AUDIO = 2,
    FRAME_SIDE_DATA = 3,
};

// A record the readers fill in for an audio block (only the amber readers do;
// nobody reads it).
constexpr uint32_t FRAME_AUDIO_RESERVED_MARK = 104;

constexpr int MAX_PATH_LEN = 260;
constexpr int MAX_GROUP_CHANNELS = 16;
constexpr int MAX_IO_NAMES = 16;

#pragma pack(push, 4)

struct PluginName {
    char name[48];
};

struct PasswordEntry {
    char text[40];                  // zero-terminated, at most 39 characters
};

// The recordings' frames. On x86-64 the data pointer takes 8 bytes instead of
// 4, so the record is 32 bytes and the fields after the pointer move by 4.
struct FrameRecord {
    int64_t time;                   // presentation time in microseconds
    const uint8_t* data;            // owned by the reader, valid until its next call
    uint32_t reserved1;
    uint32_t length;                // 0: the record carries no frame
    uint32_t reserved2;
    uint32_t type;                  // FRAME_*
};

struct FileInfo {
    SYSTEMTIME start;               // local time
    int32_t durationMs;
    int32_t reserved1;              // fendra_dune keeps its channel here
    int32_t reserved2;
    int64_t firstFrameTime;         // microseconds
    int64_t lastFrameTime;          // microseconds, 0 when the format does not give it
    int32_t frameRate;
};

struct AudioFormat {
    uint16_t formatTag;             // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    uint16_t filler;                // not written by the plug-ins
};

// What the recorder stored about itself. Each text means the same in every
// family (each reader puts its format's fields in these places) and in every
// view of the program: text1 the recorder's own name (the vehicle's name where
// no plate is given), text2 the company, text3 the vehicle's plate number,
// text4 the driver; text5 a short text no view shows.
struct TerminalInfo {
    char text1[20];
    char text2[20];
    char text3[20];
    char text4[20];
    char text5[10];
    uint8_t flags;                  // bit 0: the video frames carry a watermark
    uint8_t reserved[9];
};
constexpr uint8_t TERMINAL_FLAG_WATERMARK = 0x01;

struct IoNames {
    char names[MAX_IO_NAMES][20];
    int32_t count;
    uint8_t reserved[20];
};

struct DayRecord {
    int32_t year;                   // 1970..2050
    int32_t month;
    int32_t day;
    char path[MAX_PATH_LEN];        // ends with a separator
};

struct FileGroupRecord {
    char paths[MAX_GROUP_CHANNELS][MAX_PATH_LEN];
    int32_t channels[MAX_GROUP_CHANNELS];
    int32_t count;
    SYSTEMTIME start;
    int32_t durationMs;
    int32_t special;
    IoNames ioNames;
};

enum : int32_t {
    EVENT_OPERATION = 1,
    EVENT_ALARM = 2,
    EVENT_OTHER = 3,
};

struct EventRecord {
    SYSTEMTIME time;
    int32_t category;               // EVENT_*
    int32_t code;
    uint8_t reserved[8];
};

enum : uint16_t {
    SIDE_HAS_GPS = 0x1,
    SIDE_HAS_SENSOR = 0x2,
    SIDE_HAS_STATUS = 0x4,
};

struct GpsRecord {
    int32_t valid;
    int32_t speedUnit;              // 1: miles per hour, else km/h
    uint16_t direction;             // hundredths of a degree
    uint16_t speed;                 // hundredths of the unit
    double longitude;               // east positive
    double latitude;                // north positive
    uint8_t reserved[16];
};

struct SensorRecord {
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t scale;                  // divisor of the three axes
    uint8_t reserved[16];
};

struct StatusRecord {
    uint8_t bytes[8];               // 0 ignition, 1 state flag, 2 state bits, 5 direction valid, 7 inputs
    int16_t value1;
    int16_t value2;
    uint8_t reserved[16];
};

// Head of a side-data frame; the present blocks follow without gaps, in the
// order GPS, sensor, status.
struct SideDataHeader {
    uint16_t flags;                 // SIDE_HAS_*
    uint16_t length;                // total length where the format fills it, else 0
};
constexpr size_t SIDE_DATA_MAX_LENGTH = 4 + 44 + 24 + 28;

#pragma pack(pop)

typedef void (*DayCallBack)(const DayRecord* record, void* user);
typedef void (*FileCallBack)(const FileGroupRecord* record, void* user);
typedef void (*EventCallBack)(const EventRecord* record, void* user);

static_assert(sizeof(PluginName) == 48);
static_assert(sizeof(PasswordEntry) == 40);
static_assert(sizeof(FrameRecord) == 32);
static_assert(offsetof(FrameRecord, time) == 0);
static_assert(offsetof(FrameRecord, data) == 8);
static_assert(offsetof(FrameRecord, reserved1) == 16);
static_assert(offsetof(FrameRecord, length) == 20);
static_assert(offsetof(FrameRecord, reserved2) == 24);
static_assert(offsetof(FrameRecord, type) == 28);
static_assert(sizeof(FileInfo) == 48);
static_assert(offsetof(FileInfo, start) == 0);
static_assert(offsetof(FileInfo, durationMs) == 16);
static_assert(offsetof(FileInfo, reserved1) == 20);
static_assert(offsetof(FileInfo, reserved2) == 24);
static_assert(offsetof(FileInfo, firstFrameTime) == 28);
static_assert(offsetof(FileInfo, lastFrameTime) == 36);
static_assert(offsetof(FileInfo, frameRate) == 44);
static_assert(sizeof(AudioFormat) == 20);
static_assert(offsetof(AudioFormat, formatTag) == 0);
static_assert(offsetof(AudioFormat, channels) == 2);
static_assert(offsetof(AudioFormat, samplesPerSec) == 4);
static_assert(offsetof(AudioFormat, avgBytesPerSec) == 8);
static_assert(offsetof(AudioFormat, blockAlign) == 12);
static_assert(offsetof(AudioFormat, bitsPerSample) == 14);
static_assert(offsetof(AudioFormat, extraSize) == 16);
static_assert(offsetof(AudioFormat, filler) == 18);
static_assert(sizeof(TerminalInfo) == 100);
static_assert(offsetof(TerminalInfo, text2) == 20);
static_assert(offsetof(TerminalInfo, text3) == 40);
static_assert(offsetof(TerminalInfo, text4) == 60);
static_assert(offsetof(TerminalInfo, text5) == 80);
static_assert(offsetof(TerminalInfo, flags) == 90);
static_assert(offsetof(TerminalInfo, reserved) == 91);
static_assert(sizeof(IoNames) == 344);
static_assert(offsetof(IoNames, count) == 320);
static_assert(offsetof(IoNames, reserved) == 324);
static_assert(sizeof(DayRecord) == 272);
static_assert(offsetof(DayRecord, month) == 4);
static_assert(offsetof(DayRecord, day) == 8);
static_assert(offsetof(DayRecord, path) == 12);
static_assert(sizeof(FileGroupRecord) == 4596);
static_assert(offsetof(FileGroupRecord, channels) == 4160);
static_assert(offsetof(FileGroupRecord, count) == 4224);
static_assert(offsetof(FileGroupRecord, start) == 4228);
static_assert(offsetof(FileGroupRecord, durationMs) == 4244);
static_assert(offsetof(FileGroupRecord, special) == 4248);
static_assert(offsetof(FileGroupRecord, ioNames) == 4252);
static_assert(sizeof(EventRecord) == 32);
static_assert(offsetof(EventRecord, category) == 16);
static_assert(offsetof(EventRecord, code) == 20);
static_assert(offsetof(EventRecord, reserved) == 24);
static_assert(sizeof(SideDataHeader) == 4);
static_assert(offsetof(SideDataHeader, length) == 2);
static_assert(sizeof(GpsRecord) == 44);
static_assert(offsetof(GpsRecord, speedUnit) == 4);
static_assert(offsetof(GpsRecord, direction) == 8);
static_assert(offsetof(GpsRecord, speed) == 10);
static_assert(offsetof(GpsRecord, longitude) == 12);
static_assert(offsetof(GpsRecord, latitude) == 20);
static_assert(offsetof(GpsRecord, reserved) == 28);
static_assert(sizeof(SensorRecord) == 24);
static_assert(offsetof(SensorRecord, y) == 2);
static_assert(offsetof(SensorRecord, z) == 4);
static_assert(offsetof(SensorRecord, scale) == 6);
static_assert(offsetof(SensorRecord, reserved) == 8);
static_assert(sizeof(StatusRecord) == 28);
static_assert(offsetof(StatusRecord, value1) == 8);
static_assert(offsetof(StatusRecord, value2) == 10);
static_assert(offsetof(StatusRecord, reserved) == 12);
static_assert(SIDE_DATA_MAX_LENGTH == 100);
