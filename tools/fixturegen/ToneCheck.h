// Hearing a fixture's voice tone in what the engine played: the raw 16-bit
// 8 kHz sound that SDL's disk driver wrote, and how clearly a tone stands in it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::vector<int16_t> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return samples;
    uint8_t pair[2];
    while (std::fread(pair, 1, 2, file) == 2)
        samples.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
    std::fclose(file);
    return samples;
}

// Signal-to-residual ratio of the best fitting sine of the frequency over n
// samples from `from` on.
inline double SineFitSnrDb(const std::vector<int16_t>& heard, size_t from, size_t n, double frequency)
{
    double mean = 0;
    for (size_t i = 0; i < n; ++i)
        mean += heard[from + i];
    mean /= double(n);
    // Least squares of a sin + b cos on the zero-mean samples.
    const double w = 2 * M_PI * frequency / 8000.0;
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i)), y = heard[from + i] - mean;
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sy += s * y;
        cy += c * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fit = a * std::sin(w * double(i)) + b * std::cos(w * double(i));
        signal += fit * fit;
        const double r = heard[from + i] - mean - fit;
        noise += r * r;
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The tone's best SNR over half-second windows of the sound heard. A window
// spans no gap of the start-up, where the sound queue was still filling.
inline double ToneSnrDb(const std::vector<int16_t>& heard, double frequency)
{
    constexpr size_t kWindow = 4000;
    double best = -1000;
    for (size_t from = 0; from + kWindow <= heard.size(); from += kWindow / 4)
        best = std::max(best, SineFitSnrDb(heard, from, kWindow, frequency));
    return best;
}
