#pragma once

#include "scripting/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo::ScriptingDsp
{
/** "noise": white noise with a ramped gain; replaces a single channel, is added to both of two. */
class NoiseGenerator : public NamedModule
{
public:
    NoiseGenerator();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return 1; }
    float getParameter(int) const override { return gain.getTargetValue(); }
    void setParameter(int, float newValue) override { gain.setTargetValue(newValue); }

    /** Samples over which a gain change ramps: floor(0.2 x rate), 8820 at 44.1 kHz. */
    static int getGainRampLength(double sampleRate) noexcept;

private:
    /** One channel is replaced by the noise, two get it added; nextGain() gives each sample's gain. */
    template <typename NextGain>
    void process(float** data, int numChannels, int numSamples, NextGain&& nextGain) noexcept
    {
        auto* l = data[0];

        if (numChannels == 2)
        {
            auto* r = data[1];

            for (int i = 0; i < numSamples; ++i)
            {
                const float n = (2.0f * random.nextFloat() - 1.0f) * nextGain();
                l[i] += n;
                r[i] += n;
            }

            return;
        }

        for (int i = 0; i < numSamples; ++i)
            l[i] = (2.0f * random.nextFloat() - 1.0f) * nextGain();
    }

    juce::Random random;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
};
} // namespace mivo::ScriptingDsp
