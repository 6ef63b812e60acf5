/*
 * Builds a real transform out of a complex one of half the length. forward() packs sample pairs
 * into complex values, transforms them and separates the result into bins; inverse() merges the
 * bins again and unpacks the pairs. Both work through the same two scratch buffers, so one object
 * serves one call at a time.
 */
#include "dsp_network/nodes/convolution/RealFFT.h"

#include <cmath>

namespace mivo
{
RealFFT::RealFFT(int order)
    : size(1 << order), half(size / 2), fft(order - 1), twiddles((size_t) half + 1), packed((size_t) half), transformed((size_t) half)
{
    jassert(order >= 2);

    for (int k = 0; k <= half; ++k)
    {
        const double w = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
        twiddles[(size_t) k] = { (float) std::cos(w), (float) std::sin(w) };
    }
}

void RealFFT::forward(const float* input, float* re, float* im) noexcept
{
    for (int n = 0; n < half; ++n)
        packed[(size_t) n] = { input[2 * n], input[2 * n + 1] };

    fft.perform(packed.data(), transformed.data(), false);

    // With Z the transform of even + i odd: even = (Z[k] + conj Z[-k]) / 2, odd = (Z[k] - conj Z[-k]) / 2i.
    for (int k = 0; k <= half; ++k)
    {
        // Z repeats after half bins, so k = half wraps to Z[0], as does the mirror of k = 0. The
        // twiddles there are 1 and -1, which makes bin 0 re + im of Z[0] and the last bin re - im.
        const Complex z = transformed[(size_t) (k == half ? 0 : k)];
        const Complex zc = std::conj(transformed[(size_t) (k == 0 ? 0 : half - k)]);
        const Complex even = 0.5f * (z + zc);
        const Complex d = z - zc;
        const Complex odd(0.5f * d.imag(), -0.5f * d.real());
        const Complex x = even + twiddles[(size_t) k] * odd;
        re[k] = x.real();
        im[k] = x.imag();
    }
}

void RealFFT::inverse(const float* re, const float* im, float* output) noexcept
{
    // even = (X[k] + conj X[half - k]) / 2, odd = (X[k] - conj X[half - k]) / (2 w^k); in as even + i odd.
    for (int k = 0; k < half; ++k)
    {
        const Complex x(re[k], im[k]);
        const Complex xc(re[half - k], -im[half - k]);
        const Complex even = 0.5f * (x + xc);
        const Complex odd = 0.5f * (x - xc) * std::conj(twiddles[(size_t) k]);
        // Multiplying odd by i turns (a, b) into (-b, a), hence the crossed parts.
        packed[(size_t) k] = { even.real() - odd.imag(), even.imag() + odd.real() };
    }

    fft.perform(packed.data(), transformed.data(), true);

    for (int n = 0; n < half; ++n)
    {
        output[2 * n] = transformed[(size_t) n].real();
        output[2 * n + 1] = transformed[(size_t) n].imag();
    }
}
} // namespace mivo
