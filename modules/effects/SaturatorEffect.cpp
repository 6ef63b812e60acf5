#include "modules/effects/SaturatorEffect.h"

#include <cmath>

namespace mivo
{
namespace
{
float decibelsToFactor(float dB)
{
    return dB > -100.0f ? std::pow(10.0f, dB / 20.0f) : 0.0f;
}

float factorToDecibels(float g)
{
    return g > 0.0f ? std::max(-100.0f, 20.0f * std::log10(g)) : -100.0f;
}
} // namespace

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
        case PreGain: return factorToDecibels(preGain);
        case PostGain: return factorToDecibels(postGain);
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
        case PreGain: preGain = decibelsToFactor(value); break;
        case PostGain: postGain = decibelsToFactor(value); break;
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

    for (int i = 0; i < numAttributes; ++i)
        v.setProperty(getIdentifierForParameterIndex(i), (double) getAttribute(i), nullptr);

    return v;
}

void SaturatorEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    for (int i = 0; i < numAttributes; ++i)
        setAttribute(i, (float) (double) v.getProperty(getIdentifierForParameterIndex(i), 0.0), juce::dontSendNotification);
}
} // namespace mivo
