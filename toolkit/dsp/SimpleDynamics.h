#pragma once

#include "toolkit/RelaxedValue.h"
#include "toolkit/dsp/DecibelTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** Small sample-by-sample dynamics processors in double precision: envelope detectors, a compressor,
    a gate and a look-ahead limiter. Used by the dynamics nodes and the dynamics effect module.

    The per-sample steps are inline (node graphs compose many of these); the block forms keep the
    state and the settings in locals so that nothing is reloaded from memory per sample.

    The settings (times, thresholds, ratios) may be set from another thread while the audio thread
    runs a block: they are relaxed atomics, and a block reads each one once.
*/
namespace brasswire_simple
{
/** Added to an envelope input before tracking and removed after, so the state never turns denormal. */
constexpr double dcOffset = 1.0e-25;

/** The natural logarithm of a positive, finite, normal x, inline and without branches, within
    about one unit in the last place of std::log: x = 2^k·m with m in [√½, √2), and
    log(m) = 2·atanh(f / (2 + f)) for f = m - 1 as a minimax series in s = f / (2 + f). */
inline double naturalLog(double x) noexcept
{
    constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
    constexpr double c1 = 6.666666666666735130e-01, c2 = 3.999999999940941908e-01, c3 = 2.857142874366239149e-01,
                     c4 = 2.222219843214978396e-01, c5 = 1.818357216161805012e-01, c6 = 1.531383769920937332e-01,
                     c7 = 1.479819860511658591e-01;

    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto high = (uint32_t) (bits >> 32);
    const uint32_t mantissaHigh = high & 0x000fffffu;

    // 1 when the mantissa is at or above √2 (0x6a09e of the high word): m is halved and k raised.
    const uint32_t up = (mantissaHigh + 0x95f64u) & 0x100000u;
    const int k = (int) (high >> 20) - 1023 + (int) (up >> 20);
    const uint64_t mBits = ((uint64_t) (mantissaHigh | (up ^ 0x3ff00000u)) << 32) | (bits & 0xffffffffu);
    double m;
    std::memcpy(&m, &mBits, sizeof m);

    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double dk = (double) k;
    const double z = s * s, w = z * z;
    const double r = z * (c1 + w * (c3 + w * (c5 + w * c7))) + w * (c2 + w * (c4 + w * c6));
    const double hfsq = 0.5 * f * f;
    return dk * ln2Hi - ((hfsq - (s * (hfsq + r) + dk * ln2Lo)) - f);
}

/** 20·log10(g), never below -100 dB; exactly -100 dB for g <= 0 (and NaN), infinite for an infinite g. */
inline double gainToDb(double gain) noexcept
{
    if (!(gain > 1.0e-6)) // -120 dB: everything down here is the floor
        return -100.0;

    if (!(gain <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::infinity();

    // 20·log10(g) through the natural logarithm, computed inline: this runs once per sample.
    constexpr double dbPerNeper = 8.685889638065035; // 20 / ln 10
    return std::max(dbPerNeper * naturalLog(gain), -100.0);
}

/** gainToDb() through the decibel tables, with its floor at -100 dB and its infinity: the
    compressor's detector runs it every sample ahead of the envelope. */
inline double detectorDb(double gain) noexcept
{
    if (!(gain > 1.0e-6))
        return -100.0;

    if (!(gain <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::infinity();

    return std::max(mivo::decibel_tables::levelDb(gain), -100.0);
}

/** dbToGain() through the decibel tables, for the compressor's gains (up to 0 dB): 0 at and
    below -100 dB and for NaN, exactly 1 at 0 dB. */
inline double gainFromDb(double dB) noexcept
{
    return dB > -100.0 ? mivo::decibel_tables::gainOf(dB) : 0.0;
}

#if defined(__SSE2__)
namespace lanes
{
inline __m128d select(__m128d mask, __m128d a, __m128d b) noexcept { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

/** decibel_tables::levelDb() on two lanes: the same operations in the same order, so the same
    numbers. Lanes that are not positive, finite and normal give some finite value, for the caller
    to replace. */
inline __m128d levelDb(__m128d x) noexcept
{
    using T = mivo::decibel_tables::Tables;
    const auto& tables = mivo::decibel_tables::tables;
    const __m128i bits = _mm_castpd_si128(x);
    const __m128i t = _mm_sub_epi64(bits, _mm_set1_epi64x((long long) T::levelStart));
    const __m128i index = _mm_and_si128(_mm_srli_epi64(t, 52 - T::levelBits), _mm_set1_epi64x(T::levelPoints - 1));
    const int i0 = _mm_cvtsi128_si32(index), i1 = _mm_cvtsi128_si32(_mm_unpackhi_epi64(index, index));
    // k = t >> 52 with its sign: the high words shifted by 20, moved down.
    const __m128d k = _mm_cvtepi32_pd(_mm_shuffle_epi32(_mm_srai_epi32(t, 20), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128d z = _mm_castsi128_pd(_mm_sub_epi64(bits, _mm_and_si128(t, _mm_set1_epi64x((long long) (0xfffull << 52)))));
    const __m128d inverse = _mm_loadh_pd(_mm_load_sd(tables.inverseCentre + i0), tables.inverseCentre + i1);
    const __m128d centre = _mm_loadh_pd(_mm_load_sd(tables.centreDb + i0), tables.centreDb + i1);

    const __m128d r = _mm_sub_pd(_mm_mul_pd(z, inverse), _mm_set1_pd(1.0));
    const __m128d r2 = _mm_mul_pd(r, r), r4 = _mm_mul_pd(r2, r2);
    const __m128d low = _mm_mul_pd(r2, _mm_add_pd(_mm_set1_pd(T::l2), _mm_mul_pd(r, _mm_set1_pd(T::l3))));
    const __m128d high = _mm_mul_pd(r4, _mm_add_pd(_mm_set1_pd(T::l4), _mm_mul_pd(r, _mm_set1_pd(T::l5))));
    const __m128d series = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(T::l1), r), low), high);
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(k, _mm_set1_pd(T::dbPerOctave)), centre), series);
}

/** detectorDb() on two lanes, with its floor and its infinity. */
inline __m128d detectorDb(__m128d gain) noexcept
{
    const __m128d dB = _mm_max_pd(_mm_set1_pd(-100.0), levelDb(gain));
    const __m128d finite = _mm_cmple_pd(gain, _mm_set1_pd(std::numeric_limits<double>::max()));
    const __m128d aboveFloor = _mm_cmpgt_pd(gain, _mm_set1_pd(1.0e-6));
    return select(aboveFloor, select(finite, dB, _mm_set1_pd(std::numeric_limits<double>::infinity())), _mm_set1_pd(-100.0));
}
} // namespace lanes
#endif

/** A gain follower in single precision that a later stage runs over a chunk of its levels: each
    step moves the gain down towards a lower level by the attack coefficient and up towards a higher
    one by the release coefficient, and stores the gain in place of the level. The compressor's
    block form can run these steps inside its envelope's loop (SimpleComp::processBlockBefore()),
    so that the two chains of dependent steps overlap instead of running one after the other. */
struct GainFollower
{
    float* levels = nullptr;
    int count = 0, done = 0;
    float gain = 1.0f, attack = 0.0f, release = 0.0f;

    [[gnu::always_inline]] static float step(float gain, float level, float attack, float release) noexcept
    {
        return gain > level ? gain - (gain - level) * attack : gain + (level - gain) * release;
    }

    /** The steps up to (not including) end that are not done yet. */
    [[gnu::always_inline]] void runTo(int end) noexcept
    {
        // In locals: the stores into the levels could otherwise be the gain's.
        float g = gain;
        const float a = attack, r = release;
        float* const l = levels;

        for (end = std::min(end, count); done < end; ++done)
            l[done] = g = step(g, l[done], a, r);

        gain = g;
    }
};

namespace detail
{
/** Whether the compressor's detector runs four lanes at a time with the machine's wider vectors;
    set once at start-up where the processor has them, and the same numbers either way. */
extern bool wideLanes;

/** The compressor detector's first pass over samples [0, n & ~3) of a chunk in four lanes: each
    sample's level over the threshold fed to the envelope, whose value after each sample goes to
    values. The same operations as levelOver() and the follower. Returns the samples done. With a
    beside follower its steps run in the same loop, as many as the envelope's. */
int followLevelsWide(const float* l, const float* r, int n, double* values, double& env, double thresholdDb,
                     double quiet, double up, double down, GainFollower* beside = nullptr) noexcept;
} // namespace detail

/** 10^(dB/20) above -100 dB, 0 otherwise. */
inline double dbToGain(double dB) noexcept
{
    constexpr double nepersPerDb = 0.11512925464970229; // ln 10 / 20
    return dB > -100.0 ? std::exp(dB * nepersPerDb) : 0.0;
}

//==============================================================================
/** One-pole follower: each step moves a state towards the input by s <- x + c·(s - x). */
class EnvelopeDetector
{
public:
    EnvelopeDetector(double timeConstantMs = 1.0, double sampleRate = 44100.0) noexcept;
    virtual ~EnvelopeDetector() = default;

    /** Times below 0.01 ms (and NaN) are raised to 0.01 ms. */
    virtual void setTimeConstant(double ms) noexcept;
    virtual double getTimeConstant() const noexcept { return timeConstant; }
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return sampleRate; }

    double getCoefficient() const noexcept { return coefficient; }

    void track(double in, double& state) const noexcept { state = in + coefficient * (state - in); }

protected:
    /** coefficient = exp(-1000 / (ms · sampleRate)): a step is 63 % covered after the time constant. */
    virtual void updateCoefficient() noexcept;

    mivo::RelaxedValue<double> sampleRate;
    mivo::RelaxedValue<double> timeConstant;
    mivo::RelaxedValue<double> coefficient { 0.0 };
};

//==============================================================================
/** Attack detector for rising inputs, release detector for falling ones. */
class AttRelEnvelope
{
public:
    AttRelEnvelope(double attackMs, double releaseMs, double sampleRate) noexcept;
    virtual ~AttRelEnvelope() = default;

    virtual void setAttack(double ms) noexcept { attack.setTimeConstant(ms); }
    virtual double getAttack() const noexcept { return attack.getTimeConstant(); }
    virtual void setRelease(double ms) noexcept { release.setTimeConstant(ms); }
    virtual double getRelease() const noexcept { return release.getTimeConstant(); }
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return attack.getSampleRate(); }

    void track(double in, double& state) const noexcept
    {
        if (in > state)
            attack.track(in, state);
        else
            release.track(in, state);
    }

protected:
    EnvelopeDetector attack;
    EnvelopeDetector release;
};

//==============================================================================
/** Hard-knee feed-forward compressor working on the level in decibels. No make-up gain, no look-ahead. */
class SimpleComp : public AttRelEnvelope
{
public:
    SimpleComp() noexcept;

