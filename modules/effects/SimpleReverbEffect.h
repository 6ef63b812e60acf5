/*
 * Declares a reverb that exposes its settings through the generic attribute interface of a master
 * effect. The attribute index selects a field of the parameter set, and the reverb engine beside
 * it receives that set on each change.
 */
#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** JUCE's Freeverb-style reverb with its six parameters as attributes. */
class SimpleReverbEffect : public MasterEffectProcessor
{
public:
    // The values serve as indices for getAttribute() and setInternalAttribute(), and numAttributes
    // bounds the state export and restore. A new entry also needs a name at the same position in
    // the constructor and a case in both switches.
    enum Attributes
    {
        RoomSize = 0,
        Damping,
        WetLevel,
        DryLevel,
        Width,
        FreezeMode,
        numAttributes
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("SimpleReverb"); }

    SimpleReverbEffect(MainController* mc, const juce::String& id);
    ~SimpleReverbEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Simple Reverb"; }
    juce::String getDescription() const override { return "a algorithmic reverb based on Freeverb."; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    // Empties the reverb's delay lines and leaves the parameters as they are.
    void resetEffectState() override { reverb.reset(); }
    bool hasTail() const override { return true; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return parameters; }

private:
    juce::Reverb reverb;
    // The readable copy of the settings, which getAttribute() and getReverbParameters() use.
    juce::Reverb::Parameters parameters;
};
} // namespace mivo
