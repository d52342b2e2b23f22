// One channel's drawing handle of the output library: forwards the engine's
// drawing requests and carries the watermark line shown on recordings that
// declare a watermark.
#pragma once
#include <cstdint>
#include "AvShow.h"

class CDrawOutput {
public:
    CDrawOutput();
    CDrawOutput(const CDrawOutput&) = delete;
    CDrawOutput& operator=(const CDrawOutput&) = delete;
    virtual ~CDrawOutput();

    virtual int SetHwnd(WindowHandle* window);
    virtual int SetIndex(int index);
    virtual int InitDraw(int width, int height);
    virtual int DrawYUV420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                           uint32_t timeLow, uint32_t timeHigh);
    virtual int FreeDraw();
    virtual int AdjustedWnd();
    virtual int SetOSDText(int slot, const char* text, int x, int y, int anchor, uint32_t colour);
    virtual int SetPlayRect(const AvShowRect* rect);
    virtual int SetMirrorMode(int mode);
    virtual int SetDisplayCallBack(void* user, DisplayCallBack callback);
    // Watermark line: slot 5 at (20, 10), white when valid, red otherwise.
    void SetWatermarkText(const char* text, int valid);

private:
    AVSHOW_DRAW handle_ = nullptr;
};