    virtual void setThreshold(double dB) noexcept { threshold = dB; }

    /** Slope of the transfer curve above the threshold (1/ratio), limited to 0..1.
        A non-finite slope (from a ratio of 0) means no compression. */
    virtual void setRatioSlope(double slope) noexcept;

    virtual double getThreshold() const noexcept { return threshold; }
    virtual double getRatioSlope() const noexcept { return ratioSlope; }
    virtual void resetState() noexcept { envDb = dcOffset; }

    /** Sets the slope from a ratio: a ratio that is missing (0), negative, below 1 or not finite
        means no compression rather than a division by zero. */
    void setRatio(double ratio) noexcept;

    // Inline, with step(), even where the caller is a node's frame callback: the compiler kept
    // them out of line there, the settings passed through the stack.
    [[gnu::always_inline]] void process(double& in1, double& in2, double key) noexcept
    {
        currentGain = step(settings(), key, envDb);
        in1 *= currentGain;
        in2 *= currentGain;
    }

    void process(double& in1, double& in2) noexcept { process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        struct Ignore
        {
            void operator()(double) const noexcept {}
            void unity(int) const noexcept {}
        };

        processBlock(left, right, numSamples, Ignore {});
    }

    /** processBlock() that hands each sample's gain to onGain(gain), in order, or a run of count
        gains of exactly 1 to onGain.unity(count); left may be right. The same numbers as process()
        sample by sample, in passes over chunks held on the stack: the levels over the threshold
        with the envelope, then the gains. */
    template <typename OnGain>
    void processBlock(float* left, float* right, int numSamples, OnGain&& onGain) noexcept
    {
        constexpr int chunk = 128;
        double values[chunk];
        Pass p = beginPass();

        for (int pos = 0; pos < numSamples; pos += chunk)
        {
            const int n = std::min(chunk, numSamples - pos);
            followChunk(p, left + pos, right + pos, n, values, nullptr);
            applyChunk(p, left + pos, right + pos, n, values, onGain);
        }

        endPass(p);
    }

