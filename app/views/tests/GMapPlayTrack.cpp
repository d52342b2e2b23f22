/*
 * Turns a manifest's frame lines into the coordinate texts that playback must show. Each line's
 * time becomes a frame index, GpsAt supplies the fix for that index, and fixes that are not valid
 * are dropped.
 */
#include "GMapPlayTrack.h"
#include <QString>
#include <cstdio>
#include "Manifest.h"
#include "VehicleData.h"

namespace {
constexpr int kFrameUs = 40000;          // the fixture clip's 25 frames a second
constexpr unsigned kSideData = 3;
constexpr unsigned kSideWithGps = 100;   // header, GPS, sensor and status records
}  // namespace

std::vector<std::pair<std::string, std::string>> ExpectedTrack(const ManifestFile& file)
{
    std::vector<std::pair<std::string, std::string>> track;
    long long firstTime = -1;
    for (const std::string& line : file.frameLines) {
        long long time = 0;
        unsigned type = 0, length = 0;
        // Time 0 marks the file's header, not a frame.
        if (std::sscanf(line.c_str(), "%lld %u %u", &time, &type, &length) != 3 || time == 0)
            continue;
        // Taken before the type filter, so a frame of any type can set the origin; a time 80000
        // later is index 2.
        if (firstTime < 0)
            firstTime = time;
        if (type != kSideData || length != kSideWithGps)
            continue;
        const GpsSample g = GpsAt((time - firstTime) / kFrameUs);
        if (g.valid)
            track.emplace_back(QString::number(g.Longitude(), 'f', 7).toStdString(),
                               QString::number(g.Latitude(), 'f', 7).toStdString());
    }
    return track;
}
