#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace mivo
{
/** A real-input FFT of 2^order samples through a complex FFT of half that size: the even and odd
    samples go in as one complex signal, and the two halves are told apart afterwards. JUCE's own
    real-only transforms run a complex FFT of the full size with zero imaginary parts, twice the
    work a convolver needs.

    Spectra are split: the real parts of the size / 2 + 1 bins in one array, the imaginary parts
    in another. inverse(forward(x)) is x (the inverse is scaled). Built off the audio thread;
    forward() and inverse() never allocate. Not copyable.
*/
class RealFFT
{
public:
    /** order >= 2. */
    explicit RealFFT(int order);
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return half + 1; }

    /** size samples in; getNumBins() values written to re and to im. */
    void forward(const float* input, float* re, float* im) noexcept;

    /** getNumBins() bins in; size samples out. */
    void inverse(const float* re, const float* im, float* output) noexcept;

private:
    using Complex = juce::dsp::Complex<float>;

    int size, half;
    juce::dsp::FFT fft;
    std::vector<Complex> twiddles; // exp(-2 pi i k / size), k = 0 .. half
    std::vector<Complex> packed, transformed;
};
} // namespace mivo