    /** The most samples processBlockBefore() hands over at once; the last chunk's follower runs alone. */
    static constexpr int chunkBefore = 128;

    /** processBlock() followed by a stage whose own chain of dependent steps is a GainFollower,
        overlapped with the envelope's: each chunk done is handed to next.take(left, right, pos, n)
        (the compressor's output at pos, for the stage to compute its levels from; taken again if
        it changes), whose follower, next.follower(), then runs inside the envelope's loop over the
        next chunk (at 1:1 over the same one), after which next.finish() completes the chunk it
        took. The compressor's numbers are processBlock()'s. */
    template <typename OnGain, typename Next>
    void processBlockBefore(float* left, float* right, int numSamples, OnGain&& onGain, Next&& next) noexcept
    {
        constexpr int chunk = chunkBefore;
        double values[chunk];
        Pass p = beginPass();
        bool taken = false;

        for (int pos = 0; pos < numSamples; pos += chunk)
        {
            const int n = std::min(chunk, numSamples - pos);
            float* l = left + pos;
            float* r = right + pos;

            // At 1:1 a chunk leaves as it came while the envelope stays finite: the stage takes
            // it before the envelope runs and follows it in the same loop, with nothing left over
            // at either end of the block. An envelope that turns within the chunk compresses it
            // after all, and the stage takes it again from where its follower was.
            if (p.curve == 0.0 && std::isfinite(p.env) && ! taken)
            {
                const float gainBefore = next.follower().gain;
                next.take(l, r, pos, n);
                followChunk(p, l, r, n, values, &next.follower());

                if (! std::isfinite(p.env))
                {
                    applyChunk(p, l, r, n, values, onGain);
                    next.take(l, r, pos, n);
                    next.follower().gain = gainBefore;
                    next.follower().runTo(n);
                }
                else
                {
                    onGain.unity(n);
                    p.gain = 1.0;
                }

                next.finish();
                continue;
            }

            followChunk(p, l, r, n, values, taken ? &next.follower() : nullptr);

            if (taken)
                next.finish();

            applyChunk(p, l, r, n, values, onGain);
            next.take(l, r, pos, n);
            taken = true;
        }

        if (taken)
        {
            next.follower().runTo(numSamples);
            next.finish();
        }

        endPass(p);
    }

