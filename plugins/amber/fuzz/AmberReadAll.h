// Reads a recording through a reader from start to end, then seeks and
// key-frame steps, touching every delivered byte; traps on a hang.
#pragma once
#include <cstdint>
#include "RecordingReader.h"

inline void AmberReadAll(CRecordingReader& reader, uint32_t bufferSize)
{
    constexpr int kRecordLimit = 200000;
    auto drain = [&](int (CRecordingReader::*next)(FrameRecord*, FrameRecord*)) {
        for (int i = 0; i < kRecordLimit; ++i) {
            FrameRecord main{}, aux{};
            if ((reader.*next)(&main, &aux) != RESULT_OK)
                return;
            if (main.type > FRAME_SIDE_DATA || main.length > bufferSize || aux.length != 0)
                __builtin_trap();
            volatile uint8_t sum = 0;
            for (uint32_t j = 0; j < main.length; ++j)
                sum = uint8_t(sum + main.data[j]);
        }
        __builtin_trap();
    };
    FileInfo info{};
    reader.GetFileInfo(&info);
    reader.SeekBegin();
    drain(&CRecordingReader::ReadFrame);
    reader.SeekIFrame(info.firstFrameTime + 400000, 0);
    drain(&CRecordingReader::BackwardIFrame);
    reader.SeekIFrame(0, 0);
    drain(&CRecordingReader::ReadFrame);
}
