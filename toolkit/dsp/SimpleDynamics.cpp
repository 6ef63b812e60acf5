#include "toolkit/dsp/SimpleDynamics.h"

#include "toolkit/buffers/FreshZeroPages.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace brasswire_simple
{
namespace
{
bool isUsableRate(double sr) noexcept
{
    return sr > 0.0 && std::isfinite(sr);
}
} // namespace

//==============================================================================
EnvelopeDetector::EnvelopeDetector(double ms, double sr) noexcept
    : sampleRate(isUsableRate(sr) ? sr : 44100.0), timeConstant(ms > 0.01 ? ms : 0.01)
{
    EnvelopeDetector::updateCoefficient();
}

void EnvelopeDetector::setTimeConstant(double ms) noexcept
{
    timeConstant = ms > 0.01 ? ms : 0.01;
    updateCoefficient();
}

void EnvelopeDetector::setSampleRate(double sr) noexcept
{
    // A rate that is not positive would give a coefficient of 0 or above 1 (a diverging follower).
    if (isUsableRate(sr))
        sampleRate = sr;

    updateCoefficient();
}

void EnvelopeDetector::updateCoefficient() noexcept
{
    coefficient = std::exp(-1000.0 / (timeConstant * sampleRate));
}

void SimpleLimit::FastEnvelope::updateCoefficient() noexcept
{
    coefficient = std::pow(0.01, 1000.0 / (timeConstant * sampleRate));
}

//==============================================================================
AttRelEnvelope::AttRelEnvelope(double attackMs, double releaseMs, double sr) noexcept
    : attack(attackMs, sr), release(releaseMs, sr)
{
}

void AttRelEnvelope::setSampleRate(double sr) noexcept
{
    attack.setSampleRate(sr);
    release.setSampleRate(sr);
}

//==============================================================================
namespace detail
{
#if defined(__x86_64__) && defined(__GNUC__)
namespace
{
#define MIVO_WIDE __attribute__((target("avx2")))

MIVO_WIDE inline __m256d naturalLog4(__m256d x) noexcept
{
    // lanes::naturalLog() on four lanes, operation for operation.
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i high = _mm256_srli_epi64(bits, 32);
    const __m256i mantissaHigh = _mm256_and_si256(high, _mm256_set1_epi64x(0x000fffff));
    const __m256i up = _mm256_and_si256(_mm256_add_epi64(mantissaHigh, _mm256_set1_epi64x(0x95f64)), _mm256_set1_epi64x(0x100000));
    const __m256i k = _mm256_add_epi64(_mm256_sub_epi64(_mm256_srli_epi64(high, 20), _mm256_set1_epi64x(1023)), _mm256_srli_epi64(up, 20));
    const __m256i mBits = _mm256_or_si256(
        _mm256_slli_epi64(_mm256_or_si256(mantissaHigh, _mm256_xor_si256(up, _mm256_set1_epi64x(0x3ff00000))), 32),
        _mm256_and_si256(bits, _mm256_set1_epi64x(0xffffffff)));

    const __m256d f = _mm256_sub_pd(_mm256_castsi256_pd(mBits), _mm256_set1_pd(1.0));
    const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
    const __m256i lowWords = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    const __m256d dk = _mm256_cvtepi32_pd(_mm256_castsi256_si128(lowWords));
    const __m256d z = _mm256_mul_pd(s, s), w = _mm256_mul_pd(z, z);

    __m256d odd = _mm256_mul_pd(w, _mm256_set1_pd(1.479819860511658591e-01));
    odd = _mm256_mul_pd(w, _mm256_add_pd(_mm256_set1_pd(1.818357216161805012e-01), odd));
    odd = _mm256_mul_pd(w, _mm256_add_pd(_mm256_set1_pd(2.857142874366239149e-01), odd));
    odd = _mm256_mul_pd(z, _mm256_add_pd(_mm256_set1_pd(6.666666666666735130e-01), odd));
    __m256d even = _mm256_mul_pd(w, _mm256_set1_pd(1.531383769920937332e-01));
    even = _mm256_mul_pd(w, _mm256_add_pd(_mm256_set1_pd(2.222219843214978396e-01), even));
    even = _mm256_mul_pd(w, _mm256_add_pd(_mm256_set1_pd(3.999999999940941908e-01), even));
    const __m256d r = _mm256_add_pd(odd, even);

    const __m256d hfsq = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), f), f);
    const __m256d inner = _mm256_add_pd(_mm256_mul_pd(s, _mm256_add_pd(hfsq, r)), _mm256_mul_pd(dk, _mm256_set1_pd(1.90821492927058770002e-10)));
    return _mm256_sub_pd(_mm256_mul_pd(dk, _mm256_set1_pd(6.93147180369123816490e-01)), _mm256_sub_pd(_mm256_sub_pd(hfsq, inner), f));
}

MIVO_WIDE inline __m256d gainToDb4(__m256d gain) noexcept
{
    const __m256d dB = _mm256_max_pd(_mm256_set1_pd(-100.0), _mm256_mul_pd(_mm256_set1_pd(8.685889638065035), naturalLog4(gain)));
    const __m256d finite = _mm256_cmp_pd(gain, _mm256_set1_pd(std::numeric_limits<double>::max()), _CMP_LE_OS);
    const __m256d aboveFloor = _mm256_cmp_pd(gain, _mm256_set1_pd(1.0e-6), _CMP_GT_OS);
    const __m256d limited = _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::infinity()), dB, finite);
    return _mm256_blendv_pd(_mm256_set1_pd(-100.0), limited, aboveFloor);
}

