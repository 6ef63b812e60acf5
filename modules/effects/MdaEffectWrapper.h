#pragma once

#include "modules/core/EffectProcessor.h"

#include <memory>

namespace mivo
{
/** A small stand-alone signal algorithm with parameters between 0 and 1. */
class MdaEffect
{
public:
    /** Size of the text buffers the text queries write into. */
    static constexpr int textBufferSize = 512;

    virtual ~MdaEffect() = default;

    /** Adds the processed signal to the outputs. */
    virtual void process(float** inputs, float** outputs, int sampleFrames) = 0;

    /** Writes the processed signal into the outputs; inputs and outputs may be different arrays. */
    virtual void processReplacing(float** inputs, float** outputs, int sampleFrames) = 0;

    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) const = 0;
    virtual void getParameterLabel(int index, char* text) const = 0;
    virtual void getParameterDisplay(int index, char* text) const = 0;
    virtual void getParameterName(int index, char* text) const = 0;
    virtual int getNumParameters() const = 0;
    virtual juce::String getEffectName() const = 0;

    /** Forgets what earlier blocks left in it (an envelope's gain, a filter's state). */
    virtual void reset() noexcept {}

    void setSampleRate(double newRate) noexcept { sampleRate = newRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    juce::String getParameterNameAsString(int index) const;
    juce::String getParameterDisplayAsString(int index) const;
    juce::String getParameterLabelAsString(int index) const;

protected:
    /** The value truncated toward zero, printed with "%d". */
    static void int2string(float value, char* text);

    static void copyText(const char* source, char* text);

    /** Writes table[index], or an empty text for an index outside the table. */
    template <size_t N>
    static void copyTableText(const char* const (&table)[N], int index, char* text)
    {
        copyText(juce::isPositiveAndBelow(index, (int) N) ? table[index] : "", text);
    }

    double sampleRate = -1.0;
};

/** A master effect that maps its attributes, state and processing onto one owned algorithm. */
class MdaEffectWrapper : public MasterEffectProcessor
{
public:
    MdaEffectWrapper(MainController* mc, const juce::String& id);
    ~MdaEffectWrapper() override;

    /** The algorithm's name; the wrappers have no type name of their own. */
    juce::Identifier getType() const override;
    juce::String getDescription() const override { return "deprecated"; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;

    bool hasTail() const override { return false; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void resetEffectState() override;
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    MdaEffect* getAlgorithm() const noexcept { return effect.get(); }
    int getScratchBufferSize() const noexcept { return scratch.getNumSamples(); }

    /** The two channels the algorithm reads its input from, for an effect before this one that
        writes its output there itself instead of into the block; nullptr where they are shorter
        than numSamples. setInputMeters() then reads their peaks as applyEffect() does. */
    float* const* getInputChannels(int numSamples) noexcept
    {
        return numSamples <= scratch.getNumSamples() ? scratch.getArrayOfWritePointers() : nullptr;
    }

    void setInputMeters(int numSamples) noexcept;

protected:
    void setAlgorithm(MdaEffect* newEffect) { effect.reset(newEffect); }

private:
    std::unique_ptr<MdaEffect> effect;
    juce::AudioSampleBuffer scratch { 2, 0 };
};
} // namespace mivo
