/*
 * Sets up the smoothing, ratios, thresholds and delay memory of compressor, gate and limiter
 * classes, and holds a four-lane AVX2 loop that turns stereo samples into a smoothed overshoot in
 * decibels. The time and rate setters of the envelope detector recompute its coefficient at once,
 * so the stored values and the coefficient stay in step. The loop may run only where wideLanes is
 * true. It works in whole groups of four and returns how many samples it did, and its caller
 * continues from there with the same env.
 */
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
    // Written this way round, the comparison also sends NaN to the 0.01 ms floor, which keeps the
    // divisor in updateCoefficient above 0.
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
    // The share of the distance to the input that remains after one sample; about 37% is left
    // after the time constant. 10 ms at 44100 Hz gives exp(-1 / 441), about 0.9977.
    coefficient = std::exp(-1000.0 / (timeConstant * sampleRate));
}

void SimpleLimit::FastEnvelope::updateCoefficient() noexcept
{
    // Leaves 1% instead of 37% after the time constant, so the same setting settles faster: 1 ms
    // at 44100 Hz gives about 0.901.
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

// Splits x into a power of two and a remainder z, picks a table entry by the top mantissa bits,
// and adds three parts: k octaves, the entry's decibels and a short series for the small ratio
// left over. x has to be positive and finite; detectorDb4 replaces the result where it is not.
MIVO_WIDE inline __m256d levelDb4(__m256d x) noexcept
{
    // lanes::levelDb() on four lanes, operation for operation.
    using T = mivo::decibel_tables::Tables;
    const auto& tables = mivo::decibel_tables::tables;
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i t = _mm256_sub_epi64(bits, _mm256_set1_epi64x((long long) T::levelStart));
    const __m256i index = _mm256_and_si256(_mm256_srli_epi64(t, 52 - T::levelBits), _mm256_set1_epi64x(T::levelPoints - 1));
    // AVX2 has no arithmetic right shift for 64-bit lanes. The signed exponent sits in the upper
    // 32 bits of each lane, so those halves are shifted and gathered, and k keeps its sign.
    const __m256i highWords = _mm256_permutevar8x32_epi32(_mm256_srai_epi32(t, 20), _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7));
    const __m256d k = _mm256_cvtepi32_pd(_mm256_castsi256_si128(highWords));
    const __m256d z = _mm256_castsi256_pd(_mm256_sub_epi64(bits, _mm256_and_si256(t, _mm256_set1_epi64x((long long) (0xfffull << 52)))));
    const __m256d inverse = _mm256_i64gather_pd(tables.inverseCentre, index, 8);
    const __m256d centre = _mm256_i64gather_pd(tables.centreDb, index, 8);

    const __m256d r = _mm256_sub_pd(_mm256_mul_pd(z, inverse), _mm256_set1_pd(1.0));
    const __m256d r2 = _mm256_mul_pd(r, r), r4 = _mm256_mul_pd(r2, r2);
    const __m256d low = _mm256_mul_pd(r2, _mm256_add_pd(_mm256_set1_pd(T::l2), _mm256_mul_pd(r, _mm256_set1_pd(T::l3))));
    const __m256d high = _mm256_mul_pd(r4, _mm256_add_pd(_mm256_set1_pd(T::l4), _mm256_mul_pd(r, _mm256_set1_pd(T::l5))));
    // The grouping matters: another order of additions rounds differently and would part from the
    // scalar function.
    const __m256d series = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(T::l1), r), low), high);
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k, _mm256_set1_pd(T::dbPerOctave)), centre), series);
}

MIVO_WIDE inline __m256d detectorDb4(__m256d gain) noexcept
{
    const __m256d dB = _mm256_max_pd(_mm256_set1_pd(-100.0), levelDb4(gain));
    const __m256d finite = _mm256_cmp_pd(gain, _mm256_set1_pd(std::numeric_limits<double>::max()), _CMP_LE_OS);
    const __m256d aboveFloor = _mm256_cmp_pd(gain, _mm256_set1_pd(1.0e-6), _CMP_GT_OS);
    // NaN becomes infinity here, but it also fails the test against 1.0e-6, so the last blend
    // turns it into -100, like zero. An infinite gain stays infinite, and 3.0e-6, about -110 dB,
    // has already been raised to -100.
    const __m256d limited = _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::infinity()), dB, finite);
    return _mm256_blendv_pd(_mm256_set1_pd(-100.0), limited, aboveFloor);
}

