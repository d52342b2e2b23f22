/*
 * Drives the window through the C helper functions, as a library would, and checks the outcome
 * through its getters. The cases cover size reports, copying of padded rows, refused pictures,
 * posts from several threads, closing, and helpers called with no table.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "MemoryWindow.h"

TEST(MemoryWindow, ReportsTheClientSizeItWasGiven)
{
    CMemoryWindow window(320, 240);
    int32_t w = -1, h = -1;
    WindowClientSize(window.Handle(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    window.SetClientSize(0, 0);
    WindowClientSize(window.Handle(), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(MemoryWindow, PresentCopiesRowsAndDropsThePadding)
{
    CMemoryWindow window(3, 2);
    const int stride = 16;          // 3 pixels of 4 bytes and 4 bytes of padding
    std::vector<uint8_t> rows(stride * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = &rows[y * stride + x * 4];
            p[0] = uint8_t(x);      // blue
            p[1] = uint8_t(y);      // green
            p[2] = 0x80;            // red
            p[3] = 0xFF;
        }
    WindowPresent(window.Handle(), rows.data(), 3, 2, stride);
    rows.assign(rows.size(), 0);    // the window must have taken its own copy

    ASSERT_EQ(window.GetPresentCount(), 1);
    const PresentedPicture picture = window.GetLastPicture();
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    ASSERT_EQ(picture.pixels.size(), 3u * 2 * 4);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFF800000u);
    // Pixel (2, 1) is blue 2, green 1, red 0x80, alpha 0xFF. Were the padding kept, byte 20 would
    // belong to pixel (1, 1) and this would read 0xFF800101.
    EXPECT_EQ(picture.Pixel(2, 1), 0xFF800102u);
}

TEST(MemoryWindow, RefusesPicturesWithAShortStride)
{
    CMemoryWindow window(4, 4);
    std::vector<uint8_t> rows(64);
    // Four pixels need 16 bytes a row, so 12 is refused; the next call has a sufficient stride and
    // is refused for the null pixels alone.
    WindowPresent(window.Handle(), rows.data(), 4, 4, 12);
    WindowPresent(window.Handle(), nullptr, 4, 4, 16);
    EXPECT_EQ(window.GetPresentCount(), 0);
}

TEST(MemoryWindow, RecordsMessagesFromAnyThreadUntilClosed)
{
    CMemoryWindow window;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&window, t] {
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ(WindowPostMessage(window.Handle(), 0x1400 + t, uintptr_t(i), -i), 1);
        });
    // The senders must finish before the count is read: 4 threads of 100 posts give 400.
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(window.GetMessages().size(), 400u);

    // Emptied first, so that the last check shows the refused post left nothing behind.
    window.ClearMessages();
    window.SetClosed(true);
    EXPECT_EQ(WindowPostMessage(window.Handle(), 0x1401, 1, 2), 0);
    EXPECT_TRUE(window.GetMessages().empty());
}

TEST(MemoryWindow, HelpersTolerateAMissingTable)
{
    int32_t w = 5, h = 5;
    WindowClientSize(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(WindowPostMessage(nullptr, 1, 0, 0), 0);
    WindowPresent(nullptr, nullptr, 1, 1, 4);
}
