/*
 * Implements a family of audio filters that follow one calling pattern: updateCoefficients() turns
 * sample rate, frequency, q and gain into coefficients, and the process calls run the recursion
 * over per-channel memory. processSamples() handles a block and processFrame() one sample of each
 * channel; both advance the same state, so the signal continues from one form to the other. In the
 * biquad, the state-variable filter and the equaliser the coefficients depend on the mode held in
 * type, so a new mode takes full effect after the next updateCoefficients(). The static biquad and
 * the phaser also keep a channel count, set by reset(), that decides how many channels receive
 * coefficients.
 */
#include "toolkit/dsp/FilterSubTypes.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/identifiers/IdentifierTable.h"

namespace mivo
{
namespace
{
constexpr double pi = 3.141592653589793;

// Bounds the buffer's channel count by limit and by maxFilterChannels, which also sizes the local
// per-channel arrays further down. Channels past the result are left as they are.
int channelsToProcess(const juce::AudioBuffer<float>& buffer, int limit = maxFilterChannels) noexcept
{
    return juce::jlimit(0, juce::jmin(limit, maxFilterChannels), buffer.getNumChannels());
}

// The same upper bound where the caller states the count itself. A negative count becomes 0, so
// loops over it do not run.
int clampFrameChannels(int numChannels) noexcept
{
    return juce::jlimit(0, maxFilterChannels, numChannels);
}

/** Runs a per-sample functor over every processed channel of a block, four samples per turn. */
template <typename Fn>
void forEachSample(juce::AudioBuffer<float>& buffer, int numChannels, int start, int num, Fn&& fn) noexcept
{
    // The functor carries recursive state per channel, so the samples of a channel have to be
    // visited in time order. The four calls per turn keep that order.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* d = buffer.getWritePointer(c, start);
        int i = 0;

        for (; i + 4 <= num; i += 4)
        {
            d[i] = fn(d[i], c);
            d[i + 1] = fn(d[i + 1], c);
            d[i + 2] = fn(d[i + 2], c);
            d[i + 3] = fn(d[i + 3], c);
        }

        // Takes the 0 to 3 samples left over: num = 10 makes two turns of four above and two calls
        // here.
        for (; i < num; ++i)
            d[i] = fn(d[i], c);
    }
}
} // namespace

//==============================================================================
namespace BiquadDesign
{
// Second-order low pass by the bilinear transform. The frequency has to lie between 0 and half the
// sample rate, both excluded: at 0 the tangent is 0 and n is infinite. At a quarter of the sample
// rate n = 1, and q = 0.7071 gives c1 = 1 / 3.414 = 0.293, so the feed-forward terms are 0.293,
// 0.586, 0.293.
juce::IIRCoefficients lowPass(double sampleRate, double frequency, double q) noexcept
{
    const auto n = 1.0 / std::tan(pi * frequency / sampleRate);
    const auto n2 = n * n;
    const auto c1 = 1.0 / (1.0 + 1.0 / q * n + n2);
    // The order is b0, b1, b2, a0, a1, a2. juce::IIRCoefficients divides by the fourth value and
    // stores the remaining five, which is the layout the biquad sections read.
    return { c1, c1 * 2.0, c1, 1.0, c1 * 2.0 * (1.0 - n2), c1 * (1.0 - 1.0 / q * n + n2) };
}

// Here n is the tangent itself and not its reciprocal, which is why the a1 term reads n2 - 1 where
// the low pass has 1 - n2. Both forms describe the same poles.
juce::IIRCoefficients highPass(double sampleRate, double frequency, double q) noexcept
{
    const auto n = std::tan(pi * frequency / sampleRate);
    const auto n2 = n * n;
    const auto c1 = 1.0 / (1.0 + 1.0 / q * n + n2);
    return { c1, c1 * -2.0, c1, 1.0, c1 * 2.0 * (n2 - 1.0), c1 * (1.0 - 1.0 / q * n + n2) };
}

// The numerator is zero at 0 Hz and at half the sample rate, and the factor n / q brings the gain
// at the centre frequency to 1 whatever the q.
juce::IIRCoefficients bandPass(double sampleRate, double frequency, double q) noexcept
{
    const auto n = 1.0 / std::tan(pi * frequency / sampleRate);
    const auto n2 = n * n;
    const auto c1 = 1.0 / (1.0 + 1.0 / q * n + n2);
    return { c1 * n / q, 0.0, -c1 * n / q, 1.0, c1 * 2.0 * (1.0 - n2), c1 * (1.0 - 1.0 / q * n + n2) };
}

// The numerator holds the denominator's coefficients in reverse order. That makes the magnitude 1
// at every frequency and leaves only a phase change, so the two sets must be changed together.
juce::IIRCoefficients allPass(double sampleRate, double frequency, double q) noexcept
{
    const auto n = 1.0 / std::tan(pi * frequency / sampleRate);
    const auto n2 = n * n;
    const auto c1 = 1.0 / (1.0 + 1.0 / q * n + n2);
    return { c1 * (1.0 - n / q + n2), c1 * 2.0 * (1.0 - n2), 1.0, 1.0, c1 * 2.0 * (1.0 - n2), c1 * (1.0 - n / q + n2) };
}

// gainFactor is a linear gain, reached at 0 Hz, while the top end stays at 1. A is its square root
// because the formulas apply it twice: a factor of 4 gives A = 2 and a low-end gain of A * A = 4.
juce::IIRCoefficients lowShelf(double sampleRate, double frequency, double q, float gainFactor) noexcept
{
    // A negative gain has a NaN root; the comparison inside jmax then fails and the first
    // argument, 0, is kept.
    const double A = juce::jmax(0.0f, std::sqrt(gainFactor));
    const auto am1 = A - 1.0;
    const auto ap1 = A + 1.0;
    // The floor of 2 Hz keeps the cosine below 1. With A = 0 the a0 term shrinks to 1 -
    // cos(omega), which would be 0 at a frequency of 0 and is the divisor of all coefficients.
    const auto omega = (2.0 * pi * juce::jmax(frequency, 2.0)) / sampleRate;
    const auto coso = std::cos(omega);
    const auto beta = std::sin(omega) * std::sqrt(A) / q;
    const auto am1c = am1 * coso;
    return { A * (ap1 - am1c + beta), A * 2.0 * (am1 - ap1 * coso), A * (ap1 - am1c - beta),
             ap1 + am1c + beta,       -2.0 * (am1 + ap1 * coso),    ap1 + am1c - beta };
}

// Mirror image of the low shelf: the signs of the cosine terms are swapped, so the gain of A * A
// appears at the top end and 0 Hz keeps a gain of 1.
juce::IIRCoefficients highShelf(double sampleRate, double frequency, double q, float gainFactor) noexcept
{
    const double A = juce::jmax(0.0f, std::sqrt(gainFactor));
    const auto am1 = A - 1.0;
    const auto ap1 = A + 1.0;
    const auto omega = (2.0 * pi * juce::jmax(frequency, 2.0)) / sampleRate;
    const auto coso = std::cos(omega);
    const auto beta = std::sin(omega) * std::sqrt(A) / q;
    const auto am1c = am1 * coso;
    return { A * (ap1 + am1c + beta), A * -2.0 * (am1 + ap1 * coso), A * (ap1 + am1c - beta),
             ap1 - am1c + beta,       2.0 * (am1 - ap1 * coso),      ap1 - am1c - beta };
}

// At the centre the response is (alpha * A) / (alpha / A) = A * A, the linear gain asked for. A
// gain of 4 gives A = 2 and a boost of 2 / 0.5 = 4; a gain of 1 makes numerator and denominator
// equal, so the signal passes unchanged.
juce::IIRCoefficients peak(double sampleRate, double frequency, double q, float gainFactor) noexcept
{
    // A gain of 0 would divide by zero below; the smallest positive float keeps the design finite.
    const double A = juce::jmax(std::numeric_limits<float>::min(), std::sqrt(gainFactor));
    const auto omega = (2.0 * pi * juce::jmax(frequency, 2.0)) / sampleRate;
    const auto alpha = 0.5 * std::sin(omega) / q;
    const auto c2 = -2.0 * std::cos(omega);
    return { 1.0 + alpha * A, c2, 1.0 - alpha * A, 1.0 + alpha / A, c2, 1.0 - alpha / A };
}
} // namespace BiquadDesign

