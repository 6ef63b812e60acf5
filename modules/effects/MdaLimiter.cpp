/*
 * Limits a stereo signal with one gain shared by both channels. Parameters between 0 and 1 become
 * coefficients when they are set; the processing loops read those and carry the gain from block to
 * block. The hard knee measures the level after the gain and so runs frame by frame. The soft
 * knee's levels depend on the input alone, which lets the replacing form compute them in vectors,
 * run the gain follower over them and scale the frames in a last pass.
 */
#include "modules/effects/MdaLimiter.h"

#include "toolkit/identifiers/IdentifierTable.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo
{
mdaLimiter::mdaLimiter()
{
    fParam1 = 0.60f; // threshold
    fParam2 = 0.60f; // output
    fParam3 = 0.15f; // attack
    fParam4 = 0.50f; // release
    fParam5 = 0.40f; // knee

    gain = 1.0f;
    // The default knee of 0.40 is a hard one, so this is a level: 2 · 0.60 - 2 = -0.8, or about
    // 0.158.
    thresh = std::pow(10.0f, -0.8f);
    trim = std::pow(10.0f, 0.2f);
    rel = std::pow(10.0f, -3.5f);
    att = std::pow(10.0f, -0.31f);
}

void mdaLimiter::recalculate()
{
    // With a soft knee thresh is a sensitivity (10 .. 0.1), with a hard knee a level (0.01 .. 1).
    if (fParam5 > 0.5f)
        thresh = std::pow(10.0f, 1.0f - 2.0f * fParam1);
    else
        thresh = std::pow(10.0f, 2.0f * fParam1 - 2.0f);

    // Over the range 0..1 trim goes from 0.1 to 10, with 0.5 giving 1; att falls from 1 to 0.01
    // and rel from 0.01 to 0.00001. Both scale the gain's step per frame, so higher settings react
    // more slowly.
    trim = std::pow(10.0f, 2.0f * fParam2 - 1.0f);
    att = std::pow(10.0f, -2.0f * fParam3);
    rel = std::pow(10.0f, -2.0f - 3.0f * fParam4);
}

void mdaLimiter::setParameter(int index, float value)
{
    // Values from scripts or stored states outside 0..1 would give an attack coefficient above 1
    // (a diverging gain) or an infinite soft-knee sensitivity (NaN on silence).
    const float v = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;

    // The indices put release before attack, while fParam3 is the attack and fParam4 the release;
    // the text tables follow the index order. An unknown index changes no parameter.
    switch (index)
    {
        case Threshold: fParam1 = v; break;
        case Output: fParam2 = v; break;
        case Release: fParam4 = v; break;
        case Attack: fParam3 = v; break;
        case Knee: fParam5 = v; break;
        default: break;
    }

    recalculate();
}

float mdaLimiter::getParameter(int index) const
{
    switch (index)
    {
        case Threshold: return fParam1;
        case Output: return fParam2;
        case Release: return fParam4;
        case Attack: return fParam3;
        case Knee: return fParam5;
        default: return 0.0f;
    }
}

void mdaLimiter::getParameterName(int index, char* text) const
{
    static const char* const names[] = { "Thresh", "Output", "Release", "Attack", "Knee" };
    copyTableText(names, index, text);
}

void mdaLimiter::getParameterLabel(int index, char* text) const
{
    static const char* const labels[] = { "dB", "dB", "ms", "ms", "" };
    copyTableText(labels, index, text);
}

void mdaLimiter::getParameterDisplay(int index, char* text) const
{
    const float sr = (float) sampleRate;

    switch (index)
    {
        // Truncated to a whole number: a threshold of 0.75 gives 40 · 0.75 - 40 and shows as -10.
        case Threshold: int2string(40.0f * fParam1 - 40.0f, text); break;
        case Output: int2string(40.0f * fParam2 - 20.0f, text); break;
        // The two times depend on the sample rate, which the wrapper sets in prepareToPlay().
        case Release: int2string(-301.0301f / (std::log10(1.0f - rel) * sr), text); break;
        case Attack: int2string(-301030.1f / (std::log10(1.0f - att) * sr), text); break;
        case Knee: copyText(fParam5 < 0.5f ? "HARD" : "SOFT", text); break;
        default: copyText("", text); break;
    }
}

namespace
{
#if defined(__x86_64__) && defined(__GNUC__)
bool detectWideKnee() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// false until static initialisation has run, which is the four-lane path: correct at any time.
const bool wideKnee = detectWideKnee();

/** The soft knee's input and levels eight frames a vector (see mdaLimiter::softKneeInput());
    returns the frames done. */
__attribute__((target("avx2"))) int softKneeInputWide(const float* l, const float* r, float gain, float* a, float* b, int n,
                                                       float th, float* levels) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f), t = _mm256_set1_ps(th), g = _mm256_set1_ps(gain);
    // All bits but the sign, so and-ing with it yields the absolute value, as std::abs does in the
    // scalar loop.
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        __m256 x = _mm256_loadu_ps(l + i), y = _mm256_loadu_ps(r + i);

        if (gain != 1.0f)
        {
            x = _mm256_mul_ps(x, g);
            y = _mm256_mul_ps(y, g);
        }

        if (a != l)
        {
            _mm256_storeu_ps(a + i, x);
            _mm256_storeu_ps(b + i, y);
        }

        _mm256_storeu_ps(levels + i, _mm256_div_ps(one, _mm256_add_ps(one, _mm256_mul_ps(t, _mm256_and_ps(_mm256_add_ps(x, y), magnitude)))));
    }

    return i;
}

