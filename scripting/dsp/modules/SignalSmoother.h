#pragma once

#include "scripting/dsp/DspBaseObject.h"
#include "toolkit/dsp/Smoother.h"

namespace mivo::ScriptingDsp
{
/** "smoother": a one-pole low-pass per channel with one unnamed parameter, the smoothing time in
    milliseconds (0, the default, leaves the signal alone). */
class SignalSmoother : public DspBaseObject
{
public:
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return 1; }
    float getParameter(int) const override { return smoothingTime; }
    void setParameter(int, float newValue) override;

private:
    float smoothingTime = 0.0f;
    Smoother smoothers[2];
};
} // namespace mivo::ScriptingDsp
