// Writer of fendra_cobalt recordings and cards: a 176-byte header and 8-byte
// aligned key-frame, predicted-frame and audio chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "FixtureCard.h"
#include "Manifest.h"
#include "SystemTime.h"

class FixtureClip;

// A cobalt recording; an alarm recording (special) has header kind 3.
struct CobaltRecordingSpec : RecordingPlan {
    bool unfinished = false;    // end time never written: name and header show the start twice
};

// Where each chunk of a written recording lies (tests cut files there).
struct CobaltChunk {
    int64_t offset = 0;
    int64_t size = 0;           // header, data and padding
    int type = 0;               // 0 key, 1 predicted, 2 audio
    int64_t time = 0;           // time stamp of a video chunk
};

std::string CobaltFileName(const CobaltRecordingSpec& plan);
// The recording's bytes, what a reader must deliver, and its chunks.
std::vector<uint8_t> BuildCobaltRecording(const CobaltRecordingSpec& plan, ManifestFile& manifest,
                                          std::vector<CobaltChunk>* chunks = nullptr);
// The same with the pictures of another clip (a stream made by another tool).
std::vector<uint8_t> BuildCobaltRecordingOf(const FixtureClip& clip, const CobaltRecordingSpec& plan,
                                            ManifestFile& manifest, std::vector<CobaltChunk>* chunks = nullptr);
bool WriteCobaltRecording(const std::string& path, const CobaltRecordingSpec& plan, ManifestFile& manifest,
                          std::vector<CobaltChunk>* chunks = nullptr);
// The microsecond time stamp of a recording's first frame.
int64_t CobaltBaseTime(const SYSTEMTIME& start);