/** mdaLimiter::softKneeScale() eight frames a vector; returns the frames done. */
__attribute__((target("avx2"))) int softKneeScaleWide(const float* a, const float* b, float* o1, float* o2, int n, float trim,
                                                       const float* gains) noexcept
{
    const __m256 scale = _mm256_set1_ps(trim);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const __m256 gain = _mm256_loadu_ps(gains + i);
        const __m256 x = _mm256_loadu_ps(a + i), y = _mm256_loadu_ps(b + i);
        // The same order of multiplications as in the scalar loop: float rounding depends on it,
        // and a frame should come out alike whichever loop handles it.
        _mm256_storeu_ps(o1 + i, _mm256_mul_ps(_mm256_mul_ps(x, scale), gain));
        _mm256_storeu_ps(o2 + i, _mm256_mul_ps(_mm256_mul_ps(y, scale), gain));
    }

    return i;
}
#else
constexpr bool wideKnee = false;
// Reporting no frames done leaves the whole block to the loops that follow the call.
int softKneeInputWide(const float*, const float*, float, float*, float*, int, float, float*) noexcept { return 0; }
int softKneeScaleWide(const float*, const float*, float*, float*, int, float, const float*) noexcept { return 0; }
#endif

/** Runs the gain follower over the frames and writes (or adds) the scaled input; returns the gain. */
template <bool Accumulate, typename GainStep>
float runFollower(float** inputs, float** outputs, int sampleFrames, float trim, float g, GainStep&& nextGain)
{
    const float* in1 = inputs[0];
    const float* in2 = inputs[1];
    float* out1 = outputs[0];
    float* out2 = outputs[1];

    for (int i = 0; i < sampleFrames; ++i)
    {
        // Both inputs are read before either output is written, so an output may share its input's
        // memory, as the right channel does in the wrapper's mono case.
        const float a = in1[i];
        const float b = in2[i];
        g = nextGain(g, a, b);

        if (Accumulate)
        {
            out1[i] += a * trim * g;
            out2[i] += b * trim * g;
        }
        else
        {
            out1[i] = a * trim * g;
            out2[i] = b * trim * g;
        }
    }

    return g;
}

/** The soft knee in passes over chunks: the levels do not depend on the gain, so they are computed
    four at a time before the gain's chain of dependent steps runs over them, and the outputs are
    scaled four at a time after; the same float operations in the same order as the frame-by-frame
    form. Returns the gain. */
float runSoftKnee(float** inputs, float** outputs, int sampleFrames, float th, float at, float re, float trim, float g)
{
    const float* in1 = inputs[0];
    const float* in2 = inputs[1];
    float* out1 = outputs[0];
    float* out2 = outputs[1];
    constexpr int chunk = 256;
    // Holds the chunk's levels first; the follower replaces them in place with the gains that
    // softKneeScale() reads.
    alignas(16) float gains[chunk];

    for (int pos = 0; pos < sampleFrames; pos += chunk)
    {
        const int n = std::min(chunk, sampleFrames - pos);
        mdaLimiter::softKneeLevels(in1 + pos, in2 + pos, n, th, gains);

        // Stored one by one and read back only after the whole chunk: a vector load right after
        // four scalar stores would wait for them instead of taking their values on the way.
        brasswire_simple::GainFollower follower { gains, n, 0, g, at, re };
        follower.runTo(n);
        // Carries the gain over to the next chunk: 600 frames run as 256, 256 and 88 without a
        // jump between them.
        g = follower.gain;

        mdaLimiter::softKneeScale(in1 + pos, in2 + pos, out1 + pos, out2 + pos, n, trim, gains);
    }

    return g;
}
} // namespace

void mdaLimiter::softKneeLevels(const float* a, const float* b, int n, float th, float* levels) noexcept
{
    // With a gain of 1 and the outputs equal to the inputs, softKneeInput() neither scales nor
    // stores a frame, so the const_cast leads to no write.
    softKneeInput(a, b, 1.0f, const_cast<float*>(a), const_cast<float*>(b), n, th, levels);
}

