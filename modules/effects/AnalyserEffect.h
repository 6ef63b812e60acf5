#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/core/ProcessorWithExternalData.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** A master effect that leaves the audio alone and copies every block into its display buffer,
    which a goniometer, an oscilloscope or a spectrum display draws from. */
class AnalyserEffect : public MasterEffectProcessor,
                       public ProcessorWithStaticExternalData
{
public:
    enum Attributes
    {
        PreviewType = 0,
        BufferSize,
        numAttributes
    };

    /** The display kinds the buffer can be prepared for, by preview type. */
    static constexpr int goniometerPropertyId = 3003;
    static constexpr int oscilloscopePropertyId = 3002;
    static constexpr int spectrumPropertyId = 3001;
    static constexpr int defaultBufferSize = 8192;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Analyser"); }

    AnalyserEffect(MainController* mc, const juce::String& id);
    ~AnalyserEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Analyser"; }
    juce::String getDescription() const override { return "A audio analysis module"; }

    float getAttribute(int index) const override;
    float getDefaultValue(int) const override { return 1.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void applyEffect(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    SimpleRingBuffer* getRingBuffer() const noexcept { return ringBuffer.get(); }

private:
    SimpleRingBuffer::Ptr ringBuffer;
    int previewType = 1;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AnalyserEffect)
};
} // namespace mivo
