/*
 * Finds the extremes of a run of floats, with AVX2 code where the processor has it and JUCE's
 * functions otherwise. The two public functions pick the path on each call from a flag set at
 * start-up and the length of the run. The wide versions keep running extremes in vectors, fold
 * those to one number and take the last few samples one by one.
 */
#include "toolkit/buffers/PeakScan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace mivo::peakScan
{
namespace
{
// Shorter runs are not worth the wide set-up.
constexpr int wideMinimum = 32;

#if defined(__x86_64__) && defined(__GNUC__)
// Compiles just the marked functions for AVX2, so the rest of the file still runs on processors
// without it. They may only be called when wide is true.
#define MIVO_WIDE __attribute__((target("avx2")))

bool detectWide() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// false until static initialisation has run, which is JUCE's path: correct at any time.
const bool wide = detectWide();

MIVO_WIDE float lowest(__m256 v) noexcept
{
    // Halves the candidates three times: eight lanes to four, four to two, two to one.
    __m128 x = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    x = _mm_min_ps(x, _mm_movehl_ps(x, x));
    return _mm_cvtss_f32(_mm_min_ss(x, _mm_shuffle_ps(x, x, 1)));
}

MIVO_WIDE float highest(__m256 v) noexcept
{
    __m128 x = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    x = _mm_max_ps(x, _mm_movehl_ps(x, x));
    return _mm_cvtss_f32(_mm_max_ss(x, _mm_shuffle_ps(x, x, 1)));
}

/** Two accumulators of eight lanes each, so that consecutive loads do not wait on one another. */
MIVO_WIDE juce::Range<float> wideMinAndMax(const float* d, int n) noexcept
{
    __m256 lo0 = _mm256_loadu_ps(d), hi0 = lo0;
    __m256 lo1 = _mm256_loadu_ps(d + 8), hi1 = lo1;
    // The loads above already took samples 0 to 15, so n must be at least 16, which wideMinimum
    // ensures. With n = 37 the loop takes 16 to 31 and the tail 32 to 36.
    int i = 16;

    for (; i + 16 <= n; i += 16)
    {
        const __m256 a = _mm256_loadu_ps(d + i), b = _mm256_loadu_ps(d + i + 8);
        lo0 = _mm256_min_ps(lo0, a);
        hi0 = _mm256_max_ps(hi0, a);
        lo1 = _mm256_min_ps(lo1, b);
        hi1 = _mm256_max_ps(hi1, b);
    }

    float lo = lowest(_mm256_min_ps(lo0, lo1)), hi = highest(_mm256_max_ps(hi0, hi1));

    for (; i < n; ++i)
    {
        lo = juce::jmin(lo, d[i]);
        hi = juce::jmax(hi, d[i]);
    }

    return { lo, hi };
}

MIVO_WIDE float wideMaximum(const float* d, int n) noexcept
{
    // Needs at least 16 samples too, for the same two unconditional loads.
    __m256 hi0 = _mm256_loadu_ps(d), hi1 = _mm256_loadu_ps(d + 8);
    int i = 16;

    for (; i + 16 <= n; i += 16)
    {
        hi0 = _mm256_max_ps(hi0, _mm256_loadu_ps(d + i));
        hi1 = _mm256_max_ps(hi1, _mm256_loadu_ps(d + i + 8));
    }

    float hi = highest(_mm256_max_ps(hi0, hi1));

    for (; i < n; ++i)
        hi = juce::jmax(hi, d[i]);

    return hi;
}

#undef MIVO_WIDE
#else
constexpr bool wide = false;

juce::Range<float> wideMinAndMax(const float* d, int n) noexcept { return juce::FloatVectorOperations::findMinAndMax(d, n); }
float wideMaximum(const float* d, int n) noexcept { return juce::FloatVectorOperations::findMaximum(d, n); }
#endif
} // namespace

juce::Range<float> findMinAndMax(const float* samples, int numSamples) noexcept
{
    if (wide && numSamples >= wideMinimum)
        return wideMinAndMax(samples, numSamples);

    return juce::FloatVectorOperations::findMinAndMax(samples, numSamples);
}

float findMaximum(const float* samples, int numSamples) noexcept
{
    if (wide && numSamples >= wideMinimum)
        return wideMaximum(samples, numSamples);

    return juce::FloatVectorOperations::findMaximum(samples, numSamples);
}
} // namespace mivo::peakScan