//==============================================================================
SimpleOnePoleSubType::SimpleOnePoleSubType() noexcept
{
    // Gives a0 and b1 defined values from the start. With these arguments e = exp(-2.85), about
    // 0.058, so the low pass begins almost fully open.
    updateCoefficients(44100.0, 20000.0, 1.0, 1.0);
}

juce::Identifier SimpleOnePoleSubType::staticNodeId()
{
    // A function-local static is initialised on the first call, with thread-safe setup, so the
    // table is asked once and later calls copy the stored identifier.
    static const juce::Identifier id = mivo::IdentifierTable::get("one_pole");
    return id;
}

juce::StringArray SimpleOnePoleSubType::getModes()
{
    // The positions match the values of type that the process calls test: 0 is the low pass, 1 the
    // high pass. Reordering the names would change which mode a choice selects.
    return { "LP", "HP" };
}

// b1 is stored negative and subtracted later, so the recursion is y = (1 - e) * x + e * previous
// y. The two weights sum to 1, which gives unity gain at 0 Hz. q and gain have no effect here.
void SimpleOnePoleSubType::updateCoefficients(double sampleRate, double frequency, double, double) noexcept
{
    const double e = std::exp(frequency * (-2.0 * pi) / sampleRate);
    b1 = (float) -e;
    a0 = (float) (1.0 - e);
}

void SimpleOnePoleSubType::reset(int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        lastValues[c] = 0.0f;
}

void SimpleOnePoleSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    channelCount = channelsToProcess(buffer);

    // The mode is tested once per block. With any other type neither branch runs: samples and
    // memory both stay as they were.
    if (type == 0)
        forEachSample(buffer, channelCount, start, num, [this](float x, int c) {
            const float y = a0 * x - b1 * lastValues[c];
            lastValues[c] = y;
            return y;
        });
    else if (type == 1)
        forEachSample(buffer, channelCount, start, num, [this](float x, int c) {
            // The high pass is the input minus the low pass. The memory holds the low-pass value
            // in both modes, so switching between them continues from the same state.
            const float l = a0 * x - b1 * lastValues[c];
            lastValues[c] = l;
            return x - l;
        });
}

void SimpleOnePoleSubType::processFrame(float* frame, int numChannels) noexcept
{
    numChannels = clampFrameChannels(numChannels);

    if (type != 0 && type != 1)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        const float x = frame[c];
        const float l = a0 * x - b1 * lastValues[c];
        lastValues[c] = l;
        frame[c] = type == 0 ? l : x - l;
    }
}

//==============================================================================
void StaticBiquadSubType::Section::setCoefficients(const juce::IIRCoefficients& newCoefficients) noexcept
{
    // The lock keeps a block from reading a half-copied set. Only the five stored values are
    // copied; the leading a0 has already been divided out.
    const juce::SpinLock::ScopedLockType sl(lock);
    std::copy(newCoefficients.coefficients, newCoefficients.coefficients + 5, c);
    active = true;
}

// Clears the memory and leaves the coefficients and the active flag, so the section goes on
// filtering with the same response.
void StaticBiquadSubType::Section::clearState() noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);
    v1 = v2 = 0.0f;
}

void StaticBiquadSubType::Section::processBlock(float* samples, int numSamples) noexcept
{
    // Held for the whole block, so coefficients change between blocks and not within one. A
    // setCoefficients() call made meanwhile spins until the block is done.
    const juce::SpinLock::ScopedLockType sl(lock);

    // A section that has not yet been given coefficients passes its samples through unchanged.
    if (!active)
        return;

    // Coefficients and memory are kept in locals during the loop, since writes through the float
    // pointer samples could alias the members and force a reload on each sample.
    const auto c0 = c[0], cc1 = c[1], cc2 = c[2], cc3 = c[3], cc4 = c[4];
    auto lv1 = v1, lv2 = v2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = samples[i];
        // Transposed direct form II: two memory values serve a second-order section. The first
        // update below must read lv2 before the second one replaces it.
        const auto out = c0 * in + lv1;
        samples[i] = out;
        lv1 = cc1 * in - cc3 * out + lv2;
        lv2 = cc2 * in - cc4 * out;
    }

    // Denormal guard, once per block.
    v1 = (lv1 < -1.0e-8f || lv1 > 1.0e-8f) ? lv1 : 0.0f;
    // Values within ±1e-8 become 0, so a decaying tail does not linger in very small numbers. NaN
    // fails both comparisons and is set to 0 as well, so the next block starts from finite memory.
    v2 = (lv2 < -1.0e-8f || lv2 > 1.0e-8f) ? lv2 : 0.0f;
}

juce::Identifier StaticBiquadSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("biquad");
    return id;
}

juce::StringArray StaticBiquadSubType::getModes()
{
    return { "LowPass", "High Pass", "Low Shelf", "High Shelf", "Peak", "Reso Low" };
}

// The result reaches the first numFilters sections only, so reset() with the channel count has to
// come before this call; a section left out keeps its earlier coefficients or stays a
// pass-through.
void StaticBiquadSubType::updateCoefficients(double sr, double f, double q, double gain) noexcept
{
    switch (type)
    {
    // LowPass and HighPass ignore q and use 0.7071, the maximally flat response. ResoLow is the
    // same low-pass design with the caller's q.
    case LowPass:   coefficients = BiquadDesign::lowPass(sr, f, 1.0 / std::sqrt(2.0)); break;
    case HighPass:  coefficients = BiquadDesign::highPass(sr, f, 1.0 / std::sqrt(2.0)); break;
    case LowShelf:  coefficients = BiquadDesign::lowShelf(sr, f, q, (float) gain); break;
    case HighShelf: coefficients = BiquadDesign::highShelf(sr, f, q, (float) gain); break;
    case Peak:      coefficients = BiquadDesign::peak(sr, f, q, (float) gain); break;
    case ResoLow:   coefficients = BiquadDesign::lowPass(sr, f, q); break;
    // An unknown type keeps the previous design, which is then handed to the sections again.
    default: break;
    }

    for (int i = 0; i < numFilters; ++i)
        filters[i].setCoefficients(coefficients);
}

// Sets how many sections the coefficient and type calls reach, and clears their memory. It does
// not send coefficients to sections that newly come into range; that happens in the next
// updateCoefficients().
void StaticBiquadSubType::reset(int numChannels) noexcept
{
    numFilters = clampFrameChannels(numChannels);

    for (int i = 0; i < numFilters; ++i)
        filters[i].clearState();
}

