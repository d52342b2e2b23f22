// The drawing object behind one drawing handle: takes the decoded 4:2:0
// pictures of one video pane, crops, scales and mirrors them to the pane's
// size, lets the engine's callback and the on-screen texts draw on them and
// presents the finished picture to the pane's window handle.
#pragma once
#include <cstdint>
#include <vector>
#include "AvShow.h"
#include "OsdText.h"
#include "PictureScaler.h"
#include "WorkThread.h"

class CDirectDraw {
public:
    // The two ways to a finished picture. Fast: libswscale converts the
    // picture straight to the window's size. Fallback: Xvid's conversion at
    // the picture's size, then scaled.
    enum class DrawPath { Fast, Fallback };

    CDirectDraw();
    virtual ~CDirectDraw();
    CDirectDraw(const CDirectDraw&) = delete;
    CDirectDraw& operator=(const CDirectDraw&) = delete;

    void SetHwnd(WindowHandle* window);
    void SetHwndEx(WindowHandle* window, const AvShowRect* rect, int enable);
    void SetIndex(int index);
    void SetDisplayCallBack(void* user, DisplayCallBack callback);
    void SetDecCallBack(void* user, DecCallBack callback);
    void InitDraw(int width, int height);
    void FreeDraw();
    void AdjustedWnd();
    int DrawYUV420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                   uint32_t timeLow, uint32_t timeHigh);
    void SetOSDText(int slot, const char* text, int x, int y, int anchor, uint32_t colour);
    void SetPlayRect(const AvShowRect* rect);
    void SetMirrorMode(int mode);

    DrawPath GetDrawPath() const { return path_; }

private:
    bool PlayRectFits(const AvShowRect& rect) const;
    void ReadWindowRect();
    void CallDecCallBack(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                         uint32_t timeLow);
    bool ConvertFast(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                     const PixelRect& source, int targetWidth, int targetHeight);
    bool ConvertFallback(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                         const PixelRect& source, int targetWidth, int targetHeight);
    void MirrorTarget(int targetWidth, int targetHeight);
    void DrawOverlays(const PixelRect& source, int targetWidth, int targetHeight, uint32_t timeLow,
                      uint32_t timeHigh);

    // One lock covers every draw and every setter, so a picture is never drawn
    // by two threads at once nor changed halfway. Re-entrant: the callbacks
    // run under it on the drawing thread.
    CSectionLock lock_;

    WindowHandle* window_ = nullptr;
    AvShowRect windowRect_{};           // the window's client area as last read
    int width_ = 0;                     // picture size from InitDraw
    int height_ = 0;
    bool initialised_ = false;
    bool surfacesReady_ = false;        // cleared by FreeDraw until the next InitDraw
    bool enabled_ = true;
    DrawPath path_ = DrawPath::Fast;

    DisplayCallBack displayCallBack_ = nullptr;
    void* displayUser_ = nullptr;
    DecCallBack decCallBack_ = nullptr;
    void* decUser_ = nullptr;

    COsdTexts texts_;
    bool playRectSet_ = false;
    AvShowRect playRect_{};
    int index_ = 0;
    int mirror_ = 0;

    CPictureScaler scaler_;
    std::vector<uint8_t> copy_;         // the picture as planar Y, V, U for the DecCallBack
    std::vector<uint8_t> rgb_;          // the fallback's 24-bit picture, bottom row first
    std::vector<uint8_t> target_;       // the finished picture at the window's size
};
