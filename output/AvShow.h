/* The output library lumora: shows decoded pictures in a window and plays
 * decoded sound, for the playback engine. Plain C exports with the prefix
 * AVSHOW_. Every function that takes a handle returns 1 for a null handle
 * and does nothing else. */
#ifndef TRAMVUE_AVSHOW_H
#define TRAMVUE_AVSHOW_H

#include <stdint.h>
#include "WindowHandle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AVSHOW_API __attribute__((visibility("default")))

typedef struct AvShowDrawObject* AVSHOW_DRAW;  /* one per video pane */
typedef struct AvShowWaveObject* AVSHOW_WAVE;  /* one per sounding channel */

/* A rectangle in pixels; right and bottom are exclusive. */
typedef struct AvShowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} AvShowRect;

/* What the drawing callback draws on: the finished picture at the window's
 * size, just before it is shown. "cairo" is a cairo_t* whose user space is
 * the picture's own pixel grid (the play rectangle, the scaling to the window
 * and the mirror are already in its matrix), so a drawing made in picture
 * pixels lands where that part of the picture is shown. Code that draws on
 * the pixels directly maps picture x to scaleX * x + offsetX and picture y
 * to scaleY * y + offsetY (scaleX is negative while mirrored). */
typedef struct AvShowDC {
    uint8_t* pixels;    /* rows of blue, green, red, alpha bytes, opaque
                         * (a QImage of Format_ARGB32_Premultiplied over them works) */
    int32_t width;      /* the window's size */
    int32_t height;
    int32_t stride;     /* bytes per row */
    void* cairo;
    double scaleX;
    double offsetX;
    double scaleY;
    double offsetY;
} AvShowDC;

/* Called once per drawn picture on the drawing thread, before the on-screen
 * texts are drawn (which go through the same matrix). It runs under the
 * handle's lock: it must not block nor wait for a thread that calls into the
 * same handle, and it may not close its own handle. */
typedef void (*DisplayCallBack)(int32_t channel, AvShowDC* dc, int32_t pictureWidth, int32_t pictureHeight,
                                uint32_t timeLow, uint32_t timeHigh, int32_t targetWidth, int32_t targetHeight,
                                int32_t mirror, void* user);

/* The copied picture of each draw: planar 4:2:0, Y then V then U, Y rows of
 * the picture width (format 3). Called only with a non-null user value. */
typedef void (*DecCallBack)(const uint8_t* picture, int32_t bytes, int32_t width, int32_t height,
                            uint32_t timeLow, int32_t format, void* user);

/* Called on the sound device's thread each time a buffer has been played:
 * fill up to "bytes" bytes and return how many were written. It must not
 * block for long nor call back into the same wave handle. */
typedef int32_t (*WriteWaveCallBack)(uint8_t* buffer, int32_t bytes, void* user);

/* The recordings' wave format: the 20-byte AudioFormat record that the
 * plug-ins hand to the engine (RecordTypes.h). */
struct AudioFormat;

/* Draw results of AVSHOW_DWDrawYUV420. */
#define AVSHOW_DRAW_OK 0
#define AVSHOW_DRAW_NOT_READY (-1)     /* no window, not initialised or disabled */
#define AVSHOW_DRAW_DROPPED (-3)       /* the picture could not be converted; the next one tries again */
#define AVSHOW_DRAW_NO_SURFACE (-9)    /* surfaces released by AVSHOW_DWFreeDraw */

AVSHOW_API int AVSHOW_Initialize(void);
AVSHOW_API int AVSHOW_UnInitialize(void);

