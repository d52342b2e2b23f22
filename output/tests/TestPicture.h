// Known 4:2:0 pictures for the drawing tests, with padded rows so that every
// conversion has to honour the strides.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct YuvColour {
    uint8_t y, u, v;
};

// BT.601 studio-range values of a few colours and what they convert to.
constexpr YuvColour kYuvRed{81, 90, 240};
constexpr YuvColour kYuvGreen{145, 54, 34};
constexpr YuvColour kYuvBlue{41, 240, 110};
constexpr YuvColour kYuvWhite{235, 128, 128};
constexpr YuvColour kYuvGrey{126, 128, 128};

struct YuvPicture {
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
    std::vector<uint8_t> y, u, v;

    YuvPicture(int w, int h, int padding = 7) : width(w), height(h)
    {
        yStride = w + padding;
        uvStride = (w + 1) / 2 + padding;
        y.assign(size_t(yStride) * h, 0xEE);    // padding bytes that must never show
        u.assign(size_t(uvStride) * ((h + 1) / 2), 0x11);
        v.assign(size_t(uvStride) * ((h + 1) / 2), 0x11);
    }

    void FillRect(int left, int top, int right, int bottom, YuvColour c)
    {
        for (int row = top; row < bottom; ++row)
            for (int x = left; x < right; ++x) {
                y[size_t(row) * yStride + x] = c.y;
                u[size_t(row / 2) * uvStride + x / 2] = c.u;
                v[size_t(row / 2) * uvStride + x / 2] = c.v;
            }
    }

    void Fill(YuvColour c) { FillRect(0, 0, width, height, c); }

    // Red, green, blue and white quadrants (the picture's sides must be even).
    static YuvPicture Quadrants(int w, int h)
    {
        YuvPicture p(w, h);
        p.FillRect(0, 0, w / 2, h / 2, kYuvRed);
        p.FillRect(w / 2, 0, w, h / 2, kYuvGreen);
        p.FillRect(0, h / 2, w / 2, h, kYuvBlue);
        p.FillRect(w / 2, h / 2, w, h, kYuvWhite);
        return p;
    }

    // Smooth ramps in all three planes, for comparing the two drawing paths.
    static YuvPicture Ramps(int w, int h)
    {
        YuvPicture p(w, h);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                p.y[size_t(row) * p.yStride + x] = uint8_t(32 + (x * 190) / w);
        for (int row = 0; row < (h + 1) / 2; ++row)
            for (int x = 0; x < (w + 1) / 2; ++x) {
                p.u[size_t(row) * p.uvStride + x] = uint8_t(80 + (row * 2 * 96) / h);
                p.v[size_t(row) * p.uvStride + x] = uint8_t(170 - (x * 2 * 90) / w);
            }
        return p;
    }
};

struct Rgb {
    int r, g, b;
};

// Xvid's BT.601 studio-range conversion of one pixel, computed directly.
inline Rgb Bt601(int y, int u, int v)
{
    auto clamp = [](double c) { return std::clamp(int(std::lround(c)), 0, 255); };
    const double luma = 1.164 * (y - 16);
    return Rgb{clamp(luma + 1.596 * (v - 128)), clamp(luma - 0.391 * (u - 128) - 0.813 * (v - 128)),
               clamp(luma + 2.018 * (u - 128))};
}

inline bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
