// One Xvid MPEG-4 encoder instance with the engine's fixed settings: quality
// preset 4, fixed quantiser 3, no B-pictures; its time base is the rate of
// the file it writes into, so that the stream's own header says the rate the
// file's header does.
#pragma once
#include <cstddef>
#include <cstdint>
#include "FramePacer.h"

class CXvidEncoder {
public:
    CXvidEncoder() = default;
    CXvidEncoder(const CXvidEncoder&) = delete;
    CXvidEncoder& operator=(const CXvidEncoder&) = delete;
    virtual ~CXvidEncoder();

    // Initialises the library once for the process.
    static void InitializeLibrary();
    // Room that one encoded picture of this size can need at most. Xvid
    // writes its output without a bound: the buffer handed to Encode must
    // hold this many bytes.
    static size_t OutputBytesFor(int width, int height);

    // 1 when an instance was created at that rate; 0 when one exists already or Xvid refused.
    int Create(int width, int height, FrameRate rate);
    // Encodes one I420 picture (null flushes) into output of outputSize bytes,
    // at least OutputBytesFor the size (a smaller buffer is refused).
    // 0 without an instance or on an encoding error (outs unchanged); else 1
    // with *key nonzero for a key picture and *length the bytes written.
    int Encode(const uint8_t* picture, int stride, uint8_t* output, int outputSize, int* key, int* length);
    int Destroy();
    bool IsCreated() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
