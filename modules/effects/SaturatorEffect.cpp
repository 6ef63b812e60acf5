#include "modules/effects/SaturatorEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <algorithm>
#include <cmath>

namespace mivo
{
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

    SaturationCurve::mixBlock(l, numSamples, curve.k, pre, post, d);

    if (r != nullptr)
        SaturationCurve::mixBlock(r, numSamples, curve.k, pre, post, d);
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
