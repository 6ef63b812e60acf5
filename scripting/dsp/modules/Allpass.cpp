#include "scripting/dsp/modules/Allpass.h"

#include <cmath>

namespace mivo::ScriptingDsp
{
namespace
{
const char* const allpassParameterNames[] = { "DelayLeft", "DelayRight", "SmoothingTime" };
}

Allpass::Allpass() : NamedModule(allpassParameterNames, numParameters) {}

void Allpass::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const double steps = samplesPerBlock > 0 ? std::floor(rampSeconds * sampleRate / samplesPerBlock) : 0.0;

    for (auto& r : ramps)
        r.reset(steps > 0.0 ? (int) juce::jmin(steps, 1.0e9) : 0);
}

float Allpass::getParameter(int index) const
{
    switch (index)
    {
        case DelayLeft: return values[0];
        case DelayRight: return values[1];
        default: return -1.0f;
    }
}

void Allpass::setParameter(int index, float newValue)
{
    switch (index)
    {
        case DelayLeft:
        case DelayRight:
            if (std::isfinite(newValue))
            {
                values[index] = newValue;
                ramps[index].setTargetValue(newValue);
            }
            break;
        case SmoothingTime: smoothingTime = newValue; break;
        default: break;
    }
}

void Allpass::processChannel(float* data, int numSamples, float g, float& s) noexcept
{
    float state = s;

    for (int i = 0; i < numSamples; ++i)
        data[i] = processSample(data[i], g, state);

    s = state;
}

void Allpass::processBlock(float** data, int numChannels, int numSamples)
{
    if (numSamples < 1)
        return;

    if (numChannels == 1)
    {
        processChannel(data[0], numSamples, limit(values[0]), states[0]);
    }
    else if (numChannels == 2)
    {
        for (int c = 0; c < 2; ++c)
            processChannel(data[c], numSamples, limit(ramps[c].getNextValue()), states[c]);
    }
}
} // namespace mivo::ScriptingDsp
