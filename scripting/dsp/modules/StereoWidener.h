#pragma once

#include "scripting/dsp/modules/Allpass.h"
#include "scripting/dsp/modules/MidSideEncoder.h"

namespace mivo::ScriptingDsp
{
/** "stereo": widens two channels with a mid/side stage after three slowly modulated allpass
    stages that decorrelate them (pseudo stereo). */
class StereoWidener : public NamedModule
{
public:
    enum Parameters
    {
        Width,
        PseudoStereoAmount,
        numParameters
    };

    static constexpr int numStages = 3;

    StereoWidener();

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numParameters; }

    /** Width starts at 1, the width the mid/side stage uses from the start. */
    float getParameter(int index) const override;
    void setParameter(int index, float newValue) override;

private:
    float width = 1.0f;
    float amount = 0.0f;
    double sampleRate = 0.0;
    double time = 0.0;
    float baseCoefficients[numStages][2] = {};
    float depth = 0.0f;
    Allpass stages[numStages];
    MidSideEncoder encoder;
};
} // namespace mivo::ScriptingDsp
