// The manifest that tests compare against: every file a generator wrote, with
// what a reader must deliver from it, frame by frame. Frame lines have the
// form "<time_us> <type> <length> <crc32 as 8 hex digits>", the same as
// fendra-probe's "frames" output:
//   family cobalt
//   clip 352x288 fps 25 frames 50 keyint 10
//   file <path relative to the card> channel <n> start <YYYY-MM-DD hh:mm:ss> durationms <n> special <0|1> group <n>
//        [framerate <n>]
//   <frame lines>
// "framerate": the rate the file names, as its reader reports it; written on
// recorder-like cards only (FixtureFamily.h: TimingPlan), where it may differ
// from the clip's fps and from the rate the pictures come at.
//   end
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "SystemTime.h"

struct ClipFrame;

uint32_t Crc32(const uint8_t* data, size_t length);
std::string FrameLine(int64_t timeUs, uint32_t type, const uint8_t* data, uint32_t length);

struct ManifestFile {
    std::string relativePath;
    int channel = 0;
    SYSTEMTIME start{};
    int durationMs = 0;
    int special = 0;
    int group = 0;
    int frameRate = 0;          // 0: not written (the clip line's fps)
    std::vector<std::string> frameLines;

    void AddFrame(int64_t timeUs, uint32_t type, const std::vector<uint8_t>& bytes);
    // A picture of the clip: a key or a predicted frame.
    void AddPicture(int64_t timeUs, const ClipFrame& frame);
};

// How long a group of these files plays: from the earliest start until the
// last of them has ended (tests).
int GroupLengthMs(const std::vector<const ManifestFile*>& members);

class Manifest {
public:
    explicit Manifest(std::string family) : family_(std::move(family)) {}
    void Add(ManifestFile file) { files_.push_back(std::move(file)); }
    bool Write(const std::string& path) const;

    // Reads a manifest back (tests).
    static bool Read(const std::string& path, std::vector<ManifestFile>& files, int* keyInterval);

private:
    std::string family_;
    std::vector<ManifestFile> files_;
};
