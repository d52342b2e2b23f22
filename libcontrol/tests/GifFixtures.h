// Hand-made GIF files for the picture tests: a four-colour palette (black,
// red, green, blue) and frames of one colour each, written byte by byte from
// the GIF89a layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FixtureFrame {
    int left = 0, top = 0, width = 0, height = 0;
    uint8_t color = 1;              // palette index
    bool control = true;            // write a graphic control extension
    int delay = 10;
    int disposal = 0;
    std::string comment;            // a comment extension between control and image
};

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<FixtureFrame>& frames,
                             const char* version = "89a");