    double getGain() const noexcept { return currentGain; }

private:
    /** Keys below this are surely under the threshold, so their level over it is 0 without a
        logarithm; 0 where the threshold is at or below the -100 dB floor. The margin is far wider
        than the rounding of either side. */
    double quietKeyLimit() const noexcept { return threshold > -100.0 ? dbToGain(threshold) * (1.0 - 1.0e-6) : 0.0; }

    /** The envelope's input for a key: its level in dB over the threshold, offset against denormals. */
    static double levelOver(double key, double thresholdDb, double quiet) noexcept
    {
        if (key < quiet)
            return dcOffset;

        return std::max(0.0, detectorDb(std::abs(key) + dcOffset) - thresholdDb) + dcOffset;
    }

    /** A block's state and settings, held in locals while it runs. */
    struct Pass
    {
        double env, gain, thresholdDb, curve, up, down, quiet;
    };

    Pass beginPass() const noexcept
    {
        return { envDb, currentGain, threshold, ratioSlope - 1.0, attack.getCoefficient(), release.getCoefficient(), quietKeyLimit() };
    }

    void endPass(const Pass& p) noexcept
    {
        envDb = p.env;
        currentGain = p.gain;
    }

    /** The levels of a chunk over the threshold with the envelope after each into values; the
        levels, computed ahead, overlap the envelope's chain of dependent steps, and so do the
        steps of a beside follower, which this runs to its end. */
    static void followChunk(Pass& p, const float* l, const float* r, int n, double* values, GainFollower* beside) noexcept
    {
        double env = p.env;
        const double up = p.up, down = p.down;
        const auto follow = [&](double in) noexcept
        {
            env = in + (in > env ? up : down) * (env - in);
            return env;
        };

        int i = detail::wideLanes ? detail::followLevelsWide(l, r, n, values, env, p.thresholdDb, p.quiet, up, down, beside) : 0;

#if defined(__SSE2__)
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const __m128d quietLanes = _mm_set1_pd(p.quiet), thresholdLanes = _mm_set1_pd(p.thresholdDb);
        const __m128d offset = _mm_set1_pd(dcOffset), zero = _mm_setzero_pd();

        for (; i + 2 <= n; i += 2)
        {
            // The same numbers as levelOver().
            const __m128d a = _mm_and_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*) (l + i)))), magnitude);
            const __m128d b = _mm_and_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*) (r + i)))), magnitude);
            const __m128d key = _mm_max_pd(b, a);
            const __m128d dB = lanes::detectorDb(_mm_add_pd(_mm_and_pd(key, magnitude), offset));
            const __m128d over = _mm_add_pd(_mm_max_pd(_mm_sub_pd(dB, thresholdLanes), zero), offset);
            const __m128d level = lanes::select(_mm_cmplt_pd(key, quietLanes), offset, over);
            values[i] = follow(_mm_cvtsd_f64(level));
            values[i + 1] = follow(_mm_cvtsd_f64(_mm_unpackhi_pd(level, level)));

            if (beside != nullptr)
                beside->runTo(i + 2);
        }