/** The follower's step on the low lanes; it picks its coefficient with a blend instead of three logic operations. */
MIVO_WIDE inline double follow(__m128d in, __m128d& e, __m128d attack, __m128d release) noexcept
{
    // Input above the envelope takes the attack coefficient, anything else the release one. Only
    // the low lane of the blend is used afterwards. With c = 0.99, e = 0 and in = 6, e becomes
    // 0.06.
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

namespace
{
template <bool WithBeside>
MIVO_WIDE inline int followLevelsWide(const float* l, const float* r, int n, double* values, double& env, double thresholdDb,
                                      double quiet, double up, double down, GainFollower* beside) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d quietLanes = _mm256_set1_pd(quiet), thresholdLanes = _mm256_set1_pd(thresholdDb);
    const __m256d offset = _mm256_set1_pd(dcOffset), zero = _mm256_setzero_pd();
    const __m128d attack = _mm_set_sd(up), release = _mm_set_sd(down);
    __m128d e = _mm_set_sd(env);

    // The beside follower's state in locals, so that its gain stays in a register.
    float g = 0.0f, besideAttack = 0.0f, besideRelease = 0.0f;
    float* besideLevels = nullptr;
    int k = 0, besideCount = 0;

    if constexpr (WithBeside)
    {
        g = beside->gain;
        besideAttack = beside->attack;
        besideRelease = beside->release;
        besideLevels = beside->levels;
        k = beside->done;
        besideCount = beside->count;
    }

    const auto besideStep = [&](int j) noexcept { besideLevels[j] = g = GainFollower::step(g, besideLevels[j], besideAttack, besideRelease); };

    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const __m256d a = _mm256_and_pd(_mm256_cvtps_pd(_mm_loadu_ps(l + i)), magnitude);
        const __m256d b = _mm256_and_pd(_mm256_cvtps_pd(_mm_loadu_ps(r + i)), magnitude);
        const __m256d key = _mm256_max_pd(b, a);
        const __m256d dB = detectorDb4(_mm256_add_pd(_mm256_and_pd(key, magnitude), offset));
        // Decibels above the threshold: -14 against -20 gives 6. Lanes below quiet then take the
        // bare offset, the same as a level at or under the threshold.
        const __m256d over = _mm256_add_pd(_mm256_max_pd(_mm256_sub_pd(dB, thresholdLanes), zero), offset);
        const __m256d level = _mm256_blendv_pd(over, offset, _mm256_cmp_pd(key, quietLanes, _CMP_LT_OS));
        const __m128d low = _mm256_castpd256_pd128(level), high = _mm256_extractf128_pd(level, 1);
        // The levels of four samples overlap the envelope's chain of dependent steps over the last four.
        values[i] = follow(low, e, attack, release);
        values[i + 1] = follow(_mm_unpackhi_pd(low, low), e, attack, release);
        values[i + 2] = follow(high, e, attack, release);
        values[i + 3] = follow(_mm_unpackhi_pd(high, high), e, attack, release);

        // The other chain's steps in the same loop: neither waits for the other.
        if constexpr (WithBeside)
        {
            // A remainder shorter than four is finished in one go, and later passes find nothing
            // to do. With n = 8 and 20 levels waiting, 8 are processed, and the done field records
            // where to resume.
            if (k + 4 <= besideCount)
            {
                besideStep(k);
                besideStep(k + 1);
                besideStep(k + 2);
                besideStep(k + 3);
                k += 4;
            }
            else
                for (; k < besideCount; ++k)
                    besideStep(k);
        }
    }

    if constexpr (WithBeside)
    {
        beside->gain = g;
        beside->done = k;
    }

    env = _mm_cvtsd_f64(e);
    // A multiple of 4: for n = 10 it returns 8, and env is the envelope after sample 7.
    return i;
}
} // namespace

int followLevelsWide(const float* l, const float* r, int n, double* values, double& env, double thresholdDb, double quiet,
                     double up, double down, GainFollower* beside) noexcept
{
    // Chosen once per call, so the loop itself never tests beside. wideLanes is not checked here;
    // the caller has to do that first.
    if (beside != nullptr)
        return followLevelsWide<true>(l, r, n, values, env, thresholdDb, quiet, up, down, beside);

    return followLevelsWide<false>(l, r, n, values, env, thresholdDb, quiet, up, down, nullptr);
}

#undef MIVO_WIDE
#else
bool wideLanes = false;

// Returning 0 leaves values, env and the beside follower untouched, so all samples remain for the
// caller.
int followLevelsWide(const float*, const float*, int, double*, double&, double, double, double, double, GainFollower*) noexcept { return 0; }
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
    // A ratio of 4 becomes 0.25. Ratios below 1, NaN and infinity become 1, the slope of a 1:1
    // ratio.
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
// Two lines of delaySize doubles in one block. Allocation and release share this constant, so
// their sizes cannot drift apart.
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
    // Limited while still a double, because converting a value beyond the range of uint32_t is
    // undefined. 5 ms at 44100 Hz is 220.5 samples, held as 220.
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
    // Both start at the threshold gain, not at 0. setThreshold leaves them alone, so a reset takes
    // up the threshold set before it.
    peakHold = thresholdGain;
    env = thresholdGain;
    peakTimer = 0;
    cursor = 0;
    std::fill_n(delayLines.get(), 2 * (size_t) delaySize, 0.0);
}

} // namespace brasswire_simple
