#pragma once

#include "modules/effects/HardcodedSwappableEffect.h"
#include "modules/modulators/Modulators.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** A time-variant modulator whose values a one-channel compiled network writes, at the control
    rate (an eighth of the sample rate). A network of another channel count loads but never runs. */
class HardcodedTimeVariantModulator : public TimeVariantModulator, public HardcodedSwappableEffect
{
public:
    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Hardcoded Timevariant Modulator"); }

    HardcodedTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m);
    ~HardcodedTimeVariantModulator() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "HardcodedTimeVariantModulator"; }
    juce::String getDescription() const override { return "Atime variant modulator wrapper around a compiled DSP network"; }

    float getAttribute(int index) const override { return getNetworkParameter(index); }
    void setInternalAttribute(int index, float value) override { setNetworkParameter(index, value); }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void calculateBlock(int startIndex, int numValues) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

protected:
    void setAttributeNames(const juce::StringArray& ids) override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(HardcodedTimeVariantModulator)
};
} // namespace mivo