// The memory belongs to the old response, so it is cleared to avoid carrying it into the new one.
// The coefficients are left alone: updateCoefficients() has to run again for the new type to shape
// the sound.
void StaticBiquadSubType::setType(int t) noexcept
{
    type = t;

    for (int i = 0; i < numFilters; ++i)
        filters[i].clearState();
}

void StaticBiquadSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int n = channelsToProcess(buffer);

    for (int c = 0; c < n; ++c)
        filters[c].processBlock(buffer.getWritePointer(c, start), num);
}

void StaticBiquadSubType::processFrame(float* frame, int numChannels) noexcept
{
    numChannels = clampFrameChannels(numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& f = filters[ch];
        const float x = frame[ch];
        float y = f.c[0] * x + f.v1;

        // The test is written negated so that NaN, for which both comparisons are false, is also
        // replaced by 0. Here the output itself is flushed on each sample, whereas the block form
        // flushes the memory at the end.
        if (!(y < -1.0e-8f || y > 1.0e-8f))
            y = 0.0f;

        // v1 takes the old v2, so it has to be updated first.
        f.v1 = f.c[1] * x - f.c[3] * y + f.v2;
        f.v2 = f.c[2] * x - f.c[4] * y;
        frame[ch] = y;
    }
}

//==============================================================================
juce::Identifier StateVariableFilterSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("svf");
    return id;
}

juce::StringArray StateVariableFilterSubType::getModes()
{
    return { "LP", "HP", "BP", "Notch", "Allpass" };
}

// Fills one of two separate coefficient sets, depending on type. A change between Allpass and the
// other modes therefore needs a new call, or processing runs on values from an earlier setting.
void StateVariableFilterSubType::updateCoefficients(double sr, double f, double q, double) noexcept
{
    if (type == Allpass)
    {
        const float g = std::tan(2.0f * (float) f * 3.1415927f * (1.0f / (float) sr) * 0.5f);
        // R is the damping, half the reciprocal of q, so q must not be 0. A q of 0.5 gives R = 1.
        const float R = 1.0f / (2.0f * (float) q);
        apG = g;
        apR = R;
        apH = 2.0f * R + g;
        apD = 1.0f / (1.0f + 2.0f * R * g + g * g);
        return;
    }

    const float g = (float) std::tan(pi * f / sr);
    const float r = juce::jlimit(0.0f, 9.999f, 0.1f * (float) q);
    // A larger q lowers the damping k: q = 1 gives r = 0.1 and k = 0.901, q = 10 gives r = 1 and k
    // = 0.01.
    k = 1.0f - 0.99f * r;
    // D is the divisor from solving the loop for the current sample, so the recursion needs no
    // extra delay in its feedback path. The four factors are worked out here to spare a division
    // per sample.
    const float D = (k + g) * g + 1.0f;
    c1 = g / D;
    c2 = 2.0f * (k + g) * c1;
    c3 = c1 * g;
    c4 = 2.0f * c1;
}

// x1 is the previous input, and has to be cleared along with the two integrator values because the
// next sample's step averages over it.
void StateVariableFilterSubType::reset(int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        x1[c] = band[c] = low[c] = 0.0f;
}

// Reference form of one sample for one channel. The block templates below repeat the non-Allpass
// arithmetic, so a change here has to be made in SvfChannel::step() and in the vector loop too.
inline float StateVariableFilterSubType::processSample(float x, int c) noexcept
{
    if (type == Allpass)
    {
        // In this branch band and low hold integrator memories, not the previous outputs as in the
        // other modes, although the arrays are shared.
        const float s1 = band[c], s2 = low[c];
        const float hp = (x - apH * s1 - s2) * apD;
        const float u = apG * hp;
        const float bp = u + s1;
        // Each memory becomes its output plus the increment just added, the trapezoidal rule's
        // carry to the next sample. Subtracting 4 * R times the band signal from the input leaves
        // the magnitude at 1 and changes the phase.
        band[c] = bp + u;
        low[c] = s2 + 2.0f * apG * bp;
        return x - 4.0f * apR * bp;
    }

    // A type outside the known range returns the input and leaves the memory untouched.
    if (type < LP || type > Notch)
        return x;

    // The input enters as the sum of this and the previous sample, the trapezoidal average without
    // its factor of one half. At a steady input x, x1 and low are equal and t is 0, so the filter
    // rests there.
    const float t = x + x1[c] - 2.0f * low[c];
    const float newBand = band[c] + c1 * t - c2 * band[c];
    // Uses the old band value, as the line before does. Storing newBand into band[c] any earlier
    // would change the result.
    const float newLow = low[c] + c3 * t + c4 * band[c];
    x1[c] = x;
    band[c] = newBand;
    low[c] = newLow;

    switch (type)
    {
    case LP: return newLow;
    case HP: return x - k * newBand - newLow;
    case BP: return newBand;
    // Notch: the input minus the damped band signal. The high pass differs only in subtracting the
    // low output as well.
    default: return x - k * newBand;
    }
}

namespace
{
/** The state-variable filter's step for one channel, with its state in locals. */
struct SvfChannel
{
    // Holds the same three values as the member arrays. They are loaded before the loop and
    // written back after it.
    float x1, band, low;

    template <int Mode>
    float step(float x, float k, float c1, float c2, float c3, float c4) noexcept
    {
        // Same order of operations as processSample(), so rounding agrees between the block and
        // frame forms. Mode is a template argument, so the choice of output costs nothing per
        // sample.
        const float t = x + x1 - 2.0f * low;
        const float newBand = band + c1 * t - c2 * band;
        const float newLow = low + c3 * t + c4 * band;
        x1 = x;
        band = newBand;
        low = newLow;

        if constexpr (Mode == StateVariableFilterSubType::LP)
            return newLow;
        else if constexpr (Mode == StateVariableFilterSubType::HP)
            return x - k * newBand - newLow;
        else if constexpr (Mode == StateVariableFilterSubType::BP)
            return newBand;
        else
            return x - k * newBand;
    }
};

/** processSample() over the block for one mode: the mode is decided once, the state stays in
    registers instead of going through memory every sample (the samples written could alias it),
    and two channels run side by side, so that their chains of dependent steps overlap. */
template <int Mode>
void runStateVariable(float* const* channels, int numChannels, int num, float* x1, float* band, float* low, float k,
                      float c1, float c2, float c3, float c4) noexcept
{
    // Shared by the loops that follow: each continues where the one before stopped. Three channels
    // run as the pair 0 and 1, then channel 2 alone in the last loop.
    int c = 0;

#if defined(__SSE2__)
    // A pair of channels in two lanes of a vector: SvfChannel::step()'s operations in its order.
    for (; c + 2 <= numChannels; c += 2)
    {
        const __m128 vk = _mm_set1_ps(k), v1 = _mm_set1_ps(c1), v2 = _mm_set1_ps(c2), v3 = _mm_set1_ps(c3), v4 = _mm_set1_ps(c4);
        const __m128 two = _mm_set1_ps(2.0f);
        // Lane 0 is the first channel and lane 1 the second. The upper two lanes start at 0 and
        // receive zero input, so they stay at 0.
        __m128 px = _mm_setr_ps(x1[c], x1[c + 1], 0.0f, 0.0f);
        __m128 pb = _mm_setr_ps(band[c], band[c + 1], 0.0f, 0.0f);
        __m128 pl = _mm_setr_ps(low[c], low[c + 1], 0.0f, 0.0f);
        float* l = channels[c];
        float* r = channels[c + 1];

        for (int i = 0; i < num; ++i)
        {
            // Interleaves one sample of each channel into { l, r, 0, 0 }.
            const __m128 x = _mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i));
            const __m128 t = _mm_sub_ps(_mm_add_ps(x, px), _mm_mul_ps(two, pl));
            const __m128 nb = _mm_sub_ps(_mm_add_ps(pb, _mm_mul_ps(v1, t)), _mm_mul_ps(v2, pb));
            // Needs the old pb, so the three state registers are replaced only after nb and nl
            // have both been computed.
            const __m128 nl = _mm_add_ps(_mm_add_ps(pl, _mm_mul_ps(v3, t)), _mm_mul_ps(v4, pb));
            px = x;
            pb = nb;
            pl = nl;

            __m128 y;

            if constexpr (Mode == StateVariableFilterSubType::LP)
                y = nl;
            else if constexpr (Mode == StateVariableFilterSubType::HP)
                y = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(vk, nb)), nl);
            else if constexpr (Mode == StateVariableFilterSubType::BP)
                y = nb;
            else
                y = _mm_sub_ps(x, _mm_mul_ps(vk, nb));

            _mm_store_ss(l + i, y);
            // Moves lane 1 down to lane 0, the one _mm_store_ss writes.
            _mm_store_ss(r + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }

        // Only the first two lanes go back to the member arrays.
        alignas(16) float sx[4], sb[4], sl[4];
        _mm_store_ps(sx, px);
        _mm_store_ps(sb, pb);
        _mm_store_ps(sl, pl);
        x1[c] = sx[0], band[c] = sb[0], low[c] = sl[0];
        x1[c + 1] = sx[1], band[c + 1] = sb[1], low[c + 1] = sl[1];
    }
