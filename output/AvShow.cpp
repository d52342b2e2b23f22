// The exports: each tests its handle and forwards to the object behind it.
// Loading the library builds the conversion tables and names its logger.
#include "AvShow.h"
#include <new>
#include "DirectDraw.h"
#include "LogFile.h"
#include "PixelConvert.h"
#include "WaveOut.h"
#include "XvidConvert.h"

namespace {

// A handle is the object's own pointer under an opaque C type, so the cast is the whole lookup.
// The caller must pass a handle that is still open.
CDirectDraw* Draw(AVSHOW_DRAW handle)
{
    return reinterpret_cast<CDirectDraw*>(handle);
}

// The separate handle type lets the compiler reject a drawing handle passed to a sound function.
CWaveOut* Wave(AVSHOW_WAVE handle)
{
    return reinterpret_cast<CWaveOut*>(handle);
}

// Runs while the library is being loaded, before a caller can reach an export, so the tables need
// no check on each conversion.
__attribute__((constructor)) void LibraryLoaded()
{
    BuildConversionTables();
    InitXvidConversion();
    CLogFile::GetInstance()->SetModuleName("lumora");
}

__attribute__((destructor)) void LibraryUnloaded()
{
    CLogFile::ReleaseInstance();
}

} // namespace

extern "C" {

int AVSHOW_Initialize(void)
{
    return 0;
}

int AVSHOW_UnInitialize(void)
{
    return 1;
}

int AVSHOW_DWOpenDraw(AVSHOW_DRAW* handle)
{
    if (!handle)
        return 1;
    // A failed allocation gives a null handle and the result 1 instead of an exception passing
    // into C code.
    CDirectDraw* draw = new (std::nothrow) CDirectDraw();
    *handle = reinterpret_cast<AVSHOW_DRAW>(draw);
    return draw ? 0 : 1;
}

int AVSHOW_DWCloseDraw(AVSHOW_DRAW handle)
{
    if (!handle)
        return 1;
    // The destructor takes the object's lock and so waits for a draw in progress. This must be the
    // last call on the handle, as the object is gone afterwards.
    delete Draw(handle);
    return 0;
}

int AVSHOW_DWSetDisplayCB(AVSHOW_DRAW handle, void* user, DisplayCallBack callback)
{
    if (!handle)
        return 1;
    Draw(handle)->SetDisplayCallBack(user, callback);
    return 0;
}

int AVSHOW_DWSetDecCB(AVSHOW_DRAW handle, void* user, DecCallBack callback)
{
    if (!handle)
        return 1;
    Draw(handle)->SetDecCallBack(user, callback);
    return 0;
}

int AVSHOW_DWSetHwnd(AVSHOW_DRAW handle, WindowHandle* window)
{
    if (!handle)
        return 1;
    Draw(handle)->SetHwnd(window);
    return 0;
}

int AVSHOW_DWSetHwndEx(AVSHOW_DRAW handle, WindowHandle* window, const AvShowRect* rect, int32_t enable)
{
    if (!handle)
        return 1;
    // A null rect makes the object read the window's own size. With enable 0, drawing returns
    // AVSHOW_DRAW_NOT_READY.
    Draw(handle)->SetHwndEx(window, rect, enable);
    return 0;
}

int AVSHOW_DWSetIndex(AVSHOW_DRAW handle, int32_t index)
{
    if (!handle)
        return 1;
    Draw(handle)->SetIndex(index);
    return 0;
}

int AVSHOW_DWInitDraw(AVSHOW_DRAW handle, int32_t width, int32_t height)
{
    if (!handle)
        return 1;
    // A refused size still returns 0 here; it shows later, when drawing answers
    // AVSHOW_DRAW_NOT_READY.
    Draw(handle)->InitDraw(width, height);
    return 0;
}

int AVSHOW_DWFreeDraw(AVSHOW_DRAW handle)
{
    if (!handle)
        return 1;
    // On the fast path, drawing then returns AVSHOW_DRAW_NO_SURFACE until AVSHOW_DWInitDraw is
    // called again.
    Draw(handle)->FreeDraw();
    return 0;
}

int AVSHOW_DWAdjustedWnd(AVSHOW_DRAW handle)
{
    if (!handle)
        return 1;
    Draw(handle)->AdjustedWnd();
    return 0;
}

int AVSHOW_DWDrawYUV420(AVSHOW_DRAW handle, const uint8_t* y, int32_t yStride, const uint8_t* u, const uint8_t* v,
                        int32_t uvStride, int32_t /*reserved*/, uint32_t timeLow, uint32_t timeHigh)
{
    if (!handle)
        return 1;
    // Passes on the draw result, which is 0 or negative, so 1 still stands for a null handle
    // alone.
    return Draw(handle)->DrawYUV420(y, yStride, u, v, uvStride, timeLow, timeHigh);
}

int AVSHOW_DWSetOSDText(AVSHOW_DRAW handle, int32_t slot, const char* text, int32_t x, int32_t y, int32_t anchor,
                        uint32_t colour)
{
    if (!handle)
        return 1;
    Draw(handle)->SetOSDText(slot, text, x, y, anchor, colour);
    return 0;
}

int AVSHOW_DWSetPlayRect(AVSHOW_DRAW handle, const AvShowRect* rect)
{
    if (!handle)
        return 1;
    // Returns 0 even if the rectangle does not fit the picture; the whole picture is shown in that
    // case.
    Draw(handle)->SetPlayRect(rect);
    return 0;
}

int AVSHOW_DWSetMirrorMode(AVSHOW_DRAW handle, int32_t mode)
{
    if (!handle)
        return 1;
    Draw(handle)->SetMirrorMode(mode);
    return 0;
}

int AVSHOW_SetColorParams(AVSHOW_DRAW handle, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    // No display colour controls exist behind a window handle.
    return 1;
}

int AVSHOW_GetColorParams(AVSHOW_DRAW handle, int32_t*, int32_t*, int32_t*, int32_t*)
{
    // The output values are not written, so a caller must not read them after this result.
    return 1;
}

int AVSHOW_WVOpenWave(AVSHOW_WAVE* handle)
{
    if (!handle)
        return 1;
    CWaveOut* wave = new (std::nothrow) CWaveOut();
    *handle = reinterpret_cast<AVSHOW_WAVE>(wave);
    return wave ? 0 : 1;
}

int AVSHOW_WVCloseWave(AVSHOW_WAVE handle)
{
    if (!handle)
        return 1;
    delete Wave(handle);
    return 0;
}

int AVSHOW_WVSetWaveFormat(AVSHOW_WAVE handle, const struct AudioFormat* format, int32_t blockBytes)
{
    // The format is passed on by reference, so a null pointer has to be stopped here.
    if (!handle || !format)
        return 1;
    Wave(handle)->SetFormat(*format, blockBytes);
    return 0;
}

int AVSHOW_WVSetWriteWaveCB(AVSHOW_WAVE handle, void* user, WriteWaveCallBack callback)
{
    if (!handle)
        return 1;
    Wave(handle)->SetCallBack(user, callback);
    return 0;
}

int AVSHOW_WVPlayWave(AVSHOW_WAVE handle)
{
    if (!handle)
        return 1;
    Wave(handle)->Start();
    return 0;
}

int AVSHOW_WVStopWave(AVSHOW_WAVE handle)
{
    if (!handle)
        return 1;
    Wave(handle)->Stop();
    return 0;
}

int AVSHOW_WVPauseWave(AVSHOW_WAVE handle, int32_t pause)
{
    if (!handle)
        return 1;
    Wave(handle)->Pause(pause);
    return 0;
}

int AVSHOW_WVSetVolume(AVSHOW_WAVE handle, int32_t volume)
{
    if (!handle)
        return 1;
    Wave(handle)->SetVolume(volume);
    return 0;
}

int AVSHOW_yv12_to_rgb24_c(uint8_t* dst, int32_t dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           int32_t yStride, int32_t uvStride, int32_t width, int32_t height)
{
    // The stride is in pixels and is multiplied by 3 below. The limit of 1048576 gives at most
    // 3145728 bytes, well inside an int. A negative stride is refused, since flipping is asked for
    // with a negative height.
    if (dstStride <= 0 || dstStride > (1 << 20))
        return 1;
    // The converter returns true on success, which becomes 0 here.
    return XvidYv12ToBgr24(dst, dstStride * 3, y, u, v, yStride, uvStride, width, height) ? 0 : 1;
}

} // extern "C"
