#include "modules/effects/AnalyserEffect.h"

#include "dsp_network/nodes/analysis/AnalyserNodes.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
AnalyserEffect::AnalyserEffect(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id), ProcessorWithStaticExternalData(mc, 0, 0)
{
    // The display kinds the preview types ask for come from the node library's factory.
    scriptnode::analyse::Helpers::registerPropertyObjects();

    ringBuffer = getDisplayBuffer(0);
    finaliseModulationChains();

    parameterNames.add(MIVO_STATIC_ID("PreviewType"));
    parameterDescriptions.add("The index of the visualisation type.");
    parameterNames.add(MIVO_STATIC_ID("BufferSize"));
    parameterDescriptions.add("The buffer size of the internal ring buffer.");

    if (ringBuffer != nullptr)
        ringBuffer->resizeBuffer(2, defaultBufferSize);
}

AnalyserEffect::~AnalyserEffect()
{
    masterReference.clear();
    ringBuffer = nullptr;
}

float AnalyserEffect::getAttribute(int index) const
{
    switch (index)
    {
        case PreviewType: return (float) previewType;
        case BufferSize: return ringBuffer != nullptr ? (float) ringBuffer->getWriteBuffer().getNumSamples() : 0.0f;
        default: return -1.0f;
    }
}

void AnalyserEffect::setInternalAttribute(int index, float value)
{
    if (ringBuffer == nullptr)
        return;

    if (index == PreviewType)
    {
        const int newType = (int) value;

        if (newType == previewType)
            return;

        previewType = newType;

        switch (newType)
        {
            case 2: ringBuffer->requestedTypeId = goniometerPropertyId; break;
            case 3: ringBuffer->requestedTypeId = oscilloscopePropertyId; break;
            case 4: ringBuffer->requestedTypeId = spectrumPropertyId; break;
            default: break;
        }

        // Only a kind the buffer does not have yet makes a new property object.
        ringBuffer->refreshPropertyObject();
    }
    else if (index == BufferSize)
    {
        // The property object corrects a size it does not accept; the buffer reallocates only
        // when the corrected size differs.
        ringBuffer->resizeBuffer(2, (int) value);
    }
}

void AnalyserEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (ringBuffer != nullptr)
        ringBuffer->setSampleRate(sampleRate);
}

void AnalyserEffect::applyEffect(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (ringBuffer != nullptr && ringBuffer->isActive())
        ringBuffer->write(buffer, startSample, numSamples);
}

juce::ValueTree AnalyserEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    v.setProperty("BufferSize", (double) getAttribute(BufferSize), nullptr);
    v.setProperty("PreviewType", (double) getAttribute(PreviewType), nullptr);
    return v;
}

void AnalyserEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // A missing key reads as 0: the smallest buffer, and the display kind as it is.
    setAttribute(BufferSize, (float) v.getProperty("BufferSize", 0.0), juce::dontSendNotification);
    setAttribute(PreviewType, (float) v.getProperty("PreviewType", 0.0), juce::dontSendNotification);
}
} // namespace mivo