#endif

    // Plain form of the pair loop. Where the vector loop was built, at most one channel remains by
    // now and this loop is skipped.
    for (; c + 2 <= numChannels; c += 2)
    {
        SvfChannel a { x1[c], band[c], low[c] }, b { x1[c + 1], band[c + 1], low[c + 1] };
        float* l = channels[c];
        float* r = channels[c + 1];

        for (int i = 0; i < num; ++i)
        {
            const float x = l[i], y = r[i];
            l[i] = a.step<Mode>(x, k, c1, c2, c3, c4);
            r[i] = b.step<Mode>(y, k, c1, c2, c3, c4);
        }

        x1[c] = a.x1, band[c] = a.band, low[c] = a.low;
        x1[c + 1] = b.x1, band[c + 1] = b.band, low[c + 1] = b.low;
    }

    // The odd last channel, or the only one of a mono buffer.
    for (; c < numChannels; ++c)
    {
        SvfChannel a { x1[c], band[c], low[c] };
        float* d = channels[c];

        for (int i = 0; i < num; ++i)
            d[i] = a.step<Mode>(d[i], k, c1, c2, c3, c4);

        x1[c] = a.x1, band[c] = a.band, low[c] = a.low;
    }
}
} // namespace

void StateVariableFilterSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int numChannels = channelsToProcess(buffer);

    if (type == Allpass)
    {
        forEachSample(buffer, numChannels, start, num, [this](float x, int c) { return processSample(x, c); });
        return;
    }

    // Any other mode passes the signal and keeps the state, as processSample() does.
    if (type < LP || type > Notch || num <= 0)
        return;

    // The pointers already include start, so the template counts its samples from 0.
    float* channels[maxFilterChannels] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer(c, start);

    switch (type)
    {
    case LP: runStateVariable<LP>(channels, numChannels, num, x1, band, low, k, c1, c2, c3, c4); break;
    case HP: runStateVariable<HP>(channels, numChannels, num, x1, band, low, k, c1, c2, c3, c4); break;
    case BP: runStateVariable<BP>(channels, numChannels, num, x1, band, low, k, c1, c2, c3, c4); break;
    // The range check above leaves only Notch for this case.
    default: runStateVariable<Notch>(channels, numChannels, num, x1, band, low, k, c1, c2, c3, c4); break;
    }
}

void StateVariableFilterSubType::processFrame(float* frame, int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = processSample(frame[c], c);
}

#if defined(__SSE2__)
namespace
{
/** The settled equaliser's two channels: their state in and out, and the last values of a run. */
struct SvfEqPair
{
    // Filled by brace initialisation in processSamples(), so the order of the fields matters:
    // coefficients, the two integrator memories, then four values of the last sample. Index 0 is
    // the left channel and index 1 the right.
    double a1, a2, a3, m0, m1, m2;
    double ic1[2], ic2[2];
    double input[2], band[2], low[2], diff[2];
};

/** Both channels in one pair of doubles, the single-sample form's operations in its order; the
    samples go in and out four frames at a time. */
inline __attribute__((always_inline)) void runSvfEqPair(SvfEqPair& p, float* l, float* r, int num) noexcept
{
    // The coefficients are broadcast once and do not change in the loop, so this form serves only
    // when no glide is running.
    const __m128d a1 = _mm_set1_pd(p.a1), a2 = _mm_set1_pd(p.a2), a3 = _mm_set1_pd(p.a3);
    const __m128d m0 = _mm_set1_pd(p.m0), m1 = _mm_set1_pd(p.m1), m2 = _mm_set1_pd(p.m2);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d ic1 = _mm_loadu_pd(p.ic1), ic2 = _mm_loadu_pd(p.ic2);
    __m128d x = _mm_setzero_pd(), e = x, bp = x, lp = x;

    // Inlining puts the body inside each wrapper, where it takes on the instruction set that
    // wrapper is built for. The result holds left and right as floats in lanes 0 and 1.
    auto step = [&](__m128d in) __attribute__((always_inline))
    {
        x = in;
        e = _mm_sub_pd(x, ic2);
        bp = _mm_add_pd(_mm_mul_pd(a1, ic1), _mm_mul_pd(a2, e));
        lp = _mm_add_pd(_mm_add_pd(ic2, _mm_mul_pd(a2, ic1)), _mm_mul_pd(a3, e));
        ic1 = _mm_sub_pd(_mm_mul_pd(two, bp), ic1);
        ic2 = _mm_sub_pd(_mm_mul_pd(two, lp), ic2);
        return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(_mm_mul_pd(m0, x), _mm_mul_pd(m1, bp)), _mm_mul_pd(m2, lp)));
    };

    int i = 0;

    for (; i + 4 <= num; i += 4)
    {
        // Both inputs are read before either output is written, as one frame at a time does.
        const __m128 lv = _mm_loadu_ps(l + i), rv = _mm_loadu_ps(r + i);
        // lo becomes { l0, r0, l1, r1 } and hi { l2, r2, l3, r3 }. The conversion to double takes
        // the lower two lanes, so _mm_movehl_ps brings the second frame of each down.
        const __m128 lo = _mm_unpacklo_ps(lv, rv), hi = _mm_unpackhi_ps(lv, rv);
        const __m128 y0 = step(_mm_cvtps_pd(lo));
        const __m128 y1 = step(_mm_cvtps_pd(_mm_movehl_ps(lo, lo)));
        const __m128 y2 = step(_mm_cvtps_pd(hi));
        const __m128 y3 = step(_mm_cvtps_pd(_mm_movehl_ps(hi, hi)));
        const __m128 first = _mm_movelh_ps(y0, y1), second = _mm_movelh_ps(y2, y3);
        // first and second hold frames 0 and 1 and frames 2 and 3, interleaved. Picking the even
        // lanes gives l0 to l3, and the odd lanes below give r0 to r3.
        _mm_storeu_ps(l + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }

    // The remaining 0 to 3 frames run through the same step one at a time, so splitting a block
    // differently does not alter the arithmetic.
    for (; i < num; ++i)
    {
        const __m128 y = step(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i))));
        l[i] = _mm_cvtss_f32(y);
        r[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
    }

    _mm_storeu_pd(p.ic1, ic1);
    _mm_storeu_pd(p.ic2, ic2);

    // With no samples the registers still hold their starting zeros, and storing them would wipe
    // the last values of the previous run.
    if (num > 0)
    {
        _mm_storeu_pd(p.input, x);
        _mm_storeu_pd(p.band, bp);
        _mm_storeu_pd(p.low, lp);
        _mm_storeu_pd(p.diff, e);
    }
}

