#pragma once

#include "controller/TempoListener.h"
#include "toolkit/dsp/SampleDelayLine.h"
#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
/** A stereo feedback delay: one line per channel with its own time and feedback, a dry/wet mix
    and an optional tempo sync that takes the times from note values at the controller's tempo. */
class DelayEffect : public MasterEffectProcessor,
                    public TempoListener
{
public:
    enum Attributes
    {
        DelayTimeLeft = 0,
        DelayTimeRight,
        FeedbackLeft,
        FeedbackRight,
        LowPassFreq,
        HiPassFreq,
        Mix,
        TempoSync,
        numAttributes
    };

    static constexpr int lineCapacity = 65536;
    static constexpr int maxTempoIndex = 18;

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("Delay"); }

    DelayEffect(MainController* mc, const juce::String& id);
    ~DelayEffect() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Delay"; }
    juce::String getDescription() const override { return "A stereo delay effect"; }

    float getAttribute(int index) const override;
    float getDefaultValue(int index) const override;
    void setInternalAttribute(int index, float value) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void resetEffectState() override;
    bool hasTail() const override { return true; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    void tempoChanged(double newTempo) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    /** The delay in samples the line of a channel follows (0 left, 1 right). */
    int getDelaySamples(int channel) const noexcept;

    /** The delay in milliseconds that the line of a channel was last set to. */
    float getEffectiveDelayTime(int channel) const noexcept;

private:
    void calculateDelayTimes();
    double getTempo() const noexcept;

    float delayTimeLeft = 300.0f;
    float delayTimeRight = 250.0f;
    int tempoIndexLeft = 6;
    int tempoIndexRight = 5;
    float feedbackLeft = 0.3f;
    float feedbackRight = 0.3f;
    float lowPassFreq = 20000.0f;
    float hiPassFreq = 40.0f;
    float mix = 0.5f;
    bool tempoSync = true;

    SampleDelayLine<lineCapacity> leftLine, rightLine;
    float effectiveTimes[2] = { 0.0f, 0.0f };
    bool firstBlock = true;
};
} // namespace mivo
