#pragma once

#include "scripting/dsp/DspBaseObject.h"

namespace mivo::ScriptingDsp
{
/** "additive_synth": six harmonics of a fixed phase step of 0.03 radians per sample, each with a
    gain that follows its target through a one-pole smoothing. Replaces the signal. */
class AdditiveSynthesiser : public DspBaseObject
{
public:
    static constexpr int numHarmonics = 6;
    static constexpr double phaseIncrement = 0.03;

    void prepareToPlay(double, int) override {}
    void processBlock(float** data, int numChannels, int numSamples) override;
    int getNumParameters() const override { return numHarmonics; }
    float getParameter(int index) const override;
    void setParameter(int index, float newValue) override;

private:
    double phase = 0.0;
    float targets[numHarmonics] = {};
    float gains[numHarmonics] = {};
};
} // namespace mivo::ScriptingDsp