// Built for the baseline instruction set, for processors without AVX.
void runSvfEqPairPlain(SvfEqPair& p, float* l, float* r, int num) noexcept { runSvfEqPair(p, l, r, num); }

#if defined(__x86_64__)
// The same instructions in their three-operand form, which needs no register copies (no fused
// multiply-add: the rounding stays that of the plain form).
__attribute__((target("avx"))) void runSvfEqPairWide(SvfEqPair& p, float* l, float* r, int num) noexcept
{
    runSvfEqPair(p, l, r, num);
}

// Asked when the library loads: a static inside the process path would be set up by its first
// block, taking the static's guard and a page never touched before on the audio thread.
const bool svfEqPairWideAvailable = [] {
    // Fills in the processor data that the query below reads; this initialiser may run early in
    // loading, before that is otherwise certain to have happened.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

bool svfEqPairWide() noexcept { return svfEqPairWideAvailable; }
#endif
} // namespace
#endif

//==============================================================================
juce::Identifier StateVariableEqSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("svf_eq");
    return id;
}

juce::StringArray StateVariableEqSubType::getModes()
{
    return { "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak" };
}

// Writes only the target set. The process calls move current towards it sample by sample, so a
// parameter change does not step the sound.
void StateVariableEqSubType::updateCoefficients(double sr, double f, double q, double gain) noexcept
{
    // The floor of -100 dB also covers a gain of 0 or less, whose logarithm is not usable. It
    // keeps A at 0.00316 or above, so the division by q * A in the peak stays finite for a
    // positive q.
    const double dB = gain <= 0.0 ? -100.0 : juce::jmax(20.0 * std::log10(gain), -100.0);
    // Dividing by 40 gives the square root of the linear gain: 4 is 12.04 dB and A = 2.
    A = std::pow(10.0, dB / 40.0);
    sqrtA = std::sqrt(A);

    double g = std::tan(f / sr * pi);
    double k = 1.0 / q;

    switch (type)
    {
    case Peak:
        // The band signal at the centre is x / k. With A = 2 and q = 1, k = 0.5 and m1 = 1.5, so
        // the output is x + 1.5 * 2x = 4x, the linear gain asked for.
        k = 1.0 / (q * A);
        target.m0 = 1.0; target.m1 = k * (A * A - 1.0); target.m2 = 0.0;
        break;
    case LowPass:
        target.m0 = 0.0; target.m1 = 0.0; target.m2 = 1.0;
        break;
    case HighPass:
        target.m0 = 1.0; target.m1 = -k; target.m2 = -1.0;
        break;
    case LowShelf:
        target.m0 = 1.0; target.m1 = k * (A - 1.0); target.m2 = A * A - 1.0;
        // Shifts the corner by the root of A before the a terms are derived from g below. The high
        // shelf shifts it the opposite way.
        g /= sqrtA;
        break;
    case HighShelf:
        target.m0 = A * A; target.m1 = k * (1.0 - A) * A; target.m2 = 1.0 - A * A;
        g *= sqrtA;
        break;
    // An unknown type keeps the last mix weights, while the a terms still follow the frequency and
    // q.
    default:
        break;
    }

    target.a1 = 1.0 / (1.0 + g * (g + k));
    target.a2 = g * target.a1;
    target.a3 = g * target.a2;
    // Tells the process calls to start gliding, even if the new target equals the old one; the
    // next check then settles it again.
    settled = false;
}

// The glide approaches its target ever more slowly, so this ends it. From a distance of 1, 0.99 to
// the power n falls to 1e-12 after about 2750 samples, some 62 ms at 44.1 kHz.
void StateVariableEqSubType::settleIfClose() noexcept
{
    // The tolerance is absolute for targets up to 1 in size and relative above that, so large
    // coefficients can also pass.
    auto close = [](double c, double t) { return std::abs(c - t) <= 1.0e-12 * juce::jmax(1.0, std::abs(t)); };

    if (close(current.m0, target.m0) && close(current.m1, target.m1) && close(current.m2, target.m2)
        && close(current.a1, target.a1) && close(current.a2, target.a2) && close(current.a3, target.a3))
    {
        // Copying the target removes the last tiny difference, so settled processing uses exactly
        // the designed values.
        current = target;
        settled = true;
    }
}

// Clears the filter memory only. A glide in progress continues from where it was.
void StateVariableEqSubType::reset(int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        state[c] = {};
}

// Covers one hundredth of the remaining distance per call. From 0 to 1 it gives 0.01, then 0.0199,
// and about 0.63 after 100 calls. It must be called once per sample frame, not once per channel,
// to keep that speed.
inline void StateVariableEqSubType::glide(Coefficients& c, const Coefficients& t) noexcept
{
    constexpr double keep = 0.99;
    constexpr double step = 1.0 - 0.99;
    c.m0 = keep * c.m0 + step * t.m0;
    c.m1 = keep * c.m1 + step * t.m1;
    c.m2 = keep * c.m2 + step * t.m2;
    c.a1 = keep * c.a1 + step * t.a1;
    c.a2 = keep * c.a2 + step * t.a2;
    c.a3 = keep * c.a3 + step * t.a3;
}

// Solves the two integrators for the current sample and mixes input, band and low outputs by the m
// weights. The vector version repeats these operations in the same order, so both have to change
// together.
inline double StateVariableEqSubType::processSample(double x, ChannelState& s, const Coefficients& c) noexcept
{
    const double e = x - s.ic2eq;
    const double b = c.a1 * s.ic1eq + c.a2 * e;
    const double l = s.ic2eq + c.a2 * s.ic1eq + c.a3 * e;
    // Both memories are updated after b and l are known, since each of those reads the old pair.
    s.ic1eq = 2.0 * b - s.ic1eq;
    s.ic2eq = 2.0 * l - s.ic2eq;
    // These four fields record the latest sample; the recursion itself continues from ic1eq and
    // ic2eq alone.
    s.lastInput = x;
    s.lastBand = b;
    s.lastLow = l;
    s.lastDiff = e;
    return c.m0 * x + c.m1 * b + c.m2 * l;
}

void StateVariableEqSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int numChannels = channelsToProcess(buffer);
    float* channels[maxFilterChannels] = {};
    ChannelState st[maxFilterChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        channels[c] = buffer.getWritePointer(c, start);
        st[c] = state[c];
    }

    // Coefficients and state in locals: the samples written cannot alias them, so they stay in
    // registers, and the channels of one sample run side by side.
    const Coefficients t = target;
    Coefficients k = current;

    // Read once, so a block that starts gliding glides to its end, even if it comes within
    // tolerance on the way.
    const bool glides = ! settled;

    if (numChannels == 2)
    {
        // Stereo with the states in named locals and the glide decided outside the loop: the
        // states stay in registers instead of making a round trip through memory every sample.
        ChannelState s0 = st[0], s1 = st[1];
        float* l = channels[0];
        float* r = channels[1];

        if (glides)
        {
            for (int i = 0; i < num; ++i)
            {
                // One step per frame, before either channel, so left and right are filtered with
                // identical coefficients.
                glide(k, t);
                l[i] = (float) processSample(l[i], s0, k);
                r[i] = (float) processSample(r[i], s1, k);
            }
        }
        else
        {
#if defined(__SSE2__)
            // The last values are passed in too, because a run of 0 samples hands them back
            // unchanged.
            SvfEqPair p { k.a1, k.a2, k.a3, k.m0, k.m1, k.m2, { s0.ic1eq, s1.ic1eq }, { s0.ic2eq, s1.ic2eq },
                          { s0.lastInput, s1.lastInput }, { s0.lastBand, s1.lastBand }, { s0.lastLow, s1.lastLow },
                          { s0.lastDiff, s1.lastDiff } };
 #if defined(__x86_64__)
            if (svfEqPairWide())
                runSvfEqPairWide(p, l, r, num);
            else
 #endif
                runSvfEqPairPlain(p, l, r, num);

            // The values follow the member order of ChannelState, which this brace assignment
            // relies on.
            s0 = { p.ic1[0], p.ic2[0], p.input[0], p.band[0], p.low[0], p.diff[0] };
            s1 = { p.ic1[1], p.ic2[1], p.input[1], p.band[1], p.low[1], p.diff[1] };
#else
            for (int i = 0; i < num; ++i)
            {
                l[i] = (float) processSample(l[i], s0, k);
                r[i] = (float) processSample(r[i], s1, k);
            }
#endif
        }

        st[0] = s0;
        st[1] = s1;
    }
    else
    {
        for (int i = 0; i < num; ++i)
        {
            // Outside the channel loop, so the speed of the glide does not depend on the channel
            // count. With no channels at all the coefficients still move on.
            if (glides)
                glide(k, t);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = (float) processSample(channels[c][i], st[c], k);
        }
    }

    if (glides)
    {
        // Stores the point the glide reached, so the next block or frame carries on from there.
        current = k;
        settleIfClose();
    }

    for (int c = 0; c < numChannels; ++c)
        state[c] = st[c];
}

void StateVariableEqSubType::processFrame(float* frame, int numChannels) noexcept
{
    // Glides once for the whole frame and checks for the end each time, whereas the block form
    // checks only after its last sample.
    if (! settled)
    {
        glide(current, target);
        settleIfClose();
    }

    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = (float) processSample(frame[c], state[c], current);
}

//==============================================================================
juce::Identifier LinkwitzRiley::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("linkwitzriley");
    return id;
}

juce::StringArray LinkwitzRiley::getModes()
{
    return { "LP", "HP", "AP" };
}

// Fourth-order low and high pass with a shared denominator, equal to two Butterworth sections in
// series. At a quarter of the sample rate k = wc, the scale is 1 / 11.66 = 0.0858, b1 and b3 are
// 0, b2 = 0.343 and b4 = 0.0294. q and gain are not used.
void LinkwitzRiley::updateCoefficients(double sr, double f, double, double) noexcept
{
    const double wc = 2.0 * pi * f;
    // Scales the bilinear transform so that the crossover falls exactly on f despite its bending
    // of the frequency axis. f has to be above 0, where the tangent is not 0.
    const double k = wc / std::tan(pi * f / sr);
    const double wc2 = wc * wc, wc3 = wc2 * wc, wc4 = wc2 * wc2;
    const double k2 = k * k, k3 = k2 * k, k4 = k2 * k2;
    const double sq1 = std::sqrt(2.0) * wc3 * k;
    const double sq2 = std::sqrt(2.0) * wc * k3;
    const double aTmp = 4.0 * wc2 * k2 + 2.0 * sq1 + k4 + 2.0 * sq2 + wc4;

    Coefficients n;
    n.b1 = 4.0 * (wc4 + sq1 - k4 - sq2) / aTmp;
    n.b2 = (6.0 * wc4 - 8.0 * wc2 * k2 + 6.0 * k4) / aTmp;
    n.b3 = 4.0 * (wc4 - sq1 + sq2 - k4) / aTmp;
    n.b4 = (k4 - 2.0 * sq1 + wc4 - 2.0 * sq2 + 4.0 * wc2 * k2) / aTmp;

    const double lowScale = wc4 / aTmp;
    const double highScale = k4 / aTmp;
    // The expansion of (1 + z^-1)^4, and below it that of (1 - z^-1)^4. The first puts four zeros
    // at half the sample rate, the second four at 0 Hz.
    const double lowTaps[5] = { 1.0, 4.0, 6.0, 4.0, 1.0 };
    const double highTaps[5] = { 1.0, -4.0, 6.0, -4.0, 1.0 };

    for (int i = 0; i < 5; ++i)
    {
        n.lowA[i] = lowScale * lowTaps[i];
        n.highA[i] = highScale * highTaps[i];
    }

    // The set is built without the lock and copied in under it, so a process call waits only for
    // the copy and sees either the old set or the new one whole.
    const juce::SpinLock::ScopedLockType sl(lock);
    coeffs = n;
}

void LinkwitzRiley::reset(int numChannels) noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);

    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        highHistory[c] = lowHistory[c] = {};
}

// Direct form I: four past inputs and four past outputs. The caller passes lowA or highA as a; the
// feedback terms are common to both.
inline double LinkwitzRiley::runSection(double x, const double* a, const Coefficients& c, History& h) noexcept
{
    const double y = a[0] * x + a[1] * h.xm1 + a[2] * h.xm2 + a[3] * h.xm3 + a[4] * h.xm4
                     - c.b1 * h.ym1 - c.b2 * h.ym2 - c.b3 * h.ym3 - c.b4 * h.ym4;
    // Shifted from the oldest to the newest, as each line overwrites the value the one before has
    // just moved on.
    h.xm4 = h.xm3; h.xm3 = h.xm2; h.xm2 = h.xm1; h.xm1 = x;
    h.ym4 = h.ym3; h.ym3 = h.ym2; h.ym2 = h.ym1; h.ym1 = y;
    return y;
}

// The sum of both outputs in case 2 has unity magnitude, as the two halves of this crossover are
// in phase; only the phase turns.
inline float LinkwitzRiley::mix(double low, double high, int type) noexcept
{
    switch (type)
    {
    case 0: return (float) low;
    case 1: return (float) high;
    case 2: return (float) (low + high);
    // An unknown type gives silence, where the other filters with modes pass the signal on.
    default: return 0.0f;
    }
}

// Takes the lock for each sample and runs both sections whatever the mode, like the block form, so
// their histories stay current.
inline float LinkwitzRiley::processSample(float in, int c) noexcept
{
    const juce::SpinLock::ScopedLockType sl(lock);
    const double x = in;
    const double yh = runSection(x, coeffs.highA, coeffs, highHistory[c]);
    const double yl = runSection(x, coeffs.lowA, coeffs, lowHistory[c]);
    return mix(yl, yh, type);
}