#endif

        for (; i < n; ++i)
            values[i] = follow(levelOver(std::max(std::abs((double) l[i]), std::abs((double) r[i])), p.thresholdDb, p.quiet));

        if (beside != nullptr)
            beside->runTo(beside->count);

        p.env = env;
    }

    /** The gains of a chunk from its envelope values, applied in place and handed to onGain. */
    template <typename OnGain>
    static void applyChunk(Pass& p, float* l, float* r, int n, const double* values, OnGain& onGain) noexcept
    {
        // Without compression every gain is exp(0) = 1 while the envelope is finite, and an
        // envelope that turned infinite or NaN never comes back: the last one decides.
        if (p.curve == 0.0 && std::isfinite(p.env))
        {
            onGain.unity(n);
            p.gain = 1.0;
            return;
        }

        const double curve = p.curve;
        double gain = p.gain;

        for (int i = 0; i < n; ++i)
        {
            const double a = l[i], b = r[i];
            const double x = (values[i] - dcOffset) * curve;
            gain = gainFromDb(x);
            l[i] = (float) (a * gain);
            r[i] = (float) (b * gain);
            onGain(gain);
        }

        p.gain = gain;
    }

    /** The settings one step uses, read once. */
    struct Settings
    {
        double threshold, ratioSlope, attack, release;
    };

    Settings settings() const noexcept
    {
        return { threshold, ratioSlope, attack.getCoefficient(), release.getCoefficient() };
    }

    /** Tracks the level over the threshold and returns the gain. */
    [[gnu::always_inline]] static double step(const Settings& s, double key, double& env) noexcept
    {
        const double keyDb = detectorDb(std::abs(key) + dcOffset);
        const double in = std::max(0.0, keyDb - s.threshold) + dcOffset;
        env = in + (in > env ? s.attack : s.release) * (env - in);
        return gainFromDb((env - dcOffset) * (s.ratioSlope - 1.0));
    }

    double currentGain = 1.0;
    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> ratioSlope { 1.0 };
    double envDb = dcOffset;
};

