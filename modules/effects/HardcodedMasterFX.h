#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/effects/HardcodedSwappableEffect.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** A master effect that runs one compiled network on its stereo pair: the module of the
    product's nine effect slots. Nine modulation chains ("P1 Modulation" .. "P9 Modulation")
    modulate the first nine network parameters. */
class HardcodedMasterFX : public MasterEffectProcessor, public HardcodedSwappableEffect
{
public:
    static constexpr int NumModulatedParameters = 9;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Hardcoded Master FX"); }

    HardcodedMasterFX(MainController* mc, const juce::String& id);
    ~HardcodedMasterFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "HardcodedMasterFX"; }
    juce::String getDescription() const override { return "A master effect wrapper around a compiled DSP network"; }

    float getAttribute(int index) const override { return getNetworkParameter(index); }
    void setInternalAttribute(int index, float value) override { setNetworkParameter(index, value); }
    float getDefaultValue(int) const override { return 1.0f; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void resetEffectState() override { resetNetwork(); }
    bool hasTail() const override { return networkHasTail(); }
    bool isSuspendedOnSilence() const override { return true; }
    void handleMivoEvent(const MivoEvent& e) override { sendEventToNetwork(e); }

    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;
    void connectionChanged() override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;
    void writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const override;

protected:
    bool writeStateStraight(ValueTreeConverters::BinaryTreeWriter& writer, bool withEditorStates) const override;
    bool checkChannelCount() override;
    void networkChanged() override;
    void setAttributeNames(const juce::StringArray& ids) override;

private:
    /** Chains that modulated at the last block: their parameter gets its own value back once
        the chain stops. */
    bool modulated[NumModulatedParameters] = {};

    JUCE_DECLARE_WEAK_REFERENCEABLE(HardcodedMasterFX)
};
} // namespace mivo
