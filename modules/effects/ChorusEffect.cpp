#include "modules/effects/ChorusEffect.h"

#include "modules/effects/AttributeState.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace mivo
{
ChorusEffect::ChorusEffect(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id),
      frames(std::make_unique<std::array<float, 2 * bufferSize>>())
{
    frames->fill(0.0f);

    finaliseModulationChains();

    parameterNames.add(MIVO_STATIC_ID("Rate"));
    parameterDescriptions.add("The rate of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Width"));
    parameterDescriptions.add("The stereo width of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Feedback"));
    parameterDescriptions.add("The feedback amount of the chorus");
    parameterNames.add(MIVO_STATIC_ID("Delay"));
    parameterDescriptions.add("The delay amount of the chorus");

    calculateCoefficients();
}

ChorusEffect::~ChorusEffect() = default;

float ChorusEffect::getAttribute(int index) const
{
    switch (index)
    {
        case Rate: return rate;
        case Width: return width;
        case Feedback: return feedback;
        case Delay: return delay;
        default: return 1.0f;
    }
}

void ChorusEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Rate: rate = value; break;
        case Width: width = value; break;
        case Feedback:
            feedback = value;
            phase = 0.0f;
            break;
        case Delay: delay = value; break;
        default: break;
    }

    calculateCoefficients();
}

void ChorusEffect::calculateCoefficients()
{
    const double sampleRate = getSampleRate();

    // Before the first preparation there is no rate to sweep at; the sweep waits for it.
    phaseStep = sampleRate > 0.0 ? (float) (std::pow(10.0, 3.0 * (double) rate - 2.0) * 2.0 / sampleRate) : 0.0f;

    if (! std::isfinite(phaseStep))
        phaseStep = 0.0f;

    const float depth = 2000.0f * width * width;
    baseDelay = depth - depth * delay;
    delaySwing = depth - baseDelay;

    wetGain = mixValue;
    dryGain = 1.0f - wetGain;

    if (rate < 0.01f)
    {
        phaseStep = 0.0f;
        phase = 0.0f;
    }

    feedbackFactor = 1.9f * feedback - 0.95f;
}

void ChorusEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    calculateCoefficients();
}

namespace chorus_lanes
{
// One sample's left and right value, with each operation done on both at once in the order the
// one-channel form takes, so the samples are the same.
#if defined(__SSE2__)
struct Pair
{
    static Pair of(float a, float b) noexcept { return { _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)) }; }
    static Pair all(float a) noexcept { return { _mm_set1_ps(a) }; }
    static Pair load(const float* p) noexcept { return { _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)) }; }
    void store(float* p) const noexcept { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
    float left() const noexcept { return _mm_cvtss_f32(v); }
    float right() const noexcept { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }

    __m128 v;
};

inline Pair operator+(Pair a, Pair b) noexcept { return { _mm_add_ps(a.v, b.v) }; }
inline Pair operator-(Pair a, Pair b) noexcept { return { _mm_sub_ps(a.v, b.v) }; }
inline Pair operator*(Pair a, Pair b) noexcept { return { _mm_mul_ps(a.v, b.v) }; }
#else
struct Pair
{
    static Pair of(float a, float b) noexcept { return { a, b }; }
    static Pair all(float a) noexcept { return { a, a }; }
    static Pair load(const float* p) noexcept { return { p[0], p[1] }; }
    void store(float* p) const noexcept { p[0] = l; p[1] = r; }
    float left() const noexcept { return l; }
    float right() const noexcept { return r; }

    float l, r;
};

inline Pair operator+(Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Pair operator-(Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Pair operator*(Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }
#endif
} // namespace chorus_lanes

void ChorusEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Inputs are read before the outputs of the same sample are written, so the loop runs in
    // place. A single routed channel feeds both buffers and takes the left output.
    float* l = b.getWritePointer(0, startSample);

    if (b.getNumChannels() > 1)
        run<true>(l, b.getWritePointer(1, startSample), numSamples);
    else
        run<false>(l, l, numSamples);
}

template <bool stereo>
void ChorusEffect::run(float* l, float* r, int numSamples) noexcept
{
    using chorus_lanes::Pair;
    float* buffer = frames->data();

    const float step = phaseStep;
    const float base = baseDelay;
    const float swing = delaySwing;
    const Pair fb = Pair::all(feedbackFactor);
    const Pair dry = Pair::all(dryGain);
    const Pair wet = Pair::all(wetGain);

    float ph = phase;
    int w = writePosition;
    Pair last = Pair::of(lastLeft, lastRight);

    // The delay is base + swing * u with u in [0, 1] (rounding keeps it there), so it lies between
    // base and base + swing; when both ends are inside the buffer no sample needs the wrap below.
    const float ends[2] = { base, base + swing };
    const bool inside = std::isfinite(ends[0]) && std::isfinite(ends[1]) && std::min(ends[0], ends[1]) >= 0.0f
                        && std::max(ends[0], ends[1]) < (float) bufferSize;

    for (int i = 0; i < numSamples; ++i)
    {
        const Pair x = Pair::of(l[i], r[i]);

        ph += step;

        if (ph > 1.0f)
        {
            ph -= 2.0f;

            if (! (ph <= 1.0f)) // a step larger than the whole cycle
                ph = std::isfinite(ph) ? std::fmod(ph + 1.0f, 2.0f) - 1.0f : 0.0f;
        }

        w = (w - 1) & bufferMask;
        (x + last * fb).store(buffer + 2 * w);

        float t = base + swing * (1.0f - ph * ph);
        int d;

        if (inside)
            d = (int) t;
        else
        {
            // Delays outside the buffer (a "Delay" above 1 makes them negative, a "Width" above 1
            // too long) wrap around it instead of reading outside it.
            if (! (t >= 0.0f && t < (float) bufferSize))
                t = std::isfinite(t) ? t - (float) bufferSize * std::floor(t / (float) bufferSize) : 0.0f;

            d = std::min((int) t, bufferMask);
        }

        const float frac = t - (float) d;
        const int j = (w + d) & bufferMask;
        const int k = (j + 1) & bufferMask;

        const Pair a = Pair::load(buffer + 2 * j);
        last = a + (Pair::load(buffer + 2 * k) - a) * Pair::all(frac);

        const Pair y = x * dry - last * wet;
        l[i] = y.left();

        if constexpr (stereo)
            r[i] = y.right();
    }

    float lastL = last.left(), lastR = last.right();

    if (std::abs(lastL) <= 1.0e-10f)
    {
        lastL = 0.0f;
        lastR = 0.0f;
    }

    phase = ph;
    writePosition = w;
    lastLeft = lastL;
    lastRight = lastR;
}

juce::ValueTree ChorusEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void ChorusEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