//==============================================================================
/** Gate: opens (towards gain 1) while the key is above the threshold, closes towards 0 otherwise. */
class SimpleGate : public AttRelEnvelope
{
public:
    SimpleGate() noexcept;

    /** At -100 dB and below the linear threshold is 0, so any non-zero key opens the gate. */
    virtual void setThreshold(double dB) noexcept;
    virtual double getThreshold() const noexcept { return threshold; }
    virtual void resetState() noexcept { env = dcOffset; }

    /** Returns whether the key was above the threshold. */
    bool process(double& in1, double& in2, double key) noexcept
    {
        const bool above = std::abs(key) > thresholdGain;
        track((above ? 1.0 : 0.0) + dcOffset, env);
        currentGain = env - dcOffset;
        in1 *= currentGain;
        in2 *= currentGain;
        return above;
    }

    bool process(double& in1, double& in2) noexcept { return process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        double e = env, gain = currentGain;
        const double t = thresholdGain;
        const double ca = attack.getCoefficient(), cr = release.getCoefficient();

        for (int i = 0; i < numSamples; ++i)
        {
            const double a = left[i], b = right[i];
            const bool above = std::max(std::abs(a), std::abs(b)) > t;
            const double in = (above ? 1.0 : 0.0) + dcOffset;
            e = in + (in > e ? ca : cr) * (e - in);
            gain = e - dcOffset;
            left[i] = (float) (a * gain);
            right[i] = (float) (b * gain);
        }

        env = e;
        currentGain = gain;
    }

    double getGain() const noexcept { return currentGain; }

private:
    double currentGain = 1.0;
    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> thresholdGain { 1.0 };
    double env = dcOffset;
};

//==============================================================================
/** Look-ahead peak limiter: the signal is delayed by the hold (its latency) while the gain reacts. */
class SimpleLimit
{
public:
    /** Detector whose coefficient covers 99 % of a step within the time constant. */
    class FastEnvelope : public EnvelopeDetector
    {
    public:
        using EnvelopeDetector::EnvelopeDetector;

    protected:
        void updateCoefficient() noexcept override;
    };

    static constexpr uint32_t delaySize = 4096;
    static constexpr uint32_t maxHold = delaySize - 1;

    SimpleLimit();
    virtual ~SimpleLimit() = default;

    virtual void setThreshold(double dB) noexcept;

    /** Attack in ms (at least 0.02 ms, NaN included); also sets the look-ahead hold. */
    virtual void setAttack(double ms) noexcept;
    virtual void setRelease(double ms) noexcept { releaseEnv.setTimeConstant(ms); }
    virtual double getThreshold() const noexcept { return threshold; }
    virtual double getAttack() const noexcept { return attackEnv.getTimeConstant(); }
    virtual double getRelease() const noexcept { return releaseEnv.getTimeConstant(); }
    virtual uint32_t getLatencySamples() const noexcept { return hold; }

