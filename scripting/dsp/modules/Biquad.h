#pragma once

#include "scripting/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo::ScriptingDsp
{
/** "biquad": a second-order low pass, high pass, shelf or peak filter per channel. Until the
    first parameter change the filters pass the signal unchanged. */
class Biquad : public NamedModule
{
public:
    enum Parameters
    {
        Frequency,
        Q,
        Gain,
        Mode,
        numParameters
    };

    enum FilterMode
    {
        LowPass,
        HighPass,
        LowShelf,
        HighShelf,
        Peak
    };

    /** Floors of the shelf and peak modes: a gain of 0 would make the peak filter's coefficients
        NaN and a Q of 0 divides by zero. */
    static constexpr double minimumGain = 1.0e-5;
    static constexpr double minimumQ = 1.0e-3;
    static constexpr double minimumFrequency = 2.0;

    /** The highest frequency used, as a share of the sample rate (below Nyquist). */
    static constexpr double maximumFrequencyRatio = 0.49;

    Biquad();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }
    float getParameter(int index) const override;

    /** Non-finite values are ignored. */
    void setParameter(int index, float newValue) override;

    /** The coefficients for a mode with the values kept in range; the given ones for an unknown mode. */
    static juce::IIRCoefficients makeCoefficients(int mode, double sampleRate, double frequency, double q, double gain,
                                                  const juce::IIRCoefficients& previous);

private:
    double sampleRate = 44100.0;
    double frequency = 20000.0;
    double q = 1.0;
    double gain = 0.0;
    int mode = LowPass;
    juce::IIRCoefficients coefficients;
    juce::IIRFilter filters[2];
};
} // namespace mivo::ScriptingDsp
