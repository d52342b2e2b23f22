/*
 * Hands out plain callbacks that recover their object from the context pointer: messages are
 * dropped with 1 as the answer, the size is the one given at construction, and a picture is either
 * ignored or copied under the lock.
 */
#include "BenchWindow.h"
#include <cstring>

CBenchWindow::CBenchWindow(int width, int height, bool copy)
    : width_(width), height_(height), copy_(copy), picture_(copy ? size_t(width) * height * 4 : 0)
{
    handle_.context = this;
    handle_.postMessage = &CBenchWindow::Post;
    handle_.clientSize = &CBenchWindow::Size;
    handle_.present = &CBenchWindow::Present;
}

int CBenchWindow::Post(void*, uint32_t, uintptr_t, intptr_t)
{
    return 1;
}

void CBenchWindow::Size(void* context, int32_t* width, int32_t* height)
{
    auto* self = static_cast<CBenchWindow*>(context);
    *width = self->width_;
    *height = self->height_;
}

void CBenchWindow::Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    auto* self = static_cast<CBenchWindow*>(context);
    // picture_ holds exactly width_ by height_ pixels of four bytes, so a picture of another size
    // is dropped.
    if (!self->copy_ || !pixels || width != self->width_ || height != self->height_ || stride < width * 4)
        return;
    std::lock_guard<std::mutex> guard(self->lock_);
    for (int y = 0; y < height; ++y)
        memcpy(&self->picture_[size_t(y) * width * 4], pixels + size_t(y) * stride, size_t(width) * 4);
}