    /** The hold keeps the length computed at the last setAttack(). */
    virtual void setSampleRate(double sr) noexcept;
    virtual double getSampleRate() const noexcept { return attackEnv.getSampleRate(); }
    virtual void resetState() noexcept;

    /** A sidechain key limits by its magnitude: a negative sample keys as strongly as a positive one. */
    void process(double& in1, double& in2, double key) noexcept
    {
        State s = load();
        currentGain = step(s, std::abs(key), in1, in2);
        store(s);
    }

    void process(double& in1, double& in2) noexcept { process(in1, in2, std::max(std::abs(in1), std::abs(in2))); }

    /** process() over a stereo block in place, keyed by the larger magnitude of the two channels. */
    void processBlock(float* left, float* right, int numSamples) noexcept
    {
        State s = load();
        double gain = currentGain;

        for (int i = 0; i < numSamples; ++i)
        {
            double a = left[i], b = right[i];
            gain = step(s, std::max(std::abs(a), std::abs(b)), a, b);
            left[i] = (float) a;
            right[i] = (float) b;
        }

        currentGain = gain;
        store(s);
    }

    double getGain() const noexcept { return currentGain; }

private:
    /** The state one step changes, held in locals while a block runs. */
    struct State
    {
        double peakHold, env;
        uint32_t peakTimer, cursor;
        double* left;
        double* right;
        // Settings, copied so that the writes into the delay lines cannot make them reload.
        double thresholdGain, attack, release;
        uint32_t hold;
    };

    State load() noexcept
    {
        return { peakHold, env, peakTimer, cursor, delayLines.get(), delayLines.get() + delaySize,
                 thresholdGain, attackEnv.getCoefficient(), releaseEnv.getCoefficient(), hold };
    }

    void store(const State& s) noexcept
    {
        peakHold = s.peakHold;
        env = s.env;
        peakTimer = s.peakTimer;
        cursor = s.cursor;
    }

    /** Follows the held peak, delays the input by the hold and returns the gain it applied. */
    static double step(State& s, double key, double& in1, double& in2) noexcept
    {
        const double k = key > s.thresholdGain ? key : s.thresholdGain;

        if (++s.peakTimer >= s.hold || k > s.peakHold)
        {
            s.peakHold = k;
            s.peakTimer = 0;
        }

        const double c = s.peakHold > s.env ? s.attack : s.release;
        s.env = s.peakHold + c * (s.env - s.peakHold);

        // A linear threshold of 0 (-100 dB) silences the output instead of dividing 0 by a silent envelope.
        double gain;

        if (s.thresholdGain <= 0.0)
            gain = 0.0;
        else
            gain = s.env > 0.0 ? s.thresholdGain / s.env : 1.0;

        // Write before reading, so that a hold of 0 means no delay (not a whole buffer of it).
        s.left[s.cursor] = in1;
        s.right[s.cursor] = in2;
        const uint32_t readIndex = (s.cursor - s.hold) & (delaySize - 1);
        s.cursor = (s.cursor + 1) & (delaySize - 1);

        in1 = s.left[readIndex] * gain;
        in2 = s.right[readIndex] * gain;
        return gain;
    }

    mivo::RelaxedValue<double> threshold { 0.0 };
    mivo::RelaxedValue<double> thresholdGain { 1.0 };
    mivo::RelaxedValue<uint32_t> hold { 0 };
    uint32_t peakTimer = 0;
    double peakHold = 1.0;
    double currentGain = 1.0;
    FastEnvelope attackEnv{ 1.0, 44100.0 };
    FastEnvelope releaseEnv{ 10.0, 44100.0 };
    double env = 1.0;
    uint32_t cursor = 0;

    struct FreeLines
    {
        void operator()(double* lines) const noexcept;
    };

    // Left, then right, delaySize each, as fresh zero pages: a limiter that is made but never
    // prepared (whose reset clears the lines) or run does not touch them.
    std::unique_ptr<double[], FreeLines> delayLines;
};

} // namespace brasswire_simple
