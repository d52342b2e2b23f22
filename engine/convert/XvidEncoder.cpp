/*
 * Feeds I420 pictures to one Xvid instance per object and hands back the MPEG-4 bytes of each.
 * Create opens the instance and keeps the picture size, which Encode needs to judge whether the
 * caller's buffer is large enough. The handle marks the state: Create refuses while one is held,
 * Encode refuses without one, and Destroy clears it so that the object can be created again.
 */
#include "XvidEncoder.h"
#include <xvid.h>
#include <cstring>
#include <mutex>

namespace {

// The stream's time base counts in 16 bits.
constexpr int kMaxTimeBase = 65535;
// Index into both preset tables below, so it must stay within 0 to 6; 4 picks motion flags 0x3053
// and coding flags 0x6.
constexpr int kQualityPreset = 4;
constexpr int kMaxKeyInterval = 250;
constexpr int kQuantiser = 3;
constexpr int kMotionPresets[7] = {0x0, 0x1, 0x11, 0x53, 0x3053, 0x3053, 0x3C53};
constexpr int kCodingPresets[7] = {0x0, 0x0, 0x2, 0x6, 0x6, 0xE, 0x8E};
// The most one macroblock can take: six blocks of 64 coefficients, each at
// most a 30-bit escape code (1,440 bytes), and its header with four motion
// vectors; rounded up.
constexpr size_t kMacroblockBytes = 1536;
// Stream headers (sequence, object layer, user data, picture) of any size.
constexpr size_t kHeaderBytes = 4096;

}  // namespace

void CXvidEncoder::InitializeLibrary()
{
    static std::once_flag once;
    // Encoders created at the same time on several threads wait here until the first has finished
    // the set-up.
    std::call_once(once, [] {
        xvid_gbl_init_t init;
        memset(&init, 0, sizeof(init));
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
}

CXvidEncoder::~CXvidEncoder() { Destroy(); }

size_t CXvidEncoder::OutputBytesFor(int width, int height)
{
    if (width <= 0 || height <= 0)
        return kHeaderBytes;
    // Sides are rounded up to whole macroblocks of 16: 352x288 gives 22 * 18 = 396, so 396 * 1,536
    // + 4,096 = 612,352 bytes.
    const size_t macroblocks = ((size_t(width) + 15) / 16) * ((size_t(height) + 15) / 16);
    return kHeaderBytes + macroblocks * kMacroblockBytes;
}

int CXvidEncoder::Create(int width, int height, FrameRate rate)
{
    if (handle_ || rate.frames <= 0 || rate.seconds <= 0 || rate.frames > kMaxTimeBase)
        return 0;
    InitializeLibrary();
    xvid_enc_create_t create;
    memset(&create, 0, sizeof(create));
    create.version = XVID_VERSION;
    create.profile = 3;
    create.width = width;
    create.height = height;
    // A picture lasts fincr / fbase seconds: 12.5 a second comes as 25 in 2, so each lasts 2/25 s.
    create.fincr = rate.seconds;
    create.fbase = rate.frames;
    create.max_key_interval = kMaxKeyInterval;
    create.max_bframes = 0;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || !create.handle)
        return 0;
    handle_ = create.handle;
    width_ = width;
    height_ = height;
    return 1;
}

int CXvidEncoder::Encode(const uint8_t* picture, int stride, uint8_t* output, int outputSize, int* key,
                         int* length)
{
    // The sign is tested before the cast, which would turn a negative size into a huge one that
    // passes.
    if (!handle_ || !output || outputSize <= 0 || size_t(outputSize) < OutputBytesFor(width_, height_))
        return 0;
    xvid_enc_frame_t frame;
    memset(&frame, 0, sizeof(frame));
    frame.version = XVID_VERSION;
    if (picture) {
        // For I420 Xvid finds both chroma planes itself, behind the luma in the same buffer, so
        // one pointer and one stride are enough.
        frame.input.csp = XVID_CSP_I420;
        frame.input.plane[0] = const_cast<uint8_t*>(picture);
        frame.input.stride[0] = stride;
    } else {
        frame.input.csp = XVID_CSP_NULL;
    }
    frame.vol_flags = 0;
    frame.vop_flags = kCodingPresets[kQualityPreset];
    frame.motion = kMotionPresets[kQualityPreset];
    frame.type = XVID_TYPE_AUTO;
    frame.quant = kQuantiser;
    frame.bitstream = output;
    frame.length = outputSize;
    xvid_enc_stats_t stats;
    memset(&stats, 0, sizeof(stats));
    stats.version = XVID_VERSION;
    const int bytes = xvid_encore(handle_, XVID_ENC_ENCODE, &frame, &stats);
    if (bytes < 0 || bytes > outputSize)
        return 0;
    if (key)
        *key = frame.out_flags & XVID_KEYFRAME;
    if (length)
        *length = bytes;
    return 1;
}

int CXvidEncoder::Destroy()
{
    if (!handle_)
        return 0;
    const int result = xvid_encore(handle_, XVID_ENC_DESTROY, nullptr, nullptr);
    // Cleared whatever Xvid answered, so the destructor cannot destroy the same instance twice.
    handle_ = nullptr;
    return result >= 0 ? 1 : 0;
}
