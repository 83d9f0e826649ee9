#pragma once

// Signals for the beamforming mixer's tests: seeded white noise and shifted
// copies of it.

#include <cstdint>
#include <random>
#include <vector>

namespace tavro::test::beamform {

inline std::vector<float> whiteNoise(std::size_t count, std::uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (float &sample : samples)
        sample = dist(generator);
    return samples;
}

// The line lags the source by `delay` samples: shifted[t + delay] ==
// source[t]; samples shifted in from outside are zero.
inline std::vector<float> shifted(const std::vector<float> &source, int delay)
{
    std::vector<float> out(source.size(), 0.0f);
    for (std::size_t t = 0; t < source.size(); ++t) {
        const std::int64_t from = std::int64_t(t) - delay;
        if (from >= 0 && from < std::int64_t(source.size()))
            out[t] = source[std::size_t(from)];
    }
    return out;
}

inline std::vector<float> added(const std::vector<float> &a, const std::vector<float> &b)
{
    std::vector<float> out(a.size());
    for (std::size_t t = 0; t < a.size(); ++t)
        out[t] = a[t] + b[t];
    return out;
}

} // namespace tavro::test::beamform
