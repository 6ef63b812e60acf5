#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
/** A stereo chorus: two short delay buffers whose delay sweeps along a parabola through its
    largest value, with feedback, and the delayed signal subtracted from the dry one. */
class ChorusEffect : public MasterEffectProcessor
{
public:
    enum Attributes
    {
        Rate = 0,
        Width,
        Feedback,
        Delay,
        numAttributes
    };

    static constexpr int bufferSize = 2048;
    static constexpr int bufferMask = bufferSize - 1;
    static constexpr float mixValue = 0.47f;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Chorus"); }

    ChorusEffect(MainController* mc, const juce::String& id);
    ~ChorusEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Chorus"; }
    juce::String getDescription() const override { return "A simple chorus effect."; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    float getPhase() const noexcept { return phase; }
    float getPhaseStep() const noexcept { return phaseStep; }
    float getFeedbackFactor() const noexcept { return feedbackFactor; }

private:
    void calculateCoefficients();

    template <bool stereo>
    void run(float* l, float* r, int numSamples) noexcept;

    float rate = 0.3f;
    float width = 0.43f;
    float feedback = 0.3f;
    float delay = 1.0f;

    float phaseStep = 0.0f;
    float baseDelay = 0.0f;
    float delaySwing = 0.0f;
    float wetGain = mixValue;
    float dryGain = 1.0f - mixValue;
    float feedbackFactor = 0.0f;

    float phase = 0.0f;
    int writePosition = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;

    // Left and right side by side, so one sample's two channels are written and read together.
    std::unique_ptr<std::array<float, 2 * bufferSize>> frames;
};
} // namespace mivo
