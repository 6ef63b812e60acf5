#pragma once

#include "scripting/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo::ScriptingDsp
{
/** "sine": adds a sine to the first channel (and copies it to the second), with a ramped
    amplitude and a frequency that glides. The phase runs for the module's lifetime. */
class SineGenerator : public NamedModule
{
public:
    enum Parameters
    {
        ResetPhase,
        Frequency,
        Phase,
        Amplitude,
        GlideTime,
        numParameters
    };

    SineGenerator();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }
    float getParameter(int index) const override { return -1.0f; }
    void setParameter(int index, float newValue) override;

    /** Samples over which an amplitude change ramps: floor(0.02 x rate), 881 at 44.1 kHz. */
    static int getAmplitudeRampLength(double sampleRate) noexcept;

private:
    double getIncrementFor(double frequency) const noexcept;

    double sampleRate = 0.0;
    double phase = 0.0;
    double frequency = 220.0;
    double phaseOffset = 0.0;
    double glideTime = 0.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> increment;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amplitude;
};
} // namespace mivo::ScriptingDsp
