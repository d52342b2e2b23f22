/*
 * Records what is sent to a window instead of showing it. Libraries call static functions through
 * a table of pointers; these recover the object from the context pointer, and messages and
 * pictures are then stored under lock_. The getters return copies taken under the same lock, while
 * size and closed state are atomics read without it.
 */
#include "MemoryWindow.h"
#include <cstring>

uint32_t PresentedPicture::Pixel(int x, int y) const
{
    // Rows are packed, so with width 3 the pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20.
    // Coordinates are not checked and must lie inside the picture.
    const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

CMemoryWindow::CMemoryWindow(int width, int height) : width_(width), height_(height)
{
    handle_.context = this;
    handle_.postMessage = &CMemoryWindow::PostThunk;
    handle_.clientSize = &CMemoryWindow::SizeThunk;
    handle_.present = &CMemoryWindow::PresentThunk;
}

void CMemoryWindow::SetClientSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

int CMemoryWindow::GetPresentCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return presentCount_;
}

PresentedPicture CMemoryWindow::GetLastPicture() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return last_;
}

std::vector<PostedMessage> CMemoryWindow::GetMessages() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
}

void CMemoryWindow::ClearMessages()
{
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
}

int CMemoryWindow::PostThunk(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* self = static_cast<CMemoryWindow*>(context);
    // 0 tells the sender that it still owns what lParam points to, so nothing is recorded on this
    // path.
    if (self->closed_)
        return 0;
    std::lock_guard<std::mutex> guard(self->lock_);
    self->messages_.push_back(PostedMessage{message, wParam, lParam});
    return 1;
}

void CMemoryWindow::SizeThunk(void* context, int32_t* width, int32_t* height)
{
    auto* self = static_cast<CMemoryWindow*>(context);
    *width = self->width_;
    *height = self->height_;
}

void CMemoryWindow::PresentThunk(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    auto* self = static_cast<CMemoryWindow*>(context);
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // The picture is copied into the buffer of the one before the last, kept
    // for the purpose: a fresh buffer for every picture had its pages cleared
    // and faulted in, then given back, a tenth of what a play test costs.
    std::vector<uint8_t> copy;
    {
        // Held only for the swap: the rows are copied outside the lock, so getters do not wait for
        // them. A second presenter arriving meanwhile finds spare_ empty and allocates.
        std::lock_guard<std::mutex> guard(self->lock_);
        copy.swap(self->spare_);
    }
    copy.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&copy[size_t(y) * width * 4], pixels + size_t(y) * stride, size_t(width) * 4);
    std::lock_guard<std::mutex> guard(self->lock_);
    ++self->presentCount_;
    self->last_.width = width;
    self->last_.height = height;
    // After the swap, copy holds the previous picture's buffer, which becomes the spare for the
    // next call.
    self->last_.pixels.swap(copy);
    self->spare_ = std::move(copy);
}
