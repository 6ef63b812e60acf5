/*
 * Wraps a juce::Reverb as a master effect whose settings are read and written by attribute index.
 * Attribute writes go into a local parameter set, which is then handed to the reverb as a whole,
 * while reads come from that set alone. Blocks are processed in place, in stereo or mono depending
 * on the buffer.
 */
#include "modules/effects/SimpleReverbEffect.h"

#include "modules/effects/AttributeState.h"

namespace mivo
{
SimpleReverbEffect::SimpleReverbEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    finaliseModulationChains();

    // Same order as the Attributes enum, so that a name's position equals its attribute index.
    for (auto name : { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" })
        parameterNames.add(name);

    // The starting levels already obey the wet/dry coupling in setInternalAttribute(): 0.2 wet and
    // 0.8 dry add up to 1.
    parameters.roomSize = 0.8f;
    parameters.damping = 0.6f;
    parameters.wetLevel = 0.2f;
    parameters.dryLevel = 0.8f;
    parameters.width = 0.8f;
    parameters.freezeMode = 0.1f;
    reverb.setParameters(parameters);
}

SimpleReverbEffect::~SimpleReverbEffect() = default;

float SimpleReverbEffect::getAttribute(int index) const
{
    switch (index)
    {
        case RoomSize: return parameters.roomSize;
        case Damping: return parameters.damping;
        case WetLevel: return parameters.wetLevel;
        case DryLevel: return parameters.dryLevel;
        case Width: return parameters.width;
        case FreezeMode: return parameters.freezeMode;
        default: return 1.0f;
    }
}

void SimpleReverbEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case RoomSize: parameters.roomSize = value; break;
        case Damping: parameters.damping = value; break;
        case WetLevel:
            // The dry level follows the wet level; its own attribute is kept for old states only.
            parameters.wetLevel = value;
            // A wet level of 0.3 stores a dry level of 0.7, replacing a dry level set before it.
            parameters.dryLevel = 1.0f - value;
            break;
        case Width: parameters.width = value; break;
        case FreezeMode: parameters.freezeMode = value; break;
        default: break;
    }

    // The reverb works on its own copy, so a changed field stays inaudible until the set is passed
    // on.
    reverb.setParameters(parameters);
}

void SimpleReverbEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // Before a valid rate is known the reverb keeps its previous tuning, since its delay lengths
    // are derived from the rate.
    if (sampleRate > 0.0)
        reverb.setSampleRate(sampleRate);

    reverb.reset();
}

void SimpleReverbEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // Without a channel or a sample there is nothing to process, and channel 0 could not be
    // addressed.
    if (b.getNumChannels() < 1 || numSamples <= 0)
        return;

    if (b.getNumChannels() > 1)
        reverb.processStereo(b.getWritePointer(0, startSample), b.getWritePointer(1, startSample), numSamples);
    else
        reverb.processMono(b.getWritePointer(0, startSample), numSamples);

    // Halves the reverb's output (its dry path runs at twice the dry level).
    if (! b.hasBeenCleared())
        b.applyGain(startSample, numSamples, 0.5f);
}

juce::ValueTree SimpleReverbEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    storeAttributes(*this, v, numAttributes);

    return v;
}

void SimpleReverbEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    restoreAttributes(*this, v, numAttributes);
}
} // namespace mivo