void LinkwitzRiley::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int n = channelsToProcess(buffer);

    // One lock for the block; both sections always run, so a mode change finds them in step.
    const juce::SpinLock::ScopedLockType sl(lock);
    // Coefficients, mode and histories are local for the block. The histories are written back per
    // channel while the lock is still held.
    const Coefficients k = coeffs;
    const int t = type;

    for (int c = 0; c < n; ++c)
    {
        auto* d = buffer.getWritePointer(c, start);
        History high = highHistory[c], low = lowHistory[c];

        for (int i = 0; i < num; ++i)
        {
            const double x = d[i];
            const double yh = runSection(x, k.highA, k, high);
            const double yl = runSection(x, k.lowA, k, low);
            d[i] = mix(yl, yh, t);
        }

        highHistory[c] = high;
        lowHistory[c] = low;
    }
}

void LinkwitzRiley::processFrame(float* frame, int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = processSample(frame[c], c);
}

//==============================================================================
MoogFilterSubType::MoogFilterSubType() noexcept
{
    // Gives the recursion a complete set of coefficients before the first update from outside.
    updateCoefficients(44100.0, 20000.0, 1.0, 1.0);
}

juce::Identifier MoogFilterSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("moog");
    return id;
}

juce::StringArray MoogFilterSubType::getModes()
{
    return { "One Pole", "Two Poles", "Four Poles" };
}

void MoogFilterSubType::updateCoefficients(double sr, double frequency, double q, double) noexcept
{
    // q = 1 gives 0.5, and any q from 8 upwards gives the limit of 4.
    resonance = juce::jmin(q * 0.5, 4.0);
    // Frequency as a fraction of half the sample rate: 1000 Hz at 44100 gives 0.0454, from which f
    // = 0.0526 and decay = 0.947.
    fc = juce::jlimit(20.0, 20000.0, frequency) / (sr * 0.5);
    f = fc * 1.16;
    f4 = f * f * (f * f);
    decay = 1.0 - f;
    // Eases the feedback slightly as the frequency rises.
    feedback = (1.0 - f * 0.15 * f) * resonance;
}

void MoogFilterSubType::reset(int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        in1[c] = in2[c] = in3[c] = in4[c] = out1[c] = out2[c] = out3[c] = out4[c] = 0.0;
}

inline float MoogFilterSubType::processSample(float x, int c) noexcept
{
    // The feedback uses the output of the previous sample. At 0 Hz a stage has a gain of 1.3 / f,
    // so four give 2.8561 / f4; multiplied by f4 * 0.35013 that is 1, which keeps the open loop
    // level independent of the cutoff.
    const double input = ((double) x - out4[c] * feedback) * (f4 * 0.35013);
    // Each stage adds 0.3 of its previous input and its decayed output. The stored input may be
    // replaced only after the stage has used it, and the next stage takes the new output.
    out1[c] = input + 0.3 * in1[c] + decay * out1[c];
    in1[c] = input;
    out2[c] = out1[c] + 0.3 * in2[c] + decay * out2[c];
    in2[c] = out1[c];
    out3[c] = out2[c] + 0.3 * in3[c] + decay * out3[c];
    in3[c] = out2[c];
    out4[c] = out3[c] + 0.3 * in4[c] + decay * out4[c];
    in4[c] = out3[c];
    // The doubling is outside the loop. At 0 Hz the overall gain is 2 / (1 + feedback), so it
    // falls as resonance rises.
    return (float) out4[c] * 2.0f;
}

void MoogFilterSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    forEachSample(buffer, channelsToProcess(buffer), start, num,
                  [this](float x, int c) { return processSample(x, c); });
}

void MoogFilterSubType::processFrame(float* frame, int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = processSample(frame[c], c);
}

//==============================================================================
juce::Identifier LadderSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ladder");
    return id;
}

juce::StringArray LadderSubType::getModes()
{
    return { "LP24" };
}

void LadderSubType::updateCoefficients(double sr, double f, double q, double) noexcept
{
    // Radians per sample, used directly as the step size of each stage: 1000 Hz at 44100 gives
    // 0.1425. The limit of 0.8 on the next line is reached near 5615 Hz at that rate, and higher
    // settings give the same value.
    cutoff = (float) juce::jlimit(20.0, 20000.0, f) * 6.2831855f / (float) sr;
    cutoff = juce::jlimit(0.0f, 0.8f, cutoff);
    // q = 1 gives 0.5. Below q = 0.6 the lower limit of 0.3 holds, from q = 8 the upper limit of
    // 4.
    resonance = juce::jlimit(0.3f, 4.0f, (float) q * 0.5f);
}

void LadderSubType::reset(int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        for (auto& s : stage[c])
            s = 0.0f;
}

inline float LadderSubType::processSample(float x, int c) noexcept
{
    auto* s = stage[c];
    // s[3] still holds the previous sample's last stage, so the feedback is one sample late. The
    // stages then run in order, each following the new value of the one before.
    x = x - s[3] * resonance;
    s[0] += cutoff * (x - s[0]);
    s[1] += cutoff * (s[0] - s[1]);
    s[2] += cutoff * (s[1] - s[2]);
    s[3] += cutoff * (s[2] - s[3]);
    return 2.0f * s[3];
}

void LadderSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int numChannels = channelsToProcess(buffer);
    const float k = cutoff, feedback = resonance;

    // The feedback makes each channel one chain of dependent operations from sample to sample; two
    // channels in one loop let their chains run side by side.
    if (numChannels == 2)
    {
        // Same arithmetic as processSample(), written out for both channels. A change to the stage
        // formula has to be made there, here and in the single-channel loop below.
        float* l = buffer.getWritePointer(0, start);
        float* r = buffer.getWritePointer(1, start);
        float l0 = stage[0][0], l1 = stage[0][1], l2 = stage[0][2], l3 = stage[0][3];
        float r0 = stage[1][0], r1 = stage[1][1], r2 = stage[1][2], r3 = stage[1][3];

        for (int i = 0; i < num; ++i)
        {
            const float xl = l[i] - l3 * feedback;
            l0 += k * (xl - l0);
            l1 += k * (l0 - l1);
            l2 += k * (l1 - l2);
            l3 += k * (l2 - l3);
            l[i] = 2.0f * l3;

            const float xr = r[i] - r3 * feedback;
            r0 += k * (xr - r0);
            r1 += k * (r0 - r1);
            r2 += k * (r1 - r2);
            r3 += k * (r2 - r3);
            r[i] = 2.0f * r3;
        }

        stage[0][0] = l0;
        stage[0][1] = l1;
        stage[0][2] = l2;
        stage[0][3] = l3;
        stage[1][0] = r0;
        stage[1][1] = r1;
        stage[1][2] = r2;
        stage[1][3] = r3;
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // The stages in locals: the samples written might alias the members, which would send
        // every stage through memory on each sample, in the middle of the feedback loop.
        float* d = buffer.getWritePointer(c, start);
        float s0 = stage[c][0], s1 = stage[c][1], s2 = stage[c][2], s3 = stage[c][3];

        for (int i = 0; i < num; ++i)
        {
            const float x = d[i] - s3 * feedback;
            s0 += k * (x - s0);
            s1 += k * (s0 - s1);
            s2 += k * (s1 - s2);
            s3 += k * (s2 - s3);
            d[i] = 2.0f * s3;
        }

        stage[c][0] = s0;
        stage[c][1] = s1;
        stage[c][2] = s2;
        stage[c][3] = s3;
    }
}

