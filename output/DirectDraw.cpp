/*
 * Shows planar 4:2:0 pictures in a window, scaled to its size, with an optional play rectangle,
 * mirror and on-screen texts. The setters store their values under lock_, and InitDraw fixes the
 * picture size and chooses the fast or the fallback conversion. DrawYUV420 then takes each picture
 * through the decoder callback, the conversion into target_, the mirror and the overlays to the
 * window. It needs a window, a successful InitDraw and drawing enabled. Both callbacks run while
 * the lock is held.
 */
#include "DirectDraw.h"
#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include "LogFile.h"
#include "XvidConvert.h"

namespace {

// Largest picture and window side drawn; anything larger is refused rather
// than allocated.
constexpr int kMaxSide = 8192;

// Set to 1 to draw every pane through the fallback path (diagnosis, tests).
constexpr const char* kFallbackVariable = "TRAMVUE_DRAW_FALLBACK";

// Unset, empty and "0" mean no; any other text, even "00", means yes.
bool FallbackRequested()
{
    const char* value = std::getenv(kFallbackVariable);
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace

CDirectDraw::CDirectDraw() = default;

CDirectDraw::~CDirectDraw()
{
    // Waits for a draw on another thread to finish before the scaler goes.
    CScopedLock guard(&lock_);
    scaler_.Release();
}

void CDirectDraw::SetHwnd(WindowHandle* window)
{
    CScopedLock guard(&lock_);
    window_ = window;
}

void CDirectDraw::SetHwndEx(WindowHandle* window, const AvShowRect* rect, int enable)
{
    CScopedLock guard(&lock_);
    window_ = window;
    if (rect)
        windowRect_ = *rect;
    else
        ReadWindowRect();
    enabled_ = enable != 0;
}

void CDirectDraw::SetIndex(int index)
{
    CScopedLock guard(&lock_);
    index_ = index;
}

void CDirectDraw::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    // User value and callback change under one lock, so a draw cannot pair the old one with the
    // new.
    CScopedLock guard(&lock_);
    displayUser_ = user;
    displayCallBack_ = callback;
}

void CDirectDraw::SetDecCallBack(void* user, DecCallBack callback)
{
    CScopedLock guard(&lock_);
    decUser_ = user;
    decCallBack_ = callback;
}

// Callers hold lock_, because this reads window_ and replaces windowRect_. The rectangle starts at
// 0, 0, so right and bottom are the client size.
void CDirectDraw::ReadWindowRect()
{
    int32_t w = 0, h = 0;
    WindowClientSize(window_, &w, &h);
    windowRect_ = AvShowRect{0, 0, w, h};
}

void CDirectDraw::AdjustedWnd()
{
    CScopedLock guard(&lock_);
    ReadWindowRect();
}

void CDirectDraw::InitDraw(int width, int height)
{
    CScopedLock guard(&lock_);
    CLogFile::GetInstance()->WriteFormat(2, "CDirectDraw::InitDraw dwWidth%d dwHeight%d", width, height);
    // A side of 8192 is still accepted and 8193 is not.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        // Nothing sensible can be drawn at that size: stay unready.
        initialised_ = false;
        return;
    }
    // Stored before the play rectangle is tested below, since PlayRectFits compares with these
    // members.
    width_ = width;
    height_ = height;

    // The fast path is ready when libswscale takes the picture at its size.
    path_ = DrawPath::Fast;
    // The scaler and both buffers belong to the old picture size; the next draw sizes the buffers
    // again.
    scaler_.Release();
    copy_.clear();
    rgb_.clear();
    if (FallbackRequested() || !CPictureScaler::Supports(width, height)) {
        CLogFile::GetInstance()->Write(2, "CDirectDraw::InitDDraw Failed");
        path_ = DrawPath::Fallback;
    }
    if (playRectSet_ && !PlayRectFits(playRect_))
        playRectSet_ = false;           // a rectangle of the old size would read outside the new picture
    ReadWindowRect();
    surfacesReady_ = true;
    initialised_ = true;
}

void CDirectDraw::FreeDraw()
{
    CScopedLock guard(&lock_);
    CLogFile::GetInstance()->Write(2, "CDirectDraw::FreeDraw");
    scaler_.Release();
    // DrawYUV420 tests this flag for the fast path only, so a pane on the fallback path goes on
    // drawing.
    surfacesReady_ = false;
}

