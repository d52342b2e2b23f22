// One Xvid MPEG-4 encoder instance with the engine's fixed settings: 25 fps
// time base, quality preset 4, fixed quantiser 3, no B-pictures.
#pragma once
#include <cstdint>

class CXvidEncoder {
public:
    CXvidEncoder() = default;
    CXvidEncoder(const CXvidEncoder&) = delete;
    CXvidEncoder& operator=(const CXvidEncoder&) = delete;
    virtual ~CXvidEncoder();

    // Initialises the library once for the process.
    static void InitializeLibrary();

    // 1 when an instance was created; 0 when one exists already or Xvid refused.
    int Create(int width, int height);
    // Encodes one I420 picture (null flushes) into output of outputSize bytes.
    // 0 without an instance or on an encoding error (outs unchanged); else 1
    // with *key nonzero for a key picture and *length the bytes written.
    int Encode(const uint8_t* picture, int stride, uint8_t* output, int outputSize, int* key, int* length);
    int Destroy();
    bool IsCreated() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};
