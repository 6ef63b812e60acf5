#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Pans each voice by its own pan modulation value and applies a mid/side width to the summed
    output of the sound generator. */
class StereoEffect : public VoiceEffectProcessor
{
public:
    enum Attributes
    {
        Pan = 0,
        Width,
        numAttributes
    };

    enum InternalChains
    {
        PanChain = 0,
        numInternalChains
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("StereoFX"); }

    StereoEffect(MainController* mc, const juce::String& id, int numVoices);
    ~StereoEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Stereo FX"; }
    juce::String getDescription() const override { return "A polyphonic stereo panner."; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override { return index == Pan || index == Width ? 100.0f : 1.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    /** The width stage on the generator's summed voices. */
    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** The pan chain's values once for the range; a constant pan is applied in one pass. */
    void renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    /** The pan stage on one voice's buffer. */
    void applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

private:
    float pan = 1.0f;   // (Pan + 100) / 200
    float width = 1.0f; // 1 is 100 %

    // The last pan position and its gains (audio thread only).
    float cachedPan = 0.0f;
    std::pair<float, float> cachedGains { 1.0f, 1.0f };

    JUCE_DECLARE_WEAK_REFERENCEABLE(StereoEffect)
};
} // namespace mivo