/** The follower's step on the low lanes; it picks its coefficient with a blend instead of three logic operations. */
MIVO_WIDE inline double follow(__m128d in, __m128d& e, __m128d attack, __m128d release) noexcept
{
    const __m128d c = _mm_blendv_pd(release, attack, _mm_cmpgt_sd(in, e));
    e = _mm_add_sd(in, _mm_mul_sd(c, _mm_sub_sd(e, in)));
    return _mm_cvtsd_f64(e);
}

bool detectWideLanes() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace

// false until static initialisation has run, which is the two-lane path: correct at any time.
bool wideLanes = detectWideLanes();

MIVO_WIDE int followLevelsWide(const float* l, const float* r, int n, double* values, double& env, double thresholdDb,
                               double quiet, double up, double down) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d quietLanes = _mm256_set1_pd(quiet), thresholdLanes = _mm256_set1_pd(thresholdDb);
    const __m256d offset = _mm256_set1_pd(dcOffset), zero = _mm256_setzero_pd();
    const __m128d attack = _mm_set_sd(up), release = _mm_set_sd(down);
    __m128d e = _mm_set_sd(env);

    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m256d a = _mm256_and_pd(_mm256_cvtps_pd(_mm_loadu_ps(l + i)), magnitude);
        const __m256d b = _mm256_and_pd(_mm256_cvtps_pd(_mm_loadu_ps(r + i)), magnitude);
        const __m256d key = _mm256_max_pd(b, a);
        const __m256d dB = gainToDb4(_mm256_add_pd(_mm256_and_pd(key, magnitude), offset));
        const __m256d over = _mm256_add_pd(_mm256_max_pd(_mm256_sub_pd(dB, thresholdLanes), zero), offset);
        const __m256d level = _mm256_blendv_pd(over, offset, _mm256_cmp_pd(key, quietLanes, _CMP_LT_OS));
        const __m128d low = _mm256_castpd256_pd128(level), high = _mm256_extractf128_pd(level, 1);
        // The levels of four samples overlap the envelope's chain of dependent steps over the last four.
        values[i] = follow(low, e, attack, release);
        values[i + 1] = follow(_mm_unpackhi_pd(low, low), e, attack, release);
        values[i + 2] = follow(high, e, attack, release);
        values[i + 3] = follow(_mm_unpackhi_pd(high, high), e, attack, release);
    }

    env = _mm_cvtsd_f64(e);
    return i;
}

#undef MIVO_WIDE
#else
bool wideLanes = false;

int followLevelsWide(const float*, const float*, int, double*, double&, double, double, double, double) noexcept { return 0; }
#endif
} // namespace detail

//==============================================================================
SimpleComp::SimpleComp() noexcept : AttRelEnvelope(10.0, 100.0, 44100.0) {}

void SimpleComp::setRatioSlope(double slope) noexcept
{
    ratioSlope = std::isfinite(slope) ? std::clamp(slope, 0.0, 1.0) : 1.0;
}

void SimpleComp::setRatio(double ratio) noexcept
{
    setRatioSlope(ratio >= 1.0 && std::isfinite(ratio) ? 1.0 / ratio : 1.0);
}

//==============================================================================
SimpleGate::SimpleGate() noexcept : AttRelEnvelope(1.0, 100.0, 44100.0) {}

void SimpleGate::setThreshold(double dB) noexcept
{
    threshold = dB;
    thresholdGain = dbToGain(dB);
}

//==============================================================================
namespace
{
constexpr size_t delayLineBytes = 2 * (size_t) SimpleLimit::delaySize * sizeof(double);
} // namespace

void SimpleLimit::FreeLines::operator()(double* lines) const noexcept
{
    mivo::FreshZeroPages::release(lines, delayLineBytes);
}

// All-zero bytes are 0.0.
SimpleLimit::SimpleLimit() : delayLines(static_cast<double*>(mivo::FreshZeroPages::allocate(delayLineBytes)))
{
    hold = (uint32_t) std::min(std::trunc(attackEnv.getSampleRate() * 0.001), (double) maxHold);
    attackEnv.setTimeConstant(1.0);
}

void SimpleLimit::setThreshold(double dB) noexcept
{
    threshold = dB;
    thresholdGain = dbToGain(dB);
}

void SimpleLimit::setAttack(double ms) noexcept
{
    const double attackMs = ms > 0.02 ? ms : 0.02;
    const double samples = std::trunc(attackEnv.getSampleRate() * attackMs * 0.001);
    hold = (uint32_t) std::min(samples, (double) maxHold);
    attackEnv.setTimeConstant(attackMs);
}

void SimpleLimit::setSampleRate(double sr) noexcept
{
    attackEnv.setSampleRate(sr);
    releaseEnv.setSampleRate(sr);
}

void SimpleLimit::resetState() noexcept
{
    peakHold = thresholdGain;
    env = thresholdGain;
    peakTimer = 0;
    cursor = 0;
    std::fill_n(delayLines.get(), 2 * (size_t) delaySize, 0.0);
}

} // namespace brasswire_simple