void mdaLimiter::softKneeInput(const float* l, const float* r, float gain, float* a, float* b, int n, float th, float* levels) noexcept
{
    // The loops share i: with AVX2 in use and n = 21, the wide one does 16 frames, the four-lane
    // one 4 and the scalar one the last.
    int i = wideKnee ? softKneeInputWide(l, r, gain, a, b, n, th, levels) : 0;
    // Equal pointers mean that only the levels are wanted; b is then left alone too, without a
    // test of its own.
    const bool copy = a != l;

#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f), t = _mm_set1_ps(th), g = _mm_set1_ps(gain);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));

    for (; i + 4 <= n; i += 4)
    {
        __m128 x = _mm_loadu_ps(l + i), y = _mm_loadu_ps(r + i);

        if (gain != 1.0f)
        {
            x = _mm_mul_ps(x, g);
            y = _mm_mul_ps(y, g);
        }

        if (copy)
        {
            _mm_storeu_ps(a + i, x);
            _mm_storeu_ps(b + i, y);
        }

        _mm_storeu_ps(levels + i, _mm_div_ps(one, _mm_add_ps(one, _mm_mul_ps(t, _mm_and_ps(_mm_add_ps(x, y), magnitude)))));
    }
#endif

    for (; i < n; ++i)
    {
        const float x = gain != 1.0f ? l[i] * gain : l[i];
        const float y = gain != 1.0f ? r[i] * gain : r[i];

        if (copy)
        {
            a[i] = x;
            b[i] = y;
        }

        // The channels are summed before the absolute value, so opposite signals cancel and count
        // as silence. The divisor is at least 1, which keeps the level from exceeding 1: with th =
        // 1 (threshold 0.5), a = b = 0.5 gives 1 / 2 = 0.5, and silence gives 1.
        levels[i] = 1.0f / (1.0f + th * std::abs(x + y));
    }
}

void mdaLimiter::softKneeScale(const float* a, const float* b, float* o1, float* o2, int n, float trim, const float* gains) noexcept
{
    int i = wideKnee ? softKneeScaleWide(a, b, o1, o2, n, trim, gains) : 0;

#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(trim);

    for (; i + 4 <= n; i += 4)
    {
        const __m128 gain = _mm_loadu_ps(gains + i);
        // Both channels are loaded before anything is stored, which allows o1 and o2 to be a and
        // b.
        const __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i);
        _mm_storeu_ps(o1 + i, _mm_mul_ps(_mm_mul_ps(x, scale), gain));
        _mm_storeu_ps(o2 + i, _mm_mul_ps(_mm_mul_ps(y, scale), gain));
    }
#endif

    for (; i < n; ++i)
    {
        const float x = a[i], y = b[i];
        o1[i] = x * trim * gains[i];
        o2[i] = y * trim * gains[i];
    }
}

template <bool Accumulate>
void mdaLimiter::processInternal(float** inputs, float** outputs, int sampleFrames)
{
    // The loops work on these copies, so a coefficient changed while they run takes effect in the
    // next block.
    const float th = thresh, at = att, re = rel;

    // softKneeScale() overwrites its outputs, so only the replacing form can use it; the adding
    // form applies the same formula frame by frame.
    if (fParam5 > 0.5f && ! Accumulate)
    {
        gain = runSoftKnee(inputs, outputs, sampleFrames, th, at, re, trim, gain);
    }
    else if (fParam5 > 0.5f)
    {
        gain = runFollower<Accumulate>(inputs, outputs, sampleFrames, trim, gain, [th, at, re](float g, float a, float b)
        {
            const float lev = 1.0f / (1.0f + th * std::abs(a + b));
            // The gain covers a fraction of its distance to lev, the attack's on the way down and
            // the release's on the way up, so it nears lev without passing it.
            return g > lev ? g - (g - lev) * at : g + (lev - g) * re;
        });
    }
    else
    {
        gain = runFollower<Accumulate>(inputs, outputs, sampleFrames, trim, gain, [th, at, re](float g, float a, float b)
        {
            // The level includes the current gain, so each frame depends on the one before and
            // cannot be computed ahead. With g = 1, a = b = 0.8 and th = 0.1 the level is 0.8; at
            // = 0.1 then lowers the gain to 1 - 0.7 · 0.1 = 0.93.
            const float lev = std::abs(a + b) * g * 0.5f;
            // At or below the threshold the gain climbs back toward 1, for example from 0.5 to
            // 0.505 with re = 0.01.
            return lev > th ? g - (lev - th) * at : g + (1.0f - g) * re;
        });
    }
}

void mdaLimiter::process(float** inputs, float** outputs, int sampleFrames)
{
    processInternal<true>(inputs, outputs, sampleFrames);
}

void mdaLimiter::processReplacing(float** inputs, float** outputs, int sampleFrames)
{
    processInternal<false>(inputs, outputs, sampleFrames);
}

// MdaLimiterEffect -----------------------------------------------------------------------------

MdaLimiterEffect::MdaLimiterEffect(MainController* mc, const juce::String& id) : MdaEffectWrapper(mc, id)
{
    // The wrapper owns the object from here on. getLimiter() casts without a check and relies on
    // this being an mdaLimiter.
    setAlgorithm(new mdaLimiter());
    finaliseModulationChains();

    for (auto name : { "Threshhold", "Output", "Release", "Attack", "Knee" })
        parameterNames.add(IdentifierTable::get(name));
}
} // namespace mivo
