#pragma once

#include "modules/core/EffectProcessor.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>

namespace mivo
{
/** A stereo phaser: six all-pass stages per channel with feedback. The sweep position between
    two frequencies comes from the modulation chain, sample by sample. */
class PhaseFX : public MasterEffectProcessor
{
public:
    enum Attributes
    {
        Frequency1 = 0,
        Frequency2,
        Feedback,
        Mix,
        numAttributes
    };

    enum InternalChains
    {
        PhaseModulationChain = 0,
        numInternalChains
    };

    /** Six first-order all-passes sharing one coefficient, with feedback from the last stage. */
    class Phaser
    {
    public:
        static constexpr int numStages = 6;

        void setRange(float f1, float f2) noexcept;
        void setSampleRate(float newSampleRate) noexcept;
        void setSweep(float m) noexcept;
        void setFeedback(float newFeedback) noexcept { fb = newFeedback; }
        float getFeedback() const noexcept { return fb; }
        float getCoefficient() const noexcept { return a; }
        float getMinDelay() const noexcept { return dmin; }
        float getMaxDelay() const noexcept { return dmax; }

        float process(float x) noexcept
        {
            float u = x + fb * z1;

            for (auto& z : stages)
            {
                const float y = z - a * u;
                z = a * y + u;
                u = y;
            }

            z1 = u;
            return x + u;
        }

        void reset() noexcept;

        /** Runs left and right over their channels in place, each sample dry * x + wet * process(x),
            both at once with the same samples as two process() calls. A sweep, when given, is set
            on both before each sample. */
        static void processPair(Phaser& left, Phaser& right, float* l, float* r, int numSamples, float dry, float wet,
                                const float* sweep) noexcept;

    private:
        void updateRange() noexcept;

        std::array<float, numStages> stages {};
        float a = 0.0f;
        float dmin = 0.0f, dmax = 0.0f;
        float fb = 0.7f;
        float fs = -1.0f;
        float lowerFrequency = 440.0f, upperFrequency = 1600.0f;
        float z1 = 0.0f;
    };

    static juce::Identifier getTypeName() { return MIVO_STATIC_ID("PhaseFX"); }

    PhaseFX(MainController* mc, const juce::String& id);
    ~PhaseFX() override;

    juce::Identifier getType() const override { return getTypeName(); }
    juce::String getName() const override { return "Phase FX"; }
    juce::String getDescription() const override { return "A general purpose phase effect used for phasers."; }

    float getAttribute(int index) const override;
    void setInternalAttribute(int index, float value) override;

    Processor* getChildProcessor(int) override { return modChains.getChain(PhaseModulationChain); }
    const Processor* getChildProcessor(int) const override { return modChains.getChain(PhaseModulationChain); }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples) override;

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& v) override;

    const Phaser& getPhaser(int channel) const noexcept { return channel == 0 ? leftPhaser : rightPhaser; }

    /** "20.0 Hz", "440 Hz", "2.5 kHz": the frequency text of the engine's sliders. */
    static juce::String frequencyToText(float hz);

private:
    float frequency1 = 400.0f;
    float frequency2 = 1600.0f;
    float feedback = 0.7f;
    float mix = 1.0f;

    // Initialised at the attribute values, so a new effect does not sweep up from 0 Hz.
    juce::SmoothedValue<float> frequency1Ramp { 400.0f }, frequency2Ramp { 1600.0f };

    Phaser leftPhaser, rightPhaser;
    double lastSampleRate = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PhaseFX)
};
} // namespace mivo
