/*
 * Declares a saturation effect for the whole signal, whose parameters are held as ready-to-use
 * factors. The curve object carries its latest modulated amount from one block to the next, so
 * applyEffect can continue from it.
 */
#pragma once

#include "modules/core/EffectProcessor.h"
#include "modules/core/FactoryType.h"
#include "modules/effects/ShapeFunctions.h"
#include "toolkit/identifiers/StaticIdentifier.h"


namespace mivo
{
/** Soft saturation between a pre-gain and a post-gain, mixed with the dry signal; the amount can
    be modulated by time-variant modulators. */
class SaturatorEffect : public MasterEffectProcessor
{
public:
    enum Attributes
    {
        Saturation = 0,
        WetAmount,
        PreGain,
        PostGain,
        numAttributes
    };

    enum InternalChains
    {
        SaturationChain = 0,
        numInternalChains
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Saturator"); }

    SaturatorEffect(MainController* mc, const juce::String& id);
    ~SaturatorEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Saturator"; }
    juce::String getDescription() const override { return "deprecated"; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    // The saturation chain is the only child, whatever the index.
    Processor* getChildProcessor(int) override { return modChains.getChain(SaturationChain); }
    const Processor* getChildProcessor(int) const override { return modChains.getChain(SaturationChain); }

    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    const SaturationCurve& getCurve() const noexcept { return curve; }

private:
    // Set together with wet as one minus it: a wet amount of 0.3 leaves 0.7 of the dry signal.
    float dry = 0.0f;
    float wet = 1.0f;
    // The amount before modulation; applyEffect multiplies it by the chain's value and puts the
    // product into the curve.
    float saturation = 0.0f;
    // Both gains are linear factors; the attributes show them in decibels.
    float preGain = 1.0f;
    float postGain = 1.0f;
    SaturationCurve curve;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SaturatorEffect)
};
} // namespace mivo
