/*
 * Runs one owned algorithm as a master effect, passing attributes, audio and stored state through
 * to it by parameter index. Preparation sizes a two-channel scratch buffer; each block is then
 * copied into it, measured for the input meters and processed from there back into the block. With
 * no algorithm set, the audio passes unchanged and attributes read as 0.
 */
#include "modules/effects/MdaEffectWrapper.h"

#include "toolkit/buffers/PeakScan.h"
#include "toolkit/identifiers/StaticIdentifier.h"
#include "toolkit/lookandfeel/DeviceTypes.h"

#include <cstdio>

namespace mivo
{
// MdaEffect ------------------------------------------------------------------------------------

void MdaEffect::int2string(float value, char* text)
{
    // text has to hold textBufferSize characters, since that size is passed on rather than
    // measured. A value of 30.9 prints as 30.
    std::snprintf(text, (size_t) textBufferSize, "%d", (int) value);
}

void MdaEffect::copyText(const char* source, char* text)
{
    std::snprintf(text, (size_t) textBufferSize, "%s", source);
}

juce::String MdaEffect::getParameterNameAsString(int index) const
{
    // Zero-filled, so an algorithm that writes nothing for this index yields an empty string.
    char text[textBufferSize] = {};
    getParameterName(index, text);
    return juce::String(text);
}

juce::String MdaEffect::getParameterDisplayAsString(int index) const
{
    char text[textBufferSize] = {};
    getParameterDisplay(index, text);
    return juce::String(text);
}

juce::String MdaEffect::getParameterLabelAsString(int index) const
{
    char text[textBufferSize] = {};
    getParameterLabel(index, text);
    return juce::String(text);
}

// MdaEffectWrapper -----------------------------------------------------------------------------

MdaEffectWrapper::MdaEffectWrapper(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    currentValues.inL = 0.0f;
    currentValues.inR = 0.0f;
}

MdaEffectWrapper::~MdaEffectWrapper() = default;

juce::Identifier MdaEffectWrapper::getType() const
{
    return effect != nullptr ? IdentifierTable::get(effect->getEffectName()) : MIVO_STATIC_ID("MdaEffect");
}

float MdaEffectWrapper::getAttribute(int index) const
{
    return effect != nullptr ? effect->getParameter(index) : 0.0f;
}

void MdaEffectWrapper::setInternalAttribute(int index, float value)
{
    if (effect != nullptr)
        effect->setParameter(index, value);
}

void MdaEffectWrapper::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Deliberately the plain effect preparation: the soft bypass keeps no ramp, so bypassing
    // a wrapped algorithm switches it off at the next block.
    EffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    const int current = scratch.getNumSamples();

    if (samplesPerBlock > 0 && samplesPerBlock != current)
    {
        const int device = getCurrentDeviceType();
        const bool auv3 = device == (int) DeviceType::iPadAUv3 || device == (int) DeviceType::iPhoneAUv3;

        // On AUv3 the buffer follows the block size in both directions, elsewhere it only grows:
        // going from 512 to 256 samples shrinks it to 256 on AUv3 and leaves it at 512 on other
        // devices.
        if (auv3 || current < samplesPerBlock)
        {
            scratch.setSize(2, samplesPerBlock, true, true, false);
            scratch.clear();
        }
    }

    if (effect != nullptr)
    {
        effect->setSampleRate(sampleRate);
        effect->reset();
    }
}

void MdaEffectWrapper::resetEffectState()
{
    if (effect != nullptr)
        effect->reset();
}

void MdaEffectWrapper::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (effect == nullptr || numSamples <= 0 || b.getNumChannels() < 1)
        return;

    // Not expected (preparation sizes the buffer), but never write past the scratch buffer.
    if (startSample + numSamples > scratch.getNumSamples())
        return;

    // A mono block feeds its one channel to both scratch channels, so the algorithm still gets a
    // stereo pair.
    const int rightChannel = b.getNumChannels() > 1 ? 1 : 0;

    // The copy sits at the same offset as in the block, which is why the check above adds
    // startSample. Reading from it lets the algorithm overwrite the block.
    scratch.copyFrom(0, startSample, b, 0, startSample, numSamples);
    scratch.copyFrom(1, startSample, b, rightChannel, startSample, numSamples);

    auto signedMax = [&](int channel)
    {
        return peakScan::findMaximum(scratch.getReadPointer(channel, startSample), numSamples);
    };

    currentValues.inL = signedMax(0);
    currentValues.inR = signedMax(1);

    float* inputs[2] = { scratch.getWritePointer(0, startSample), scratch.getWritePointer(1, startSample) };

    if (rightChannel == 1)
    {
        float* outputs[2] = { b.getWritePointer(0, startSample), b.getWritePointer(1, startSample) };
        effect->processReplacing(inputs, outputs, numSamples);
    }
    else
    {
        // A single routed channel: the algorithm sees it on both sides, the left result is kept.
        float* outputs[2] = { b.getWritePointer(0, startSample), scratch.getWritePointer(1, startSample) };
        // The right output is also the right input here, so the algorithm must read a frame before
        // it writes that frame.
        effect->processReplacing(inputs, outputs, numSamples);
    }
}

void MdaEffectWrapper::setInputMeters(int numSamples) noexcept
{
    // The peaks are read from sample 0, where getInputChannels() points, while applyEffect()
    // starts at startSample. A length outside the buffer keeps the previous meter values.
    if (numSamples <= 0 || numSamples > scratch.getNumSamples())
        return;

    currentValues.inL = peakScan::findMaximum(scratch.getReadPointer(0), numSamples);
    currentValues.inR = peakScan::findMaximum(scratch.getReadPointer(1), numSamples);
}

juce::ValueTree MdaEffectWrapper::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // The keys are the algorithm's own parameter names, so the limiter stores its threshold as
    // "Thresh"; renaming a parameter cuts off the states saved under the old name.
    if (effect != nullptr)
        for (int i = 0; i < effect->getNumParameters(); ++i)
            v.setProperty(effect->getParameterNameAsString(i), (double) getAttribute(i), nullptr);

    return v;
}

void MdaEffectWrapper::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    if (effect == nullptr)
        return;

    for (int i = 0; i < effect->getNumParameters(); ++i)
    {
        const auto key = IdentifierTable::get(effect->getParameterNameAsString(i));
        // An absent property is applied as 0.0 and replaces the current value.
        setAttribute(i, (float) v.getProperty(key, 0.0), juce::dontSendNotification);
    }
}
} // namespace mivo
