// The window the benchmark plays into. The copy a pane makes of each picture
// it is given is the program's work, not the engine's: by default the window
// only takes the picture; with copy it copies it into one buffer allocated
// once, as a real pane keeps its backing picture.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>
#include "WindowHandle.h"

class CBenchWindow {
public:
    CBenchWindow(int width, int height, bool copy);
    CBenchWindow(const CBenchWindow&) = delete;
    CBenchWindow& operator=(const CBenchWindow&) = delete;

    WindowHandle* Handle() { return &handle_; }

private:
    static int Post(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    static void Size(void* context, int32_t* width, int32_t* height);
    static void Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

    WindowHandle handle_{};
    int width_;
    int height_;
    bool copy_;
    std::mutex lock_;                   // guards picture_
    std::vector<uint8_t> picture_;
};
