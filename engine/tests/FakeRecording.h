// A recording format made for the engine's tests: a plain list of frame
// records ("TVFK" magic, then per frame: type u32, time i64, length u32 and the
// bytes, all little-endian). The fake plug-ins read it; the tests write it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FakeFrame {
    uint32_t type = 0;
    int64_t time = 0;
    std::vector<uint8_t> bytes;
};

struct FakeRecording {
    int32_t durationMs = 0;
    int32_t audioCodec = 1;
    int32_t codecParam = 1;
    uint8_t terminalFlags = 0;
    std::vector<FakeFrame> frames;
};

bool WriteFakeRecording(const std::string& path, const FakeRecording& recording);
bool ReadFakeRecording(const std::string& path, FakeRecording& recording);
bool CopyFileTo(const std::string& from, const std::string& to);