// Empty and reversed rectangles fail too, as left must lie before right and top above bottom. The
// test uses the size that InitDraw last stored, so a rectangle for a new picture size has to be
// set after InitDraw.
bool CDirectDraw::PlayRectFits(const AvShowRect& r) const
{
    return r.left >= 0 && r.left < r.right && r.right < width_ && r.top >= 0 && r.top < r.bottom &&
           r.bottom < height_;
}

void CDirectDraw::SetPlayRect(const AvShowRect* rect)
{
    CScopedLock guard(&lock_);
    // A null or unfit rectangle also switches off an earlier one, and the whole picture is shown
    // again.
    playRectSet_ = rect && PlayRectFits(*rect);
    if (playRectSet_)
        playRect_ = *rect;
}

void CDirectDraw::SetMirrorMode(int mode)
{
    CScopedLock guard(&lock_);
    mirror_ = mode;
}

void CDirectDraw::SetOSDText(int slot, const char* text, int x, int y, int anchor, uint32_t colour)
{
    CScopedLock guard(&lock_);
    texts_.SetText(slot, text, x, y, anchor, colour);
}

int CDirectDraw::DrawYUV420(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                            uint32_t timeLow, uint32_t timeHigh)
{
    CScopedLock guard(&lock_);
    if (!window_ || !initialised_ || !enabled_)
        return AVSHOW_DRAW_NOT_READY;
    if (path_ == DrawPath::Fast && !surfacesReady_)
        return AVSHOW_DRAW_NO_SURFACE;
    // Chroma rows are half the width, rounded up: a picture 5 wide needs 3 bytes per row. Negative
    // strides fail this test as well.
    if (!y || !u || !v || yStride < width_ || uvStride < (width_ + 1) / 2)
        return AVSHOW_DRAW_NOT_READY;

    // Comes before the window size is looked at, so a hidden pane still hands its pictures to the
    // callback.
    CallDecCallBack(y, yStride, u, v, uvStride, timeLow);

    // Read for each picture, so a resized window is followed without a call to AdjustedWnd.
    ReadWindowRect();
    const int targetWidth = std::min<int>(windowRect_.right - windowRect_.left, kMaxSide);
    const int targetHeight = std::min<int>(windowRect_.bottom - windowRect_.top, kMaxSide);
    if (targetWidth <= 0 || targetHeight <= 0)
        return AVSHOW_DRAW_OK;          // a hidden pane shows nothing

    const PixelRect source = playRectSet_
        ? PixelRect{playRect_.left, playRect_.top, playRect_.right, playRect_.bottom}
        : PixelRect{0, 0, width_, height_};
    // Four bytes per pixel. While the window keeps its size, the buffer is reused from picture to
    // picture.
    target_.resize(size_t(targetWidth) * targetHeight * 4);
    const bool converted = path_ == DrawPath::Fast
        ? ConvertFast(y, yStride, u, v, uvStride, source, targetWidth, targetHeight)
        : ConvertFallback(y, yStride, u, v, uvStride, source, targetWidth, targetHeight);
    if (!converted)
        return AVSHOW_DRAW_DROPPED;
    // Done before the overlays, which get a mirrored matrix of their own; flipping afterwards
    // would turn them a second time.
    if (mirror_ == 1)
        MirrorTarget(targetWidth, targetHeight);
    DrawOverlays(source, targetWidth, targetHeight, timeLow, timeHigh);
    WindowPresent(window_, target_.data(), targetWidth, targetHeight, targetWidth * 4);
    return AVSHOW_DRAW_OK;
}

void CDirectDraw::CallDecCallBack(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                  uint32_t timeLow)
{
    if (!decCallBack_ || !decUser_)
        return;
    const int chromaWidth = (width_ + 1) / 2;
    const int chromaHeight = (height_ + 1) / 2;
    // For a 5 by 3 picture this is 15 + 2 * 3 * 2 = 27 bytes.
    copy_.resize(size_t(width_) * height_ + 2 * size_t(chromaWidth) * chromaHeight);
    uint8_t* out = copy_.data();
    // Copied row by row, because the source stride may be wider than the picture while the copy
    // has no gaps.
    for (int row = 0; row < height_; ++row, out += width_)
        std::memcpy(out, y + size_t(row) * yStride, size_t(width_));
    for (int row = 0; row < chromaHeight; ++row, out += chromaWidth)
        std::memcpy(out, v + size_t(row) * uvStride, size_t(chromaWidth));
    for (int row = 0; row < chromaHeight; ++row, out += chromaWidth)
        std::memcpy(out, u + size_t(row) * uvStride, size_t(chromaWidth));
    decCallBack_(copy_.data(), int32_t(copy_.size()), width_, height_, timeLow, 3, decUser_);
}

