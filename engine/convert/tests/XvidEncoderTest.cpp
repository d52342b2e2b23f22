// The Xvid encoder wrapper: the output buffer it asks for holds the largest
// picture of every size, noise included. Xvid codes even sizes only (the
// mosaic's cells are even); odd ones are refused at creation.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "XvidEncoder.h"

namespace {

TEST(XvidEncoder, WorstPictureOfEverySizeFromOneToThirtyTwoFitsItsBuffer)
{
    constexpr size_t kGuard = 65536;
    constexpr uint8_t kCanary = 0xA5;
    std::mt19937 random(31);
    for (int width = 1; width <= 32; ++width) {
        for (int height = 1; height <= 32; ++height) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            CXvidEncoder encoder;
            if (width % 2 != 0 || height % 2 != 0) {
                EXPECT_EQ(encoder.Create(width, height, FrameRate{}), 0);
                continue;
            }
            ASSERT_EQ(encoder.Create(width, height, FrameRate{}), 1);
            const size_t room = CXvidEncoder::OutputBytesFor(width, height);
            // The guard after the room shows a write past it, even without a sanitizer.
            std::vector<uint8_t> output(room + kGuard, kCanary);
            std::vector<uint8_t> picture(size_t(2) * (width + 1) * (height + 1));
            for (int frame = 0; frame < 3; ++frame) {
                for (uint8_t& byte : picture)
                    byte = uint8_t(random());
                int key = -1, length = -1;
                ASSERT_EQ(encoder.Encode(picture.data(), width, output.data(), int(room), &key, &length), 1);
                EXPECT_GT(length, 0);
                EXPECT_LE(size_t(length), room);
                EXPECT_EQ(key != 0, frame == 0);
                size_t touched = 0;
                for (size_t i = room; i < output.size(); ++i)
                    touched += output[i] != kCanary;
                ASSERT_EQ(touched, 0u) << "frame " << frame << " wrote past its buffer";
            }
        }
    }
}

TEST(XvidEncoder, BufferSmallerThanTheWorstCaseIsRefused)
{
    CXvidEncoder encoder;
    ASSERT_EQ(encoder.Create(16, 16, FrameRate{}), 1);
    std::vector<uint8_t> picture(16 * 16 * 2, 128);
    std::vector<uint8_t> output(CXvidEncoder::OutputBytesFor(16, 16));
    int key = -1, length = -1;
    EXPECT_EQ(encoder.Encode(picture.data(), 16, output.data(), 2 * 16 * 16, &key, &length), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(encoder.Encode(picture.data(), 16, output.data(), int(output.size()), &key, &length), 1);
}

}  // namespace
