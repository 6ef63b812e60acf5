#pragma once

#include "toolkit/dsp/SampleDelayLine.h"
#include "modules/core/EffectProcessor.h"
#include "modules/modulators/ModulatorChain.h"
#include "toolkit/dsp/Smoother.h"
#include "toolkit/RelaxedValue.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** Smoothed gain, static delay, mid/side width, constant-power balance and polarity inversion,
    each of the first four with a modulation chain of its own. */
class GainEffect : public MasterEffectProcessor
{
public:
    enum Attributes
    {
        Gain = 0,
        Delay,
        Width,
        Balance,
        InvertPolarity,
        numAttributes
    };

    enum InternalChains
    {
        GainChain = 0,
        DelayChain,
        WidthChain,
        BalanceChain,
        numInternalChains
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("SimpleGain"); }

    GainEffect(MainController* mc, const juce::String& id);
    ~GainEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Simple Gain"; }
    juce::String getDescription() const override
    {
        return "A utility effect that allows smooth gain changes, static delays and panning.";
    }

    float getAttribute(int index) const override;
    float getDefaultValue(int) const override { return 0.0f; }
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;


    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;


    /** Left and right gains of the constant-power pan law for a balance of -100 .. 100. */
    static std::pair<float, float> getPanGains(float balance);

    int getCurrentDelaySamples(int channel) const noexcept;

private:
    float getChainValue(int chainIndex, int startSample) const noexcept;
    static void applyRamp(juce::SmoothedValue<float>& ramp, float* data, int numSamples);

    // Set from any thread (scripts, the host, presets) while the audio thread reads them.
    RelaxedValue<bool> invertPolarity { false };
    RelaxedValue<float> gain { 1.0f };
    RelaxedValue<float> delay { 0.0f };
    RelaxedValue<float> balance { 0.0f };


    juce::SmoothedValue<float> leftGainRamp { 1.0f }, rightGainRamp { 1.0f };
    Smoother balanceSmoother;
    RelaxedValue<float> width { 1.0f };

    SampleDelayLine<16384> leftDelay, rightDelay;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GainEffect)
};
} // namespace mivo
