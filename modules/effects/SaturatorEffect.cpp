#include "modules/effects/SaturatorEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace mivo
{
namespace
{
#if defined(__x86_64__) && defined(__GNUC__)
bool detectWideSaturation() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// false until static initialisation has run, which is the portable path: correct at any time.
const bool wideSaturation = detectWideSaturation();

/** SaturationCurve::mixBlock() with one factor, eight samples a vector: the same float operations
    in the same order on each lane. Returns the samples done, a multiple of eight. */
__attribute__((target("avx2"))) int mixBlockWide(float* data, int numSamples, float factor, float pre, float post, float dry) noexcept
{
    const __m256 k = _mm256_set1_ps(factor), scale = _mm256_set1_ps(1.0f + factor), one = _mm256_set1_ps(1.0f);
    const __m256 in = _mm256_set1_ps(pre), out = _mm256_set1_ps(post), direct = _mm256_set1_ps(dry);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const bool unity = pre == 1.0f;
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const __m256 x = _mm256_loadu_ps(data + i);
        const __m256 driven = unity ? x : _mm256_mul_ps(x, in);
        const __m256 curve = _mm256_div_ps(_mm256_mul_ps(scale, driven), _mm256_add_ps(one, _mm256_mul_ps(k, _mm256_and_ps(driven, magnitude))));
        _mm256_storeu_ps(data + i, _mm256_add_ps(_mm256_mul_ps(curve, out), _mm256_mul_ps(x, direct)));
    }

    return i;
}
#else
constexpr bool wideSaturation = false;
int mixBlockWide(float*, int, float, float, float, float) noexcept { return 0; }
#endif

/** The unmodulated curve on one channel. */
void mixChannel(float* data, int numSamples, float factor, float pre, float post, float dry) noexcept
{
    if (! wideSaturation)
    {
        SaturationCurve::mixBlock(data, numSamples, factor, pre, post, dry);
        return;
    }

    // The samples before a 32-byte boundary first (a buffer's channels are only 16-byte aligned):
    // a vector stored across two cache lines costs more than they do.
    const auto misalignment = (int) ((reinterpret_cast<uintptr_t>(data) & 31) / sizeof(float));
    const int head = std::min(numSamples, misalignment == 0 ? 0 : 8 - misalignment);
    SaturationCurve::mixBlock(data, head, factor, pre, post, dry);
    const int done = head + mixBlockWide(data + head, numSamples - head, factor, pre, post, dry);
    SaturationCurve::mixBlock(data + done, numSamples - done, factor, pre, post, dry);
}
} // namespace

SaturatorEffect::SaturatorEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Saturation Modulation", ModulatorChain::Collection::Type::TimeVariantOnly,
                                  Modulation::GainMode });
    finaliseModulationChains();

    // Per-sample values: the amount follows the chain's ramps within each step of eight samples.
    modChains[SaturationChain]->options.expandToAudioRate = true;

    for (auto name : { "Saturation", "WetAmount", "PreGain", "PostGain" })
        parameterNames.add(name);

    editorStateIdentifiers.add(MIVO_STATIC_ID("SaturationChainShown"));
}

SaturatorEffect::~SaturatorEffect()
{
    masterReference.clear();
}

float SaturatorEffect::getAttribute(int index) const
{
    switch (index)
    {
        case Saturation: return saturation;
        case WetAmount: return wet;
        case PreGain: return decibels::fromFactor(preGain);
        case PostGain: return decibels::fromFactor(postGain);
        default: return 0.0f;
    }
}

float SaturatorEffect::getDefaultValue(int index) const
{
    return index == WetAmount ? 1.0f : 0.0f;
}

void SaturatorEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Saturation:
            saturation = value;
            curve.setSaturationAmount(value);
            break;
        case WetAmount:
            wet = value;
            dry = 1.0f - value;
            break;
        case PreGain: preGain = decibels::toFactor(value); break;
        case PostGain: postGain = decibels::toFactor(value); break;
        default: break;
    }
}

void SaturatorEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    float* l = b.getWritePointer(0, startSample);
    float* r = b.getNumChannels() > 1 ? b.getWritePointer(1, startSample) : nullptr;

    const float pre = preGain, post = postGain * wet, d = dry;

    if (const float* m = getModulationValues(SaturationChain, startSample))
    {
        // The factors of a chunk first, then each channel in one pass over them.
        constexpr int chunk = 64;
        float factors[chunk];
        const float amount = saturation;

        for (int offset = 0; offset < numSamples; offset += chunk)
        {
            const int n = std::min(chunk, numSamples - offset);
            const float* mc = m + offset;

            for (int i = 0; i < n; ++i)
                factors[i] = SaturationCurve::factorFor(SaturationCurve::limitAmount(mc[i] * amount));

            // At each multiple of 8 the ramp sits on the previous control value: keep the amount.
            // Chunks are multiples of 8 long, so the index within the chunk tells the same.
            for (int i = 0; i < n; i += 8)
                factors[i] = i == 0 ? curve.k : factors[i - 1];

            SaturationCurve::mixBlock(l + offset, factors, n, pre, post, d);

            if (r != nullptr)
                SaturationCurve::mixBlock(r + offset, factors, n, pre, post, d);

            const int lastChanged = (n - 1) & 7 ? n - 1 : n - 2;

            if (lastChanged >= 0)
                curve.setSaturationAmount(mc[lastChanged] * amount);
        }

        return;
    }

    curve.setSaturationAmount(getModulationValue(SaturationChain, startSample) * saturation);

    mixChannel(l, numSamples, curve.k, pre, post, d);

    if (r != nullptr)
        mixChannel(r, numSamples, curve.k, pre, post, d);
}

juce::ValueTree SaturatorEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void SaturatorEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