void LadderSubType::processFrame(float* frame, int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = processSample(frame[c], c);
}

//==============================================================================
juce::Identifier PhaseAllpassSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("allpass");
    return id;
}

juce::StringArray PhaseAllpassSubType::getModes()
{
    return { "All Pass" };
}

void PhaseAllpassSubType::updateCoefficients(double sr, double f, double q, double) noexcept
{
    // Also true for NaN, in which case the chains keep their settings rather than take a division
    // by zero.
    if (!(sr > 0.0))
        return;

    // The delay value is the frequency as a fraction of half the sample rate. The feedback maps q
    // = 0.3 to 0 and q = 9.9 to 0.99, with maxFeedback as the ceiling.
    const auto d = (float) (f / (sr * 0.5));
    const auto fb = juce::jmin(maxFeedback, (float) ((q - 0.3) * 0.99 / 9.6));

    // Reaches the chains counted by reset() only, so that call has to come first.
    for (int c = 0; c < channelCount; ++c)
    {
        chains[c].delay = d;
        chains[c].feedback = fb;
        chains[c].frequency = (float) f;
    }
}

void PhaseAllpassSubType::reset(int numChannels) noexcept
{
    // The phaser's memories deliberately carry over: only the number of chains in use changes.
    channelCount = clampFrameChannels(numChannels);
}

inline float PhaseAllpassSubType::Chain::process(float x) noexcept
{
    // Turns the fraction into the all-pass coefficient: 1000 Hz at 44100 gives 0.0454 and a =
    // 0.913; at half the sample rate a is 0.
    const float a = (1.0f - delay) / (1.0f + delay);
    float y = x + feedback * zm1;

    for (auto& s : stages)
    {
        s.a = a;
        // A first-order all-pass with one memory value: the magnitude stays 1 and the phase turns
        // with frequency. The memory has to be read for out before it is replaced.
        const float out = s.memory - a * y;
        s.memory = a * out + y;
        y = out;
    }

    // Keeps the chain's output for the next sample's feedback. Adding the dry input below cancels
    // frequencies at which the chain has turned the phase by half a cycle.
    zm1 = y;
    return x + y;
}

void PhaseAllpassSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    // Taken from the array itself, so the loops follow if the number of stages changes.
    constexpr int numStages = (int) (sizeof(Chain::stages) / sizeof(Chain::Stage));
    // Also limited to the count given to reset(); further channels of the buffer pass through
    // unchanged.
    const int numChannels = channelsToProcess(buffer, channelCount);

    // The coefficient is fixed within a block: computed once per chain, with the memories held in
    // locals. The channels of one sample run side by side, as the stage chain itself is serial.
    float* d[maxFilterChannels] = {};
    float a[maxFilterChannels], fb[maxFilterChannels], zm1[maxFilterChannels];
    float memory[maxFilterChannels][numStages];

    for (int c = 0; c < numChannels; ++c)
    {
        auto& chain = chains[c];
        d[c] = buffer.getWritePointer(c, start);
        a[c] = (1.0f - chain.delay) / (1.0f + chain.delay);
        fb[c] = chain.feedback;
        zm1[c] = chain.zm1;

        for (int s = 0; s < numStages; ++s)
        {
            // Stores the coefficient in the stages as Chain::process() does, so both forms leave
            // the same values behind.
            chain.stages[s].a = a[c];
            memory[c][s] = chain.stages[s].memory;
        }
    }

    for (int i = 0; i < num; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = d[c][i];
            float y = x + fb[c] * zm1[c];

            for (int s = 0; s < numStages; ++s)
            {
                const float out = memory[c][s] - a[c] * y;
                memory[c][s] = a[c] * out + y;
                y = out;
            }

            zm1[c] = y;
            d[c][i] = x + y;
        }
    }

    // Hands memories and feedback sample back, so the next block or frame continues without a
    // break.
    for (int c = 0; c < numChannels; ++c)
    {
        for (int s = 0; s < numStages; ++s)
            chains[c].stages[s].memory = memory[c][s];

        chains[c].zm1 = zm1[c];
    }
}

void PhaseAllpassSubType::processFrame(float* frame, int numChannels) noexcept
{
    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = chains[c].process(frame[c]);
}

//==============================================================================
juce::Identifier RingmodFilterSubType::staticNodeId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("ring_mod");
    return id;
}

juce::StringArray RingmodFilterSubType::getModes()
{
    return { "RingMod" };
}

void RingmodFilterSubType::updateCoefficients(double sr, double f, double q, double) noexcept
{
    // Phase advance in radians per sample: 441 Hz at 44100 gives 0.0628, or 100 samples per cycle.
    phaseDelta = f / sr * 2.0 * pi;
    // q serves as the wet share: 0.3 gives 0, 5.1 gives 0.5 and 9.9 gives 1.
    mix = juce::jlimit(0.0f, 1.0f, ((float) q - 0.3f) / (9.9f - 0.3f));
}

void RingmodFilterSubType::processSamples(juce::AudioBuffer<float>& buffer, int start, int num) noexcept
{
    const int numChannels = channelsToProcess(buffer);
    const float dry = 1.0f - mix;

    // sin(phase + i·delta) by rotating a phasor (double precision; exact at each chunk's start),
    // one chunk of modulator values at a time, then applied channel by channel.
    constexpr int chunk = 64;
    float m[chunk];
    const double cosDelta = std::cos(phaseDelta), sinDelta = std::sin(phaseDelta);

    // A block of 100 samples runs as chunks of 64 and 36. Starting each chunk from sin() and cos()
    // keeps the rounding error of the rotation from building up over more than 64 steps.
    for (int pos = 0; pos < num; pos += chunk)
    {
        const int n = juce::jmin(chunk, num - pos);
        double s = std::sin(phase), co = std::cos(phase);

        for (int i = 0; i < n; ++i)
        {
            m[i] = (float) s * mix;
            // The angle-addition formulas. The new sine is held aside because the cosine line
            // still needs the old one.
            const double nextS = s * cosDelta + co * sinDelta;
            co = co * cosDelta - s * sinDelta;
            s = nextS;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto* d = buffer.getWritePointer(c, start + pos);

            // The wet part already contains mix, so the sample is scaled by sin * mix + (1 - mix).
            // All channels share the chunk's modulator and stay in phase with each other.
            for (int i = 0; i < n; ++i)
                d[i] = d[i] * m[i] + d[i] * dry;
        }

        // Advances after every channel has used the chunk, and by n, so a short last chunk leaves
        // the phase at exactly the next sample.
        phase += phaseDelta * n;
    }

    // Keep the phase small, so sin() stays exact over long runs.
    phase = std::fmod(phase, 2.0 * pi);
}

void RingmodFilterSubType::processFrame(float* frame, int numChannels) noexcept
{
    const float m = (float) std::sin(phase) * mix;
    const float dry = 1.0f - mix;

    for (int c = 0; c < clampFrameChannels(numChannels); ++c)
        frame[c] = frame[c] * m + frame[c] * dry;

    // One step per frame, after the channel loop. A single subtraction of a full cycle is enough
    // as long as phaseDelta is below 2 * pi, meaning a frequency below the sample rate.
    phase += phaseDelta;

    if (phase >= 2.0 * pi)
        phase -= 2.0 * pi;
}

} // namespace mivo
