#include "modules/effects/StereoEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/GainEffect.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo
{
namespace
{
#if defined(__x86_64__) && defined(__GNUC__)
bool detectWideScaling() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// false until static initialisation has run, which is the two-lane path: correct at any time.
const bool wideScaling = detectWideScaling();

/** scalePair() eight samples a vector; returns the samples done. */
__attribute__((target("avx2"))) int scalePairWide(float* l, float* r, float leftGain, float rightGain, int numSamples) noexcept
{
    const __m256 gl = _mm256_set1_ps(leftGain), gr = _mm256_set1_ps(rightGain);
    int i = 0;

    // Up to a 32-byte boundary of the left channel first (a buffer's channels are only 16-byte
    // aligned): a vector across two cache lines costs more than the samples before it.
    for (; i < numSamples && (reinterpret_cast<uintptr_t>(l + i) & 31) != 0; ++i)
    {
        l[i] *= leftGain;
        r[i] *= rightGain;
    }

    for (; i + 8 <= numSamples; i += 8)
    {
        _mm256_storeu_ps(l + i, _mm256_mul_ps(_mm256_loadu_ps(l + i), gl));
        _mm256_storeu_ps(r + i, _mm256_mul_ps(_mm256_loadu_ps(r + i), gr));
    }

    return i;
}
#else
constexpr bool wideScaling = false;
int scalePairWide(float*, float*, float, float, int) noexcept { return 0; }
#endif

/** Both channels by their gains in one pass: a voice's block arrives in pieces of 64 samples, for
    which two calls into the general multiply cost more than the products. */
void scalePair(float* l, float* r, float leftGain, float rightGain, int numSamples) noexcept
{
    int i = wideScaling ? scalePairWide(l, r, leftGain, rightGain, numSamples) : 0;

#if defined(__SSE2__)
    const __m128 gl = _mm_set1_ps(leftGain), gr = _mm_set1_ps(rightGain);

    for (; i + 8 <= numSamples; i += 8)
    {
        const __m128 l0 = _mm_loadu_ps(l + i), l1 = _mm_loadu_ps(l + i + 4);
        const __m128 r0 = _mm_loadu_ps(r + i), r1 = _mm_loadu_ps(r + i + 4);
        _mm_storeu_ps(l + i, _mm_mul_ps(l0, gl));
        _mm_storeu_ps(l + i + 4, _mm_mul_ps(l1, gl));
        _mm_storeu_ps(r + i, _mm_mul_ps(r0, gr));
        _mm_storeu_ps(r + i + 4, _mm_mul_ps(r1, gr));
    }
#endif

    for (; i < numSamples; ++i)
    {
        l[i] *= leftGain;
        r[i] *= rightGain;
    }
}
} // namespace

StereoEffect::StereoEffect(MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor(mc, id, numVoices)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Pan Modulation", ModulatorChain::Collection::Type::Normal, Modulation::PanMode });
    finaliseModulationChains();

    // Per-sample values that include the time-variant modulators, computed per voice.
    auto& options = modChains[PanChain]->options;
    options.expandToAudioRate = true;
    options.includeMonophonicValues = true;

    parameterNames.add(MIVO_STATIC_ID("Pan"));
    parameterNames.add(MIVO_STATIC_ID("Width"));

    juce::WeakReference<StereoEffect> self(this);

    modChains.getChain(PanChain)->valueToTextConverter = [self](float v)
    {
        auto* e = self.get();

        if (e == nullptr)
            return juce::String(juce::roundToInt(v * 100.0f)) + "%";

        const int b = juce::roundToInt(e->getAttribute(Pan) * v);

        if (b == 0)
            return juce::String("C");

        return juce::String(std::abs(b)) + (b > 0 ? " R" : " L");
    };

    editorStateIdentifiers.add(MIVO_STATIC_ID("PanChainShown"));
}

StereoEffect::~StereoEffect()
{
    masterReference.clear();
}

float StereoEffect::getAttribute(int index) const
{
    switch (index)
    {
        case Pan: return pan * 200.0f - 100.0f;
        case Width: return width * 100.0f;
        default: return 1.0f;
    }
}

void StereoEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case Pan: pan = (value + 100.0f) / 200.0f; break;
        case Width: width = value / 100.0f; break;
        default: break;
    }
}

void StereoEffect::renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    auto* chain = modChains[PanChain];

    if (chain == nullptr)
        return VoiceEffectProcessor::renderVoice(voiceIndex, b, startSample, numSamples);

    chain->calculateVoiceValues(voiceIndex, startSample, numSamples);

    // Constant gains scale every sample alike: one pass over the range instead of one per slice.
    if (chain->getValuesFrom(startSample) == nullptr)
        applyEffect(voiceIndex, b, startSample, numSamples);
    else
        forEachSlice(startSample, numSamples, [&](int s, int n) { applyEffect(voiceIndex, b, s, n); });
}

void StereoEffect::applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    juce::ignoreUnused(voiceIndex);

    auto* chain = modChains[PanChain];

    if (chain == nullptr || ! chain->getChain()->isActive() || b.getNumChannels() < 2 || numSamples <= 0)
        return;

    const float panAmount = getAttribute(Pan);
    float* l = b.getWritePointer(0, startSample);
    float* r = b.getWritePointer(1, startSample);

    // The pan law costs two trigonometric calls: the gains are reused while the value holds,
    // across samples and across the 64-sample pieces of a voice.
    auto gainsFor = [this](float p)
    {
        if (p != cachedPan)
        {
            cachedPan = p;
            cachedGains = GainEffect::getPanGains(p);
        }

        return cachedGains;
    };

    if (const float* v = chain->getValuesFrom(startSample))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gains = gainsFor(panAmount * v[i]);
            l[i] *= gains.first;
            r[i] *= gains.second;
        }

        return;
    }

    const auto gains = gainsFor(panAmount * chain->getConstantValue());

    if (gains.first != 1.0f || gains.second != 1.0f)
    {
        scalePair(l, r, gains.first, gains.second, numSamples);
    }
}

void StereoEffect::renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (width == 1.0f || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    float* l = buffer.getWritePointer(0, startSample);
    float* r = buffer.getWritePointer(1, startSample);
    const float w = width;

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (l[i] + r[i]) * 0.5f;
        const float side = (r[i] - l[i]) * w * 0.5f;
        l[i] = mid - side;
        r[i] = mid + side;
    }
}

juce::ValueTree StereoEffect::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void StereoEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