bool CDirectDraw::ConvertFast(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                              const PixelRect& source, int targetWidth, int targetHeight)
{
    return scaler_.ScaleYuv420(y, yStride, u, v, uvStride, source, target_.data(), targetWidth * 4, targetWidth,
                               targetHeight);
}

bool CDirectDraw::ConvertFallback(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                  const PixelRect& source, int targetWidth, int targetHeight)
{
    // Xvid writes the picture bottom row first, as a device-independent bitmap
    // is laid out; the scaler reads it back from its last row upward.
    const int rowBytes = width_ * 3;
    rgb_.resize(size_t(rowBytes) * height_);
    // The negative height is what makes the converter write the bottom row first.
    if (!XvidYv12ToBgr24(rgb_.data(), rowBytes, y, u, v, yStride, uvStride, width_, -height_))
        return false;
    // With 4 rows of 6 bytes the picture's top row starts at byte 18, and the stride of -6 then
    // leads to 12, 6 and 0.
    const uint8_t* topRow = rgb_.data() + size_t(height_ - 1) * rowBytes;
    return scaler_.ScaleBgr24(topRow, -rowBytes, source, target_.data(), targetWidth * 4, targetWidth, targetHeight);
}

void CDirectDraw::MirrorTarget(int targetWidth, int targetHeight)
{
    for (int row = 0; row < targetHeight; ++row) {
        // Whole 32-bit pixels are swapped, so the order of the colour bytes inside each one is
        // kept.
        auto* pixels = reinterpret_cast<uint32_t*>(target_.data() + size_t(row) * targetWidth * 4);
        std::reverse(pixels, pixels + targetWidth);
    }
}

void CDirectDraw::DrawOverlays(const PixelRect& source, int targetWidth, int targetHeight, uint32_t timeLow,
                               uint32_t timeHigh)
{
    if (!displayCallBack_ && texts_.IsEmpty())
        return;
    // The surface draws straight into target_ without a copy, so that buffer must not be resized
    // until the surface is destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(target_.data(), CAIRO_FORMAT_ARGB32, targetWidth,
                                                                   targetHeight, targetWidth * 4);
    cairo_t* cr = cairo_create(surface);

    // Picture pixels map onto the target as the picture itself was mapped:
    // the play rectangle fills the window, mirrored when the picture is.
    AvShowDC dc{};
    dc.pixels = target_.data();
    dc.width = targetWidth;
    dc.height = targetHeight;
    dc.stride = targetWidth * 4;
    dc.cairo = cr;
    // Columns 100 to 300 shown 400 wide give scale 2 and offset -200, so picture x 100 lands at 0
    // and x 300 at 400.
    dc.scaleX = double(targetWidth) / source.Width();
    dc.scaleY = double(targetHeight) / source.Height();
    dc.offsetX = -source.left * dc.scaleX;
    dc.offsetY = -source.top * dc.scaleY;
    if (mirror_ == 1) {
        // Mirroring turns a target x into targetWidth - x. In the example above the scale becomes
        // -2 and the offset 400 + 200 = 600, so x 100 lands at 400 and x 300 at 0.
        dc.scaleX = -dc.scaleX;
        dc.offsetX = targetWidth - dc.offsetX;
    }
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, dc.scaleX, 0, 0, dc.scaleY, dc.offsetX, dc.offsetY);
    cairo_set_matrix(cr, &matrix);

    // The callback first, so that the texts lie above what it draws.
    if (displayCallBack_) {
        // Keeps changes the callback makes to the matrix, clip or colour from reaching the texts.
        cairo_save(cr);
        displayCallBack_(index_, &dc, width_, height_, timeLow, timeHigh, targetWidth, targetHeight, mirror_,
                         displayUser_);
        cairo_restore(cr);
        cairo_surface_mark_dirty(surface);  // it may have written the pixels directly
    }
    texts_.Draw(cr, width_, height_);

    cairo_destroy(cr);
    // Finishes pending drawing, so that target_ is complete when DrawYUV420 hands it to the
    // window.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}
