#pragma once

#include "scripting/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo::ScriptingDsp
{
/** "allpass": a first-order allpass per channel whose coefficients move once per block over
    0.3 seconds (stereo) or apply at once (mono). */
class Allpass : public NamedModule
{
public:
    enum Parameters
    {
        DelayLeft,
        DelayRight,
        SmoothingTime,
        numParameters
    };

    /** Coefficients are used within -0.999 ... 0.999: beyond 1 in either direction the filter
        runs away. */
    static constexpr float maximumCoefficient = 0.999f;
    static constexpr double rampSeconds = 0.3;

    Allpass();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }
    float getParameter(int index) const override;
    void setParameter(int index, float newValue) override;

    /** One sample through a first-order allpass with coefficient g and state s. */
    static inline float processSample(float x, float g, float& s) noexcept
    {
        const float y = s - g * x;
        s = g * y + x;
        return y;
    }

private:
    static float limit(float g) noexcept { return juce::jlimit(-maximumCoefficient, maximumCoefficient, g); }
    static void processChannel(float* data, int numSamples, float g, float& s) noexcept;

    float values[2] = {};
    float smoothingTime = 0.0f;
    float states[2] = {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramps[2];
};
} // namespace mivo::ScriptingDsp
