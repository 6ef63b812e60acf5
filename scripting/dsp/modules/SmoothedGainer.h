#pragma once

#include "scripting/dsp/modules/NamedModule.h"
#include "toolkit/dsp/Smoother.h"

namespace mivo::ScriptingDsp
{
/** "smoothed_gainer": a gain that moves smoothly, either with a fixed fast one-pole
    (g = 0.99 g + 0.00999999 x, the default) or through a smoother with a time in milliseconds. */
class SmoothedGainer : public NamedModule
{
public:
    enum Parameters
    {
        Gain,
        SmoothingTime,
        FastMode,
        TargetValue,
        numParameters
    };

    /** The fast mode's coefficients, single precision; the second lies just below 0.01. */
    static constexpr float fastFeedback = 0.99f;
    static constexpr float fastInput = 0.009999990463256836f;

    SmoothedGainer();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }

    /** FastMode reads as 1 or 0 and TargetValue as the smoother's running value. */
    float getParameter(int index) const override;
    void setParameter(int index, float newValue) override;

private:
    float gain = 1.0f;
    float smoothingTime = 200.0f;
    bool fastMode = true;
    float fastGain = 0.0f;
    Smoother smoother;
};
} // namespace mivo::ScriptingDsp
