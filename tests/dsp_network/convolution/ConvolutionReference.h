#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace mivo::test
{
/** Uniform noise of the amplitude, the same for a seed. */
inline std::vector<float> uniformNoise(int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v((size_t) n);

    for (auto& x : v)
        x = d(rng);

    return v;
}

/** The convolution of n samples of x with m samples of h, in doubles: the reference the
    partitioned convolutions are measured against. */
inline std::vector<double> directConvolution(const float* x, int n, const float* h, int m)
{
    std::vector<double> y((size_t) n, 0.0);

    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m && k <= i; ++k)
            y[(size_t) i] += (double) h[k] * (double) x[i - k];

    return y;
}

inline std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    return directConvolution(x.data(), (int) x.size(), h.data(), (int) h.size());
}
} // namespace mivo::test
