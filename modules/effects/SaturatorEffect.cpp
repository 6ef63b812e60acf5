#include "modules/effects/SaturatorEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"

#include <cmath>

namespace mivo
{
SaturatorEffect::SaturatorEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Saturation Modulation", ModulatorChain::Collection::Type::Normal,
                                  Modulation::GainMode });
    finaliseModulationChains();

    // Per-sample values: the amount follows the chain's ramps within each step of eight samples.
    modChains[SaturationChain]->options.expandToAudioRate = true;

    for (auto name : { "Saturation", "WetAmount", "PreGain", "PostGain" })
        parameterNames.add(name);

    editorStateIdentifiers.add("SaturationChainShown");

    if (auto* chain = modChains.getChain(SaturationChain))
        chain->setFactoryType(new TimeVariantModulatorFactoryType(Modulation::GainMode, this));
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

    auto processSample = [&](float& s) { s = curve.getSaturatedSample(s * pre) * post + s * d; };

    if (const float* m = getModulationValues(SaturationChain, startSample))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // At each multiple of 8 the ramp sits on the previous control value: keep the amount.
            if ((i & 7) != 0)
                curve.setSaturationAmount(m[i] * saturation);

            processSample(l[i]);

            if (r != nullptr)
                processSample(r[i]);
        }

        return;
    }

    curve.setSaturationAmount(getModulationValue(SaturationChain, startSample) * saturation);

    for (int i = 0; i < numSamples; ++i)
    {
        processSample(l[i]);

        if (r != nullptr)
            processSample(r[i]);
    }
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
