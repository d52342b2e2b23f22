// Hearing a tone in what the engine played: the raw 16-bit 8 kHz sound that
// SDL's disk driver wrote, and how clearly a tone stands in it. Shared by the
// plug-ins' sound tests and the engine's own (engine/tests/TestMedia).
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
// samples from `from` on: the least squares fit of a sin + b cos + c, the
// offset c counted with neither.
inline double SineFitSnrDb(const std::vector<int16_t>& heard, size_t from, size_t n, double frequency)
{
    const double w = 2 * M_PI * frequency / 8000.0;
    // The normal equations, solved by elimination.
    double m[3][4] = {};
    for (size_t i = 0; i < n; ++i) {
        const double basis[3] = {std::sin(w * double(i)), std::cos(w * double(i)), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * heard[from + i];
        }
    }
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            v -= m[r][c] * x[c];
        x[r] = v / m[r][r];
    }
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fit = x[0] * std::sin(w * double(i)) + x[1] * std::cos(w * double(i));
        signal += fit * fit;
        const double r = heard[from + i] - fit - x[2];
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