AVSHOW_API int AVSHOW_DWOpenDraw(AVSHOW_DRAW* handle);
AVSHOW_API int AVSHOW_DWCloseDraw(AVSHOW_DRAW handle);
AVSHOW_API int AVSHOW_DWSetDisplayCB(AVSHOW_DRAW handle, void* user, DisplayCallBack callback);
AVSHOW_API int AVSHOW_DWSetDecCB(AVSHOW_DRAW handle, void* user, DecCallBack callback);
AVSHOW_API int AVSHOW_DWSetHwnd(AVSHOW_DRAW handle, WindowHandle* window);
AVSHOW_API int AVSHOW_DWSetHwndEx(AVSHOW_DRAW handle, WindowHandle* window, const AvShowRect* rect, int32_t enable);
AVSHOW_API int AVSHOW_DWSetIndex(AVSHOW_DRAW handle, int32_t index);
AVSHOW_API int AVSHOW_DWInitDraw(AVSHOW_DRAW handle, int32_t width, int32_t height);
AVSHOW_API int AVSHOW_DWFreeDraw(AVSHOW_DRAW handle);
AVSHOW_API int AVSHOW_DWAdjustedWnd(AVSHOW_DRAW handle);
/* The planes as libavcodec hands them out: the scaler's vector code may read
 * up to a few bytes past the end of a plane's last row, which a decoder's
 * padded picture always holds. */
AVSHOW_API int AVSHOW_DWDrawYUV420(AVSHOW_DRAW handle, const uint8_t* y, int32_t yStride, const uint8_t* u,
                                   const uint8_t* v, int32_t uvStride, int32_t reserved, uint32_t timeLow,
                                   uint32_t timeHigh);
/* text: UTF-8, may hold line feeds; null or empty clears the slot.
 * anchor 1: y counts up from the bottom edge. colour: 0x00BBGGRR. */
AVSHOW_API int AVSHOW_DWSetOSDText(AVSHOW_DRAW handle, int32_t slot, const char* text, int32_t x, int32_t y,
                                   int32_t anchor, uint32_t colour);
AVSHOW_API int AVSHOW_DWSetPlayRect(AVSHOW_DRAW handle, const AvShowRect* rect);
AVSHOW_API int AVSHOW_DWSetMirrorMode(AVSHOW_DRAW handle, int32_t mode);
/* There are no display colour controls here: both report "not applied" (1). */
AVSHOW_API int AVSHOW_SetColorParams(AVSHOW_DRAW handle, int32_t brightness, int32_t contrast, int32_t saturation,
                                     int32_t hue, int32_t reset);
AVSHOW_API int AVSHOW_GetColorParams(AVSHOW_DRAW handle, int32_t* brightness, int32_t* contrast,
                                     int32_t* saturation, int32_t* hue);

AVSHOW_API int AVSHOW_WVOpenWave(AVSHOW_WAVE* handle);
AVSHOW_API int AVSHOW_WVCloseWave(AVSHOW_WAVE handle);
AVSHOW_API int AVSHOW_WVSetWaveFormat(AVSHOW_WAVE handle, const struct AudioFormat* format, int32_t blockBytes);
AVSHOW_API int AVSHOW_WVSetWriteWaveCB(AVSHOW_WAVE handle, void* user, WriteWaveCallBack callback);
AVSHOW_API int AVSHOW_WVPlayWave(AVSHOW_WAVE handle);
AVSHOW_API int AVSHOW_WVStopWave(AVSHOW_WAVE handle);
AVSHOW_API int AVSHOW_WVPauseWave(AVSHOW_WAVE handle, int32_t pause);
AVSHOW_API int AVSHOW_WVSetVolume(AVSHOW_WAVE handle, int32_t volume);

/* Planar 4:2:0 to packed 24-bit (blue, green, red bytes); dstStride in
 * pixels; a negative height writes the bottom row first. Writes the picture's
 * width * 3 bytes of each of its rows and nothing else, at any size. 0, or 1
 * when an argument is invalid. */
AVSHOW_API int AVSHOW_yv12_to_rgb24_c(uint8_t* dst, int32_t dstStride, const uint8_t* y, const uint8_t* u,
                                      const uint8_t* v, int32_t yStride, int32_t uvStride, int32_t width,
                                      int32_t height);

#ifdef __cplusplus
}
#endif

#endif
