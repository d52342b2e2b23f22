// A window that lives only in memory: it records every picture presented to it
// and every message posted to it, so tests and tools can read back exactly
// what a real pane would have shown.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include "WindowHandle.h"

struct PostedMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// One presented picture, rows packed without padding.
struct PresentedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // blue, green, red, alpha per pixel

    // 0xAARRGGBB of the pixel at (x, y).
    uint32_t Pixel(int x, int y) const;
    uint8_t Blue(int x, int y) const { return pixels[(size_t(y) * width + x) * 4 + 0]; }
    uint8_t Green(int x, int y) const { return pixels[(size_t(y) * width + x) * 4 + 1]; }
    uint8_t Red(int x, int y) const { return pixels[(size_t(y) * width + x) * 4 + 2]; }
};

class CMemoryWindow {
public:
    explicit CMemoryWindow(int width = 0, int height = 0);
    CMemoryWindow(const CMemoryWindow&) = delete;
    CMemoryWindow& operator=(const CMemoryWindow&) = delete;

    // The table to hand to a library; valid as long as this object lives.
    WindowHandle* Handle() { return &handle_; }

    void SetClientSize(int width, int height);
    // A closed window refuses posted messages, as a destroyed pane does.
    void SetClosed(bool closed) { closed_ = closed; }

    int GetPresentCount() const;
    PresentedPicture GetLastPicture() const;
    std::vector<PostedMessage> GetMessages() const;
    void ClearMessages();

private:
    static int PostThunk(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    static void SizeThunk(void* context, int32_t* width, int32_t* height);
    static void PresentThunk(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

    WindowHandle handle_;
    std::atomic<int> width_;
    std::atomic<int> height_;
    std::atomic<bool> closed_{false};

    mutable std::mutex lock_;           // guards everything below
    int presentCount_ = 0;
    PresentedPicture last_;
    std::vector<uint8_t> spare_;        // the picture before last_, to copy the next one into
    std::vector<PostedMessage> messages_;
};
