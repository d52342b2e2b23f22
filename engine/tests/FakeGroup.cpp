/*
 * Builds recordings in memory from an encoded H.264 clip and a tone, with evenly spaced times.
 * RecorderTimes::Apply then overwrites those times with what TimeOf computes from each picture's
 * number.
 */
#include "FakeGroup.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "RecordTypes.h"
#include "TestMedia.h"

FakeRecording MakeFakeRecording(int64_t firstTime, int frames, bool withSound)
{
    const EncodedVideo video = EncodeH264(176, 144, frames, kFakeGop);
    const int samplesPerPicture = 8000 / kFakeFps;
    const auto tone = MakeTone(samplesPerPicture * frames, kFakeToneHz, 8000);
    // 8000 / 25 = 320 samples per picture make two voice frames of 160, so picture i owns voice[2
    // * i] and the one after it.
    const auto voice = EncodeDvi4Frames(tone, samplesPerPicture / 2);
    FakeRecording recording;
    recording.durationMs = frames * 1000 / kFakeFps;
    recording.audioCodec = 1;
    recording.codecParam = 1;
    for (int i = 0; i < frames; ++i) {
        const int64_t t = firstTime + int64_t(i) * 1000000 / kFakeFps;
        recording.frames.push_back(FakeFrame{video.keyFrames[i] ? uint32_t(FRAME_VIDEO_KEY) : uint32_t(FRAME_VIDEO),
                                             t, video.frames[i]});
        std::vector<uint8_t> side(4 + sizeof(GpsRecord), 0);
        side[0] = SIDE_HAS_GPS;
        GpsRecord gps{};
        gps.valid = 1;
        gps.longitude = FakeLongitude(t);
        gps.latitude = 30.0;
        memcpy(side.data() + 4, &gps, sizeof(gps));
        // Has to come right behind its picture: the test plug-in pairs the two only when they are
        // adjacent.
        recording.frames.push_back(FakeFrame{FRAME_SIDE_DATA, t, side});
        if (withSound) {
            std::vector<uint8_t> block = voice[2 * i];
            block.insert(block.end(), voice[2 * i + 1].begin(), voice[2 * i + 1].end());
            recording.frames.push_back(FakeFrame{FRAME_AUDIO, t, block});
        }
    }
    return recording;
}

int64_t RecorderTimes::TimeOf(int64_t first, int picture) const
{
    // The clock's jitter of one picture after another, in fifteenths of the most.
    static constexpr int kJitter[] = {15, -15, 3, -9, 12, -3, 0, 7, -12, 15, -15, 9, -6, 1, 14, -14, 5};
    const int group = picture / kFakeGop, inGroup = picture % kFakeGop;
    // With drops, pictures 0, 1, 9 and 10 take slots 0, 3, 11 and 12.
    const int slot = dropsBehindKeys ? group * (kFakeGop + 2) + (inGroup == 0 ? 0 : inGroup + 2) : picture;
    const int64_t pause = pauseAfterKey >= 0 && picture > pauseAfterKey * kFakeGop ? pauseUs : 0;
    // Jitter can pull neighbours together by twice jitterUs (15, then -15), so times are sure to
    // rise only if interval is larger.
    return first + slot * interval + pause + jitterUs * kJitter[picture % std::size(kJitter)] / 15;
}

void RecorderTimes::Apply(FakeRecording& recording, int64_t first) const
{
    int picture = -1;
    for (FakeFrame& f : recording.frames) {
        picture += f.type == FRAME_VIDEO_KEY || f.type == FRAME_VIDEO;
        f.time = TimeOf(first, std::max(picture, 0));
    }
    // Ends one interval after the last picture: 20 pictures 40000 apart, with drops but no jitter
    // or pause, end in slot 23 and last 960 ms.
    recording.durationMs = int32_t((TimeOf(first, std::max(picture, 0)) - first + interval) / 1000);
}
