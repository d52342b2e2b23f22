/*
 * Ties one drawing handle to the lifetime of one object: the constructor opens it, the forwarding
 * methods pass it as first argument, and the destructor closes it. Results of the forwarded calls
 * go back to the caller unchanged.
 */
#include "DrawOutput.h"

CDrawOutput::CDrawOutput()
{
    AVSHOW_DWOpenDraw(&handle_);
}

CDrawOutput::~CDrawOutput()
{
    AVSHOW_DWCloseDraw(handle_);
}

int CDrawOutput::SetHwnd(WindowHandle* window) { return AVSHOW_DWSetHwnd(handle_, window); }
int CDrawOutput::SetIndex(int index) { return AVSHOW_DWSetIndex(handle_, index); }
int CDrawOutput::InitDraw(int width, int height) { return AVSHOW_DWInitDraw(handle_, width, height); }

int CDrawOutput::DrawYUV420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                            uint32_t timeLow, uint32_t timeHigh)
{
    return AVSHOW_DWDrawYUV420(handle_, y, yStride, u, v, uvStride, 1, timeLow, timeHigh);
}

int CDrawOutput::FreeDraw() { return AVSHOW_DWFreeDraw(handle_); }
int CDrawOutput::AdjustedWnd() { return AVSHOW_DWAdjustedWnd(handle_); }

int CDrawOutput::SetOSDText(int slot, const char* text, int x, int y, int anchor, uint32_t colour)
{
    // Null text is passed on as an empty string, so the library gets a valid pointer.
    return AVSHOW_DWSetOSDText(handle_, slot, text ? text : "", x, y, anchor, colour);
}

int CDrawOutput::SetPlayRect(const AvShowRect* rect) { return AVSHOW_DWSetPlayRect(handle_, rect); }
int CDrawOutput::SetMirrorMode(int mode) { return AVSHOW_DWSetMirrorMode(handle_, mode); }

int CDrawOutput::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    return AVSHOW_DWSetDisplayCB(handle_, user, callback);
}

void CDrawOutput::SetWatermarkText(const char* text, int valid)
{
    // Goes through the virtual SetOSDText, so an override sees the watermark too. Red is 0x0000FF
    // here: the lowest byte of a colour is red.
    SetOSDText(5, text, 20, 10, 0, valid ? 0xFFFFFFu : 0x0000FFu);
}
