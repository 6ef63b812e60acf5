/*
 * Pairs a bit-crusher that works on plain float pointers with the master effect that feeds it
 * audio buffers. Setting a parameter on the algorithm refreshes its coefficients at once, while a
 * changed sample rate needs a separate recalculate(). The effect keeps the mix amount and the dry
 * copy itself.
 */
#pragma once

#include "modules/effects/MdaEffectWrapper.h"

namespace mivo
{
/** Bit-crusher: holds and quantises the signal at a reduced rate, bends it through an asymmetric
    power curve and smooths it with an eight-pole low-pass. */
class mdaDegrade : public MdaEffect
{
public:
    enum Parameters
    {
        Headroom = 0,
        Quant,
        Rate,
        PostFilt,
        NonLin,
        Output,
        numParameters
    };

    mdaDegrade();

    void process(float** inputs, float** outputs, int sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, int sampleFrames) override;

    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    void getParameterLabel(int index, char* text) const override;
    void getParameterDisplay(int index, char* text) const override;
    void getParameterName(int index, char* text) const override;
    int getNumParameters() const override { return numParameters; }
    juce::String getEffectName() const override { return "Degrade"; }

    // Silences the audio state and starts a new hold window; parameters and coefficients stay as
    // they are.
    void reset() noexcept override
    {
        left.clear();
        right.clear();
        tcount = 1;
    }

    /** Recomputes every coefficient from the parameters and the current sample rate. */
    void recalculate();

    int getHoldLength() const noexcept { return tn; }
    int getHoldCounter() const noexcept { return tcount; }
    float getClipLevel() const noexcept { return clp; }
    float getQuantiserInputGain() const noexcept { return g3; }
    float getQuantiserOutputGain() const noexcept { return g2; }
    float getOutputGain() const noexcept { return g4; }
    float getFilterOutCoefficient() const noexcept { return fo2; }
    float getFilterInCoefficient() const noexcept { return fi2; }
    float getLin() const noexcept { return lin; }
    float getLin2() const noexcept { return lin2; }
    float getMode() const noexcept { return mode; }

private:
    // One channel's memory between blocks: the input gathered since the last hold, the eight
    // filter poles and the value that feeds them.
    struct ChannelState
    {
        float accumulator = 0.0f;
        float stages[8] = {};
        float held = 0.0f;

        void clear() noexcept { *this = {}; }
    };

    float fParam[numParameters];
    float fi2 = 0.0f, fo2 = 0.0f, clp = 0.0f, lin = 0.0f, lin2 = 0.0f, g3 = 0.0f, g2 = 0.0f, g4 = 0.0f, mode = 0.0f;
    ChannelState left, right;
    int tn = 1, tcount = 1;
};

/** The degrade algorithm as a master effect with a modulatable dry/wet mix. */
class MdaDegradeEffect : public MdaEffectWrapper
{
public:
    enum Attributes
    {
        Headroom = 0,
        Quant,
        Rate,
        PostFilt,
        NonLin,
        // Takes index 5, which is Output in mdaDegrade, so the effect handles it itself and does
        // not pass it on. Output's default of 0.5 means a gain of 1.
        DryWet,
        numAttributes
    };

    enum InternalChains
    {
        DryWetChain = 0,
        numInternalChains
    };

    MdaDegradeEffect(MainController* mc, const juce::String& id);

    // The index is ignored because there is a single internal chain.
    Processor* getChildProcessor(int) override { return modChains.getChain(DryWetChain); }
    const Processor* getChildProcessor(int) const override { return modChains.getChain(DryWetChain); }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    // The unchecked cast relies on the constructor having set an mdaDegrade as the algorithm.
    mdaDegrade* getDegrade() const noexcept { return static_cast<mdaDegrade*>(getAlgorithm()); }

private:
    float dryWet = 1.0f;
    // Channels 0 and 1 hold the dry input. The length is zero until prepareToPlay(), and until
    // then applyEffect() leaves the audio untouched.
    juce::AudioSampleBuffer dryBuffer { 3, 0 };
};
} // namespace mivo
